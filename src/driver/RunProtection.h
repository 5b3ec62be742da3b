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
#include "PassFailures.h"
#include "RunPlan.h"
#include "StartupDecision.h"

// What start-up found: the run goes on, has nothing to do, or must stop
// (with stopStatus()).
enum class RecoveryOutcome { kGoOn, kAlreadyDone, kStop };

// The durable order of a run that changes the game, written here and
// nowhere else; RunProtection::carryOut takes its steps in this order:
//  1. the journal's bytes, synced (a journal cut short was left before any
//     host file was touched);
//  2. the game folder's entry for it, synced (the journal is found after a
//     power cut);
//  3. the host files written, the plan's writes in its order;
//  4. the host files synced (no mark can reach the disk before them);
//  5. the mark, synced: the run's commit point and last change;
//  6. the game's lock given back, by the frame once the run has ended, so
//     that no other run finds the game between two of these steps.
enum class DurableStep { kJournal, kJournalFolder, kHostFiles, kHostFileSyncs, kMark, kLock };
constexpr DurableStep kDurableOrder[] = {DurableStep::kJournal,       DurableStep::kJournalFolder,
                                         DurableStep::kHostFiles,     DurableStep::kHostFileSyncs,
                                         DurableStep::kMark,          DurableStep::kLock};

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

    // The plan, checked writable, carried out in the durable order
    // (kDurableOrder): kExitDone once marked; kExitCantCreate, nothing
    // changed, when the journal cannot be made durable (told in one line);
    // kExitIncomplete when a write, a sync or the mark failed: told, and the
    // run's work put back from its journal (which, unmarked, stays for the
    // next run when even that fails). `beforeTheSyncs(context)` is called
    // once the host files are written: the console and the log are flushed
    // there, before the run's last change.
    int carryOut(const RunPlan& plan, PassFailures& failures, void (*beforeTheSyncs)(void*), void* context);

    // After the pass's failure lines: one line saying that nothing was done.
    void tellNothingDone();

private:
    // The steps of carryOut, each told when it fails.
    bool journalWritten(const RunPlan& plan);
    bool journalFolderSynced();
    bool hostFilesWritten(const RunPlan& plan, PassFailures& failures);
    bool hostFilesSynced(const RunPlan& plan);
    bool marked(bool synced);
    // A write of the plan failed: puts the game back from this run's journal
    // and removes it. False, told, when that could not be done (the journal
    // then stays for the next run).
    bool putBack();
    // The same when the run is ending through the out-of-memory exception:
    // tries once, tells nothing; a journal that stays is rolled back by the
    // next run.
    void putBackQuietly() noexcept;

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
