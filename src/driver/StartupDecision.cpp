#include "StartupDecision.h"

#include "GameFile.h"
#include "RunOutput.h"

namespace {

// A stopped run's journal whose rollback is refused: what is in the way,
// then the game's folder. Keeping the game as it is would serve again what
// that run served: the one way on is the files of before it.
constexpr const char* kRefused =
    "Could not roll back the interrupted run from Drask.jnl: %s; nothing done. Put back the game's files of "
    "before that run, then run Drask again.\n";

// A stopped run's journal whose rollback would read or write a file that
// does not open: that file, the game's folder, and reading or writing.
// Running again as the same user would stop the same way, so the line names
// what to give back.
constexpr const char* kCannotOpen =
    "Could not roll back the interrupted run from Drask.jnl: %s in %s does not open for %s; nothing done. "
    "Give it back to the user that runs Drask (chown that user, chmod u+rw), then run Drask again.\n";

// Whether the journal opens for update where the rollback writes into it:
// the record of its message files' part, or that record's step.
bool journalTakesTheRecord(const RollbackPlan& plan) {
    bool writes = (!plan.recorded && !plan.messages.changesNothing()) || (plan.messages.cutTexts && !plan.pointersDone);
    return !writes || gameFileOpensForUpdate(kJournalFileName);
}

// The first file the rollback writes that does not open, the journal last;
// null when every one does.
const char* fileTheStepCannotOpen(const RollbackPlan& plan) {
    if (const char* file = fileTheRollbackCannotOpen(plan)) return file;
    return journalTakesTheRecord(plan) ? nullptr : kJournalFileName;
}

}  // namespace

XString refusalLine(const RollbackPlan& plan) {
    char reason[512];
    describeRefusal(plan, reason, sizeof reason);
    return formattedText(kRefused, reason);
}

void decideStartup(StartupDecision& decision) {
    findJournal(decision.found);
    if (decision.action() != JournalAction::kRollBackAndWork) return;
    decision.rollbackDecision = decideRollback(decision.found.contents, decision.rollback, decision.rollbackInputs);
    // The rollback's writes are the run's first: one whose file does not
    // open would fail, and the run would stop there.
    if (decision.rollbackDecision == RollbackDecision::kUnreadable) {
        decision.unopenedFile = decision.rollbackInputs.unreadFile;
        decision.unopenedForReading = true;
    }
    if (decision.rollbackDecision != RollbackDecision::kPutBack) return;
    decision.unopenedFile = fileTheStepCannotOpen(decision.rollback);
    if (decision.unopenedFile) decision.rollbackDecision = RollbackDecision::kUnreadable;
}

bool StartupDecision::worksTheTurn() const {
    if (action() == JournalAction::kRollBackAndWork && rollbackDecision != RollbackDecision::kPutBack)
        return false;
    return ::worksTheTurn(found.finding);
}

int StartupDecision::status() const {
    if (action() == JournalAction::kRollBackAndWork) {
        if (rollbackDecision == RollbackDecision::kRefused) return statusOnFinding(found.finding, true);
        if (rollbackDecision == RollbackDecision::kUnreadable) return kFindingFailed;
    }
    int status = statusOnFinding(found.finding, false);
    // A step of the run's own that failed is no judgement of the game.
    return status == kFindingWorksOn ? kFindingFailed : status;
}

XString StartupDecision::line(bool stepMade) const {
    const FindingRow& r = row();
    auto told = [&](const char* text) { return findingText(text, GameDir, found.kind, found.changedShip); };
    switch (action()) {
    case JournalAction::kWork:
    case JournalAction::kRemoveAndWork: return XString();
    case JournalAction::kRollBackAndWork:
        if (rollbackDecision == RollbackDecision::kRefused) return refusalLine(rollback);
        if (unopenedFile)
            return formattedText(kCannotOpen, unopenedFile, static_cast<const char*>(GameDir),
                                 unopenedForReading ? "reading" : "writing");
        if (rollbackDecision == RollbackDecision::kUnreadable) stepMade = false;
        return told(stepMade ? r.run.line : r.run.lineIfNotDone);
    case JournalAction::kSetAsideAndWork: return told(stepMade ? r.run.line : r.run.lineIfNotDone);
    case JournalAction::kRemoveSayAndWork:
    case JournalAction::kNothingToDo:
    case JournalAction::kStop:
    case JournalAction::kStopNoReadableFile: break;
    }
    // Every row that stops has its line; one without is told as a journal
    // that could not be checked.
    return told(r.run.line ? r.run.line : findingRow(JournalFinding::kUnreadable).run.line);
}
