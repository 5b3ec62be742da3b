#include "RunProtection.h"

#include "GameFile.h"
#include "OutgoingMessages.h"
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
constexpr const char* kUnknownVersion =
    "Drask.jnl was written by another version of Drask: nothing done. Run that version on this game once "
    "more to finish its run, then remove Drask.jnl and run this one.\n";
constexpr const char* kAlreadyDone = "Drask has already worked this turn: nothing done.\n";
constexpr const char* kChangedSince =
    "The game has changed since this turn's completed run of Drask: working it as it is now.\n";
constexpr const char* kUnprotected =
    "Could not write Drask.jnl: this run goes on unprotected against interruption.\n";
// A mark whose write failed may still have reached the disk.
constexpr const char* kNotMarked =
    "Could not mark Drask.jnl complete: run Drask again, which rolls this run back and works again, or finds it "
    "done.\n";

}  // namespace

void RunProtection::tell(const char* line) {
    std::printf("%s", line);
    if (log_) std::fprintf(log_, "%s", line);
}

RecoveryOutcome RunProtection::recoverInterruptedRun() {
    JournalContents journal;
    switch (findJournal(journal, snapshot_, crewPassChanges())) {
    case JournalFinding::kNone:
        return RecoveryOutcome::kGoOn;
    case JournalFinding::kPending:
        if (!applyJournal(journal)) {
            tell(kNotRolledBack);
            return RecoveryOutcome::kStop;
        }
        tell(kRolledBack);
        // The snapshot was of the files before they were put back.
        return RecoveryOutcome::kGoOn;
    case JournalFinding::kDone:
        tell(kAlreadyDone);
        return RecoveryOutcome::kAlreadyDone;
    case JournalFinding::kChangedSince:
        tell(kChangedSince);
        removeJournal();
        snapshotTaken_ = true;
        return RecoveryOutcome::kGoOn;
    case JournalFinding::kEarlierTurn:
        // The usual start of a turn: last turn's run left its mark. A
        // journal that cannot be removed is written over by this run's own,
        // or judged again by the next run.
        removeJournal();
        snapshotTaken_ = true;
        return RecoveryOutcome::kGoOn;
    case JournalFinding::kDamaged:
        tell(setJournalAside() ? kDamagedSetAside : kDamagedKept);
        return RecoveryOutcome::kGoOn;
    case JournalFinding::kOtherTurn:
        tell(setJournalAside() ? kOtherTurnSetAside : kOtherTurnKept);
        snapshotTaken_ = true;
        return RecoveryOutcome::kGoOn;
    case JournalFinding::kUnknownVersion:
        tell(kUnknownVersion);
        return RecoveryOutcome::kStop;
    case JournalFinding::kUnreadable:
        break;
    }
    tell(kNotChecked);
    return RecoveryOutcome::kStop;
}

void RunProtection::beforeFirstChange() {
    try {
        if (!snapshotTaken_) snapshotTaken_ = takeSnapshot(snapshot_);
        journalWritten_ = snapshotTaken_ && writeJournal(snapshot_, written_);
        textFileThere_ = snapshot_.textFileLength != kAbsentFile;
        pointerFileThere_ = snapshot_.pointerFileLength != kAbsentFile;
    } catch (const char*) {
        // Without memory for the snapshot the run goes on as it would without a journal.
        journalWritten_ = false;
    }
    snapshot_ = GameSnapshot{};
    if (!journalWritten_) tell(kUnprotected);
}

void RunProtection::changing(HostFileKind kind) {
    if (kind == HostFileKind::kShips) shipsChanged_ = true;
    if (kind == HostFileKind::kMessages) messagesChanged_ = true;
}

bool RunProtection::finishRun() {
    if (!journalWritten_) return true;
    journalWritten_ = false;
    // Every change of the run is on the disk before the mark that says the
    // run has ended: otherwise a power cut could keep the mark and lose a
    // ship record.
    bool durable = true;
    if (shipsChanged_) durable = syncGameFile(kShipFileName) && durable;
    // A message file that was not there has taken no report: drask never
    // creates one, so there is nothing of it to sync.
    if (messagesChanged_ && textFileThere_) durable = syncGameFile(kMessageTextFile) && durable;
    if (messagesChanged_ && pointerFileThere_) durable = syncGameFile(kMessagePointerFile) && durable;
    if (durable && markJournalComplete(written_)) return true;
    tell(kNotMarked);
    return false;
}
