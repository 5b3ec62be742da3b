// drasktool undo and preview on a game that a completed run of drask left
// with its marked journal: undo gives the turn back only when the game is
// exactly as that run left it, and the preview says the next run does
// nothing.

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "Platform.h"
#include "ToolProcess.h"

namespace {

const char* const kHostFiles[] = {"gen.hst", "ship.hst", "mess.tmp", "messpnt.tmp"};

std::vector<Bytes> hostFiles(const GameFixture& game) {
    std::vector<Bytes> files;
    for (const char* name : kHostFiles) files.push_back(readBytes(game.gameFile(name)));
    return files;
}

void writeGame(GameFixture& game) {
    game.writeGame({{3, 3, "uc1", 1200, 1500, 1, 200}, {7, 3, "lcr", 1200, 1500, 1, 100}, {9, 5, "con", 0, 0, 1, 0}},
                   {250});
    writeTextFile(game.gameFile("gen.hst"), "turn 4");
    game.writeCrewReserve(80);
}

TEST(Undo, AfterACompletedRunPutsTheTurnBackAndTheNextRunServesItOnce) {
    GameFixture game;
    writeGame(game);
    const std::vector<Bytes> before = hostFiles(game);
    ASSERT_EQ(game.runDrask().status, 0);
    const std::vector<Bytes> afterTheRun = hostFiles(game);
    ASSERT_NE(afterTheRun, before);

    ToolRun undo = runTool({"undo", "game"}, game.work.path());
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(undo.out, "Put ship.hst, mess.tmp and messpnt.tmp in game back as they were before this turn's run "
                        "of drask.\n");
    EXPECT_EQ(hostFiles(game), before);
    EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl")));

    ToolRun again = runTool({"undo", "game"}, game.work.path());
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "drasktool: game holds no completed run of this turn: nothing to undo\n");
    EXPECT_EQ(hostFiles(game), before);

    ASSERT_EQ(game.runDrask().status, 0);
    EXPECT_EQ(hostFiles(game), afterTheRun) << "the run after an undo does the same work once";
}

struct Later {
    const char* what;
    void (*change)(const GameFixture& game);
    const char* reason;  // what undo says on standard error
};

TEST(Undo, ChangesNothingWhenTheGameIsNoLongerAsTheRunLeftIt) {
    const Later cases[] = {
        {"a new turn", [](const GameFixture& g) { writeTextFile(g.gameFile("gen.hst"), "turn 5"); },
         "drasktool: game holds no completed run of this turn: nothing to undo\n"},
        {"a ship edited by hand",
         [](const GameFixture& g) {
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             setShipCrewIn(ships, 7, 1);
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         "drasktool: the game has changed since this turn's run of drask: nothing undone\n"},
    };
    for (const Later& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        writeGame(game);
        ASSERT_EQ(game.runDrask().status, 0);
        c.change(game);
        const std::vector<Bytes> changed = hostFiles(game);
        const Bytes journal = readBytes(game.gameFile("Drask.jnl"));
        ToolRun undo = runTool({"undo", "game"}, game.work.path());
        EXPECT_EQ(undo.status, 1);
        EXPECT_EQ(undo.err, c.reason);
        EXPECT_EQ(hostFiles(game), changed);
        EXPECT_EQ(readBytes(game.gameFile("Drask.jnl")), journal);
    }
}

TEST(Undo, AndDeleteMessageLeaveALockedGameAlone) {
    GameFixture game;
    writeGame(game);
    ASSERT_EQ(game.runDrask().status, 0);
    const std::vector<Bytes> afterTheRun = hostFiles(game);
    platform::FileLock run;
    ASSERT_EQ(run.take(game.gameFile("gen.hst").c_str()), platform::LockOutcome::kTaken);
    for (std::vector<std::string> command :
         {std::vector<std::string>{"undo", "game"}, std::vector<std::string>{"delete-message", "game", "1"}}) {
        SCOPED_TRACE(command[0]);
        ToolRun tool = runTool(command, game.work.path());
        EXPECT_EQ(tool.status, 75);
        EXPECT_EQ(tool.err, "drasktool: a run of drask is working on game: nothing done; try again when it has "
                            "ended\n");
        EXPECT_EQ(hostFiles(game), afterTheRun);
    }
}

TEST(Undo, ThePreviewOfACompletedGameSaysTheNextRunDoesNothing) {
    GameFixture game;
    writeGame(game);
    ASSERT_EQ(game.runDrask().status, 0);
    nlohmann::ordered_json preview = runToolJson({"preview", "game"}, game.work.path());
    EXPECT_EQ(preview["journal"], "done");
    EXPECT_TRUE(preview["writes"].empty());
    EXPECT_TRUE(preview["reports"].empty());
    ToolRun human = runTool({"preview", "game"}, game.work.path());
    EXPECT_EQ(human.status, 0);
    EXPECT_EQ(human.out,
              "Drask has already worked this turn, and the game is as that run left it: the next run does\n"
              "nothing. (drasktool undo puts the game back as it was before that run.)\n");

    // On a new turn the journal is last turn's: nothing to say about it.
    writeTextFile(game.gameFile("gen.hst"), "turn 5");
    nlohmann::ordered_json newTurn = runToolJson({"preview", "game"}, game.work.path());
    EXPECT_TRUE(newTurn["journal"].is_null());
    EXPECT_FALSE(newTurn["writes"].empty());
}

}  // namespace
