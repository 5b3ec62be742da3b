// Whole runs of drask as a process that come after a completed run of the
// same game, or at the same time as another run: each request is served once
// per turn, whatever the host does.

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "Platform.h"

namespace {

constexpr int kLockHeldStatus = 75;
const char* const kAlreadyDoneLine = "Drask has already worked this turn: nothing done.\n";
const char* const kChangedSinceLine =
    "The game has changed since this turn's completed run of Drask: working it as it is now.\n";
const char* const kLockHeldLine =
    "Another Drask run is working on game: nothing done; run Drask again when it has ended.\n";
const char* const kBanner = "Drask versione 0.50\nBy Quentarolo\n\n";
const char* const kDirectoryLine = "Using game as game host directory\n";
const char* const kLogStart = "Drask 0.50 started...\nAt game directory game\n";

// A request served by two donors, and a configuration report.
void writeSmallGame(GameFixture& game) {
    game.writeGame({{1, 3, "lcr", 10, 20, 1, 100},
                    {2, 3, "uce", 10, 20, 1, 200},
                    {3, 3, "uc5", 10, 20, 1, 300},
                    {4, 5, "con", 1, 1, 1, 10}},
                   {250});
    writeTextFile(game.gameFile("gen.hst"), "turn 7");
    game.writeCrewReserve(80);
}

const char* const kHostFiles[] = {"gen.hst", "ship.hst", "mess.tmp", "messpnt.tmp", "hullspec.dat"};

struct GameFiles {
    std::vector<Bytes> files;
    explicit GameFiles(const GameFixture& game) {
        for (const char* name : kHostFiles) files.push_back(readBytes(game.gameFile(name)));
    }
    void writeTo(const GameFixture& game) const {
        for (std::size_t k = 0; k < files.size(); ++k) writeBytes(game.gameFile(kHostFiles[k]), files[k]);
    }
};

::testing::AssertionResult sameGame(const GameFiles& expected, const GameFiles& actual) {
    for (std::size_t k = 0; k < expected.files.size(); ++k) {
        ::testing::AssertionResult same = sameBytes(expected.files[k], actual.files[k]);
        if (!same) return ::testing::AssertionFailure() << kHostFiles[k] << ": " << same.message();
    }
    return ::testing::AssertionSuccess();
}

// The game files one run leaves when it starts from `start`, with no journal.
GameFiles oneRunFrom(const GameFiles& start) {
    GameFixture fresh;
    writeSmallGame(fresh);
    start.writeTo(fresh);
    EXPECT_EQ(fresh.runDrask().status, 0);
    return GameFiles(fresh);
}

std::string log(const GameFixture& game) { return readTextFile(game.work.file("Drask.log")); }

TEST(RepeatedRun, ASecondRunOnTheGameAsTheFirstLeftItDoesNothing) {
    GameFixture game;
    writeSmallGame(game);
    ASSERT_EQ(game.runDrask().status, 0);
    const GameFiles afterFirst(game);
    const Bytes journal = readBytes(game.gameFile("Drask.jnl"));
    ASSERT_FALSE(journal.empty()) << "a run that changed the game keeps its journal, marked";

    for (int repeat = 1; repeat <= 2; ++repeat) {
        SCOPED_TRACE("repeat " + std::to_string(repeat));
        ProcessResult again = game.runDrask();
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.output, std::string(kBanner) + kDirectoryLine + kAlreadyDoneLine);
        EXPECT_EQ(log(game), std::string(kLogStart) + kAlreadyDoneLine);
        EXPECT_TRUE(sameGame(afterFirst, GameFiles(game)));
        EXPECT_TRUE(sameBytes(journal, readBytes(game.gameFile("Drask.jnl"))));
    }
}

// What the host does to a game between a completed run and the next run.
struct Change {
    const char* what;
    void (*apply)(const GameFixture& game, const GameFiles& beforeTheRun);
    bool sameTurn;  // gen.hst is still the one the run saw
};

void newTurn(const GameFixture& game, const GameFiles&) {
    writeTextFile(game.gameFile("gen.hst"), "turn 8");
    Bytes ships = readBytes(game.gameFile("ship.hst"));
    setShipCrewIn(ships, 1, 120);
    writeBytes(game.gameFile("ship.hst"), ships);
}

void newTurnFileOnly(const GameFixture& game, const GameFiles&) { writeTextFile(game.gameFile("gen.hst"), "turn 8"); }

void shipEditedByHand(const GameFixture& game, const GameFiles&) {
    Bytes ships = readBytes(game.gameFile("ship.hst"));
    setShipCrewIn(ships, 1, 100);
    writeBytes(game.gameFile("ship.hst"), ships);
}

void messageRemovedByHand(const GameFixture& game, const GameFiles&) {
    std::vector<FixtureMessage> one = {{5, "-(r0000) Kept\r"}};
    writeBytes(game.gameFile("mess.tmp"), messageTextBytes(one));
    writeBytes(game.gameFile("messpnt.tmp"), messagePointerBytes(one));
}

void backupRestored(const GameFixture& game, const GameFiles& beforeTheRun) { beforeTheRun.writeTo(game); }

TEST(RepeatedRun, AfterACompletedRunAnyChangeToTheGameMakesTheNextRunWorkItAsItIs) {
    const Change changes[] = {
        {"a new turn", newTurn, false},
        {"a new gen.hst alone", newTurnFileOnly, false},
        {"a ship edited by hand", shipEditedByHand, true},
        {"the message files edited by hand", messageRemovedByHand, true},
        {"the game restored from a backup made before the run", backupRestored, true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        writeSmallGame(game);
        const GameFiles beforeTheRun(game);
        ASSERT_EQ(game.runDrask().status, 0);
        c.apply(game, beforeTheRun);
        const GameFiles expected = oneRunFrom(GameFiles(game));

        ProcessResult next = game.runDrask();
        EXPECT_EQ(next.status, 0);
        std::string console = completeRunConsole(80);
        std::string logText = completeRunLog(80);
        if (c.sameTurn) {
            console.insert(console.find(kDirectoryLine) + std::string(kDirectoryLine).size(), kChangedSinceLine);
            const std::string logDirectory = "At game directory game\n";
            logText.insert(logText.find(logDirectory) + logDirectory.size(), kChangedSinceLine);
        }
        EXPECT_EQ(next.output, console);
        EXPECT_EQ(log(game), logText);
        EXPECT_TRUE(sameGame(expected, GameFiles(game)));
        // And that run's own journal makes the one after it do nothing.
        ProcessResult repeated = game.runDrask();
        EXPECT_EQ(repeated.output, std::string(kBanner) + kDirectoryLine + kAlreadyDoneLine);
        EXPECT_TRUE(sameGame(expected, GameFiles(game)));
    }
}

// The log is the working run's: a run locked out tells the console only.
TEST(RunLock, ARunThatFindsTheGameLockedChangesNothingAndSaysSo) {
    GameFixture game;
    writeSmallGame(game);
    const GameFiles before(game);
    const std::string workingRunsLog = "Drask 0.50 started...\nAt game directory game\n";
    writeTextFile(game.work.file("Drask.log"), workingRunsLog);
    platform::FileLock other;
    ASSERT_EQ(other.take(game.gameFile("gen.hst").c_str()), platform::LockOutcome::kTaken);

    ProcessResult run = game.runDrask();
    EXPECT_EQ(run.status, kLockHeldStatus);
    EXPECT_EQ(run.output, std::string(kBanner) + kDirectoryLine + kLockHeldLine);
    EXPECT_EQ(log(game), workingRunsLog);
    EXPECT_TRUE(sameGame(before, GameFiles(game)));
    EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl")));

    other.release();
    EXPECT_EQ(game.runDrask().status, 0) << "the lock goes with its holder";
    EXPECT_TRUE(sameGame(oneRunFrom(before), GameFiles(game)));
}

// Two runs started at the same instant, again and again: one does the work,
// the other is told the game is locked or, when it came too late for that,
// that the work is done. The game is always as one run leaves it.
TEST(RunLock, TwoRunsStartedTogetherServeEveryRequestOnce) {
    GameFixture game;
    writeSmallGame(game);
    const GameFiles before(game);
    const GameFiles expected = oneRunFrom(before);
    constexpr int kTries = 30;
    for (int t = 0; t < kTries; ++t) {
        SCOPED_TRACE("try " + std::to_string(t));
        before.writeTo(game);
        std::remove(game.gameFile("Drask.jnl").c_str());
        std::vector<ProcessResult> runs = runProgramsTogether(draskExecutable(), {"game"}, game.work.path(), 2);
        ASSERT_EQ(runs.size(), 2u);
        int worked = 0;
        bool lockedOut = false;
        for (const ProcessResult& r : runs) {
            if (r.output == completeRunConsole(80)) {
                EXPECT_EQ(r.status, 0);
                ++worked;
            } else if (r.status == kLockHeldStatus) {
                EXPECT_EQ(r.output, std::string(kBanner) + kDirectoryLine + kLockHeldLine);
                lockedOut = true;
            } else {
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.output, std::string(kBanner) + kDirectoryLine + kAlreadyDoneLine);
            }
        }
        EXPECT_EQ(worked, 1);
        ASSERT_TRUE(sameGame(expected, GameFiles(game)));
        // Both write Drask.log in the same working directory: the one that
        // came second either left it alone or wrote it after the first ended.
        EXPECT_EQ(log(game), lockedOut ? completeRunLog(80) : std::string(kLogStart) + kAlreadyDoneLine);
    }
}

}  // namespace
