#include "JournalFile.h"

#include "GameFile.h"
#include "HostSnapshot.h"

namespace {

XString journalPath() { return gameFilePath(XString(kJournalFileName)); }

}  // namespace

void findJournal(FoundJournal& found) {
    XString path = journalPath();
    found = FoundJournal{};
    found.kind = platform::pathKind(path);
    if (found.kind == platform::PathKind::kMissing) return;
    platform::FileBytes bytes;
    if (found.kind != platform::PathKind::kRegularFile || !platform::readFileBytes(path, bytes)) {
        found.finding = JournalFinding::kNoReadableFile;
        return;
    }
    JournalReading reading = readJournalBytes(std::move(bytes), found.contents);
    HostFileStates now;
    if (reading != JournalReading::kDamaged && !readTurnState(now)) {
        found.finding = JournalFinding::kUnreadable;
        return;
    }
    if (needsChangeableStates(reading, found.contents, now) && !readChangeableStates(now)) {
        found.finding = JournalFinding::kUnreadable;
        return;
    }
    platform::FileBytes ships;
    if (needsShipRecords(reading, found.contents, now) && !readShipBytes(ships)) {
        found.finding = JournalFinding::kUnreadable;
        return;
    }
    found.finding = judgeJournal(reading, found.contents, now, ShipBytesNow{ships.bytes.get(), ships.size},
                                 &found.changedShip);
}

bool writeJournalFile(const platform::FileBytes& journal) {
    // The journal's bytes, and then its name, reach the disk before any host
    // file is changed.
    return writeJournalBytes(journal) && syncJournalFolder();
}

bool writeJournalBytes(const platform::FileBytes& journal) {
    std::FILE* out = openGameFile(kJournalFileName, false, kOpenOverwrite);
    if (!out) return false;
    bool whole = platform::writeBlock(out, journal.bytes.get(), journal.size);
    if (platform::closeStreamDurably(out) && whole) return true;
    removeJournal();
    return false;
}

bool syncJournalFolder() {
    if (platform::syncDirectory(GameDir)) return true;
    removeJournal();
    return false;
}

bool markJournal(std::uint32_t journalLength, std::uint64_t journalChecksum, std::uint64_t turnChecksum) {
    HostFileStates after;
    after.turnChecksum = turnChecksum;
    if (!readChangeableStates(after)) return false;
    unsigned char mark[kMarkBytes];
    assembleMark(after, journalChecksum, mark);
    std::FILE* out = openGameFile(kJournalFileName, false, kOpenInPlace);
    if (!out) return false;
    bool written = platform::seekStream(out, journalLength) &&
                   platform::writeBlock(out, mark, sizeof mark);
    return platform::closeStreamDurably(out) && written;
}

bool unmarkJournal(std::uint32_t journalLength) {
    XString path = journalPath();
    return platform::truncateFile(path, journalLength) && platform::syncFile(path);
}

bool removeJournal() { return platform::removeFile(journalPath()); }

bool removeJournalDurably() {
    if (!removeJournal()) return false;
    platform::syncDirectory(GameDir);
    return true;
}

bool setJournalAside() {
    return platform::replaceFile(journalPath(), gameFilePath(XString(kSetAsideJournalFileName)));
}

bool syncGameFile(const char* name) { return platform::syncFile(gameFilePath(XString(name))); }

RollbackDecision decideRollback(const JournalContents& journal, RollbackPlan& plan) {
    RollbackInputs now;
    return decideRollback(journal, plan, now);
}

RollbackDecision decideRollback(const JournalContents& journal, RollbackPlan& plan, RollbackInputs& now) {
    std::uint32_t textsBefore = journal.body.textFileLength == kAbsentFile ? 0 : journal.body.textFileLength;
    if (!readRollbackInputs(now, textsBefore)) return RollbackDecision::kUnreadable;
    decideRollback(journal, now, plan);
    return plan.verdict == RollbackVerdict::kPutBack ? RollbackDecision::kPutBack : RollbackDecision::kRefused;
}

namespace {

// Writes `size` bytes into the journal at `offset`, durably.
bool writeIntoJournal(std::size_t offset, const unsigned char* bytes, std::size_t size) {
    std::FILE* out = openGameFile(kJournalFileName, false, kOpenInPlace);
    if (!out) return false;
    bool written = platform::seekStream(out, static_cast<std::int64_t>(offset)) && platform::writeBlock(out, bytes, size);
    return platform::closeStreamDurably(out) && written;
}

// The rollback's record after the journal, in place of whatever stood there
// (no mark: an undo took it off; at most a record cut short, or one of a
// rollback judged no longer to be the files' state).
bool recordRollback(const RollbackPlan& plan) {
    return platform::truncateFile(journalPath(), static_cast<std::int64_t>(plan.journalLength)) &&
           writeIntoJournal(plan.journalLength, plan.record.bytes.get(), plan.record.size);
}

bool recordPointersDone(const RollbackPlan& plan) {
    unsigned char step[kRollbackStepBytes];
    assembleRollbackStep(plan.recordChecksum, step);
    return writeIntoJournal(plan.stepOffset, step, sizeof step);
}

}  // namespace

RollbackOutcome carryOutRollback(const RollbackPlan& plan, RecordFailure onRecordFailure) {
    if (plan.verdict != RollbackVerdict::kPutBack) return RollbackOutcome::kFailed;
    const ReportRemoval& messages = plan.messages;
    // What the message files' part will do is durable before it begins, so
    // that a stop anywhere in it is finished from the record.
    bool recorded = plan.recorded || messages.changesNothing() || recordRollback(plan);
    if (!recorded && onRecordFailure == RecordFailure::kStops) return RollbackOutcome::kFailed;
    if (!restoreShipRecords(plan) || !applyPointerRemoval(messages)) return RollbackOutcome::kFailed;
    // The pointer file is recorded done before mess.tmp is cut: from then on
    // whatever appears at a report's old place is another program's.
    if (messages.cutTexts && recorded && !plan.pointersDone && !recordPointersDone(plan))
        return RollbackOutcome::kFailed;
    // Every restored byte is on the disk before the journal, and the record
    // with it, goes.
    if (!applyTextCut(messages) || !removeJournalDurably()) return RollbackOutcome::kFailed;
    return RollbackOutcome::kRolledBack;
}

RollbackOutcome rollBackFromJournal(const JournalContents& journal, RollbackPlan& plan,
                                    RecordFailure onRecordFailure) {
    switch (decideRollback(journal, plan)) {
    case RollbackDecision::kPutBack: return carryOutRollback(plan, onRecordFailure);
    case RollbackDecision::kRefused: return RollbackOutcome::kRefused;
    case RollbackDecision::kUnreadable: break;
    }
    return RollbackOutcome::kFailed;
}
