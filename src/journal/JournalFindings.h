#pragma once
// The table of findings: for each thing a found journal can mean, everything
// Drask does and says about it, in one row. The run, its history line,
// drasktool's preview, last, undo and forget all read their part of a row
// here, so that a new finding, or a finding whose meaning changes, is one row
// to write and every output follows.
//
// Texts hold "{dir}" where the game directory goes and "{what}" where the
// kind of thing in Drask.jnl's place goes; findingText fills them in.

#include "JournalJudgement.h"
#include "Platform.h"
#include "XString.h"

// What a run does on each finding.
enum class JournalAction {
    kWork,              // works the turn
    kRemoveAndWork,     // removes the journal silently, works the turn
    kSetAsideAndWork,   // sets the journal aside as Drask.jnl.old, says so, works the turn
    kRollBackAndWork,   // rolls its own work back, says so, works the turn
    kRemoveSayAndWork,  // removes the journal, says so, works the turn
    kNothingToDo,       // changes nothing, says so, ends
    kStop,              // changes nothing, says why, ends
    kStopNotAFile,      // changes nothing, says what to remove, ends
};

// The exit statuses a finding ends a run with (sysexits' numbers where one
// fits); the driver's kExit statuses for these cases are defined by them.
constexpr int kFindingWorksOn = -1;         // no end: the run goes on to work the turn
constexpr int kFindingDone = 0;             // nothing is due: the turn is worked
constexpr int kFindingFailed = 1;           // a step the run needs could not be made (a file unread)
constexpr int kFindingHostMustDecide = 65;  // EX_DATAERR: others changed the game; only the host can say what stays
constexpr int kFindingNotAFile = 73;        // EX_CANTCREAT: Drask.jnl is no file the run can use

// The run: its line on the console and in the log (null: none), and its
// exit status when it ends on the finding (kFindingWorksOn: it goes on).
// Where the action has a step of its own (setting the journal aside,
// rolling back), `line` says it was made and `lineIfNotDone` that it could
// not be; a rollback refused has lines of its own, naming what is in the
// way, and `statusIfRefused`.
struct FindingRun {
    const char* line;
    const char* lineIfNotDone;
    int status;
    int statusIfRefused;
};

// found= in Drask.history, with the same split.
struct FindingHistory {
    const char* word;
    const char* wordIfNotDone;
};

// drasktool preview: its JSON word ("" for no journal) and what it says
// before the run's writes (null: nothing); the split for a rollback the
// preview sees would be refused.
struct FindingPreview {
    const char* word;
    const char* wordIfRefused;
    const char* text;
    const char* textIfRefused;
};

// Why drasktool last, undo and forget do not act on the finding; null: they
// accept it.
struct FindingRefusals {
    const char* last;
    const char* undo;
    const char* forget;
};

struct FindingRow {
    JournalFinding finding;
    JournalAction action;
    FindingRun run;
    FindingHistory history;
    FindingPreview preview;
    FindingRefusals refusals;
};

// In the order of JournalFinding, one row each.
extern const FindingRow kFindingTable[];
extern const int kFindingCount;

const FindingRow& findingRow(JournalFinding finding);
JournalAction actionFor(JournalFinding finding);

// Whether the run goes on to work the turn after dealing with the journal.
bool worksTheTurn(JournalFinding finding);

// The status a run ends with on `finding` before it works the turn, or
// kFindingWorksOn when it goes on; `rollbackRefused`: the rollback of a
// pending journal is refused because others changed its work. A step that
// fails for want of a file (a rollback that cannot write) ends with
// kFindingFailed, whatever the finding.
int statusOnFinding(JournalFinding finding, bool rollbackRefused);

// `text` with the game directory and what Drask.jnl is put in; the game
// directory is put in as it is, whatever braces it holds.
XString findingText(const char* text, const char* gameDir,
                    platform::PathKind journalKind = platform::PathKind::kMissing);
