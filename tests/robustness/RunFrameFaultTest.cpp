// The frame of a run under the fault plan: a lock that fails for another
// reason than another run's holding it stops the run as nothing done, never
// as "another run is working"; and a run stopped at any point after its log
// is open leaves the log's lines it had written.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FaultPlan.h"
#include "RobustRun.h"
#include "Platform.h"
#include "Startup.h"
#include "StoppedRuns.h"

namespace {

// The first operation of every run with a game directory: the game's lock.
constexpr long kGameLockOperation = 1;

TEST(RunFrameFault, ALockThatFailsStopsTheRunWithNothingDone) {
    for (bool carryOut : {false, true}) {
        SCOPED_TRACE(carryOut ? "the lock is taken all the same" : "the lock is not taken");
        RepresentativeGame game;
        game.reset();
        platform::failNthWriteOperation(kGameLockOperation, carryOut);
        int status = runInProcess(game.workDir());
        platform::disarmWriteFaults();
        EXPECT_EQ(status, kExitStartFailed) << "not kExitLockHeld: no other run holds the game";
        // The log is written, as it is not by a run locked out by another.
        EXPECT_EQ(readTextFile(game.fixture.work.file("Drask.log")),
                  "Drask 0.50 started...\nAt game directory game\n"
                  "Could not lock gen.hst in game against another Drask run: nothing done.\n");
        EXPECT_EQ(inputOf(game).ships, game.shipsBefore);
        EXPECT_EQ(inputOf(game).texts, game.textsBefore);
        EXPECT_EQ(inputOf(game).pointers, game.pointersBefore);
        EXPECT_FALSE(fileExists(game.fixture.gameFile("Drask.jnl")));
    }
}

// The log's lines are in the file as each is written: a run killed at any
// operation after its log was opened leaves every line the whole run had
// written by then, the start of the run's log.
TEST(RunFrameFault, AStoppedRunLeavesTheLinesItHadLogged) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    RepresentativeGame game;
    ProcessResult counted = runProgram(DRASK_STOPPABLE_EXE, {"count", "game"}, game.workDir());
    ASSERT_EQ(counted.status, 0);
    const long operations = std::stol(counted.output.substr(counted.output.rfind("operations: ") + 12));
    const std::string logStart = "Drask 0.50 started...\nAt game directory game\nUsing 80 ad CrewRes parameter.\n";
    // The game's lock and the log's come first; the pass's first change, the
    // journal, comes after the log's lines.
    for (long n = 3; n <= operations; ++n) {
        SCOPED_TRACE("stopped before operation " + std::to_string(n));
        game.reset();
        ProcessResult stopped = runProgram(DRASK_STOPPABLE_EXE, {std::to_string(n), "before", "game"}, game.workDir());
        ASSERT_EQ(stopped.status, kStoppedStatus);
        EXPECT_EQ(readTextFile(game.fixture.work.file("Drask.log")), logStart);
    }
}

}  // namespace

namespace {

// The game is mid-change from the journal's first byte until its mark (or,
// rolling back, until the journal is gone): through all of it the run holds
// the game's lock, so that a run started then is turned away and never finds
// an unmarked journal it would roll back under the working run's feet. Looked
// at before every operation of a run, and of a run that rolls an interrupted
// one back: whenever the lock is free, the journal is absent or marked.
TEST(RunFrameFault, TheGameIsLockedWheneverItsJournalIsUnmarked) {
    struct Case {
        const char* what;
        bool interruptedFirst;
    } cases[] = {{"a run", false}, {"a run that rolls an interrupted one back", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RepresentativeGame game;
        game.reset();
        if (c.interruptedFirst) {
            long operations = operationsOfARun(game.fixture);
            bool stopped = false;
            for (long n = operations; n > 0 && !stopped; --n) {
                game.reset();
                ASSERT_EQ(runStoppedDrask(game.fixture, n, false).status, kStoppedStatus);
                stopped = fileExists(game.fixture.gameFile("Drask.jnl")) && !journalMarkedComplete(game.fixture);
            }
            ASSERT_TRUE(stopped) << "no stop leaves the run's journal unmarked";
        }
        const std::string marker = game.fixture.gameFile("gen.hst");
        const std::string journal = game.fixture.gameFile("Drask.jnl");
        long looks = 0;
        std::vector<long> unlockedMidChange;
        platform::beforeEveryOperation([&] {
            // Before the run's first operation, its lock, the game is not yet
            // its own.
            if (++looks <= kGameLockOperation) return;
            platform::FileLock probe;
            if (probe.take(marker.c_str()) != platform::LockOutcome::kTaken) return;
            probe.release();
            if (fileExists(journal) && !journalMarkedComplete(game.fixture)) unlockedMidChange.push_back(looks);
        });
        int status = runInProcess(game.workDir());
        platform::beforeEveryOperation(nullptr);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(journalMarkedComplete(game.fixture));
        EXPECT_GT(looks, 3);
        EXPECT_TRUE(unlockedMidChange.empty()) << "the game unlocked with its journal unmarked before operation "
                                               << unlockedMidChange.front() << " of " << looks;
    }
}

}  // namespace
