// A run stopped at any instant, then the host or another add-on changes the
// game before the next run: the next run keeps what they did, and the game
// ends with one run's work, no request served twice and no report lost.

#include <algorithm>

#include <gtest/gtest.h>

#include "RobustRun.h"
#include "StoppedRuns.h"

namespace {

// A ship that no request or donor of the representative game involves.
constexpr int kUnrelatedShip = 20;

// The host renames a ship that no request involves.
void renameUnrelatedShip(HostFiles& files) {
    const char name[] = "Renamed by the host";
    std::copy(name, name + 19, files.ships.begin() + static_cast<long>(fixtureShipOffset(kUnrelatedShip) +
                                                                       kFixtureShipName));
}

struct HostAction {
    const char* what;
    void (*change)(HostFiles& files);
    bool addsMessage;
};

// The messages after the waiting ones, in an order that does not depend on
// who appended first.
std::vector<StoredMessage> addedMessages(const HostFiles& files, std::size_t waiting, bool& whole) {
    std::vector<StoredMessage> all = storedMessages(files, whole);
    std::vector<StoredMessage> added(all.begin() + static_cast<long>(std::min(waiting, all.size())), all.end());
    std::sort(added.begin(), added.end());
    return added;
}

TEST(HostAction, BetweenAStoppedRunAndTheNextOthersWorkIsKeptAndTheTurnServedOnce) {
    const HostAction actions[] = {
        {"another add-on appends a message", appendOthersMessage, true},
        {"the host renames an unrelated ship", renameUnrelatedShip, false},
    };
    RepresentativeGame game;
    const HostFiles start = hostFilesIn(game.fixture);
    ASSERT_EQ(game.fixture.runDrask().status, 0);
    const HostFiles oneRun = hostFilesIn(game.fixture);
    bool whole = false;
    const std::size_t waiting = storedMessages(start, whole).size();
    ASSERT_TRUE(whole);
    game.reset();
    const long operations = operationsOfARun(game.fixture);
    ASSERT_GT(operations, 0);

    for (const HostAction& action : actions) {
        SCOPED_TRACE(action.what);
        HostFiles expected = oneRun;
        action.change(expected);
        const std::vector<StoredMessage> expectedAdded = addedMessages(expected, waiting, whole);
        ASSERT_TRUE(whole);
        for (const auto& [n, afterIt] : stopPoints(operations)) {
            SCOPED_TRACE("stopped " + std::string(afterIt ? "after" : "before") + " operation " + std::to_string(n) +
                         " of " + std::to_string(operations));
            game.reset();
            ASSERT_EQ(runStoppedDrask(game.fixture, n, afterIt).status, kStoppedStatus);
            HostFiles stopped = hostFilesIn(game.fixture);
            // Stopped after its mark (the line it then adds to its history
            // is no change to the game), the run had ended.
            const bool finished = journalMarkedComplete(game.fixture);
            ASSERT_TRUE(!finished || stopped == oneRun);
            action.change(stopped);
            putHostFiles(game.fixture, stopped);

            ProcessResult next = game.fixture.runDrask();
            HostFiles after = hostFilesIn(game.fixture);
            if (finished && !action.addsMessage) {
                // The stopped run had ended and marked its journal: the host
                // changed a finished game, which the run leaves alone and
                // names the way on.
                EXPECT_EQ(next.status, 65);
                EXPECT_TRUE(contains(next.output, "drasktool forget")) << next.output;
                EXPECT_TRUE(sameHostFiles(stopped, after));
                continue;
            }
            EXPECT_EQ(next.status, 0) << next.output;
            EXPECT_TRUE(sameBytes(expected.ships, after.ships, shipFieldAt))
                << "ship.hst: one run's transfers and the host's edit";
            std::vector<StoredMessage> added = addedMessages(after, waiting, whole);
            EXPECT_TRUE(whole) << "an entry lies outside the message files";
            EXPECT_EQ(storedMessages(after, whole).size(), expectedAdded.size() + waiting);
            EXPECT_TRUE(added == expectedAdded) << "one run's reports, and the other add-on's message once";
        }
    }
}

}  // namespace
