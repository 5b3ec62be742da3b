// The frame of a run under the fault plan: a lock that fails for another
// reason than another run's holding it stops the run as nothing done, never
// as "another run is working"; and a run stopped at any point after its log
// is open leaves the log's lines it had written.

#include <gtest/gtest.h>

#include "FaultPlan.h"
#include "RobustRun.h"
#include "Startup.h"

namespace {

constexpr int kStoppedStatus = 137;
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
