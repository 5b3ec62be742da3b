// A whole run inside the test's process with its K-th allocation failing, for
// every K up to the allocations of one complete run: each run must finish,
// end through the text type's out-of-memory exception, or (when the ship
// table itself cannot be had) stop with the status for a table that cannot
// be loaded; and it must leave the game's files whole, and the run after it
// must do the turn's work once.

#include <cstring>

#include <gtest/gtest.h>

#include "FailingAllocator.h"
#include "RobustRun.h"
#include "Startup.h"

namespace {

TEST(AllocationFailure, EveryFailedAllocationEndsCleanlyAndLeavesTheGameWhole) {
    RepresentativeGame game;
    long allocations = 0;
    ASSERT_EQ(runInProcessFailingAllocation(game.workDir(), 0, allocations), 0);
    // A tool that brings its own allocator (valgrind) leaves nothing to count.
    if (allocations == 0) GTEST_SKIP() << "operator new is not the test's own here";
    const Input clean = inputOf(game);

    long completed = 0;
    long outOfMemory = 0;
    long noTable = 0;
    long incomplete = 0;
    long noJournal = 0;
    for (long k = 1; k <= allocations; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
        game.reset();
        const char* thrown = nullptr;
        bool otherException = false;
        int status = -1;
        long attempted = 0;
        try {
            status = runInProcessFailingAllocation(game.workDir(), k, attempted);
        } catch (const char* text) {
            thrown = text;
        } catch (...) {
            otherException = true;
        }
        ASSERT_FALSE(otherException);
        if (thrown) {
            ASSERT_STREQ(thrown, "XString: no memory");
            ++outOfMemory;
        } else if (status == kExitNoShips) {
            ++noTable;
        } else if (status == kExitIncomplete) {
            // A record read into no memory (the hull's) leaves its request
            // unserved: the run says so and puts back all it did. Without
            // memory for the mark's paths the run's work is all there,
            // left for the next one to roll back.
            ++incomplete;
            const Input left = inputOf(game);
            const bool start = left.ships == game.shipsBefore && left.texts == game.textsBefore &&
                               left.pointers == game.pointersBefore;
            EXPECT_TRUE(start || (left.ships == clean.ships && left.texts == clean.texts &&
                                  left.pointers == clean.pointers))
                << "neither nothing nor all of the run";
        } else if (status == kExitCantCreate) {
            // Without memory for its journal a run changes nothing.
            ++noJournal;
            EXPECT_TRUE(inputOf(game).ships == game.shipsBefore && inputOf(game).texts == game.textsBefore &&
                        inputOf(game).pointers == game.pointersBefore);
        } else {
            ASSERT_EQ(status, kExitDone);
            ++completed;
        }
        EXPECT_TRUE(gameIsConsistent(game)) << (thrown ? "ended through the exception" : "ended with status ")
                                            << (thrown ? "" : std::to_string(status));
        // However it ended, the run after it does the turn's work once.
        long unused = 0;
        EXPECT_EQ(runInProcessFailingAllocation(game.workDir(), 0, unused), kExitDone);
        const Input after = inputOf(game);
        EXPECT_TRUE(after.ships == clean.ships && after.texts == clean.texts && after.pointers == clean.pointers)
            << "the run after it";
    }
    std::printf(
        "[ robustness ] %ld allocations: %ld runs ended out of memory, %ld without a ship table, %ld "
        "incomplete or unmarked, %ld without a journal, %ld completed\n",
        allocations, outOfMemory, noTable, incomplete, noJournal, completed);
}

}  // namespace
