// Whole runs of drask as a process that come after a completed run of the
// same game, or at the same time as another run: each request is served once
// per turn, whatever the host does.

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "Platform.h"
#include "VersionThreeJournal.h"

namespace {

constexpr int kLockHeldStatus = 75;
const char* const kAlreadyDoneLine = "Drask has already worked this turn: nothing done.\n";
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

// Host actions between runs of one turn, and what the next run does. None
// serves a request twice or loses a report: it works the turn, finds it
// done, or changes nothing and says what the host can do.
namespace hostaction {

void newTurn(const GameFixture& game) {
    writeTextFile(game.gameFile("gen.hst"), "turn 8");
    Bytes ships = readBytes(game.gameFile("ship.hst"));
    setShipCrewIn(ships, 1, 120);
    writeBytes(game.gameFile("ship.hst"), ships);
}

void newTurnFileOnly(const GameFixture& game) { writeTextFile(game.gameFile("gen.hst"), "turn 8"); }

// A new gen.hst with the length and the journal prefix's 32-bit checksum of
// "turn 7" (found by a search over six printable bytes): only the mark's
// whole checksum of gen.hst tells the two turns apart.
void newTurnThePrefixCannotTell(const GameFixture& game) {
    const Bytes turn = {0x5C, 0x7C, 0x22, 0x30, 0x41, 0x21};
    ASSERT_EQ(versionThreePrefixChecksum(turn), versionThreePrefixChecksum(bytesOf("turn 7")));
    writeBytes(game.gameFile("gen.hst"), turn);
}

// Another add-on sends a message of its own, as the host's format has it.
void otherAddOnMessage(const GameFixture& game) {
    Bytes texts = readBytes(game.gameFile("mess.tmp"));
    Bytes pointers = readBytes(game.gameFile("messpnt.tmp"));
    std::vector<FixtureMessage> all = messagesIn(texts, pointers);
    std::string text = "-(o0000) Other add-on\r";
    std::uint32_t offset = static_cast<std::uint32_t>(texts.size() + 1);
    for (char c : text) texts.push_back(static_cast<std::uint8_t>(c + 13));
    std::uint16_t count = static_cast<std::uint16_t>(all.size() + 1);
    pointers.resize(2 + 8 * std::size_t{count});
    std::uint8_t entry[8] = {9, 0, static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
                             static_cast<std::uint8_t>(offset >> 16), static_cast<std::uint8_t>(offset >> 24),
                             static_cast<std::uint8_t>(text.size()), 0};
    std::copy(entry, entry + 8, pointers.end() - 8);
    pointers[0] = static_cast<std::uint8_t>(count & 0xFF);
    pointers[1] = static_cast<std::uint8_t>(count >> 8);
    writeBytes(game.gameFile("mess.tmp"), texts);
    writeBytes(game.gameFile("messpnt.tmp"), pointers);
}

// The host renames ship 6, which no order involves.
void unrelatedShipEdited(const GameFixture& game) {
    Bytes ships = readBytes(game.gameFile("ship.hst"));
    ships[fixtureShipOffset(6) + kFixtureShipName] = 'Q';
    writeBytes(game.gameFile("ship.hst"), ships);
}

// The host renames ship 2, a donor the run wrote.
void plannedShipEdited(const GameFixture& game) {
    Bytes ships = readBytes(game.gameFile("ship.hst"));
    ships[fixtureShipOffset(2) + kFixtureShipName] = 'Q';
    writeBytes(game.gameFile("ship.hst"), ships);
}

void messageRemovedByHand(const GameFixture& game) {
    std::vector<FixtureMessage> one = {{5, "-(r0000) Kept\r"}};
    writeBytes(game.gameFile("mess.tmp"), messageTextBytes(one));
    writeBytes(game.gameFile("messpnt.tmp"), messagePointerBytes(one));
}

void interrupted(const GameFixture& game) { ASSERT_TRUE(unmarkJournalAt(game.gameFile("Drask.jnl"))); }

// A journal another version wrote: its frozen prefix (magic, version,
// journal length, gen.hst's length and 32-bit checksum) and bytes this
// version does not know; `marked` with bytes past its length.
void otherVersionJournal(const GameFixture& game, bool marked, bool thisTurn) {
    Bytes journal = readBytes(game.gameFile("Drask.jnl"));
    journal.resize(40, 0x5A);
    journal[4] = 2;
    journal[5] = 0;
    journal[6] = static_cast<std::uint8_t>(marked ? 30 : 40);
    journal[7] = journal[8] = journal[9] = 0;
    if (!thisTurn) journal[14] ^= 1;
    writeBytes(game.gameFile("Drask.jnl"), journal);
}

}  // namespace hostaction

// The game files one run leaves when it starts from `start`, with no journal.
GameFiles oneRunFrom(const GameFiles& start) {
    GameFixture fresh;
    writeSmallGame(fresh);
    start.writeTo(fresh);
    EXPECT_EQ(fresh.runDrask().status, 0);
    return GameFiles(fresh);
}

std::string withLine(std::string console, const std::string& after, const std::string& line) {
    return console.insert(console.find(after) + after.size(), line);
}

TEST(RepeatedRun, EveryRowOfTheJudgementAndEveryHostActionBetweenRuns) {
    using namespace hostaction;
    enum class Next { kWorks, kDone, kStops };
    struct Case {
        const char* what;
        bool firstRun;                             // a completed run first
        std::function<void(const GameFixture&)> act;  // then the host's action
        Next next;
        int status;
        std::string line;  // the journal's line after the directory line; may be empty
        // The game a run that works the turn must leave, made from the game
        // before the first run with the host's changes applied to it; null:
        // one run on the files as they are before the next run.
        std::function<void(const GameFixture&)> expectedFrom;
    };
    const std::string changedSince =
        "Ship 2, written by this turn's completed run of Drask, has been changed by another program since: "
        "nothing done. Put back the game's files of before that run and run Drask again, or leave the game as it "
        "is, its requests served, until the next turn.\n";
    const std::string partlyPutBack =
        "Part of this turn's completed run of Drask has been put back since (ship records it wrote are as before "
        "it, its reports are not): nothing done. Run drasktool undo game to put back the rest, then run Drask "
        "again.\n";
    const std::string rolledBack = "Rolled back an interrupted run of this turn from Drask.jnl.\n";
    Bytes shipsBeforeTheRun;  // each case's, before its first run
    Case cases[] = {
        {"no journal", false, [](const GameFixture&) {}, Next::kWorks, 0, "", [](const GameFixture&) {}},
        {"a new turn", true, newTurn, Next::kWorks, 0, "", nullptr},
        {"a new gen.hst alone", true, newTurnFileOnly, Next::kWorks, 0, "", nullptr},
        {"a new gen.hst that the journal's prefix cannot tell", true, newTurnThePrefixCannotTell, Next::kWorks, 0, "",
         nullptr},
        {"repeated at once", true, [](const GameFixture&) {}, Next::kDone, 0, kAlreadyDoneLine, nullptr},
        {"another add-on's message after the run", true, otherAddOnMessage, Next::kDone, 0, kAlreadyDoneLine,
         nullptr},
        {"the message files edited by hand", true, messageRemovedByHand, Next::kDone, 0, kAlreadyDoneLine, nullptr},
        {"an unrelated ship edited by hand", true, unrelatedShipEdited, Next::kDone, 0, kAlreadyDoneLine, nullptr},
        {"a ship the run wrote edited by hand", true, plannedShipEdited, Next::kStops, 65, changedSince, nullptr},
        {"ship.hst alone restored from a backup made before the run", true,
         [&shipsBeforeTheRun](const GameFixture& g) { writeBytes(g.gameFile("ship.hst"), shipsBeforeTheRun); },
         Next::kStops, 65, partlyPutBack, nullptr},
        {"the game restored from a backup made before the run", true, nullptr, Next::kWorks, 0,
         "The game is as it was before this turn's completed run of Drask: removed Drask.jnl, working the turn "
         "again.\n",
         [](const GameFixture&) {}},
        {"an interrupted run", true, interrupted, Next::kWorks, 0, rolledBack, [](const GameFixture&) {}},
        {"an interrupted run, then an unrelated ship edited", true,
         [](const GameFixture& g) { interrupted(g); unrelatedShipEdited(g); }, Next::kWorks, 0, rolledBack,
         unrelatedShipEdited},
        {"an interrupted run, then a ship it wrote edited", true,
         [](const GameFixture& g) { interrupted(g); plannedShipEdited(g); }, Next::kStops, 65,
         "Could not roll back the interrupted run from Drask.jnl: ship 2 was changed by another program since; "
         "nothing done. Put back the game's files of before that run, then run Drask again.\n",
         nullptr},
        {"last turn's journal of another version", true,
         [](const GameFixture& g) { otherVersionJournal(g, true, false); }, Next::kWorks, 0, "", nullptr},
        {"an interrupted run of last turn by another version", true,
         [](const GameFixture& g) { otherVersionJournal(g, false, false); }, Next::kWorks, 0,
         "Drask.jnl is from another turn: not applied, kept as Drask.jnl.old.\n", nullptr},
        {"this turn's completed run by another version", true,
         [](const GameFixture& g) { otherVersionJournal(g, true, true); }, Next::kDone, 65,
         "Drask.jnl was written by another version of Drask, which completed this turn's run: nothing done; "
         "nothing is due until the next turn.\n",
         nullptr},
        {"this turn's interrupted run by another version", true,
         [](const GameFixture& g) { otherVersionJournal(g, false, true); }, Next::kStops, 65,
         "Drask.jnl holds an interrupted run of this turn by another version of Drask: nothing done. Run the "
         "version that wrote it once on this game, then this one.\n",
         nullptr},
        {"a damaged journal", false, [](const GameFixture& g) { writeTextFile(g.gameFile("Drask.jnl"), "DJNL"); },
         Next::kWorks, 0, "Drask.jnl is incomplete or damaged: not applied, kept as Drask.jnl.old.\n",
         [](const GameFixture&) {}},
        {"Drask.jnl a folder", false, [](const GameFixture& g) { makeDirectory(g.gameFile("Drask.jnl")); },
         Next::kStops, 73,
         "Drask.jnl in game is a folder: nothing done; move it out of the game directory, then run Drask again, "
         "which finds no journal and works the turn.\n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        writeSmallGame(game);
        const GameFiles beforeTheRun(game);
        shipsBeforeTheRun = readBytes(game.gameFile("ship.hst"));
        if (c.firstRun) {
            ASSERT_EQ(game.runDrask().status, 0);
        }
        if (c.act)
            c.act(game);
        else
            beforeTheRun.writeTo(game);
        const GameFiles beforeNext(game);

        ProcessResult next = game.runDrask();
        EXPECT_EQ(next.status, c.status);
        if (c.next == Next::kWorks) {
            EXPECT_EQ(next.output, withLine(completeRunConsole(80), kDirectoryLine, c.line));
            EXPECT_EQ(log(game), withLine(completeRunLog(80), "At game directory game\n", c.line));
            GameFixture fresh;
            writeSmallGame(fresh);
            if (c.expectedFrom) {
                c.expectedFrom(fresh);
                ASSERT_EQ(fresh.runDrask().status, 0);
            }
            const GameFiles expected = c.expectedFrom ? GameFiles(fresh) : oneRunFrom(beforeNext);
            EXPECT_TRUE(sameGame(expected, GameFiles(game)));
            // And that run's own journal makes the one after it do nothing.
            ProcessResult repeated = game.runDrask();
            EXPECT_EQ(repeated.output, std::string(kBanner) + kDirectoryLine + kAlreadyDoneLine);
            EXPECT_TRUE(sameGame(expected, GameFiles(game)));
        } else {
            EXPECT_EQ(next.output, std::string(kBanner) + kDirectoryLine + c.line);
            EXPECT_EQ(log(game), std::string(kLogStart) + c.line);
            EXPECT_TRUE(sameGame(beforeNext, GameFiles(game)));
        }
    }
}

// A link to nothing in the journal's place: named, and nothing done.
TEST(RepeatedRun, ADanglingLinkInTheJournalsPlaceIsNamed) {
    SKIP_UNLESS(platformHasPosixFiles());
    GameFixture game;
    writeSmallGame(game);
    makeSymlink(game.gameFile("nowhere"), game.gameFile("Drask.jnl"));
    const GameFiles before(game);
    ProcessResult run = game.runDrask();
    EXPECT_EQ(run.status, 73);
    EXPECT_EQ(run.output, std::string(kBanner) + kDirectoryLine +
                              "Drask.jnl in game is a link to nothing: nothing done; move it out of the game "
                              "directory, then run Drask again, which finds no journal and works the turn.\n");
    EXPECT_TRUE(sameGame(before, GameFiles(game)));
    std::remove(game.gameFile("Drask.jnl").c_str());
    EXPECT_EQ(game.runDrask().status, 0) << "removed, as the line says, the next run works the turn";
}

// A run interrupted, then another add-on's message before the next run: the
// rollback keeps that message and removes only Drask's own, and the run
// then serves every request once.
TEST(RepeatedRun, ARollbackKeepsTheMessageAnotherAddOnSentAfterTheInterruptedRun) {
    GameFixture game;
    writeSmallGame(game);
    const GameFiles beforeTheRun(game);
    ASSERT_EQ(game.runDrask().status, 0);
    const GameFiles oneRun(game);
    hostaction::interrupted(game);
    hostaction::otherAddOnMessage(game);
    std::vector<FixtureMessage> other = messagesIn(readBytes(game.gameFile("mess.tmp")),
                                                   readBytes(game.gameFile("messpnt.tmp")));
    ASSERT_EQ(other.size(), 3u);

    ProcessResult next = game.runDrask();
    EXPECT_EQ(next.status, 0);
    EXPECT_TRUE(sameBytes(oneRun.files[1], readBytes(game.gameFile("ship.hst")), shipFieldAt));
    std::vector<FixtureMessage> inbox = messagesIn(readBytes(game.gameFile("mess.tmp")),
                                                   readBytes(game.gameFile("messpnt.tmp")));
    std::vector<FixtureMessage> drasks = messagesIn(oneRun.files[2], oneRun.files[3]);
    std::vector<FixtureMessage> expected = {other[2], drasks[0], drasks[1]};
    EXPECT_TRUE(inbox == expected) << inbox.size() << " messages";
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
