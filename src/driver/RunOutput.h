#pragma once
// The run's two outputs: the console (standard output) and the log. A line a
// host must find wherever it looks is told on both, written once. Neither
// output can stop or spoil the work: one that has lost a line is said once
// on the other, and the run goes on to the status of its work.

#include <cstdio>

#include "XString.h"

// A line on the console and the same in the log, from one printf format and
// its arguments; with no log, on the console only. The log has no buffer, so
// the line is in the file when this returns.
void tellBoth(std::FILE* log, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// A printf format and its arguments as one text of any length: no buffer
// cuts a line, however long the game directory in it.
XString formattedText(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// What has been said of lost output, so that each loss is said once a run.
struct OutputWatch {
    bool consoleLossTold = false;
    bool logLossTold = false;
};

// Hands the console's buffered lines on, and says what was lost so far: a
// console write that failed in one line in the log, a log write that failed
// in one line on the console (on standard error when the console is lost
// too). Called before the run's last change and before the log is closed.
void watchOutputs(std::FILE* log, OutputWatch& watch);
