// drasktool undo and forget stopped at any instant, as a kill stops them:
// the next undo finishes it and gives the game back as an undo that was not
// stopped does, and the run after that serves the turn once; a run right
// after the stop does the same without the second undo. Forget again, and a
// run, go on from a stopped forget.

#include <algorithm>

#include <gtest/gtest.h>

#include "PowerCut.h"
#include "RobustRun.h"
#include "StoppedRuns.h"

namespace {

const std::vector<std::string> kUndo = {"undo", "game"};

struct AfterTheRun {
    const char* what;
    void (*change)(HostFiles& files);  // what the host does between the run and the undo
};

void leave(HostFiles&) {}
void deleteFirstMessage(HostFiles& files) { deleteHostMessage(files, 1); }

TEST(UndoStopped, AtEveryOperationThenUndoAgainGivesTheStartAndARunServesTheTurnOnce) {
    SKIP_UNLESS(haveStoppableTool());
    const AfterTheRun cases[] = {
        {"a completed run", leave},
        {"a completed run, then message 1 deleted: drask's last report takes its place", deleteFirstMessage},
        {"a completed run, then the messages reversed", reverseHostMessages},
    };
    for (const AfterTheRun& c : cases) {
        SCOPED_TRACE(c.what);
        RepresentativeGame game;
        const HostFiles start = hostFilesIn(game.fixture);
        ASSERT_EQ(game.fixture.runDrask().status, 0);
        HostFiles changed = hostFilesIn(game.fixture);
        c.change(changed);
        putHostFiles(game.fixture, changed);
        // The working folder as the completed run and the host leave it, its
        // journal included, to start every stopped undo from.
        const DiskState completed = readTree(game.workDir());
        const long operations = operationsOfTool(game.fixture, kUndo);
        ASSERT_GT(operations, 0);
        const HostFiles undone = hostFilesIn(game.fixture);
        ASSERT_TRUE(sameBytes(start.ships, undone.ships)) << "the counted undo puts the ships back";
        ASSERT_EQ(game.fixture.runDrask().status, 0);
        const HostFiles worked = hostFilesIn(game.fixture);

        for (const auto& [n, afterIt] : stopPoints(operations)) {
            SCOPED_TRACE("undo stopped " + std::string(afterIt ? "after" : "before") + " operation " +
                         std::to_string(n) + " of " + std::to_string(operations));
            writeTree(game.workDir(), completed);
            ASSERT_EQ(runStoppedTool(game.fixture, n, afterIt, kUndo).status, kStoppedStatus);
            const HostFiles stopped = hostFilesIn(game.fixture);
            const DiskState stoppedTree = readTree(game.workDir());
            const bool journalThere = fileExists(game.fixture.gameFile("Drask.jnl"));
            // Stopped before it took the mark off, undo had changed nothing.
            const bool stillMarked = journalMarkedComplete(game.fixture);
            if (stillMarked) {
                EXPECT_TRUE(sameHostFiles(changed, stopped));
            }

            ProcessResult again = runTool(game.fixture, kUndo);
            // An undo stopped after its last step has nothing left to do.
            if (!(again.status == 1 && !journalThere && stopped == undone)) {
                EXPECT_EQ(again.status, 0) << again.output;
            }
            EXPECT_TRUE(sameHostFiles(undone, hostFilesIn(game.fixture))) << "after the second undo";
            ProcessResult run = game.fixture.runDrask();
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_TRUE(sameHostFiles(worked, hostFilesIn(game.fixture))) << "the run after the second undo";

            // The same stop, and a run at once: it finds the turn done while
            // the mark is there, and otherwise finishes the undo and works.
            writeTree(game.workDir(), stoppedTree);
            ProcessResult direct = game.fixture.runDrask();
            EXPECT_EQ(direct.status, 0) << direct.output;
            EXPECT_TRUE(sameHostFiles(stillMarked ? changed : worked, hostFilesIn(game.fixture)))
                << "the run right after the stop";
        }
    }
}

// 600 messages waiting (a pointer file of ten sectors, which the undo
// rewrites in more than one 4096-byte write), a completed run, and another
// add-on's messages after its reports, or none (the undo then cuts mess.tmp
// back): the undo, stopped at any instant, then another add-on appends a
// byte-for-byte copy of Drask's first report (where the undo had cut
// mess.tmp back, at that report's very offset and length). The next undo
// keeps the copy as the other's, loses none of the add-on's messages and
// doubles none, and the run after it serves the turn once.
TEST(UndoStopped, AmongManyMessagesWhatIsSentAfterTheStopIsNeverTakenForDrasks) {
    SKIP_UNLESS(haveStoppableTool());
    for (int othersAfter : {3, 0}) {
        SCOPED_TRACE(std::to_string(othersAfter) + " messages of another add-on after Drask's reports");
        RepresentativeGame game;
        HostFiles waiting = hostFilesIn(game.fixture);
        addManyMessages(waiting);
        putHostFiles(game.fixture, waiting);
        ASSERT_EQ(game.fixture.runDrask().status, 0);
        HostFiles completed = hostFilesIn(game.fixture);
        bool whole = false;
        const StoredMessage report = storedMessages(completed, whole)[600];
        HostFiles others = waiting;
        for (int k = 0; k < othersAfter; ++k) {
            appendOthersMessage(completed);
            appendOthersMessage(others);
        }
        putHostFiles(game.fixture, completed);
        const DiskState completedTree = readTree(game.workDir());
        const long operations = operationsOfTool(game.fixture, kUndo);
        ASSERT_GT(operations, 0);
        const HostFiles undone = hostFilesIn(game.fixture);
        ASSERT_TRUE(sortedMessages(undone) == sortedMessages(others)) << "the counted undo keeps the add-on's messages";
        ASSERT_EQ(game.fixture.runDrask().status, 0);
        const std::vector<StoredMessage> worked = sortedMessages(hostFilesIn(game.fixture));

        for (const auto& [n, afterIt] : stopPoints(operations)) {
            SCOPED_TRACE("undo stopped " + std::string(afterIt ? "after" : "before") + " operation " +
                         std::to_string(n) + " of " + std::to_string(operations));
            writeTree(game.workDir(), completedTree);
            ASSERT_EQ(runStoppedTool(game.fixture, n, afterIt, kUndo).status, kStoppedStatus);
            HostFiles stopped = hostFilesIn(game.fixture);
            appendStoredMessage(stopped, report);
            putHostFiles(game.fixture, stopped);
            const bool journalThere = fileExists(game.fixture.gameFile("Drask.jnl"));

            ProcessResult again = runTool(game.fixture, kUndo);
            EXPECT_EQ(again.status, journalThere ? 0 : 1) << again.output;
            const HostFiles undoneAgain = hostFilesIn(game.fixture);
            EXPECT_TRUE(sameBytes(undone.ships, undoneAgain.ships)) << "ship.hst as before the run";
            EXPECT_TRUE(sortedMessages(undoneAgain) == plus(sortedMessages(undone), report))
                << "every message of others once, the copy among them, and no report of Drask's";
            ProcessResult run = game.fixture.runDrask();
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_TRUE(sortedMessages(hostFilesIn(game.fixture)) == plus(worked, report)) << "the turn served once";
        }
    }
}

// forget of a stopped run that cannot be rolled back (another program
// renamed a ship it wrote), stopped at any instant: forget again, or a run,
// goes on from there, and the run works the game as it is, once.
TEST(ForgetStopped, AtEveryOperationThenForgetAgainAndARunWorkTheGameAsItIs) {
    SKIP_UNLESS(haveStoppableTool());
    const std::vector<std::string> forget = {"forget", "game"};
    RepresentativeGame game;
    const long runOperations = operationsOfARun(game.fixture);
    long stop = runOperations;
    for (; stop > 0; --stop) {
        game.reset();
        ASSERT_EQ(runStoppedDrask(game.fixture, stop, false).status, kStoppedStatus);
        if (fileExists(game.fixture.gameFile("Drask.jnl")) && !journalMarkedComplete(game.fixture)) break;
    }
    ASSERT_GT(stop, 0) << "no stop leaves the run's journal unmarked";
    HostFiles renamed = hostFilesIn(game.fixture);
    renamed.ships[fixtureShipOffset(3) + kFixtureShipName] ^= 0x01;
    putHostFiles(game.fixture, renamed);
    const DiskState prepared = readTree(game.workDir());
    ASSERT_EQ(game.fixture.runDrask().status, 65) << "the rollback refuses";
    ASSERT_TRUE(sameHostFiles(renamed, hostFilesIn(game.fixture)));
    const long operations = operationsOfTool(game.fixture, forget);
    ASSERT_GT(operations, 0);
    ASSERT_EQ(game.fixture.runDrask().status, 0);
    const HostFiles worked = hostFilesIn(game.fixture);

    for (const auto& [n, afterIt] : stopPoints(operations)) {
        SCOPED_TRACE("forget stopped " + std::string(afterIt ? "after" : "before") + " operation " +
                     std::to_string(n) + " of " + std::to_string(operations));
        writeTree(game.workDir(), prepared);
        ASSERT_EQ(runStoppedTool(game.fixture, n, afterIt, forget).status, kStoppedStatus);
        EXPECT_TRUE(sameHostFiles(renamed, hostFilesIn(game.fixture))) << "forget changes no host file";
        const bool journalThere = fileExists(game.fixture.gameFile("Drask.jnl"));
        ProcessResult again = runTool(game.fixture, forget);
        EXPECT_EQ(again.status, journalThere ? 0 : 1) << again.output;
        ProcessResult run = game.fixture.runDrask();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(sameHostFiles(worked, hostFilesIn(game.fixture))) << "the run after forget";
    }
}

}  // namespace
