// A run that rolls back a stopped run among 600 messages (a pointer file of
// ten sectors, rewritten in more than one 4096-byte write), moving another
// add-on's 3 messages into the slots of Drask's reports, itself stopped at
// any operation: the run after it finishes the rollback from the journal's
// record and works the turn once, with every message of the add-on once.

#include <gtest/gtest.h>

#include "PowerCut.h"
#include "RobustRun.h"
#include "StoppedRuns.h"

namespace {

TEST(RollbackStopped, AmongManyMessagesARollbackStoppedAnywhereIsFinishedAndTheTurnServedOnce) {
    RepresentativeGame game;
    HostFiles waiting = hostFilesIn(game.fixture);
    addManyMessages(waiting);
    putHostFiles(game.fixture, waiting);
    const DiskState start = readTree(game.workDir());
    ASSERT_EQ(game.fixture.runDrask().status, 0);
    HostFiles others = hostFilesIn(game.fixture);
    for (int k = 0; k < 3; ++k) appendOthersMessage(others);
    const std::vector<StoredMessage> oneRun = sortedMessages(others);

    // The first run stopped right before its mark: every report sent.
    writeTree(game.workDir(), start);
    long n = operationsOfARun(game.fixture);
    for (; n > 0; --n) {
        writeTree(game.workDir(), start);
        ASSERT_EQ(runStoppedDrask(game.fixture, n, false).status, kStoppedStatus);
        if (fileExists(game.fixture.gameFile("Drask.jnl")) && !journalMarkedComplete(game.fixture)) break;
    }
    ASSERT_GT(n, 0) << "no stop leaves the run's journal unmarked";
    HostFiles stopped = hostFilesIn(game.fixture);
    for (int k = 0; k < 3; ++k) appendOthersMessage(stopped);
    putHostFiles(game.fixture, stopped);
    const DiskState prepared = readTree(game.workDir());
    const long operations = operationsOfARun(game.fixture);
    ASSERT_GT(operations, 0);
    const HostFiles worked = hostFilesIn(game.fixture);
    ASSERT_TRUE(sortedMessages(worked) == oneRun) << "the rollback and the run, not stopped";

    for (const auto& [k, afterIt] : stopPoints(operations)) {
        SCOPED_TRACE("the rolling-back run stopped " + std::string(afterIt ? "after" : "before") + " operation " +
                     std::to_string(k) + " of " + std::to_string(operations));
        writeTree(game.workDir(), prepared);
        ASSERT_EQ(runStoppedDrask(game.fixture, k, afterIt).status, kStoppedStatus);
        ProcessResult next = game.fixture.runDrask();
        EXPECT_EQ(next.status, 0) << next.output;
        const HostFiles after = hostFilesIn(game.fixture);
        EXPECT_TRUE(sameBytes(worked.ships, after.ships)) << "ship.hst: one run's transfers";
        EXPECT_TRUE(sortedMessages(after) == oneRun) << "the add-on's messages and one run's reports, each once";
    }
}

}  // namespace
