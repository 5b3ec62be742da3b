#include "ImageRollback.h"

#include <cstring>
#include <new>

#include "FieldCodec.h"
#include "GameFile.h"
#include "OutgoingMessages.h"
#include "TornWrites.h"

namespace {

using platform::FileBytes;

std::uint16_t countIn(const unsigned char* bytes, std::size_t size) {
    if (size < kMessageCountSize) return 0;
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::size_t entryStart(long k) { return static_cast<std::size_t>(messageEntryOffset(k)); }

MessageEntryShape entryAt(const unsigned char* at) {
    MessageEntryShape entry{};
    ByteFieldReader reader(at, kMessageEntrySize);
    messageEntryFields(reader, entry);
    return entry;
}

// Whether the record is one of the ship's images, whole or torn.
bool madeOfImages(const unsigned char* record, const ShipImages& ship) {
    return isWrittenImage(record, kShipRecordSize, static_cast<std::size_t>(shipOffset(ship.shipNumber)),
                          ship.imageCount + 1, [&ship](int k) { return ship.image(k); });
}

void decideShips(const JournalContents& journal, const RollbackInputs& now, RollbackPlan& plan) {
    if (now.ships.size != journal.body.shipFileLength) {
        plan.verdict = RollbackVerdict::kShipFileChanged;
        return;
    }
    JournalWalk walk(journal);
    ShipImages ship;
    while (walk.nextShip(ship)) {
        // A journal names only records inside the file it was written for.
        if (static_cast<std::size_t>(shipOffset(ship.shipNumber)) + kShipRecordSize > now.ships.size) {
            plan.verdict = RollbackVerdict::kShipFileChanged;
            plan.restoreCount = 0;
            return;
        }
        const unsigned char* record = now.ships.bytes.get() + shipOffset(ship.shipNumber);
        if (!madeOfImages(record, ship)) {
            plan.verdict = RollbackVerdict::kShipChangedByOthers;
            plan.ship = ship.shipNumber;
            plan.restoreCount = 0;
            return;
        }
        if (std::memcmp(record, ship.before, kShipRecordSize) != 0)
            plan.restores[plan.restoreCount++] = RecordRestore{ship.shipNumber, ship.before};
    }
}

// One of Drask's planned reports: where its entry and text go.
struct PlannedMessage {
    unsigned char entry[kMessageEntrySize];
    std::size_t textStart;  // in mess.tmp, from 0
    JournalReport report;
};

// The messages part of a rollback, from the message files as they are now.
class MessagesDecision {
public:
    MessagesDecision(const JournalContents& journal, const RollbackInputs& now) : journal_(journal), now_(now) {}

    bool decide(RollbackPlan& plan) {
        const JournalBody& body = journal_.body;
        before_ = journal_.pointerBytes;
        beforeSize_ = body.pointerFileLength;
        textsBefore_ = body.textFileLength;
        if (!now_.pointersThere || !now_.textsThere) return false;
        const unsigned char* p = now_.pointers.bytes.get();
        std::size_t size = now_.pointers.size;
        // Message files as they were: nothing of Drask's reached them (a
        // pointer file it refused, or a run stopped before its reports).
        if (size == beforeSize_ && std::memcmp(p, before_, size) == 0 && now_.texts.size <= textsBefore_) return true;
        std::uint16_t countBefore = countIn(before_, beforeSize_);
        std::uint16_t countNow = countIn(p, size);
        if (countNow < countBefore || size < entryStart(long{countBefore} + 1) ||
            beforeSize_ < entryStart(long{countBefore} + 1))
            return false;
        for (long k = 1; k <= countBefore; ++k)
            if (std::memcmp(p + entryStart(k), before_ + entryStart(k), kMessageEntrySize) != 0) return false;

        // Drask's own entries follow the earlier ones, as many as were sent.
        long slot = long{countBefore} + 1;
        std::size_t draskEnd = textsBefore_;
        JournalWalk walk(journal_);
        PlannedMessage planned{};
        planned.textStart = textsBefore_;
        while (slot <= countNow && nextPlanned(walk, planned) && isDrasks(slot, planned)) {
            draskEnd = planned.textStart + planned.report.length;
            planned.textStart = draskEnd;
            ++slot;
        }
        // Every other entry is another program's, kept.
        long foreign = countNow - slot + 1;
        std::size_t keptEnd = 0;
        for (long k = 1; k <= countBefore; ++k) keptEnd = widerEnd(keptEnd, entryAt(before_ + entryStart(k)));
        for (long k = slot; k <= countNow; ++k) {
            if (size < entryStart(k + 1)) return false;
            MessageEntryShape entry = entryAt(p + entryStart(k));
            std::size_t start = entry.offset == 0 ? 0 : entry.offset - 1;
            if (entry.offset != 0 && start < draskEnd && start + entry.length > textsBefore_) return false;
            keptEnd = widerEnd(keptEnd, entry);
        }

        std::size_t newSize = beforeSize_;
        long newCount = long{countBefore} + foreign;
        if (foreign > 0 && newSize < entryStart(newCount + 1)) newSize = entryStart(newCount + 1);
        FileBytes& to = plan.pointers;
        to.bytes.reset(new (std::nothrow) unsigned char[newSize ? newSize : 1]);
        if (!to.bytes) throw kXStringNoMemory;
        to.size = newSize;
        std::memset(to.bytes.get(), 0, newSize);
        if (beforeSize_) std::memcpy(to.bytes.get(), before_, beforeSize_);
        if (foreign > 0) {
            std::memmove(to.bytes.get() + entryStart(long{countBefore} + 1), p + entryStart(slot),
                         static_cast<std::size_t>(foreign) * kMessageEntrySize);
            to.bytes[0] = static_cast<unsigned char>(newCount & 0xFF);
            to.bytes[1] = static_cast<unsigned char>(newCount >> 8);
        }
        plan.rewritePointers = newSize > size || std::memcmp(to.bytes.get(), p, newSize) != 0;
        plan.cutPointers = size > newSize;
        plan.cutTexts = now_.texts.size > textsBefore_ && keptEnd <= textsBefore_;
        plan.textLength = textsBefore_;
        return true;
    }

private:
    static std::size_t widerEnd(std::size_t end, const MessageEntryShape& entry) {
        if (entry.offset == 0) return end;
        std::size_t last = entry.offset - 1 + std::size_t{entry.length};
        return last > end ? last : end;
    }

    bool nextPlanned(JournalWalk& walk, PlannedMessage& planned) {
        if (!walk.nextReport(planned.report)) return false;
        MessageEntryShape entry{planned.report.player, static_cast<std::uint32_t>(planned.textStart + 1),
                                planned.report.length};
        ByteFieldWriter writer(planned.entry, kMessageEntrySize);
        messageEntryFields(writer, entry);
        return true;
    }

    // An entry, and the text it points at, whose every byte is either what
    // Drask planned or what was there before (or nothing yet): Drask's own,
    // whole or partly written.
    bool isDrasks(long slot, const PlannedMessage& planned) const {
        const unsigned char* p = now_.pointers.bytes.get();
        std::size_t at = entryStart(slot);
        for (std::size_t b = 0; b < kMessageEntrySize && at + b < now_.pointers.size; ++b) {
            unsigned char old = at + b < beforeSize_ ? before_[at + b] : 0;
            unsigned char got = p[at + b];
            if (got != planned.entry[b] && got != old) return false;
        }
        const unsigned char* t = now_.texts.bytes.get();
        for (std::size_t b = 0; b < planned.report.length; ++b) {
            std::size_t pos = planned.textStart + b;
            if (pos >= now_.texts.size) break;
            if (t[pos] != planned.report.encoded[b] && t[pos] != 0) return false;
        }
        return true;
    }

    const JournalContents& journal_;
    const RollbackInputs& now_;
    const unsigned char* before_ = nullptr;
    std::size_t beforeSize_ = 0;
    std::size_t textsBefore_ = 0;
};

bool restoreRecords(const RollbackPlan& plan) {
    if (plan.restoreCount == 0) return true;
    std::FILE* ships = openGameFile(kShipFileName, false, kOpenUpdate);
    if (!ships) return false;
    bool written = true;
    for (int r = 0; r < plan.restoreCount && written; ++r)
        written = std::fseek(ships, shipOffset(plan.restores[r].shipNumber), SEEK_SET) == 0 &&
                  platform::writeBlock(ships, plan.restores[r].image, kShipRecordSize);
    bool closed = platform::closeStreamDurably(ships);
    return written && closed;
}

bool cutDurably(const char* name, std::size_t length) {
    XString path = gameFilePath(XString(name));
    return platform::truncateFile(path, static_cast<long>(length)) && platform::syncFile(path);
}

bool restorePointers(const RollbackPlan& plan) {
    if (plan.rewritePointers) {
        std::FILE* pointers = openGameFile(kMessagePointerFile, false, kOpenUpdate);
        if (!pointers) return false;
        bool written = platform::writeBlock(pointers, plan.pointers.bytes.get(), plan.pointers.size);
        bool closed = platform::closeStreamDurably(pointers);
        if (!written || !closed) return false;
    }
    return !plan.cutPointers || cutDurably(kMessagePointerFile, plan.pointers.size);
}

}  // namespace

void decideRollback(const JournalContents& journal, const RollbackInputs& now, RollbackPlan& plan) {
    plan = RollbackPlan{};
    decideShips(journal, now, plan);
    if (plan.verdict != RollbackVerdict::kPutBack) return;
    const JournalBody& body = journal.body;
    // A run that sends no report, or found a message file missing, never
    // touched the message files.
    if (body.reportCount == 0 || body.pointerFileLength == kAbsentFile || body.textFileLength == kAbsentFile) return;
    MessagesDecision messages(journal, now);
    if (!messages.decide(plan)) {
        plan.verdict = RollbackVerdict::kMessagesChangedByOthers;
        plan.restoreCount = 0;
        plan.rewritePointers = plan.cutPointers = plan.cutTexts = false;
    }
}

bool applyRollback(const RollbackPlan& plan) {
    if (plan.verdict != RollbackVerdict::kPutBack) return false;
    if (plan.changesNothing()) return true;
    return restoreRecords(plan) && restorePointers(plan) &&
           (!plan.cutTexts || cutDurably(kMessageTextFile, plan.textLength));
}
