#pragma once
// A run's protection against being stopped half-way, through the rollback
// journal: at start-up a journal that an interrupted run of this turn left
// is applied, so that the run starts from the files as they were before it;
// this run's own journal is written just before its first change and
// removed after its last. Each of these steps that does not go as planned is
// told in one line on the console and the same line in the log.

#include <cstdio>

#include "GameFileOutlets.h"

class RunProtection : public FirstChangeWatcher {
public:
    explicit RunProtection(std::FILE* log) : log_(log) {}

    // Deals with a journal found at start-up: applies it, or sets it aside
    // when it is damaged or belongs to another turn. False when the run must
    // stop because the journal could not be checked or applied; it is then
    // kept for the next run.
    bool recoverInterruptedRun();

    // Writes this run's journal; a run that cannot write it goes on
    // unprotected.
    void beforeFirstChange() override;

    // After the pass: removes this run's journal, when one was written.
    void finishRun();

private:
    void tell(const char* line);

    std::FILE* log_;
    bool journalWritten_ = false;
};
