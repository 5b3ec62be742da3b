#pragma once
// What a run will do to the host files, decided before any of it is done:
// the ship record writes (ship number and the record's image as writeShip
// writes it) and the reports (player and text), in the order the pass made
// them. The run applies it, and its journal keeps it, so that a rollback
// knows every byte the run can have written.

#include <cstddef>
#include <cstdint>

#include "ShipFile.h"
#include "XString.h"

// Bytes that grow at the end; without memory the text type's out-of-memory
// exception is thrown.
class GrowingBytes {
public:
    GrowingBytes() = default;
    ~GrowingBytes() { delete[] bytes_; }
    GrowingBytes(const GrowingBytes&) = delete;
    GrowingBytes& operator=(const GrowingBytes&) = delete;

    void append(const void* bytes, std::size_t size);
    const unsigned char* data() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    unsigned char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

class RunPlan {
public:
    // One step of the plan, in the plan's order.
    struct Step {
        bool isReport;
        int index;  // the image (ship write) or report it does
    };

    RunPlan();

    // Ship n is written with `image`. A ship written more than once with the
    // same image keeps it once.
    void addShipWrite(int shipNumber, const unsigned char (&image)[kShipRecordSize]);
    void addReport(std::uint16_t player, const XString& text);

    bool empty() const { return steps_.size() == 0; }
    std::size_t stepCount() const { return steps_.size() / sizeof(std::uint32_t); }
    Step step(std::size_t k) const;

    // The images, each once per ship.
    int imageShip(int image) const;
    const unsigned char* image(int image) const { return images_.data() + std::size_t(image) * kShipRecordSize; }
    int imageCount() const { return static_cast<int>(images_.size() / kShipRecordSize); }

    // The ships written, in the order first written, and for each the
    // images it is written with (in the order first written) and the last.
    int shipCount() const { return shipCount_; }
    int shipAt(int k) const { return shipOrder_[k]; }
    // Fills `images` (room for imageCountOf(n) of them) with ship n's images.
    int imageCountOf(int shipNumber) const;
    void imagesOf(int shipNumber, int* images) const;
    int lastImageOf(int shipNumber) const { return lastWritten_[shipNumber]; }

    std::size_t reportCount() const { return reportStarts_.size() / sizeof(std::uint32_t); }
    std::uint16_t reportPlayer(std::size_t k) const;
    // The report's text, as plain bytes, and its length.
    const char* reportText(std::size_t k) const;
    std::size_t reportLength(std::size_t k) const;

private:
    std::uint32_t wordAt(const GrowingBytes& words, std::size_t k) const;

    GrowingBytes steps_;        // u32 each: the high bit marks a report
    GrowingBytes images_;       // kShipRecordSize each
    GrowingBytes imageShips_;   // u32 each: the image's ship
    GrowingBytes imagePrevious_;  // u32 each: the ship's image before it, plus 1 (0: none)
    GrowingBytes reportStarts_; // u32 each: where its player and text start in reportBytes_
    GrowingBytes reportBytes_;  // player (2 bytes), length (4 bytes), text, a zero byte
    int newestImage_[kShipCount + 1];  // -1: none yet
    int lastWritten_[kShipCount + 1];
    int shipOrder_[kShipCount];
    int shipCount_ = 0;
};
