#include "JournalFindings.h"

#include <cstdio>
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

constexpr FindingRow row(JournalFinding finding, JournalAction action) {
    FindingRow r;
    r.finding = finding;
    r.action = action;
    return r;
}

}  // namespace

// In the order of JournalFinding, one row each, every field set by its name.
const FindingRow kFindingTable[] = {
    row(JournalFinding::kNone, JournalAction::kWork)
        .endsWith(kFindingWorksOn)
        .historyWord("none")
        .previewWord("")
        .lastRefuses("{dir} holds no completed run of drask of this turn (a run that had nothing to do leaves no "
                     "journal, and an undo removes it)")
        .undoRefuses(kNoUndoOfNoRun)
        .forgetRefuses(kNoForgetOfNoRun),

    row(JournalFinding::kDamaged, JournalAction::kSetAsideAndWork)
        .says("Drask.jnl is incomplete or damaged: not applied, kept as Drask.jnl.old.\n")
        .saysIfNotDone("Drask.jnl is incomplete or damaged: not applied.\n")
        .endsWith(kFindingWorksOn)
        .historyWord("damaged")
        .previewWord("damaged")
        .previewSays("Drask.jnl is incomplete or damaged: the next run sets it aside and does what follows.\n\n")
        .lastRefuses("{dir} holds no completed run of drask of this turn: Drask.jnl in {dir} is incomplete or "
                     "damaged")
        .undoRefuses(kNoUndoOfNoRun)
        .forgetRefuses(kNoForgetOfNoRun),

    // The usual start of a turn: last turn's run left its mark.
    row(JournalFinding::kOtherTurnMarked, JournalAction::kRemoveAndWork)
        .endsWith(kFindingWorksOn)
        .historyWord("other-turn")
        .previewWord("otherTurnDone")
        .previewSays(
            "Drask.jnl holds a completed run of another turn: the next run removes it and does what follows.\n\n")
        .lastRefuses(kNoLastOfOtherTurn)
        .undoRefuses(kNoUndoOfNoRun)
        .forgetRefuses(kNoForgetOfNoRun),

    row(JournalFinding::kOtherTurnPending, JournalAction::kSetAsideAndWork)
        .says("Drask.jnl is from another turn: not applied, kept as Drask.jnl.old.\n")
        .saysIfNotDone("Drask.jnl is from another turn: not applied.\n")
        .endsWith(kFindingWorksOn)
        .historyWord("other-turn")
        .previewWord("otherTurn")
        .previewSays("Drask.jnl holds an interrupted run of another turn: the next run sets it aside and does what "
                     "follows.\n\n")
        .lastRefuses(kNoLastOfOtherTurn)
        .undoRefuses(kNoUndoOfNoRun)
        .forgetRefuses(kNoForgetOfNoRun),

    // Another version has worked the turn, but only it can tell whether the
    // game is still as it left it: the host decides.
    row(JournalFinding::kOtherVersionMarked, JournalAction::kStop)
        .says("Drask.jnl was written by another version of Drask, which completed this turn's run: nothing done; "
              "nothing is due until the next turn.\n")
        .endsWith(kFindingHostMustDecide)
        .historyWord("other-version")
        .previewWord("otherVersionDone")
        .previewSays("Drask.jnl holds this turn's completed run by another version of Drask: nothing is due until "
                     "the next\nturn, and the next run stops with status 65, changing nothing.\n")
        .lastRefuses(kNoLastOfOtherVersion)
        .undoRefuses(kNoUndoOfOtherVersion)
        .forgetRefuses(kNoForgetOfOtherVersion),

    // Only the version that wrote it can roll it back.
    row(JournalFinding::kOtherVersionPending, JournalAction::kStop)
        .says("Drask.jnl holds an interrupted run of this turn by another version of Drask: nothing done. Run the "
              "version that wrote it once on this game, then this one.\n")
        .endsWith(kFindingHostMustDecide)
        .historyWord("other-version")
        .previewWord("otherVersionPending")
        .previewSays("Drask.jnl holds an interrupted run of this turn by another version of Drask: the next run "
                     "stops with\nstatus 65, changing nothing; run the version that wrote it once on this game, "
                     "then this one.\n")
        .lastRefuses(kNoLastOfOtherVersion)
        .undoRefuses(kNoUndoOfOtherVersion)
        .forgetRefuses(kNoForgetOfOtherVersion),

    // A refused rollback names its own way on: the files of before that
    // run, put back, are worked once; keeping the game as it is would serve
    // again what that run served.
    row(JournalFinding::kPending, JournalAction::kRollBackAndWork)
        .says("Rolled back an interrupted run of this turn from Drask.jnl.\n")
        .saysIfNotDone("Could not roll back the interrupted run from Drask.jnl: nothing more done, run Drask "
                       "again.\n")
        .endsWith(kFindingWorksOn, kFindingHostMustDecide)
        .historyWords("rolled-back", "not-rolled-back")
        .previewWords("pending", "pendingBlocked")
        .previewSays("Drask.jnl holds an interrupted run of this turn: the next run first rolls back its own work "
                     "(other\nprograms' messages and changes are kept), then does what follows.\n\n")
        .previewSaysIfRefused("Drask.jnl holds an interrupted run of this turn, but another program has changed "
                              "what it wrote: the\nnext run stops with status 65, changing nothing; put back the "
                              "game's files of before that run,\nthen run Drask again.\n")
        .lastRefuses("{dir} holds no completed run of drask of this turn: Drask.jnl in {dir} holds an interrupted "
                     "one, which the next run of drask rolls back first")
        .forgetRefuses("Drask.jnl in {dir} holds an interrupted run, which its rollback puts back: nothing "
                       "forgotten; run drask, or drasktool undo {dir}"),

    // Every record the run wrote as it left it means its requests were
    // served, whatever others did since to other ships and the messages.
    row(JournalFinding::kDoneThisTurn, JournalAction::kNothingToDo)
        .says("Drask has already worked this turn: nothing done.\n")
        .endsWith(kFindingDone)
        .historyWord("already-done")
        .previewWord("done")
        .previewSays("Drask has already worked this turn, and every ship record it wrote is as it left it: the "
                     "next run\ndoes nothing. (drasktool undo puts back that run's own work.)\n"),

    row(JournalFinding::kPutBackSinceThisTurn, JournalAction::kRemoveSayAndWork)
        .says("The game is as it was before this turn's completed run of Drask: removed Drask.jnl, working the "
              "turn again.\n")
        .endsWith(kFindingWorksOn)
        .historyWord("put-back")
        .previewWord("putBack")
        .previewSays("Drask.jnl holds this turn's completed run, and the game is as it was before it: the next "
                     "run\nremoves the journal and does what follows.\n\n")
        .lastRefuses("{dir} holds no completed run of drask of this turn: this turn's run was put back, and the "
                     "game is as it was before it")
        .undoRefuses("the game is already as it was before this turn's run of drask: nothing to undo"),

    // A record of its own that is neither as it left it nor as before it:
    // another program worked on it, and only the host can say which record
    // is the game's. Either way on serves no request twice: the files of
    // before the run are worked once, and the game as it is holds the run's
    // work already.
    row(JournalFinding::kChangedSinceThisTurn, JournalAction::kStop)
        .says("Ship {ship}, written by this turn's completed run of Drask, has been changed by another program "
              "since: nothing done. Put back the game's files of before that run and run Drask again, or leave "
              "the game as it is, its requests served, until the next turn.\n")
        .endsWith(kFindingHostMustDecide)
        .historyWord("changed-since")
        .previewWord("changedSince")
        .previewSays("Drask.jnl holds this turn's completed run, but another program has changed a ship record "
                     "it wrote:\nthe next run stops with status 65, changing nothing. Put back the game's files of "
                     "before that\nrun, or leave the game as it is, its requests served, until the next turn.\n")
        .undoRefuses("ship {ship} has been changed by another program since this turn's run of drask: nothing "
                     "undone; put back the game's files of before that run, or leave the game as it is: its "
                     "requests are served"),

    // The host put back some of the run's records (ship.hst from a backup,
    // say) but not its reports: working the turn again would send them
    // twice, and leaving it would lose the records' transfers. The rollback
    // of the rest puts the game as it was before the run, worked once by the
    // next run.
    row(JournalFinding::kPartlyPutBackThisTurn, JournalAction::kStop)
        .says("Part of this turn's completed run of Drask has been put back since (ship records it wrote are as "
              "before it, its reports are not): nothing done. Run drasktool undo {dir} to put back the rest, "
              "then run Drask again.\n")
        .endsWith(kFindingHostMustDecide)
        .historyWord("partly-put-back")
        .previewWord("partlyPutBack")
        .previewSays("Drask.jnl holds this turn's completed run, and part of it has been put back since: the next "
                     "run\nstops with status 65, changing nothing; drasktool undo puts back the rest, and the run "
                     "after it\nworks the turn once.\n")
        .forgetRefuses("part of this turn's run of drask in {dir} has been put back since: nothing forgotten; "
                       "drasktool undo {dir} puts back the rest, then the next run of drask works the turn once"),

    // Nothing is known of the journal in Drask.jnl's place: it is given
    // back, or the thing that is no journal moved away, never removed, so
    // that a journal a run wrote is never lost.
    row(JournalFinding::kNoReadableFile, JournalAction::kStopNoReadableFile)
        .says("Drask.jnl in {dir} is {what}: nothing done; {mend}\n")
        .endsWith(kFindingNotAFile)
        .historyWord("not-a-file")
        .previewWord("notAFile")
        .previewSays("Drask.jnl is not a readable regular file: the next run stops with status 73, changing "
                     "nothing; give\na journal back to the user that runs Drask (chown, chmod u+rw), or move a "
                     "folder or a link\nout of the game directory.\n")
        .lastRefuses("{dir} holds no completed run of drask of this turn: Drask.jnl in {dir} is {what}; {mend}")
        .undoRefuses("Drask.jnl in {dir} is {what}: nothing to undo; {mend}")
        .forgetRefuses("Drask.jnl in {dir} is {what}: nothing to forget; {mend}"),

    row(JournalFinding::kUnreadable, JournalAction::kStop)
        .says("Could not check Drask.jnl against the game files: nothing done, run Drask again.\n")
        .endsWith(kFindingFailed)
        .historyWord("unreadable")
        .previewWord("unreadable")
        .previewSays("Drask.jnl cannot be checked against the game files: the next run would stop at once and\n"
                     "change nothing.\n")
        .lastRefuses("cannot check Drask.jnl in {dir} against the game files")
        .undoRefuses("cannot check Drask.jnl in {dir} against the game files: nothing to undo")
        .forgetRefuses("cannot check Drask.jnl in {dir} against the game files: nothing to forget"),
};

const int kFindingCount = static_cast<int>(sizeof kFindingTable / sizeof kFindingTable[0]);

const FindingRow& findingRow(JournalFinding finding) {
    for (const FindingRow& row : kFindingTable)
        if (row.finding == finding) return row;
    // A finding without a row is told as one that cannot be judged.
    return findingRow(JournalFinding::kUnreadable);
}

bool worksTheTurn(JournalFinding finding) { return findingRow(finding).run.status == kFindingWorksOn; }

int statusOnFinding(JournalFinding finding, bool rollbackRefused) {
    const FindingRun& run = findingRow(finding).run;
    int status = rollbackRefused ? run.statusIfRefused : run.status;
    return status == kFindingStatusUnset ? kFindingFailed : status;
}

namespace {

// What is in Drask.jnl's place, as the line names it.
const char* journalKindText(platform::PathKind kind) {
    switch (kind) {
    case platform::PathKind::kFolder: return "a folder";
    case platform::PathKind::kDanglingLink: return "a link to nothing";
    case platform::PathKind::kRegularFile: return "a file this user cannot read";
    default: return "not a readable regular file";
    }
}

// What to do about it: a journal is given back, whatever else is there moved
// away, so that the next run judges the journal or finds none.
const char* journalMendText(platform::PathKind kind) {
    if (kind == platform::PathKind::kRegularFile)
        return "give it back to the user that runs Drask (chown that user, chmod u+rw), then run Drask again, "
               "which judges it.";
    return "move it out of the game directory, then run Drask again, which finds no journal and works the turn.";
}

}  // namespace

XString findingText(const char* text, const char* gameDir, platform::PathKind journalKind, int changedShip) {
    constexpr const char kDir[] = "{dir}";
    constexpr const char kWhat[] = "{what}";
    constexpr const char kMend[] = "{mend}";
    constexpr const char kShip[] = "{ship}";
    XString filled;
    if (!text) return filled;
    const char* rest = text;
    auto at = [](const char* brace, const char (&name)[7]) { return std::strncmp(brace, name, 6) == 0; };
    while (const char* brace = std::strchr(rest, '{')) {
        filled += XString(rest, static_cast<int>(brace - rest));
        if (std::strncmp(brace, kDir, sizeof kDir - 1) == 0) {
            filled += gameDir;
            rest = brace + sizeof kDir - 1;
        } else if (at(brace, kWhat)) {
            filled += journalKindText(journalKind);
            rest = brace + sizeof kWhat - 1;
        } else if (at(brace, kMend)) {
            filled += journalMendText(journalKind);
            rest = brace + sizeof kMend - 1;
        } else if (at(brace, kShip)) {
            char number[16];
            std::snprintf(number, sizeof number, "%d", changedShip);
            filled += number;
            rest = brace + sizeof kShip - 1;
        } else {
            filled += '{';
            rest = brace + 1;
        }
    }
    filled += rest;
    return filled;
}
