/*
 * Records ship writes and reports in growing byte buffers and hands them back by index. An add
 * call stores its data, then puts one word in steps_, so reading the steps from 0 up replays the
 * order of the calls. A ship's images form a chain that starts at newestImage_ and goes back
 * through imagePrevious_. Pointers from image and reportText lead into the buffers, so a later add
 * may invalidate them.
 */
#include "RunPlan.h"

#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kReportStep = 0x80000000u;

void putWord(GrowingBytes& words, std::uint32_t word) { words.append(&word, sizeof word); }

}  // namespace

void GrowingBytes::append(const void* bytes, std::size_t size) {
    if (size > capacity_ - size_) {
        // Doubles until the new bytes fit: with 4000 of 4096 bytes used, 200 more take it to 8192.
        // `bytes` must not point into this buffer, which is freed before they are copied.
        std::size_t wanted = capacity_ ? capacity_ * 2 : 4096;
        while (wanted - size_ < size) wanted *= 2;
        unsigned char* grown = new (std::nothrow) unsigned char[wanted];
        if (!grown) throw kXStringNoMemory;
        if (size_) std::memcpy(grown, bytes_, size_);
        delete[] bytes_;
        bytes_ = grown;
        capacity_ = wanted;
    }
    if (size) std::memcpy(bytes_ + size_, bytes, size);
    size_ += size;
}

RunPlan::RunPlan() {
    for (int n = 0; n <= kShipCount; ++n) newestImage_[n] = lastWritten_[n] = -1;
}

std::uint32_t RunPlan::wordAt(const GrowingBytes& words, std::size_t k) const {
    std::uint32_t word;
    std::memcpy(&word, words.data() + k * sizeof word, sizeof word);
    return word;
}

void RunPlan::addShipWrite(int shipNumber, const unsigned char (&image)[kShipRecordSize]) {
    if (shipNumber < 1 || shipNumber > kShipCount) return;
    int found = -1;
    // Links are stored plus 1, so a stored 0 becomes -1 and ends the walk.
    for (int k = newestImage_[shipNumber]; k >= 0 && found < 0;
         k = static_cast<int>(wordAt(imagePrevious_, static_cast<std::size_t>(k))) - 1)
        if (std::memcmp(this->image(k), image, kShipRecordSize) == 0) found = k;
    if (found < 0) {
        found = static_cast<int>(images_.size() / kShipRecordSize);
        images_.append(image, kShipRecordSize);
        putWord(imageShips_, static_cast<std::uint32_t>(shipNumber));
        putWord(imagePrevious_, static_cast<std::uint32_t>(newestImage_[shipNumber] + 1));
        if (newestImage_[shipNumber] < 0) shipOrder_[shipCount_++] = shipNumber;
        newestImage_[shipNumber] = found;
    }
    // Differs from newestImage_ when an older image is reused: writes A, B, A leave B newest but A
    // last written.
    lastWritten_[shipNumber] = found;
    putWord(steps_, static_cast<std::uint32_t>(found));
}

void RunPlan::addReport(std::uint16_t player, const XString& text) {
    std::uint32_t start = static_cast<std::uint32_t>(reportBytes_.size());
    std::uint32_t length = static_cast<std::uint32_t>(text.length());
    reportBytes_.append(&player, sizeof player);
    reportBytes_.append(&length, sizeof length);
    reportBytes_.append(static_cast<const char*>(text), length);
    reportBytes_.append("", 1);
    // The count is taken before reportStarts_ grows, so it is this report's own index: the first
    // step word is 0x80000000.
    putWord(steps_, kReportStep | static_cast<std::uint32_t>(reportCount()));
    putWord(reportStarts_, start);
}

RunPlan::Step RunPlan::step(std::size_t k) const {
    std::uint32_t word = wordAt(steps_, k);
    return Step{(word & kReportStep) != 0, static_cast<int>(word & ~kReportStep)};
}

int RunPlan::imageShip(int image) const { return static_cast<int>(wordAt(imageShips_, std::size_t(image))); }

int RunPlan::imageCountOf(int shipNumber) const {
    int count = 0;
    for (int k = newestImage_[shipNumber]; k >= 0; k = static_cast<int>(wordAt(imagePrevious_, std::size_t(k))) - 1)
        ++count;
    return count;
}

void RunPlan::imagesOf(int shipNumber, int* images) const {
    int count = imageCountOf(shipNumber);
    for (int k = newestImage_[shipNumber]; k >= 0; k = static_cast<int>(wordAt(imagePrevious_, std::size_t(k))) - 1)
        images[--count] = k;
}

std::uint16_t RunPlan::reportPlayer(std::size_t k) const {
    std::uint16_t player;
    std::memcpy(&player, reportBytes_.data() + wordAt(reportStarts_, k), sizeof player);
    return player;
}

std::size_t RunPlan::reportLength(std::size_t k) const {
    std::uint32_t length;
    // Skips the 2 player bytes; memcpy because texts of any length leave records unaligned.
    std::memcpy(&length, reportBytes_.data() + wordAt(reportStarts_, k) + 2, sizeof length);
    return length;
}

const char* RunPlan::reportText(std::size_t k) const {
    return reinterpret_cast<const char*>(reportBytes_.data() + wordAt(reportStarts_, k) + 6);
}
