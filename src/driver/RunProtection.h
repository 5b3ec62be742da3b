#pragma once
// A run's protection through the rollback journal, all or nothing: at
// start-up the journal found is judged and dealt with (an interrupted run of
// this turn rolled back, a completed one leaving nothing to do, one that
// cannot be judged stopping the run); before the run's first change its own
// journal is written and made durable, or nothing is changed; a write that
// fails puts the run back from its own journal; after its last change the
// journal is marked, and a mark that cannot be written puts the run back
// too. Each step that does not go as planned is told in one
// line on the console and the same line in the log.

#include <cstddef>
#include <cstdio>

#include "JournalFile.h"
#include "JournalFindings.h"
#include "RunPlan.h"
#include "StartupDecision.h"

// What start-up found: the run goes on, has nothing to do, or must stop
// (with stopStatus()).
enum class RecoveryOutcome { kGoOn, kAlreadyDone, kStop };

// What writing the journal came to.
enum class ProtectionOutcome { kProtected, kNotProtected };

// The line after the failure lines of a run that changed nothing.
const char* nothingDoneLine();

class RunProtection {
public:
    explicit RunProtection(std::FILE* log) : log_(log) {}

    // Decides start-up (decideStartup) and acts on it.
    RecoveryOutcome recoverInterruptedRun();
    // Acts on a decision made on the files as they are: removes or sets
    // aside the journal, or carries out the rollback decided, and tells the
    // decision's line.
    RecoveryOutcome actOn(StartupDecision& decision);
    // The status of a run that stops there: its finding's, from the table of
    // findings, or 1 for a step of its own that failed.
    int stopStatus() const;
    // What the run found, as its history line names it.
    const char* historyWord() const;

    // Reads the host files and writes the journal for `plan`, durably; when
    // that cannot be done, removes what it wrote, says why in one line, and
    // the run changes nothing (status 73).
    ProtectionOutcome protect(const RunPlan& plan);

    // After the pass's failure lines: one line saying that nothing was done.
    void tellNothingDone();

    // A write of the plan failed: puts the game back from this run's journal
    // and removes it. False, told, when that could not be done (the journal
    // then stays for the next run).
    bool putBack();
    // The same when the run is ending through the out-of-memory exception:
    // tries once, tells nothing; a journal that stays is rolled back by the
    // next run.
    void putBackQuietly() noexcept;

    // After the pass, with the console and the log flushed just before:
    // makes the changed host files durable and marks the journal. False when
    // that could not be done: told, and the run's work put back from its
    // journal as putBack does (the journal, unmarked, stays for the next run
    // when even that fails).
    bool finishRun(const RunPlan& plan);

private:
    void tell(const char* line);
    // The line made from `format`, the game directory as its one argument,
    // told whole however long the directory.
    void tellAboutGame(const char* format);
    bool rollBackOwnJournal();

    std::FILE* log_;
    JournalFinding finding_ = JournalFinding::kNone;
    int status_ = kFindingFailed;
    bool stepFailed_ = false;       // the action's own step (a set-aside, a rollback) was not made
    bool rollbackRefused_ = false;  // because others' work is in the way of it
    platform::FileBytes journal_;
    std::uint64_t turnChecksum_ = 0;
    std::uint64_t journalChecksum_ = 0;
};
