#include "RunProtection.h"

#include "RollbackJournal.h"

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
constexpr const char* kUnprotected =
    "Could not write Drask.jnl: this run goes on unprotected against interruption.\n";
constexpr const char* kNotRemoved =
    "Could not remove Drask.jnl: another run of this turn will roll this one back and do it again.\n";

}  // namespace

void RunProtection::tell(const char* line) {
    std::printf("%s", line);
    if (log_) std::fprintf(log_, "%s", line);
}

bool RunProtection::recoverInterruptedRun() {
    JournalContents journal;
    switch (findJournal(journal)) {
    case JournalFinding::kNone:
        return true;
    case JournalFinding::kPending:
        if (!applyJournal(journal)) {
            tell(kNotRolledBack);
            return false;
        }
        tell(kRolledBack);
        return true;
    case JournalFinding::kDamaged:
        tell(setJournalAside() ? kDamagedSetAside : kDamagedKept);
        return true;
    case JournalFinding::kOtherTurn:
        tell(setJournalAside() ? kOtherTurnSetAside : kOtherTurnKept);
        return true;
    case JournalFinding::kUnreadable:
        break;
    }
    tell(kNotChecked);
    return false;
}

void RunProtection::beforeFirstChange() {
    journalWritten_ = writeJournal();
    if (!journalWritten_) tell(kUnprotected);
}

void RunProtection::finishRun() {
    if (journalWritten_ && !removeJournal()) tell(kNotRemoved);
    journalWritten_ = false;
}
