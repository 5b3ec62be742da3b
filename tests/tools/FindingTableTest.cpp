// Every row of the table of findings walked through everything that reads
// it: each finding made on disk the way a host meets it, then a run of
// drask, the preview, last, undo and forget on it, each checked against the
// row; and, beside the row, what the finding must mean whatever the row
// says (the run's status, whether undo and forget act), so that a row
// changed by mistake fails too.

#include <cstdio>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "JournalFindings.h"
#include "Platform.h"
#include "ToolProcess.h"

namespace {

const char* const kHostFiles[] = {"gen.hst", "ship.hst", "mess.tmp", "messpnt.tmp"};

// A file's bytes; none for what is no regular file (a folder, nothing).
Bytes contentOf(const std::string& path) {
    return platform::pathKind(path.c_str()) == platform::PathKind::kRegularFile ? readBytes(path) : Bytes{};
}

// The host files and the journal, byte for byte.
std::vector<Bytes> gameFiles(const GameFixture& game) {
    std::vector<Bytes> files;
    for (const char* name : kHostFiles) files.push_back(contentOf(game.gameFile(name)));
    files.push_back(contentOf(game.gameFile("Drask.jnl")));
    return files;
}

void writeGame(GameFixture& game) {
    game.writeGame({{3, 3, "uc1", 1200, 1500, 1, 200}, {7, 3, "lcr", 1200, 1500, 1, 100}, {9, 5, "con", 0, 0, 1, 0}},
                   {250});
    writeTextFile(game.gameFile("gen.hst"), "turn 4");
    game.writeCrewReserve(80);
}

void completedRun(GameFixture& game) { ASSERT_EQ(game.runDrask().status, 0); }

void stoppedRun(GameFixture& game) {
    completedRun(game);
    ASSERT_TRUE(unmarkJournalAt(game.gameFile("Drask.jnl")));
}

void newTurn(GameFixture& game) { writeTextFile(game.gameFile("gen.hst"), "turn 5"); }

// The journal as a later version of drask writes it: its frozen prefix
// read as it stands, the rest unknown.
void laterVersion(GameFixture& game) {
    Bytes journal = readBytes(game.gameFile("Drask.jnl"));
    putUInt16(journal, 4, 0x7FFF);
    writeBytes(game.gameFile("Drask.jnl"), journal);
}

// The host edits ship 7's crew, a record the run wrote.
void shipEdited(GameFixture& game) {
    Bytes ships = readBytes(game.gameFile("ship.hst"));
    setShipCrewIn(ships, 7, 1);
    writeBytes(game.gameFile("ship.hst"), ships);
}

// The host puts back the first `files` host files (gen.hst, ship.hst, ...)
// from a backup made before a completed run.
void putBackFromBackup(GameFixture& game, std::size_t files = std::size(kHostFiles)) {
    std::vector<Bytes> backup;
    for (const char* name : kHostFiles) backup.push_back(readBytes(game.gameFile(name)));
    completedRun(game);
    for (std::size_t k = 0; k < files; ++k) writeBytes(game.gameFile(kHostFiles[k]), backup[k]);
}

std::string historyOf(const GameFixture& game) {
    const std::string path = game.work.file("Drask.history");
    return fileExists(path) ? readTextFile(path) : std::string();
}

struct Case {
    const char* what;
    JournalFinding finding;
    bool refused;  // a pending run's rollback that others' work is in the way of
    std::function<void(GameFixture&)> make;
    int runStatus;  // how the next run ends; 0 too where it works the turn
    bool undoActs, forgetActs, lastShows;
};

TEST(FindingTable, EveryRowThroughTheRunThePreviewLastUndoAndForget) {
    const Case cases[] = {
        {"no journal", JournalFinding::kNone, false, [](GameFixture&) {}, 0, false, false, false},
        {"a damaged journal", JournalFinding::kDamaged, false,
         [](GameFixture& g) { writeTextFile(g.gameFile("Drask.jnl"), "DJNL"); }, 0, false, false, false},
        {"last turn's completed run", JournalFinding::kOtherTurnMarked, false,
         [](GameFixture& g) { completedRun(g); newTurn(g); }, 0, false, false, false},
        {"last turn's stopped run", JournalFinding::kOtherTurnPending, false,
         [](GameFixture& g) { stoppedRun(g); newTurn(g); }, 0, false, false, false},
        {"this turn's completed run by a later version", JournalFinding::kOtherVersionMarked, false,
         [](GameFixture& g) { completedRun(g); laterVersion(g); }, 65, false, false, false},
        {"this turn's stopped run by a later version", JournalFinding::kOtherVersionPending, false,
         [](GameFixture& g) { stoppedRun(g); laterVersion(g); }, 65, false, false, false},
        {"this turn's stopped run", JournalFinding::kPending, false, stoppedRun, 0, true, false, false},
        {"this turn's stopped run, then a ship it wrote edited", JournalFinding::kPending, true,
         [](GameFixture& g) { stoppedRun(g); shipEdited(g); }, 65, false, true, false},
        {"this turn's completed run", JournalFinding::kDoneThisTurn, false, completedRun, 0, true, true, true},
        {"this turn's completed run, the game put back from a backup", JournalFinding::kPutBackSinceThisTurn, false,
         [](GameFixture& g) { putBackFromBackup(g); }, 0, false, true, false},
        {"this turn's completed run, ship.hst alone put back from a backup", JournalFinding::kPartlyPutBackThisTurn,
         false, [](GameFixture& g) { putBackFromBackup(g, 2); }, 65, true, false, true},
        {"this turn's completed run, then a ship edited", JournalFinding::kChangedSinceThisTurn, false,
         [](GameFixture& g) { completedRun(g); shipEdited(g); }, 65, false, true, true},
        {"a folder in the journal's place", JournalFinding::kNoReadableFile, false,
         [](GameFixture& g) { makeDirectory(g.gameFile("Drask.jnl")); }, 73, false, false, false},
        {"this turn's completed run, ship.hst no longer a file", JournalFinding::kUnreadable, false,
         [](GameFixture& g) {
             completedRun(g);
             std::remove(g.gameFile("ship.hst").c_str());
             makeDirectory(g.gameFile("ship.hst"));
         },
         1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FindingRow& row = findingRow(c.finding);
        const platform::PathKind kind =
            c.finding == JournalFinding::kNoReadableFile ? platform::PathKind::kFolder : platform::PathKind::kMissing;
        const int changedShip = c.finding == JournalFinding::kChangedSinceThisTurn ? 7 : 0;
        auto text = [&](const char* t) { return std::string(findingText(t, "game", kind, changedShip)); };
        // drasktool's refusals for a finding the run leaves to the host end
        // as the run does; forget refuses a pending journal for what it is,
        // whatever is in the way of its rollback.
        const int undoRefusal = c.runStatus == 65 ? 65 : 1;
        const int forgetRefusal = c.runStatus == 65 && !c.refused ? 65 : 1;

        GameFixture shown;
        writeGame(shown);
        c.make(shown);
        const std::vector<Bytes> made = gameFiles(shown);

        nlohmann::ordered_json preview = runToolJson({"preview", "game"}, shown.work.path());
        const std::string word = c.refused ? row.preview.wordIfRefused : row.preview.word;
        if (word.empty()) {
            EXPECT_TRUE(preview["journal"].is_null()) << preview["journal"];
        } else {
            EXPECT_EQ(preview["journal"], word);
        }
        ToolRun human = runTool({"preview", "game"}, shown.work.path());
        EXPECT_EQ(human.status, 0) << human.err;
        const char* note = c.refused ? row.preview.textIfRefused : row.preview.text;
        const bool works = c.runStatus == 0 && row.action != JournalAction::kNothingToDo;
        if (!note) {
            EXPECT_EQ(human.out.rfind("Crew reserve: ", 0), 0u) << human.out;
        } else if (works) {
            EXPECT_EQ(human.out.rfind(note, 0), 0u) << human.out;
        } else {
            // Nothing of the pass follows: the note, then how the run ends.
            EXPECT_EQ(human.out.rfind(std::string(note) + "\nThe next run would end with status " +
                                          std::to_string(c.runStatus),
                                      0),
                      0u)
                << human.out;
        }

        ToolRun last = runTool({"last", "game"}, shown.work.path());
        EXPECT_EQ(last.status == 0, c.lastShows) << last.err;
        EXPECT_EQ(row.refusals.last == nullptr, c.lastShows);
        if (row.refusals.last) {
            EXPECT_EQ(last.err, "drasktool: " + text(row.refusals.last) + "\n");
        }
        EXPECT_TRUE(gameFiles(shown) == made) << "the preview or last changed a file";

        GameFixture undone;
        writeGame(undone);
        c.make(undone);
        const std::vector<Bytes> beforeUndo = gameFiles(undone);
        ToolRun undo = runTool({"undo", "game"}, undone.work.path());
        EXPECT_EQ(row.refusals.undo == nullptr, c.undoActs || c.refused);
        if (c.undoActs) {
            EXPECT_EQ(undo.status, 0) << undo.err;
            EXPECT_FALSE(fileExists(undone.gameFile("Drask.jnl")));
        } else {
            EXPECT_EQ(undo.status, undoRefusal) << undo.err;
            if (row.refusals.undo) {
                EXPECT_EQ(undo.err, "drasktool: " + text(row.refusals.undo) + "\n");
            }
            EXPECT_TRUE(gameFiles(undone) == beforeUndo) << "a refused undo changed a file";
        }

        GameFixture forgotten;
        writeGame(forgotten);
        c.make(forgotten);
        const std::vector<Bytes> beforeForget = gameFiles(forgotten);
        ToolRun forget = runTool({"forget", "game"}, forgotten.work.path());
        // forget keeps a game whose stopped run cannot be rolled back as it
        // is; one that can be is the rollback's.
        EXPECT_EQ(row.refusals.forget == nullptr, c.forgetActs && !c.refused);
        if (c.forgetActs) {
            EXPECT_EQ(forget.status, 0) << forget.err;
            EXPECT_FALSE(fileExists(forgotten.gameFile("Drask.jnl")));
        } else {
            EXPECT_EQ(forget.status, forgetRefusal) << forget.err;
            EXPECT_EQ(forget.err, "drasktool: " + text(row.refusals.forget) + "\n");
            EXPECT_TRUE(gameFiles(forgotten) == beforeForget) << "a refused forget changed a file";
        }

        GameFixture run;
        writeGame(run);
        c.make(run);
        const std::string historyBefore = historyOf(run);
        ProcessResult next = run.runDrask();
        EXPECT_EQ(next.status, c.runStatus) << next.output;
        EXPECT_EQ(statusOnFinding(c.finding, c.refused), works ? kFindingWorksOn : c.runStatus);
        if (row.run.line && !c.refused) {
            EXPECT_NE(next.output.find(text(row.run.line)), std::string::npos) << next.output;
        }
        EXPECT_EQ(next.output.find("Debug: ") != std::string::npos, works) << next.output;
        const std::string added = historyOf(run).substr(historyBefore.size());
        const std::string found = c.refused ? row.history.wordIfNotDone : row.history.word;
        EXPECT_NE(added.find(" status=" + std::to_string(c.runStatus) + " found=" + found + " "), std::string::npos)
            << added;
    }
}

}  // namespace
