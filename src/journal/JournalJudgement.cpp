#include "JournalJudgement.h"

namespace {

bool ofThisTurn(const JournalPrefix& prefix, const HostFileStates& now) {
    return prefix.turnLength == now.turnLength && prefix.turnChecksum == now.turnPrefixChecksum;
}

FileState beforeOf(std::uint32_t length, std::uint64_t checksum) { return FileState{length, checksum}; }

}  // namespace

bool needsChangeableStates(JournalReading reading, const JournalContents& journal, const HostFileStates& now) {
    return reading == JournalReading::kWhole && journal.marked && ofThisTurn(journal.prefix, now);
}

JournalFinding judgeJournal(JournalReading reading, const JournalContents& journal, const HostFileStates& now) {
    if (reading == JournalReading::kDamaged) return JournalFinding::kDamaged;
    // The frozen prefix alone tells another turn, whatever version wrote it.
    if (!ofThisTurn(journal.prefix, now))
        return journal.marked ? JournalFinding::kOtherTurnMarked : JournalFinding::kOtherTurnPending;
    if (reading == JournalReading::kOtherVersion)
        return journal.marked ? JournalFinding::kOtherVersionMarked : JournalFinding::kOtherVersionPending;
    if (!journal.marked) return JournalFinding::kPending;
    const JournalMark& m = journal.mark;
    // The whole of gen.hst, not only its 32-bit checksum, must be the turn's.
    if (now.turnChecksum != m.turnChecksum)
        return JournalFinding::kOtherTurnMarked;
    // Whatever happened to the message files since, ship.hst as the run left
    // it means its requests were served.
    if (now.ships == beforeOf(m.shipFileLength, m.shipChecksum)) return JournalFinding::kDoneThisTurn;
    const JournalBody& b = journal.body;
    if (now.ships == beforeOf(b.shipFileLength, b.shipChecksum) &&
        now.texts == beforeOf(b.textFileLength, b.textChecksum) &&
        now.pointers == beforeOf(b.pointerFileLength, b.pointerChecksum))
        return JournalFinding::kPutBackSinceThisTurn;
    return JournalFinding::kChangedSinceThisTurn;
}
