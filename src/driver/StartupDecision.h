#pragma once
// What a run does with what it finds at start-up, decided once, changing
// nothing: the journal's row of the table of findings, the rollback's
// decision for a stopped run, and whether the files that rollback writes
// open. The run acts on it (RunProtection), and drasktool's check and
// preview tell it (RunForecast), so that the three never part.

#include "JournalFile.h"
#include "XString.h"

struct StartupDecision {
    FoundJournal found;
    // With a stopped run's journal: the rollback worked out from the files
    // as they are, and those files. kPutBack: accepted, and every file it
    // changes opens for update; kRefused: others' work is in the way
    // (`rollback` says what); kUnreadable: the files could not be read, or
    // one it changes does not open.
    RollbackPlan rollback;
    RollbackInputs rollbackInputs;
    RollbackDecision rollbackDecision = RollbackDecision::kPutBack;
    // With kUnreadable for a file that does not open: that file's name, and
    // whether it is one the rollback reads or one it writes.
    const char* unopenedFile = nullptr;
    bool unopenedForReading = false;

    const FindingRow& row() const { return findingRow(found.finding); }
    JournalAction action() const { return row().action; }
    // Whether the run goes on past start-up to work the turn, its own steps
    // (a set-aside, a rollback) taken to go as decided.
    bool worksTheTurn() const;
    // The status a run that does not work the turn ends with.
    int status() const;
    // The line the run tells of what it found, line end included (empty:
    // none), its own step taken as made (`stepMade`) or not.
    XString line(bool stepMade = true) const;
};

// Looks for the journal, judges it, and for a stopped run's works out its
// rollback: the run's whole start-up decision.
void decideStartup(StartupDecision& decision);

// The line a rollback refused is told with: the ship, the file or the
// messages in the way, and the way on.
XString refusalLine(const RollbackPlan& plan);
