#pragma once
// The table of findings: for each thing a found journal can mean, everything
// Drask does and says about it, in one row. The run, its history line,
// drasktool's preview, last, undo and forget all read their part of a row
// here, so that a new finding, or a finding whose meaning changes, is one row
// to write and every output follows.
//
// Texts hold "{dir}" where the game directory goes, "{what}" where the
// kind of thing in Drask.jnl's place goes, "{mend}" where what to do about
// that thing goes, and "{ship}" where the ship another program changed goes;
// findingText fills them in.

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
    kStopNoReadableFile,      // changes nothing, says how to give the journal back or what to move away, ends
};

// The exit statuses a finding ends a run with (sysexits' numbers where one
// fits); the driver's kExit statuses for these cases are defined by them.
constexpr int kFindingWorksOn = -1;         // no end: the run goes on to work the turn
constexpr int kFindingDone = 0;             // nothing is due: the turn is worked
constexpr int kFindingFailed = 1;           // a step the run needs could not be made (a file unread)
constexpr int kFindingHostMustDecide = 65;  // EX_DATAERR: others changed the game; only the host can say what stays
constexpr int kFindingNotAFile = 73;        // EX_CANTCREAT: Drask.jnl is no file the run can use
// A row that forgot to set a status: read as kFindingFailed, and found by
// the table's own test.
constexpr int kFindingStatusUnset = -2;

// The run: its line on the console and in the log (null: none), and its
// exit status when it ends on the finding (kFindingWorksOn: it goes on).
// Where the action has a step of its own (setting the journal aside,
// rolling back), `line` says it was made and `lineIfNotDone` that it could
// not be; a rollback refused has lines of its own, naming what is in the
// way, and `statusIfRefused`.
struct FindingRun {
    const char* line = nullptr;
    const char* lineIfNotDone = nullptr;
    int status = kFindingStatusUnset;
    int statusIfRefused = kFindingStatusUnset;
};

// found= in Drask.history, with the same split.
struct FindingHistory {
    const char* word = nullptr;
    const char* wordIfNotDone = nullptr;
};

// drasktool preview: its JSON word ("" for no journal) and what it says
// before the run's writes (null: nothing); the split for a rollback the
// preview sees would be refused.
struct FindingPreview {
    const char* word = nullptr;
    const char* wordIfRefused = nullptr;
    const char* text = nullptr;
    const char* textIfRefused = nullptr;
};

// Why drasktool last, undo and forget do not act on the finding; null: they
// accept it.
struct FindingRefusals {
    const char* last = nullptr;
    const char* undo = nullptr;
    const char* forget = nullptr;
};

// One row, each field set by its name: the finding and its action, then the
// setters, so that no text lands in another's column by its place in a list.
// A field left unset reads as null (or kFindingStatusUnset), which the
// table's test finds and every reader survives.
struct FindingRow {
    JournalFinding finding = JournalFinding::kUnreadable;
    JournalAction action = JournalAction::kStop;
    FindingRun run;
    FindingHistory history;
    FindingPreview preview;
    FindingRefusals refusals;

    // The run's line, and when its step could not be made.
    constexpr FindingRow says(const char* line) const { FindingRow r = *this; r.run.line = line; return r; }
    constexpr FindingRow saysIfNotDone(const char* line) const {
        FindingRow r = *this;
        r.run.lineIfNotDone = line;
        return r;
    }
    // The status, the same whether the step was refused or not.
    constexpr FindingRow endsWith(int status) const { return endsWith(status, status); }
    constexpr FindingRow endsWith(int status, int ifRefused) const {
        FindingRow r = *this;
        r.run.status = status;
        r.run.statusIfRefused = ifRefused;
        return r;
    }
    // found= in the history, the same whether the step was made or not.
    constexpr FindingRow historyWord(const char* word) const { return historyWords(word, word); }
    constexpr FindingRow historyWords(const char* word, const char* ifNotDone) const {
        FindingRow r = *this;
        r.history.word = word;
        r.history.wordIfNotDone = ifNotDone;
        return r;
    }
    constexpr FindingRow previewWord(const char* word) const { return previewWords(word, word); }
    constexpr FindingRow previewWords(const char* word, const char* ifRefused) const {
        FindingRow r = *this;
        r.preview.word = word;
        r.preview.wordIfRefused = ifRefused;
        return r;
    }
    constexpr FindingRow previewSays(const char* text) const {
        FindingRow r = *this;
        r.preview.text = text;
        return r;
    }
    constexpr FindingRow previewSaysIfRefused(const char* text) const {
        FindingRow r = *this;
        r.preview.textIfRefused = text;
        return r;
    }
    constexpr FindingRow lastRefuses(const char* why) const { FindingRow r = *this; r.refusals.last = why; return r; }
    constexpr FindingRow undoRefuses(const char* why) const { FindingRow r = *this; r.refusals.undo = why; return r; }
    constexpr FindingRow forgetRefuses(const char* why) const {
        FindingRow r = *this;
        r.refusals.forget = why;
        return r;
    }
};

// In the order of JournalFinding, one row each.
extern const FindingRow kFindingTable[];
extern const int kFindingCount;

const FindingRow& findingRow(JournalFinding finding);

// Whether the run goes on to work the turn after dealing with the journal.
bool worksTheTurn(JournalFinding finding);

// The status a run ends with on `finding` before it works the turn, or
// kFindingWorksOn when it goes on; `rollbackRefused`: the rollback of a
// pending journal is refused because others changed its work. A step that
// fails for want of a file (a rollback that cannot write) ends with
// kFindingFailed, whatever the finding.
int statusOnFinding(JournalFinding finding, bool rollbackRefused);

// `text` with the game directory, what Drask.jnl is and the changed ship put
// in; the game directory is put in as it is, whatever braces it holds. A
// null text gives an empty one.
XString findingText(const char* text, const char* gameDir,
                    platform::PathKind journalKind = platform::PathKind::kMissing, int changedShip = 0);
