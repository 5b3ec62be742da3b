#include "JournalFindings.h"

#include <cstring>

namespace {

constexpr const char* kNoUndoOfNoRun = "{dir} holds no completed run of this turn: nothing to undo";
constexpr const char* kNoForgetOfNoRun = "{dir} holds no completed run of this turn: nothing to forget";
constexpr const char* kNoLastOfOtherTurn =
    "{dir} holds no completed run of drask of this turn: Drask.jnl in {dir} is from another turn";
constexpr const char* kNoLastOfOtherVersion =
    "{dir} holds no completed run of drask of this turn that this version can read: Drask.jnl in {dir} was "
    "written by another version";
constexpr const char* kNoUndoOfOtherVersion =
    "Drask.jnl in {dir} was written by another version of drask: nothing to undo";
constexpr const char* kNoForgetOfOtherVersion =
    "Drask.jnl in {dir} was written by another version of drask: nothing to forget";

}  // namespace

// Each row: the finding and the run's action; {the run's lines and
// statuses}; {the history's words}; {the preview's words and texts};
// {what last, undo and forget refuse with}.
const FindingRow kFindingTable[] = {
    {JournalFinding::kNone, JournalAction::kWork,
     {nullptr, nullptr, kFindingWorksOn, kFindingWorksOn},
     {"none", "none"},
     {"", "", nullptr, nullptr},
     {"{dir} holds no completed run of drask of this turn (a run that had nothing to do leaves no journal, and an "
      "undo removes it)",
      kNoUndoOfNoRun, kNoForgetOfNoRun}},

    {JournalFinding::kDamaged, JournalAction::kSetAsideAndWork,
     {"Drask.jnl is incomplete or damaged: not applied, kept as Drask.jnl.old.\n",
      "Drask.jnl is incomplete or damaged: not applied.\n", kFindingWorksOn, kFindingWorksOn},
     {"damaged", "damaged"},
     {"damaged", "damaged",
      "Drask.jnl is incomplete or damaged: the next run sets it aside and does what follows.\n\n", nullptr},
     {"{dir} holds no completed run of drask of this turn: Drask.jnl in {dir} is incomplete or damaged",
      kNoUndoOfNoRun, kNoForgetOfNoRun}},

    // The usual start of a turn: last turn's run left its mark.
    {JournalFinding::kOtherTurnMarked, JournalAction::kRemoveAndWork,
     {nullptr, nullptr, kFindingWorksOn, kFindingWorksOn},
     {"other-turn", "other-turn"},
     {"otherTurnDone", "otherTurnDone",
      "Drask.jnl holds a completed run of another turn: the next run removes it and does what follows.\n\n",
      nullptr},
     {kNoLastOfOtherTurn, kNoUndoOfNoRun, kNoForgetOfNoRun}},

    {JournalFinding::kOtherTurnPending, JournalAction::kSetAsideAndWork,
     {"Drask.jnl is from another turn: not applied, kept as Drask.jnl.old.\n",
      "Drask.jnl is from another turn: not applied.\n", kFindingWorksOn, kFindingWorksOn},
     {"other-turn", "other-turn"},
     {"otherTurn", "otherTurn",
      "Drask.jnl holds an interrupted run of another turn: the next run sets it aside and does what follows.\n\n",
      nullptr},
     {kNoLastOfOtherTurn, kNoUndoOfNoRun, kNoForgetOfNoRun}},

    // Another version has worked the turn, but only it can tell whether the
    // game is still as it left it: the host decides.
    {JournalFinding::kOtherVersionMarked, JournalAction::kStop,
     {"Drask.jnl was written by another version of Drask, which completed this turn's run: nothing done; "
      "nothing is due until the next turn.\n",
      nullptr, kFindingHostMustDecide, kFindingHostMustDecide},
     {"other-version", "other-version"},
     {"otherVersionDone", "otherVersionDone",
      "Drask.jnl holds this turn's completed run by another version of Drask: nothing is due until the next\n"
      "turn, and the next run stops with status 65, changing nothing.\n",
      nullptr},
     {kNoLastOfOtherVersion, kNoUndoOfOtherVersion, kNoForgetOfOtherVersion}},

    // Only the version that wrote it can roll it back.
    {JournalFinding::kOtherVersionPending, JournalAction::kStop,
     {"Drask.jnl holds an interrupted run of this turn by another version of Drask: nothing done. Run the "
      "version that wrote it once on this game, then this one.\n",
      nullptr, kFindingHostMustDecide, kFindingHostMustDecide},
     {"other-version", "other-version"},
     {"otherVersionPending", "otherVersionPending",
      "Drask.jnl holds an interrupted run of this turn by another version of Drask: the next run stops with\n"
      "status 65, changing nothing; run the version that wrote it once on this game, then this one.\n",
      nullptr},
     {kNoLastOfOtherVersion, kNoUndoOfOtherVersion, kNoForgetOfOtherVersion}},

    {JournalFinding::kPending, JournalAction::kRollBackAndWork,
     {"Rolled back an interrupted run of this turn from Drask.jnl.\n",
      "Could not roll back the interrupted run from Drask.jnl: nothing more done, run Drask again.\n",
      kFindingWorksOn, kFindingHostMustDecide},
     {"rolled-back", "not-rolled-back"},
     {"pending", "pendingBlocked",
      "Drask.jnl holds an interrupted run of this turn: the next run first rolls back its own work (other\n"
      "programs' messages and changes are kept), then does what follows.\n\n",
      "Drask.jnl holds an interrupted run of this turn, but another program has changed what it wrote: the\n"
      "next run stops with status 65, changing nothing; put back the game's files of before that run, or\n"
      "keep the game as it is with drasktool forget, which says what of that run stays.\n"},
     {"{dir} holds no completed run of drask of this turn: Drask.jnl in {dir} holds an interrupted one, which "
      "the next run of drask rolls back first",
      nullptr,
      "Drask.jnl in {dir} holds an interrupted run, which its rollback puts back: nothing forgotten; run drask, or "
      "drasktool undo {dir}"}},

    // Whatever happened to the message files since, ship.hst as the run
    // left it means its requests were served.
    {JournalFinding::kDoneThisTurn, JournalAction::kNothingToDo,
     {"Drask has already worked this turn: nothing done.\n", nullptr, kFindingDone, kFindingDone},
     {"already-done", "already-done"},
     {"done", "done",
      "Drask has already worked this turn, and ship.hst is as that run left it: the next run does\n"
      "nothing. (drasktool undo puts back that run's own work.)\n",
      nullptr},
     {nullptr, nullptr, nullptr}},

    {JournalFinding::kPutBackSinceThisTurn, JournalAction::kRemoveSayAndWork,
     {"The game is as it was before this turn's completed run of Drask: removed Drask.jnl, working the turn "
      "again.\n",
      nullptr, kFindingWorksOn, kFindingWorksOn},
     {"put-back", "put-back"},
     {"putBack", "putBack",
      "Drask.jnl holds this turn's completed run, and the game is as it was before it: the next run\n"
      "removes the journal and does what follows.\n\n",
      nullptr},
     {"{dir} holds no completed run of drask of this turn: this turn's run was put back, and the game is as it "
      "was before it",
      "the game is already as it was before this turn's run of drask: nothing to undo", nullptr}},

    // Neither as the run left it nor as before it: someone else worked
    // here, and only the host can say which files are the game.
    {JournalFinding::kChangedSinceThisTurn, JournalAction::kStop,
     {"The game has changed since this turn's completed run of Drask: nothing done. Put back the files of "
      "before that run, or run drasktool forget {dir} to work the files as they are now (which serves again "
      "every request still set).\n",
      nullptr, kFindingHostMustDecide, kFindingHostMustDecide},
     {"changed-since", "changed-since"},
     {"changedSince", "changedSince",
      "Drask.jnl holds this turn's completed run, but the game has changed since: the next run stops\n"
      "with status 65, changing nothing. Put back the files of before that run, or drasktool forget\n"
      "works the files as they are now (serving again every request still set).\n",
      nullptr},
     {nullptr, "the game has changed since this turn's run of drask: nothing undone", nullptr}},

    {JournalFinding::kNotAFile, JournalAction::kStopNotAFile,
     {"Drask.jnl in {dir} is {what}: nothing done; remove it, then run Drask again.\n", nullptr, kFindingNotAFile,
      kFindingNotAFile},
     {"not-a-file", "not-a-file"},
     {"notAFile", "notAFile",
      "Drask.jnl is not a readable regular file: the next run stops with status 73, changing nothing;\n"
      "remove it.\n",
      nullptr},
     {"{dir} holds no completed run of drask of this turn: Drask.jnl in {dir} is not a readable regular file",
      "Drask.jnl in {dir} is not a readable regular file: nothing to undo; remove it",
      "Drask.jnl in {dir} is not a readable regular file: nothing to forget; remove it"}},

    {JournalFinding::kUnreadable, JournalAction::kStop,
     {"Could not check Drask.jnl against the game files: nothing done, run Drask again.\n", nullptr,
      kFindingFailed, kFindingFailed},
     {"unreadable", "unreadable"},
     {"unreadable", "unreadable",
      "Drask.jnl cannot be checked against the game files: the next run would stop at once and\n"
      "change nothing.\n",
      nullptr},
     {"cannot check Drask.jnl in {dir} against the game files",
      "cannot check Drask.jnl in {dir} against the game files: nothing to undo",
      "cannot check Drask.jnl in {dir} against the game files: nothing to forget"}},
};

const int kFindingCount = static_cast<int>(sizeof kFindingTable / sizeof kFindingTable[0]);

const FindingRow& findingRow(JournalFinding finding) {
    for (const FindingRow& row : kFindingTable)
        if (row.finding == finding) return row;
    // A finding without a row is told as one that cannot be judged.
    return kFindingTable[kFindingCount - 1];
}

JournalAction actionFor(JournalFinding finding) { return findingRow(finding).action; }

bool worksTheTurn(JournalFinding finding) { return findingRow(finding).run.status == kFindingWorksOn; }

int statusOnFinding(JournalFinding finding, bool rollbackRefused) {
    const FindingRun& run = findingRow(finding).run;
    return rollbackRefused ? run.statusIfRefused : run.status;
}

namespace {

// What is in Drask.jnl's place, as the line names it.
const char* journalKindText(platform::PathKind kind) {
    switch (kind) {
    case platform::PathKind::kFolder: return "a folder";
    case platform::PathKind::kDanglingLink: return "a link to nothing";
    default: return "not a readable regular file";
    }
}

}  // namespace

XString findingText(const char* text, const char* gameDir, platform::PathKind journalKind) {
    constexpr const char kDir[] = "{dir}";
    constexpr const char kWhat[] = "{what}";
    XString filled;
    const char* rest = text;
    while (const char* brace = std::strchr(rest, '{')) {
        filled += XString(rest, static_cast<int>(brace - rest));
        if (std::strncmp(brace, kDir, sizeof kDir - 1) == 0) {
            filled += gameDir;
            rest = brace + sizeof kDir - 1;
        } else if (std::strncmp(brace, kWhat, sizeof kWhat - 1) == 0) {
            filled += journalKindText(journalKind);
            rest = brace + sizeof kWhat - 1;
        } else {
            filled += '{';
            rest = brace + 1;
        }
    }
    filled += rest;
    return filled;
}
