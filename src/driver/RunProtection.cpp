#include "RunProtection.h"

#include <new>

#include "GameFile.h"
#include "OutgoingMessages.h"
#include "PlanApply.h"
#include "PlanPreCheck.h"
#include "RunOutput.h"
#include "ShipFile.h"
#include "Startup.h"

namespace {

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

// The finished line is passed as an argument, not as the format, so that a percent sign in a game
// directory's name is printed and not read as a conversion.
void RunProtection::tell(const char* line) { tellBoth(log_, "%s", line); }

void RunProtection::tellAboutGame(const char* format) { tellBoth(log_, format, static_cast<const char*>(GameDir)); }

RecoveryOutcome RunProtection::recoverInterruptedRun() {
    StartupDecision decision;
    decideStartup(decision);
    return actOn(decision);
}

RecoveryOutcome RunProtection::actOn(StartupDecision& decision) {
    finding_ = decision.found.finding;
    status_ = decision.status();
    bool stepMade = true;
    switch (decision.action()) {
    case JournalAction::kWork: break;
    case JournalAction::kRemoveAndWork:
    case JournalAction::kRemoveSayAndWork:
        // A journal that cannot be removed is written over by this run's
        // own, or judged again by the next run.
        removeJournal();
        break;
    case JournalAction::kSetAsideAndWork: stepMade = setJournalAside(); break;
    case JournalAction::kRollBackAndWork:
        rollbackRefused_ = decision.rollbackDecision == RollbackDecision::kRefused;
        stepMade = decision.rollbackDecision == RollbackDecision::kPutBack &&
                   carryOutRollback(decision.rollback) == RollbackOutcome::kRolledBack;
        if (!stepMade && !rollbackRefused_) status_ = kFindingFailed;
        break;
    case JournalAction::kNothingToDo:
    case JournalAction::kStop:
    case JournalAction::kStopNoReadableFile: break;
    }
    stepFailed_ = !stepMade;
    XString line = decision.line(stepMade);
    if (!line.isEmpty()) tell(line);
    if (decision.action() == JournalAction::kNothingToDo) return RecoveryOutcome::kAlreadyDone;
    if (decision.action() == JournalAction::kRollBackAndWork) return stepMade ? RecoveryOutcome::kGoOn : RecoveryOutcome::kStop;
    return decision.worksTheTurn() ? RecoveryOutcome::kGoOn : RecoveryOutcome::kStop;
}

int RunProtection::stopStatus() const { return status_; }

const char* RunProtection::historyWord() const {
    const FindingRow& row = findingRow(finding_);
    const char* word = stepFailed_ ? row.history.wordIfNotDone : row.history.word;
    // A row without its word is told as a journal that could not be checked.
    return word ? word : findingRow(JournalFinding::kUnreadable).history.word;
}

bool RunProtection::journalWritten(const RunPlan& plan) {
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
            if (assembleJournal(source, journal_) && writeJournalBytes(journal_)) {
                turnChecksum_ = before.states.turnChecksum;
                journalChecksum_ = journalChecksum(journal_.bytes.get(), journal_.size - kJournalChecksumSize);
                return true;
            }
        }
    } catch (const char*) {
        // The text type's out-of-memory exception: no journal, no change.
        why = kNoMemory;
        journal_ = platform::FileBytes{};
    }
    tellAboutGame(why);
    return false;
}

bool RunProtection::journalFolderSynced() {
    if (syncJournalFolder()) return true;
    tellAboutGame(kNotWritten);
    return false;
}

bool RunProtection::hostFilesWritten(const RunPlan& plan, PassFailures& failures) {
    bool applied;
    try {
        applied = applyPlan(plan, failures);
    } catch (const char*) {
        // Out of memory half-way (a path, a text): the run ends through the
        // exception, but not with half of its work in the game.
        putBackQuietly();
        throw;
    }
    if (applied) return true;
    failures.tell(log_);
    putBack();
    return false;
}

bool RunProtection::hostFilesSynced(const RunPlan& plan) {
    bool durable = true;
    if (plan.shipCount() > 0) durable = syncGameFile(kShipFileName) && durable;
    if (plan.reportCount() > 0) {
        durable = syncGameFile(kMessageTextFile) && durable;
        durable = syncGameFile(kMessagePointerFile) && durable;
    }
    return durable;
}

int RunProtection::carryOut(const RunPlan& plan, PassFailures& failures, void (*beforeTheSyncs)(void*),
                            void* context) {
    bool synced = false;
    for (DurableStep step : kDurableOrder) {
        switch (step) {
        case DurableStep::kJournal:
            if (!journalWritten(plan)) return kExitCantCreate;
            break;
        case DurableStep::kJournalFolder:
            if (!journalFolderSynced()) return kExitCantCreate;
            break;
        case DurableStep::kHostFiles:
            if (!hostFilesWritten(plan, failures)) return kExitIncomplete;
            break;
        case DurableStep::kHostFileSyncs:
            // What the host reads of the run is written before the mark, so
            // that a run stopped after it has nothing left unsaid.
            beforeTheSyncs(context);
            synced = hostFilesSynced(plan);
            break;
        case DurableStep::kMark:
            if (!marked(synced)) return kExitIncomplete;
            break;
        case DurableStep::kLock:
            // The frame's: it holds the game's lock until the run has ended.
            break;
        }
    }
    return kExitDone;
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
        // The result is dropped because nothing is told on this path. The catch below must take
        // everything, as an exception leaving a noexcept function would end the program at once.
        rollBackOwnJournal();
    } catch (...) {
        // Nothing more can be done here: the journal stays pending.
    }
}

bool RunProtection::marked(bool synced) {
    std::uint32_t length = static_cast<std::uint32_t>(journal_.size);
    if (synced && markJournal(length, journalChecksum_, turnChecksum_)) return true;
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
