#pragma once
// What writes of a record can leave on the disk. A stop between writes
// leaves one of the images written, whole. A power cut during a write can
// tear it: the disk writes a sector (kSectorSize bytes of the file, counted
// from its start) whole or not at all, so each sector of the record comes
// from one image and its neighbour from another. A record shorter than a
// sector crosses at most one sector boundary, so at most two images meet in
// it. Comparing byte by byte instead would take bytes of different images
// within one sector (a crew of 0x01FA from 0x012C and 0x00FA) for a torn
// write, which no disk makes.

#include <cstddef>
#include <cstring>

constexpr std::size_t kSectorSize = 512;

// Whether the `size` bytes at `fileOffset` of a file are one of `count`
// images whole, or one image up to the sector boundary inside them and
// another from there on. `image(k)` gives image k, 0 to count - 1, of
// `size` bytes each.
template <class ImageAt>
bool isWrittenImage(const unsigned char* bytes, std::size_t size, std::size_t fileOffset, int count, ImageAt image) {
    for (int k = 0; k < count; ++k)
        if (std::memcmp(bytes, image(k), size) == 0) return true;
    std::size_t boundary = (fileOffset / kSectorSize + 1) * kSectorSize;
    if (boundary >= fileOffset + size) return false;
    std::size_t split = boundary - fileOffset;
    bool head = false, tail = false;
    for (int k = 0; k < count; ++k) {
        head = head || std::memcmp(bytes, image(k), split) == 0;
        tail = tail || std::memcmp(bytes + split, image(k) + split, size - split) == 0;
    }
    return head && tail;
}
