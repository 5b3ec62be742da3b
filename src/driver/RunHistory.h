#pragma once
// The run's lasting record: one line per run appended to Drask.history in
// the working directory, beside the log, which every run empties. Never
// emptied itself, so that a host can tell long after a turn what each run
// found and did. Fields in a fixed order, one space apart, the game
// directory as given last so that it may hold spaces:
//
//   2026-12-25T19:30:05Z status=0 found=none transfers=12 crew=340 reports=5 failures=0 drask=0.50 ms=7
//   pid=4242 dir=/srv/game-host/games/alpha game=games/alpha
//
// (one line). The fields up to failures= are where they were before drask=,
// ms=, pid= and dir= were added, so that what reads older lines by position
// reads these too. dir= is the game directory resolved to an absolute path,
// one field however it was typed (and on Windows however its letters were
// cased): every byte outside printable ASCII, the blank and "%" included, is
// written as % and two hex digits (%20, %25, %C3%A9); "-" when it cannot be
// resolved.
//
// Each line is one write at the file's end, so that the runs of several
// games from one host folder keep whole lines.

#include <ctime>

#include "XString.h"

constexpr const char* kHistoryFileName = "Drask.history";
// Told on the console when the line could not be added.
constexpr const char* kHistoryNotAddedLine = "Could not add this run's line to Drask.history.\n";

// found= of a run that ended before it looked for a journal, and of one
// that found the game locked; every other word is its finding's, from the
// table of findings.
constexpr const char* kFoundNotLooked = "-";
constexpr const char* kFoundLocked = "locked";

// What a run leaves in its line.
struct RunSummary {
    std::time_t time = 0;  // when the run ended
    int status = 0;
    const char* found = kFoundNotLooked;  // what it found of an earlier run
    // As the run left the game: a run whose work was put back did nothing.
    unsigned transfers = 0;  // donor lines in the reports
    unsigned crew = 0;       // crew moved
    unsigned reports = 0;    // reports stored
    unsigned failures = 0;   // operations that could not be done
    const char* game = nullptr;  // the argument as given; null when there was none
    long long milliseconds = 0;  // from the start of the run to its end
    unsigned long processId = 0;
    XString resolvedGame;        // absolute; empty when it could not be resolved
};

// The line for `summary`, LF at its end; control characters in the game
// directory are shown as "?" so that the line stays one line.
XString historyLine(const RunSummary& summary);

// Appends the line to Drask.history in the working directory; false when it
// could not be written whole.
bool recordRun(const RunSummary& summary);
