// drasktool undo stopped at any instant, as a kill stops it: the next undo
// finishes it and gives the game back as it was before the run, and the run
// after that serves the turn once; a run right after the stop does the same
// without the second undo.

#include <gtest/gtest.h>

#include "PowerCut.h"
#include "RobustRun.h"
#include "StoppedRuns.h"

namespace {

const std::vector<std::string> kUndo = {"undo", "game"};


TEST(UndoStopped, AtEveryOperationThenUndoAgainGivesTheStartAndARunServesTheTurnOnce) {
    SKIP_UNLESS(haveStoppableTool());
    RepresentativeGame game;
    const HostFiles start = hostFilesIn(game.fixture);
    ASSERT_EQ(game.fixture.runDrask().status, 0);
    const HostFiles oneRun = hostFilesIn(game.fixture);
    ASSERT_NE(oneRun, start);
    // The working folder as the completed run leaves it, its journal
    // included, to start every stopped undo from.
    const DiskState completed = readTree(game.workDir());
    const long operations = operationsOfTool(game.fixture, kUndo);
    ASSERT_GT(operations, 0);
    ASSERT_TRUE(sameHostFiles(start, hostFilesIn(game.fixture))) << "the counted undo puts the game back";

    for (const auto& [n, afterIt] : stopPoints(operations)) {
        SCOPED_TRACE("undo stopped " + std::string(afterIt ? "after" : "before") + " operation " + std::to_string(n) +
                     " of " + std::to_string(operations));
        writeTree(game.workDir(), completed);
        ASSERT_EQ(runStoppedTool(game.fixture, n, afterIt, kUndo).status, kStoppedStatus);
        const HostFiles stopped = hostFilesIn(game.fixture);
        const DiskState stoppedTree = readTree(game.workDir());
        const bool journalThere = fileExists(game.fixture.gameFile("Drask.jnl"));

        ProcessResult again = runTool(game.fixture, kUndo);
        // An undo stopped after its last step has nothing left to do.
        if (!(again.status == 1 && !journalThere && stopped == start)) {
            EXPECT_EQ(again.status, 0) << again.output;
        }
        EXPECT_TRUE(sameHostFiles(start, hostFilesIn(game.fixture))) << "after the second undo";
        ProcessResult run = game.fixture.runDrask();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(sameHostFiles(oneRun, hostFilesIn(game.fixture))) << "the run after the second undo";

        // The same stop, and a run at once.
        writeTree(game.workDir(), stoppedTree);
        ProcessResult direct = game.fixture.runDrask();
        EXPECT_EQ(direct.status, 0) << direct.output;
        EXPECT_TRUE(sameHostFiles(oneRun, hostFilesIn(game.fixture))) << "the run right after the stop";
    }
}

}  // namespace
