#include "JournalJudgement.h"

#include <cstring>

namespace {

bool ofThisTurn(const JournalPrefix& prefix, const HostFileStates& now) {
    return prefix.turnLength == now.turnLength && prefix.turnChecksum == now.turnPrefixChecksum;
}

FileState beforeOf(std::uint32_t length, std::uint64_t checksum) { return FileState{length, checksum}; }

bool completedThisTurn(JournalReading reading, const JournalContents& journal, const HostFileStates& now) {
    return reading == JournalReading::kWhole && journal.marked && ofThisTurn(journal.prefix, now) &&
           now.turnChecksum == journal.mark.turnChecksum;
}

bool allPutBack(const JournalBody& b, const HostFileStates& now) {
    return now.ships == beforeOf(b.shipFileLength, b.shipChecksum) &&
           now.texts == beforeOf(b.textFileLength, b.textChecksum) &&
           now.pointers == beforeOf(b.pointerFileLength, b.pointerChecksum);
}

bool shipsAsLeft(const JournalMark& m, const HostFileStates& now) {
    return now.ships == beforeOf(m.shipFileLength, m.shipChecksum);
}

// What a ship the completed run wrote holds now.
enum class CompletedRecord { kAsLeft, kAsBefore, kOthers };

CompletedRecord completedRecordNow(const ShipImages& ship, const ShipBytesNow& now) {
    std::size_t at = static_cast<std::size_t>(shipOffset(ship.shipNumber));
    if (!now.bytes || at + kShipRecordSize > now.size) return CompletedRecord::kOthers;
    const unsigned char* record = now.bytes + at;
    // A ship written back to its image before is as the run left it.
    if (std::memcmp(record, ship.image(ship.finalImage), kShipRecordSize) == 0) return CompletedRecord::kAsLeft;
    if (std::memcmp(record, ship.before, kShipRecordSize) == 0) return CompletedRecord::kAsBefore;
    return CompletedRecord::kOthers;
}

JournalFinding judgeRecords(const JournalContents& journal, const ShipBytesNow& ships, int* changedShip) {
    bool anyPutBack = false;
    JournalWalk walk(journal);
    ShipImages ship;
    while (walk.nextShip(ship)) {
        switch (completedRecordNow(ship, ships)) {
        case CompletedRecord::kAsLeft: break;
        case CompletedRecord::kAsBefore: anyPutBack = true; break;
        case CompletedRecord::kOthers:
            if (changedShip) *changedShip = ship.shipNumber;
            return JournalFinding::kChangedSinceThisTurn;
        }
    }
    return anyPutBack ? JournalFinding::kPartlyPutBackThisTurn : JournalFinding::kDoneThisTurn;
}

}  // namespace

bool needsChangeableStates(JournalReading reading, const JournalContents& journal, const HostFileStates& now) {
    return reading == JournalReading::kWhole && journal.marked && ofThisTurn(journal.prefix, now);
}

bool needsShipRecords(JournalReading reading, const JournalContents& journal, const HostFileStates& now) {
    return completedThisTurn(reading, journal, now) && !allPutBack(journal.body, now) && !shipsAsLeft(journal.mark, now);
}

JournalFinding judgeJournal(JournalReading reading, const JournalContents& journal, const HostFileStates& now,
                            const ShipBytesNow& ships, int* changedShip) {
    if (reading == JournalReading::kDamaged) return JournalFinding::kDamaged;
    // The frozen prefix alone tells another turn, whatever version wrote it.
    if (!ofThisTurn(journal.prefix, now))
        return journal.marked ? JournalFinding::kOtherTurnMarked : JournalFinding::kOtherTurnPending;
    if (reading == JournalReading::kOtherVersion)
        return journal.marked ? JournalFinding::kOtherVersionMarked : JournalFinding::kOtherVersionPending;
    if (!journal.marked) return JournalFinding::kPending;
    // The whole of gen.hst, not only its 32-bit checksum, must be the turn's.
    if (now.turnChecksum != journal.mark.turnChecksum) return JournalFinding::kOtherTurnMarked;
    // All three files as before the run: a backup put back, even of a run
    // whose ship.hst ended as it began.
    if (allPutBack(journal.body, now)) return JournalFinding::kPutBackSinceThisTurn;
    // Whatever happened to the message files since, ship.hst as the run left
    // it means its requests were served.
    if (shipsAsLeft(journal.mark, now)) return JournalFinding::kDoneThisTurn;
    return judgeRecords(journal, ships, changedShip);
}
