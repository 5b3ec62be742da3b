#pragma once
// What the fuzz targets share: a scratch folder to hold the files an input
// becomes, and taking an input apart into pieces. Every target runs on the
// platform seam's in-memory system (drask_platform_memory): its files, and
// those the code under test makes, never reach a disk, so that an execution
// costs no system call for them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MemoryFileSystem.h"

namespace fuzz {

// The memory system's working folder, made once per process, so that
// relative names (Drask.ini, Drask.log) land there too.
inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        platform::memory::reset("/fuzz");
        return platform::memory::workingFolder();
    }();
    return folder;
}

inline std::string scratchFile(const std::string& name) { return scratchFolder() + "/" + name; }

inline void writeFile(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
    if (!platform::memory::putFile(path, std::string(reinterpret_cast<const char*>(bytes), size))) std::abort();
}

inline void removeFile(const std::string& path) { platform::memory::removePath(path); }

// A file's bytes; empty when there is none.
inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::string bytes;
    if (!platform::memory::getFile(path, bytes)) return {};
    std::vector<std::uint8_t> copy(bytes.size());
    if (!bytes.empty()) std::memcpy(copy.data(), bytes.data(), bytes.size());
    return copy;
}

// Reads an input front to back; past its end every read gives zeros.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() {
        std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }
    // The next `n` bytes, or as many as are left.
    std::size_t take(std::size_t n, const std::uint8_t*& bytes) {
        std::size_t left = size_ - at_;
        if (n > left) n = left;
        bytes = data_ + at_;
        at_ += n;
        return n;
    }
    std::size_t rest(const std::uint8_t*& bytes) { return take(size_ - at_, bytes); }
    bool atEnd() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace fuzz
