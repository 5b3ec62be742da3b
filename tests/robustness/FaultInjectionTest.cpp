// A whole run on a representative game once for every write, flush and close
// it makes, with exactly that one failing, until a run makes fewer than the
// one chosen. Whatever fails, the game's files must stay whole.

#include <gtest/gtest.h>

#include "FaultPlan.h"
#include "RobustRun.h"

namespace {

// More than any run of the representative game makes; only a guard against
// a loop that never ends.
constexpr long kMostOperations = 100000;

struct FaultScope {
    explicit FaultScope(long n) { platform::failNthWriteOperation(n); }
    ~FaultScope() { platform::disarmWriteFaults(); }
};

TEST(FaultInjection, EveryFailedWriteLeavesTheGameWhole) {
    RepresentativeGame game;
    long injected = 0;
    long n = 1;
    for (; n <= kMostOperations; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n) + " fails");
        game.reset();
        int status;
        long operations;
        {
            FaultScope fault(n);
            status = runInProcess(game.workDir());
            operations = platform::writeOperationsCounted();
        }
        EXPECT_EQ(status, 0);
        ASSERT_TRUE(gameIsConsistent(game));
        if (operations < n) break;
        ++injected;
    }
    ASSERT_LE(n, kMostOperations);
    // The clean run at the end did the work: crew moved and the three reports
    // (two transfers and the configuration) were added.
    EXPECT_GT(injected, 0);
    EXPECT_NE(readBytes(game.fixture.gameFile("ship.hst")), game.shipsBefore);
    EXPECT_EQ(messageCount(game), 2 + 3);
    std::printf("[ robustness ] %ld injection points, each left the game whole\n", injected);
}

}  // namespace
