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
// one field however it was typed: a space in it is written %20, a "%" %25
// and a control character as % and two hex digits; "-" when it cannot be
// resolved.
//
// Each line is one write at the file's end, so that the runs of several
// games from one host folder keep whole lines.

#include <ctime>

#include "XString.h"

constexpr const char* kHistoryFileName = "Drask.history";

// What the run found of an earlier run, as its line names it.
enum class EarlierRun {
    kNotLooked,     // "-": the run ended before it looked
    kNone,          // no journal
    kRolledBack,    // an interrupted run of this turn, rolled back
    kAlreadyDone,   // this turn's run had completed, on the game as it left it
    kOtherTurn,     // a journal of another turn
    kDamaged,       // a journal cut short or damaged
    kPutBack,       // a completed run's game put back as it was before it
    kChangedSince,  // a completed run's game changed since
    kOtherVersion,  // a journal of this turn from another version
    kUnreadable,    // a journal, or a file it is judged against, that cannot be read
    kNotRolledBack, // an interrupted run of this turn that could not be rolled back
    kNotAFile,      // a folder, a dangling link or another non-file in the journal's place
    kLocked,        // another run held the game's lock
};

// What a run leaves in its line.
struct RunSummary {
    std::time_t time = 0;  // when the run ended
    int status = 0;
    EarlierRun found = EarlierRun::kNotLooked;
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
