// drasktool on a game that an interrupted run left with its journal: the
// preview shows what the next run does after rolling back, the other
// subcommands say so, and nothing touches the journal or the files.

#include <gtest/gtest.h>

#include "GameDirScope.h"
#include "GameFixture.h"
#include "ToolProcess.h"

namespace {

struct GameFiles {
    Bytes ships, text, pointers, journal;
    bool operator==(const GameFiles& o) const {
        return ships == o.ships && text == o.text && pointers == o.pointers && journal == o.journal;
    }
};

GameFiles filesOf(const GameFixture& game) {
    return {readBytes(game.gameFile("ship.hst")), readBytes(game.gameFile("mess.tmp")),
            readBytes(game.gameFile("messpnt.tmp")), readBytes(game.gameFile("Drask.jnl"))};
}

// The files a run stopped just before its mark leaves: every change made,
// and its journal without the mark.
void leaveAsAStoppedRun(GameFixture& game) {
    ASSERT_EQ(game.runDrask().status, 0);
    ASSERT_TRUE(unmarkJournalAt(game.gameFile("Drask.jnl")));
}

TEST(PendingJournal, PreviewShowsTheRunAfterTheRollbackOthersSaySoAndNothingChanges) {
    GameFixture game;
    game.writeGame({{3, 3, "uc1", 1200, 1500, 1, 200}, {7, 3, "lcr", 1200, 1500, 1, 100}, {9, 5, "con", 0, 0, 1, 0}},
                   {250});
    game.writeCrewReserve(80);
    nlohmann::ordered_json fresh = runToolJson({"preview", "game"}, game.work.path());
    EXPECT_TRUE(fresh["journal"].is_null());
    ASSERT_FALSE(fresh["writes"].empty());

    leaveAsAStoppedRun(game);
    const GameFiles stopped = filesOf(game);
    nlohmann::ordered_json pending = runToolJson({"preview", "game"}, game.work.path());
    EXPECT_EQ(pending["journal"], "pending");
    EXPECT_EQ(pending["writes"], fresh["writes"]) << "the pass starts from the rolled-back ships";
    EXPECT_EQ(pending["reports"], fresh["reports"]);
    ToolRun human = runTool({"preview", "game"}, game.work.path());
    EXPECT_EQ(human.status, 0);
    EXPECT_EQ(human.out.rfind("Drask.jnl holds an interrupted run of this turn: the next run first rolls back its own "
                              "work",
                              0),
              0u)
        << human.out;

    ToolRun ships = runTool({"ships", "game"}, game.work.path());
    EXPECT_EQ(ships.status, 0);
    EXPECT_EQ(ships.err,
              "drasktool: note: game holds Drask.jnl, left by an interrupted run: the next run of drask rolls it "
              "back first\n");
    EXPECT_EQ(lineCount(runTool({"messages", "game"}, game.work.path()).err), 1);

    // Deleting a message now would keep the journal from matching the files.
    ToolRun deleting = runTool({"delete-message", "game", "1"}, game.work.path());
    EXPECT_EQ(deleting.status, 1);
    EXPECT_NE(deleting.err.find("run drask first"), std::string::npos) << deleting.err;
    EXPECT_TRUE(filesOf(game) == stopped) << "drasktool changed a file or the journal";
}

TEST(PendingJournal, AJournalThatIsNotPendingIsNoNote) {
    GameFixture game;
    game.writeGame({{3, 3, "uc1", 1200, 1500, 1, 200}, {7, 3, "lcr", 1200, 1500, 1, 100}}, {250});
    leaveAsAStoppedRun(game);
    writeTextFile(game.gameFile("gen.hst"), "a new turn");
    EXPECT_EQ(runTool({"ships", "game"}, game.work.path()).err, "");
    EXPECT_EQ(runToolJson({"preview", "game"}, game.work.path())["journal"], "otherTurn");
}

}  // namespace
