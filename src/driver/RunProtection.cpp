#include "RunProtection.h"

#include <new>

#include "GameFile.h"
#include "OutgoingMessages.h"
#include "PlanPreCheck.h"
#include "RunOutput.h"
#include "ShipFile.h"

namespace {

// A pending journal whose rollback is refused: what is in the way, then the
// game's folder.
constexpr const char* kRefused =
    "Could not roll back the interrupted run from Drask.jnl: %s; nothing done. Put back the game's files of "
    "before that run, or keep the game as it is now with drasktool forget %s, then run Drask again.\n";
constexpr const char* kNotWritten =
    "Could not write Drask.jnl in %s: nothing done; free space on its disk or make the folder writable, then "
    "run Drask again.\n";
constexpr const char* kNotRead =
    "Could not read the game files in %s to journal them: nothing done; make them readable, then run Drask "
    "again.\n";
constexpr const char* kNoMemory =
    "Not enough memory to write Drask.jnl in %s: nothing done; run Drask again with more memory free.\n";
constexpr const char* kNothingDone =
    "Nothing was done: the game is as it was before this run; mend what the lines above name, then run Drask "
    "again.\n";
constexpr const char* kNotPutBack =
    "Could not put back what this run wrote: Drask.jnl is kept, and the next run rolls it back first; mend what "
    "the lines above name, then run Drask again.\n";
constexpr const char* kNotMarked = "Could not mark Drask.jnl complete: a write or a sync failed.\n";
constexpr const char* kNotMarkedDiskFull =
    "Could not mark Drask.jnl complete: the disk of %s is full; free space on it.\n";
// The mark may have reached the disk, and could not be taken off again.
constexpr const char* kNotPutBackMaybeMarked =
    "Could not put back what this run wrote, nor take the mark off Drask.jnl: run Drask again, which rolls this "
    "run back and works again, or finds it done.\n";

}  // namespace

void RunProtection::tell(const char* line) { tellBoth(log_, "%s", line); }

void RunProtection::tellFinding(const char* text) {
    tell(findingText(text, GameDir, kind_));
}

void RunProtection::tellAboutGame(const char* format) {
    char line[4096];
    std::snprintf(line, sizeof line, format, static_cast<const char*>(GameDir));
    tell(line);
}

void refusalLine(const RollbackPlan& plan, char (&line)[kRefusalLineRoom]) {
    char reason[512];
    describeRefusal(plan, reason, sizeof reason);
    std::snprintf(line, sizeof line, kRefused, reason, static_cast<const char*>(GameDir));
}

void RunProtection::tellRefusal(const RollbackPlan& plan) {
    char line[kRefusalLineRoom];
    refusalLine(plan, line);
    tell(line);
}

RecoveryOutcome RunProtection::recoverInterruptedRun() {
    FoundJournal found;
    findJournal(found);
    finding_ = found.finding;
    const FindingRow& row = findingRow(found.finding);
    kind_ = found.kind;
    switch (row.action) {
    case JournalAction::kWork:
        return RecoveryOutcome::kGoOn;
    case JournalAction::kRemoveAndWork:
        // The usual start of a turn. A journal that cannot be removed is
        // written over by this run's own, or judged again by the next run.
        removeJournal();
        return RecoveryOutcome::kGoOn;
    case JournalAction::kSetAsideAndWork:
        stepFailed_ = !setJournalAside();
        tellFinding(stepFailed_ ? row.run.lineIfNotDone : row.run.line);
        return RecoveryOutcome::kGoOn;
    case JournalAction::kRollBackAndWork: {
        RollbackPlan plan;
        switch (rollBackFromJournal(found.contents, plan)) {
        case RollbackOutcome::kRolledBack:
            tellFinding(row.run.line);
            return RecoveryOutcome::kGoOn;
        case RollbackOutcome::kRefused:
            stepFailed_ = rollbackRefused_ = true;
            tellRefusal(plan);
            return RecoveryOutcome::kStop;
        case RollbackOutcome::kFailed: break;
        }
        stepFailed_ = true;
        tellFinding(row.run.lineIfNotDone);
        return RecoveryOutcome::kStop;
    }
    case JournalAction::kRemoveSayAndWork:
        // A journal that cannot be removed is written over by this run's own.
        removeJournal();
        tellFinding(row.run.line);
        return RecoveryOutcome::kGoOn;
    case JournalAction::kNothingToDo:
        tellFinding(row.run.line);
        return RecoveryOutcome::kAlreadyDone;
    case JournalAction::kStopNotAFile:
    case JournalAction::kStop:
        break;
    }
    // Every row that stops has its line; one without is told as a journal
    // that could not be checked.
    tellFinding(row.run.line ? row.run.line : findingRow(JournalFinding::kUnreadable).run.line);
    return RecoveryOutcome::kStop;
}

int RunProtection::stopStatus() const {
    // A step of the run's own that failed (a rollback that could not write)
    // is no judgement of the game: the rest.
    int status = statusOnFinding(finding_, rollbackRefused_);
    return status == kFindingWorksOn ? kFindingFailed : status;
}

const char* RunProtection::historyWord() const {
    const FindingRow& row = findingRow(finding_);
    return stepFailed_ ? row.history.wordIfNotDone : row.history.word;
}

ProtectionOutcome RunProtection::protect(const RunPlan& plan) {
    const char* why = kNotWritten;
    try {
        HostSnapshot before;
        if (!takeSnapshot(before)) {
            why = kNotRead;
        } else {
            JournalSource source;
            source.before = before.states;
            source.shipBytes = before.shipBytes.bytes.get();
            source.shipSize = before.shipBytes.size;
            source.pointerBytes = before.pointerBytes.bytes.get();
            source.plan = &plan;
            if (assembleJournal(source, journal_) && writeJournalFile(journal_)) {
                turnChecksum_ = before.states.turnChecksum;
                journalChecksum_ = journalChecksum(journal_.bytes.get(), journal_.size - kJournalChecksumSize);
                return ProtectionOutcome::kProtected;
            }
        }
    } catch (const char*) {
        // The text type's out-of-memory exception: no journal, no change.
        why = kNoMemory;
        journal_ = platform::FileBytes{};
    }
    tellAboutGame(why);
    return ProtectionOutcome::kNotProtected;
}

void RunProtection::tellNothingDone() { tell(kNothingDone); }

const char* nothingDoneLine() { return kNothingDone; }

bool RunProtection::rollBackOwnJournal() {
    JournalContents contents;
    RollbackPlan plan;
    return readJournalBytes(std::move(journal_), contents) == JournalReading::kWhole &&
           rollBackFromJournal(contents, plan, RecordFailure::kGoesOn) == RollbackOutcome::kRolledBack;
}

bool RunProtection::putBack() {
    bool putBack = rollBackOwnJournal();
    tell(putBack ? kNothingDone : kNotPutBack);
    return putBack;
}

void RunProtection::putBackQuietly() noexcept {
    try {
        rollBackOwnJournal();
    } catch (...) {
        // Nothing more can be done here: the journal stays pending.
    }
}

bool RunProtection::finishRun(const RunPlan& plan) {
    // Every change of the run is on the disk before the mark that says the
    // run has ended: otherwise a power cut could keep the mark and lose a
    // ship record.
    bool durable = true;
    if (plan.shipCount() > 0) durable = syncGameFile(kShipFileName) && durable;
    if (plan.reportCount() > 0) {
        durable = syncGameFile(kMessageTextFile) && durable;
        durable = syncGameFile(kMessagePointerFile) && durable;
    }
    std::uint32_t length = static_cast<std::uint32_t>(journal_.size);
    if (durable && markJournal(length, journalChecksum_, turnChecksum_)) return true;
    if (diskIsFullFor(kMarkBytes))
        tellAboutGame(kNotMarkedDiskFull);
    else
        tell(kNotMarked);
    // A run without its mark puts its work back like any run whose write
    // failed. A mark whose write failed may still have reached the disk: it
    // is taken off first, so that a journal the put-back leaves is a pending
    // one, which the next run rolls back.
    bool unmarked = unmarkJournal(length);
    if (rollBackOwnJournal()) {
        tell(kNothingDone);
        return false;
    }
    tell(unmarked ? kNotPutBack : kNotPutBackMaybeMarked);
    return false;
}
