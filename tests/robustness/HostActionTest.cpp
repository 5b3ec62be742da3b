// A run stopped at any instant, then the host or another add-on changes the
// game before the next run: the next run keeps what they did, and the game
// ends with one run's work, no request served twice and no report lost.

#include <algorithm>
#include <functional>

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
    std::function<void(HostFiles& files)> change;
};

// Every message the pointer file counts, in an order that does not depend
// on who sent first or on where the host moved it.
std::vector<StoredMessage> allMessages(const HostFiles& files, bool& whole) {
    std::vector<StoredMessage> all = storedMessages(files, whole);
    std::sort(all.begin(), all.end());
    return all;
}

TEST(HostAction, BetweenAStoppedRunAndTheNextOthersWorkIsKeptAndTheTurnServedOnce) {
    RepresentativeGame game;
    const HostFiles start = hostFilesIn(game.fixture);
    ASSERT_EQ(game.fixture.runDrask().status, 0);
    const HostFiles oneRun = hostFilesIn(game.fixture);
    bool whole = false;
    const std::vector<StoredMessage> reports = storedMessages(oneRun, whole);
    const std::size_t waiting = storedMessages(start, whole).size();
    ASSERT_TRUE(whole);
    ASSERT_GT(reports.size(), waiting);
    // Drask's first report: another add-on's message of its player and
    // length, sent where the stopped run had not yet sent it, takes its
    // entry's place and offset, but has a text of its own.
    const StoredMessage first = reports[waiting];
    const HostAction actions[] = {
        {"another add-on appends a message", appendOthersMessage},
        {"the host renames an unrelated ship", renameUnrelatedShip},
        {"the host deletes message 1, the last taking its place", [](HostFiles& f) { deleteHostMessage(f, 1); }},
        {"the host reverses the order of the messages", reverseHostMessages},
        {"another add-on sends a message of the player and length of Drask's first report",
         [&first](HostFiles& f) { appendMessageOf(f, first.player, first.text.size()); }},
    };
    game.reset();
    const long operations = operationsOfARun(game.fixture);
    ASSERT_GT(operations, 0);

    for (const HostAction& action : actions) {
        SCOPED_TRACE(action.what);
        HostFiles expected = oneRun;
        action.change(expected);
        const std::vector<StoredMessage> expectedMessages = allMessages(expected, whole);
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
            EXPECT_EQ(next.status, 0) << next.output;
            EXPECT_TRUE(sameBytes(expected.ships, after.ships, shipFieldAt))
                << "ship.hst: one run's transfers and the host's edit";
            EXPECT_TRUE(allMessages(after, whole) == expectedMessages)
                << "the messages left by the host, and one run's reports, each once";
            EXPECT_TRUE(whole) << "an entry lies outside the message files";
        }
    }
}

// A run stopped right before its mark has written every report; one byte
// of its first report's text changed since, entry as it was, is that report
// edited: keeping it would send it twice, removing it might lose another's
// message. The rollback changes nothing and names it, and so does the next.
TEST(HostAction, AReportEditedAfterAStoppedRunStopsItsRollbackNamingTheMessage) {
    RepresentativeGame game;
    const HostFiles start = hostFilesIn(game.fixture);
    ASSERT_EQ(game.fixture.runDrask().status, 0);
    bool whole = false;
    const std::size_t waiting = storedMessages(start, whole).size();
    ASSERT_GE(storedMessages(hostFilesIn(game.fixture), whole).size(), waiting + 2) << "a later report stands";
    game.reset();
    long n = operationsOfARun(game.fixture);
    for (; n > 0; --n) {
        game.reset();
        ASSERT_EQ(runStoppedDrask(game.fixture, n, false).status, kStoppedStatus);
        if (!journalMarkedComplete(game.fixture)) break;
    }
    ASSERT_GT(n, 0);
    HostFiles edited = hostFilesIn(game.fixture);
    edited.texts[start.texts.size() + 2] ^= 0x01;
    putHostFiles(game.fixture, edited);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ProcessResult next = game.fixture.runDrask();
        EXPECT_EQ(next.status, 65) << next.output;
        EXPECT_TRUE(contains(next.output, "message " + std::to_string(waiting + 1) + " of messpnt.tmp"))
            << next.output;
        EXPECT_TRUE(sameHostFiles(edited, hostFilesIn(game.fixture)));
    }
}

}  // namespace
