#pragma once
// A run's protection against being stopped half-way and against being
// repeated, through the rollback journal: at start-up a journal that an
// interrupted run of this turn left is applied, so that the run starts from
// the files as they were before it, and one that a completed run of this
// turn left, with the game as that run left it, ends the run with nothing
// done; this run's own journal is written just before its first change and
// marked complete after its last. Each of these steps that does not go as
// planned is told in one line on the console and the same line in the log.

#include <cstdio>

#include "GameFileOutlets.h"
#include "RollbackJournal.h"

// What start-up found: the run goes on, has nothing to do, or must stop.
enum class RecoveryOutcome { kGoOn, kAlreadyDone, kStop };

class RunProtection : public FirstChangeWatcher {
public:
    explicit RunProtection(std::FILE* log) : log_(log) {}

    // Deals with a journal found at start-up: applies a pending one, sets
    // aside one that is damaged or belongs to another turn, removes one of
    // a completed run that is no longer the game's last word. kStop when the
    // journal could not be checked or applied (it is then kept for the next
    // run) or was written by a Drask of another format.
    RecoveryOutcome recoverInterruptedRun();

    // Writes this run's journal; a run that cannot write it goes on
    // unprotected.
    void beforeFirstChange() override;
    void changing(HostFileKind kind) override;

    // After the pass, with the console and the log flushed just before:
    // makes this run's changes durable and marks its journal complete, when
    // one was written. False, told in one line, when that could not be done:
    // the next run then rolls this one back and does its work again.
    bool finishRun();

private:
    void tell(const char* line);

    std::FILE* log_;
    GameSnapshot snapshot_;
    bool snapshotTaken_ = false;
    bool journalWritten_ = false;
    WrittenJournal written_;
    bool shipsChanged_ = false;
    bool messagesChanged_ = false;
    bool textFileThere_ = false;     // mess.tmp, when the journal was written
    bool pointerFileThere_ = false;  // messpnt.tmp, likewise
};
