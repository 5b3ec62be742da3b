#pragma once
// A run's protection through the rollback journal, all or nothing: at
// start-up the journal found is judged and dealt with (an interrupted run of
// this turn rolled back, a completed one leaving nothing to do, one that
// cannot be judged stopping the run); before the run's first change its own
// journal is written and made durable, or nothing is changed; a write that
// fails puts the run back from its own journal; after its last change the
// journal is marked. Each step that does not go as planned is told in one
// line on the console and the same line in the log.

#include <cstddef>
#include <cstdio>

#include "JournalFile.h"
#include "RunPlan.h"

// What start-up found: the run goes on, has nothing to do, or must stop
// (status 1, or 73 when Drask.jnl is no file the run can use).
enum class RecoveryOutcome { kGoOn, kAlreadyDone, kStop, kStopNotAFile };

// The status a run ends with when start-up does not go on, and 0 when it
// does (the status is then the work's).
int statusAfterRecovery(RecoveryOutcome outcome);

// The lines start-up tells of the journal it found, each with its line end,
// made apart from telling them, so that a forecast of the run shows the
// run's own words. The line a finding is told with; null when there is none
// or when it depends on what acting on the journal came to (the three
// below).
const char* lineFor(JournalFinding finding, platform::PathKind kind);
// After a damaged journal or one of another turn was set aside, or could
// not be.
const char* setAsideLine(JournalFinding finding, bool setAside);
// After an interrupted run was rolled back, or its rollback failed.
const char* rolledBackLine();
const char* notRolledBackLine();
// After a rollback refused: the ship, the file or the messages in the way.
constexpr std::size_t kRefusalLineRoom = 1024;
void refusalLine(const RollbackPlan& plan, char (&line)[kRefusalLineRoom]);
// The line of a format that names the game directory (its one %s), with
// GameDir.
constexpr std::size_t kGameLineRoom = 4096;
void lineAboutGame(const char* format, char (&line)[kGameLineRoom]);
// After the failure lines of a plan that cannot be done whole.
const char* nothingDoneLine();

// What writing the journal came to.
enum class ProtectionOutcome { kProtected, kNotProtected };

class RunProtection {
public:
    explicit RunProtection(std::FILE* log) : log_(log) {}

    RecoveryOutcome recoverInterruptedRun();
    // What recoverInterruptedRun found, and whether it rolled a run back.
    JournalFinding finding() const { return finding_; }
    bool rolledBack() const { return rolledBack_; }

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
    // makes the changed host files durable and marks the journal. False,
    // told in one line, when that could not be done.
    bool finishRun(const RunPlan& plan);

private:
    void tell(const char* line);
    // The line made from `format`, the game directory as its one argument.
    void tellAboutGame(const char* format);
    void tellRefusal(const RollbackPlan& plan);
    bool rollBackOwnJournal();

    std::FILE* log_;
    JournalFinding finding_ = JournalFinding::kNone;
    bool rolledBack_ = false;
    platform::FileBytes journal_;
    std::uint64_t turnChecksum_ = 0;
    std::uint64_t journalChecksum_ = 0;
};
