// drasktool while a run of drask is working on the game: it holds the run
// lock, and its journal is not marked complete yet. What the tools say is
// that a run is working, not that one was interrupted.

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "Platform.h"
#include "ToolProcess.h"

namespace {

TEST(LiveRun, ToolsSayARunIsWorkingInsteadOfInterrupted) {
    GameFixture game;
    game.writeGame({{1, 2, "lcr", 5, 5, 1, 10}, {2, 2, "uce", 5, 5, 1, 200}}, {100});
    // What a working run has left so far: its changes made and its journal
    // not yet marked complete, which alone would read as an interrupted run.
    ASSERT_EQ(game.runDrask().status, 0);
    ASSERT_TRUE(unmarkJournalAt(game.gameFile("Drask.jnl")));
    const std::string working = "a run of drask is working on game now";
    struct Case {
        std::vector<std::string> command;
        int status;
        std::string err;
    } cases[] = {
        {{"messages", "game"}, 0, "drasktool: note: " + working + ": what is shown may change before it ends\n"},
        {{"ships", "game"}, 0, "drasktool: note: " + working + ": what is shown may change before it ends\n"},
        {{"preview", "game"}, 75,
         "drasktool: " + working + ": nothing to preview until it has ended; try again then\n"},
        {{"preview", "game", "--json"}, 75,
         "drasktool: " + working + ": nothing to preview until it has ended; try again then\n"},
    };
    platform::FileLock run;
    ASSERT_EQ(run.take(game.gameFile("gen.hst").c_str()), platform::LockOutcome::kTaken);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command[0] + std::to_string(c.command.size()));
        ToolRun tool = runTool(c.command, game.work.path());
        EXPECT_EQ(tool.status, c.status);
        EXPECT_EQ(tool.err, c.err);
        // The preview shows nothing of the pass, only how a run started now
        // would end.
        EXPECT_FALSE(tool.out.empty());
        if (c.command[0] == "preview" && c.command.size() == 2) {
            EXPECT_EQ(tool.out.rfind("The next run would end with status 75, saying:\n", 0), 0u) << tool.out;
        }
    }
    // Once the lock is free, the same files are an interrupted run's.
    run.release();
    EXPECT_NE(runTool({"messages", "game"}, game.work.path()).err.find("left by an interrupted run"),
              std::string::npos);
    nlohmann::ordered_json preview = runToolJson({"preview", "game"}, game.work.path());
    EXPECT_EQ(preview["journal"], "pending");
}

// Another program that holds the lock, as the file formats ask one that
// changes the message files to, before any journal exists: messages says so
// in the words it uses for a run, and still shows the files.
TEST(LiveRun, MessagesSayWhenAnotherProgramHoldsTheLock) {
    GameFixture game;
    game.writeGame({{1, 2, "con", 5, 5, 1, 10}}, {100});
    const std::vector<FixtureMessage> waiting = {{2, "a message\rof another program\r"}};
    writeBytes(game.gameFile("mess.tmp"), messageTextBytes(waiting));
    writeBytes(game.gameFile("messpnt.tmp"), messagePointerBytes(waiting));
    const std::string shown = runTool({"messages", "game"}, game.work.path()).out;
    ASSERT_NE(shown.find("of another program"), std::string::npos) << shown;
    platform::FileLock other;
    ASSERT_EQ(other.take(game.gameFile("gen.hst").c_str()), platform::LockOutcome::kTaken);
    ToolRun held = runTool({"messages", "game"}, game.work.path());
    EXPECT_EQ(held.status, 0);
    EXPECT_EQ(held.err, "drasktool: note: a run of drask is working on game now: what is shown may change before it "
                        "ends\n");
    EXPECT_EQ(held.out, shown);
    other.release();
    EXPECT_EQ(runTool({"messages", "game"}, game.work.path()).err, "");
}

}  // namespace
