#include "RunProtection.h"

#include <new>

#include "GameFile.h"
#include "OutgoingMessages.h"
#include "RunOutput.h"
#include "ShipFile.h"

namespace {

constexpr const char* kRolledBack = "Rolled back an interrupted run of this turn from Drask.jnl.\n";
constexpr const char* kNotRolledBack =
    "Could not roll back the interrupted run from Drask.jnl: nothing more done, run Drask again.\n";
constexpr const char* kNotChecked =
    "Could not check Drask.jnl against the game files: nothing done, run Drask again.\n";
constexpr const char* kOtherTurnSetAside =
    "Drask.jnl is from another turn: not applied, kept as Drask.jnl.old.\n";
constexpr const char* kOtherTurnKept = "Drask.jnl is from another turn: not applied.\n";
constexpr const char* kDamagedSetAside =
    "Drask.jnl is incomplete or damaged: not applied, kept as Drask.jnl.old.\n";
constexpr const char* kDamagedKept = "Drask.jnl is incomplete or damaged: not applied.\n";
constexpr const char* kOtherVersionMarked =
    "Drask.jnl was written by another version of Drask, which completed this turn's run: nothing done; nothing "
    "is due until the next turn.\n";
constexpr const char* kOtherVersionPending =
    "Drask.jnl holds an interrupted run of this turn by another version of Drask: nothing done. Run the version "
    "that wrote it once on this game, then this one.\n";
constexpr const char* kAlreadyDone = "Drask has already worked this turn: nothing done.\n";
constexpr const char* kPutBackSince =
    "The game is as it was before this turn's completed run of Drask: removed Drask.jnl, working the turn "
    "again.\n";
constexpr const char* kChangedSince =
    "The game has changed since this turn's completed run of Drask: nothing done. Put back the files of before "
    "that run, or run drasktool forget %s to work the files as they are now (which serves again every request "
    "still set).\n";
constexpr const char* kFolder = "Drask.jnl in %s is a folder: nothing done; remove it, then run Drask again.\n";
constexpr const char* kDanglingLink =
    "Drask.jnl in %s is a link to nothing: nothing done; remove it, then run Drask again.\n";
constexpr const char* kNoRegularFile =
    "Drask.jnl in %s is not a readable regular file: nothing done; remove it, then run Drask again.\n";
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
// A mark whose write failed may still have reached the disk.
constexpr const char* kNotMarked =
    "Could not mark Drask.jnl complete: run Drask again, which rolls this run back and works again, or finds it "
    "done.\n";

}  // namespace

void RunProtection::tell(const char* line) { tellBoth(log_, "%s", line); }

void RunProtection::tellAboutGame(const char* format) {
    char line[4096];
    std::snprintf(line, sizeof line, format, static_cast<const char*>(GameDir));
    tell(line);
}

void RunProtection::tellRefusal(const RollbackPlan& plan) {
    char reason[512];
    describeRefusal(plan, reason, sizeof reason);
    char line[4096];
    std::snprintf(line, sizeof line, kRefused, reason, static_cast<const char*>(GameDir));
    tell(line);
}

namespace {

// The line a finding is told with; null: none.
const char* lineFor(JournalFinding finding, platform::PathKind kind) {
    switch (finding) {
    case JournalFinding::kDoneThisTurn: return kAlreadyDone;
    case JournalFinding::kOtherVersionMarked: return kOtherVersionMarked;
    case JournalFinding::kOtherVersionPending: return kOtherVersionPending;
    case JournalFinding::kPutBackSinceThisTurn: return kPutBackSince;
    case JournalFinding::kChangedSinceThisTurn: return kChangedSince;
    case JournalFinding::kNotAFile:
        return kind == platform::PathKind::kFolder         ? kFolder
               : kind == platform::PathKind::kDanglingLink ? kDanglingLink
                                                           : kNoRegularFile;
    case JournalFinding::kUnreadable: return kNotChecked;
    default: return nullptr;
    }
}

}  // namespace

RecoveryOutcome RunProtection::recoverInterruptedRun() {
    FoundJournal found;
    findJournal(found);
    finding_ = found.finding;
    const char* line = lineFor(found.finding, found.kind);
    switch (actionFor(found.finding)) {
    case JournalAction::kWork:
        return RecoveryOutcome::kGoOn;
    case JournalAction::kRemoveAndWork:
        // The usual start of a turn. A journal that cannot be removed is
        // written over by this run's own, or judged again by the next run.
        removeJournal();
        return RecoveryOutcome::kGoOn;
    case JournalAction::kSetAsideAndWork: {
        bool damaged = found.finding == JournalFinding::kDamaged;
        bool setAside = setJournalAside();
        tell(damaged ? (setAside ? kDamagedSetAside : kDamagedKept) : (setAside ? kOtherTurnSetAside : kOtherTurnKept));
        return RecoveryOutcome::kGoOn;
    }
    case JournalAction::kRollBackAndWork: {
        RollbackPlan plan;
        switch (rollBackFromJournal(found.contents, plan)) {
        case RollbackOutcome::kRolledBack:
            rolledBack_ = true;
            tell(kRolledBack);
            return RecoveryOutcome::kGoOn;
        case RollbackOutcome::kRefused: tellRefusal(plan); return RecoveryOutcome::kStop;
        case RollbackOutcome::kFailed: break;
        }
        tell(kNotRolledBack);
        return RecoveryOutcome::kStop;
    }
    case JournalAction::kRemoveSayAndWork:
        // A journal that cannot be removed is written over by this run's own.
        removeJournal();
        tell(line);
        return RecoveryOutcome::kGoOn;
    case JournalAction::kNothingToDo:
        tell(line);
        return RecoveryOutcome::kAlreadyDone;
    case JournalAction::kStopNotAFile:
        tellAboutGame(line);
        return RecoveryOutcome::kStopNotAFile;
    case JournalAction::kStop:
        break;
    }
    if (found.finding == JournalFinding::kChangedSinceThisTurn)
        tellAboutGame(line);
    else
        tell(line ? line : kNotChecked);
    return RecoveryOutcome::kStop;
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

bool RunProtection::rollBackOwnJournal() {
    JournalContents contents;
    RollbackPlan plan;
    return readJournalBytes(std::move(journal_), contents) == JournalReading::kWhole &&
           rollBackFromJournal(contents, plan) == RollbackOutcome::kRolledBack;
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
    if (durable && markJournal(static_cast<std::uint32_t>(journal_.size), journalChecksum_, turnChecksum_))
        return true;
    tell(kNotMarked);
    return false;
}
