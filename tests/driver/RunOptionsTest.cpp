// The options before GAMEDIR as whole runs: --quiet takes the "Debug" lines
// off the console and nothing else; --wait waits for another run's lock
// instead of ending 75, for good or for at most SECONDS; the history's
// dir= is one for every spelling of a game directory.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "DraskProcess.h"
#include "GameFixture.h"
#include "Platform.h"

namespace {

// The console without its "Debug: N" lines, and how many there were.
std::string withoutDebugLines(const std::string& console, int& removed) {
    std::istringstream in(console);
    std::string kept;
    removed = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Debug: ", 0) == 0) {
            ++removed;
            continue;
        }
        kept += line + "\n";
    }
    return kept;
}

// Ship 1 asks, ship 2 gives, ship 3 asks for the settings report.
void writeRequestGame(GameFixture& game) {
    game.writeGame({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 300}, {3, 4, "con", 1, 1, 1, 10}},
                   {250});
    game.writeCrewReserve(80);
}

const char* const kHostFiles[] = {"ship.hst", "mess.tmp", "messpnt.tmp", "Drask.jnl"};

TEST(QuietRun, TheConsoleLosesItsDebugLinesAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::function<void(GameFixture&)> before;  // after the game is written
        int status;
        int debugLines;  // in the console of the run without the option
    } cases[] = {
        {"a run that works the turn", {"--quiet"}, nullptr, 0, 500},
        {"a repeat, which the journal's line ends", {"-q"},
         [](GameFixture& game) { ASSERT_EQ(game.runDrask().status, 0); }, 0, 0},
        {"an interrupted run rolled back, then the turn worked", {"-q", "--wait=5"},
         [](GameFixture& game) {
             ASSERT_EQ(game.runDrask().status, 0);
             ASSERT_TRUE(unmarkJournalAt(game.gameFile("Drask.jnl")));
         },
         0, 500},
        {"a run that falls short: its failure lines stay", {"--wait", "--quiet"},
         [](GameFixture& game) { std::remove(game.gameFile("messpnt.tmp").c_str()); }, 74, 500},
        {"no settings file: the fallback line stays", {"--quiet"},
         [](GameFixture& game) { std::remove(game.work.file("Drask.ini").c_str()); }, 0, 500},
        {"no ship file", {"--quiet"}, [](GameFixture& game) { std::remove(game.gameFile("ship.hst").c_str()); }, 22,
         0},
        {"no game directory", {"-q"}, [](GameFixture& game) { std::remove(game.gameFile("gen.hst").c_str()); }, 1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture plain;
        GameFixture quiet;
        for (GameFixture* game : {&plain, &quiet}) {
            writeRequestGame(*game);
            if (c.before) c.before(*game);
        }
        ProcessResult expected = plain.runDrask();
        std::vector<std::string> arguments = c.options;
        arguments.push_back("game");
        ProcessResult run = runProgram(draskExecutable(), arguments, quiet.work.path());
        EXPECT_EQ(expected.status, c.status) << expected.output;
        EXPECT_EQ(run.status, c.status) << run.output;
        int removed = 0;
        EXPECT_EQ(run.output, withoutDebugLines(expected.output, removed));
        EXPECT_EQ(removed, c.debugLines);
        EXPECT_EQ(readTextFile(quiet.work.file("Drask.log")), readTextFile(plain.work.file("Drask.log")));
        for (const char* name : kHostFiles) {
            SCOPED_TRACE(name);
            ASSERT_EQ(fileExists(quiet.gameFile(name)), fileExists(plain.gameFile(name)));
            if (fileExists(plain.gameFile(name)) && std::string(name) != "Drask.jnl") {
                EXPECT_TRUE(sameBytes(readBytes(plain.gameFile(name)), readBytes(quiet.gameFile(name))));
            }
        }
    }
}

// ---- Waiting for another run ----

const std::string kBanner = "Drask versione 0.50\nBy Quentarolo\n\n";
const char* const kWaitingForGood = "Another Drask run is working on game: waiting for it to end.\n";
const char* const kLockedOut =
    "Using game as game host directory\n"
    "Another Drask run is working on game: nothing done; run Drask again when it has ended.\n";

std::string waitingUpTo(int seconds) {
    return "Another Drask run is working on game: waiting up to " + std::to_string(seconds) +
           (seconds == 1 ? " second" : " seconds") + " for it to end.\n";
}

// Looks, 10 ms apart, before a test stops waiting for a process to say it
// waits.
constexpr int kPatience = 3000;

// The lock is held here, by the test, as another run holds it; drask is
// started and the lock released only once drask has said that it waits, so
// that the wait is really waited whatever the machine's speed.
TEST(WaitingRun, ARunWaitsForTheLockThenWorksTheTurnOnce) {
    if (!draskProcessesAvailable()) GTEST_SKIP() << "starts drask processes without waiting";
    struct Case {
        std::vector<std::string> arguments;
        std::string waitingLine;
    } cases[] = {
        {{"--wait", "game"}, kWaitingForGood},
        {{"--wait=600", "game"}, waitingUpTo(600)},
        {{"--wait", "600", "game"}, waitingUpTo(600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        GameFixture game;
        writeRequestGame(game);
        platform::FileLock other;
        ASSERT_EQ(other.take(game.gameFile("gen.hst").c_str()), platform::LockOutcome::kTaken);
        StartedDrask waiting(c.arguments, game.work.path());
        const std::string saidWhileWaiting = kBanner + c.waitingLine;
        for (int k = 0; k < kPatience && waiting.outputSoFar() != saidWhileWaiting && !waiting.ended(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(waiting.outputSoFar(), saidWhileWaiting);
        EXPECT_FALSE(waiting.ended()) << "it waits";
        EXPECT_FALSE(fileExists(game.work.file("Drask.log"))) << "the log is the working run's while it waits";
        other.release();
        DraskProcessResult run = waiting.wait();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, saidWhileWaiting + completeRunConsole(80).substr(kBanner.size()));
        EXPECT_EQ(readTextFile(game.work.file("Drask.log")), completeRunLog(80));
        EXPECT_EQ(shipCrewIn(readBytes(game.gameFile("ship.hst")), 1), 250) << "served once";
        EXPECT_EQ(shipCrewIn(readBytes(game.gameFile("ship.hst")), 2), 150);
        // The next run finds the work done.
        ProcessResult next = game.runDrask();
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(shipCrewIn(readBytes(game.gameFile("ship.hst")), 2), 150);
    }
}

// Two runs of one turn, the second with --wait: it waits while the first
// works, then finds the turn worked. The first, with --wait too, is held on
// the log's lock, which the test takes, so that it holds the game while the
// second starts.
TEST(WaitingRun, ARunThatWaitsForAnotherRunFindsTheTurnWorked) {
    if (!draskProcessesAvailable()) GTEST_SKIP() << "starts drask processes without waiting";
    GameFixture game;
    writeRequestGame(game);
    platform::FileLock log;
    ASSERT_EQ(log.takeWaiting(game.work.file("Drask.log").c_str()), platform::LockOutcome::kTaken);
    StartedDrask first({"--wait", "game"}, game.work.path());
    const std::string firstWaits = "Another Drask run is writing Drask.log in this folder: waiting for it to end.\n";
    // The first run holds the game once the lock can no longer be taken here.
    platform::FileLock probe;
    for (int k = 0; k < kPatience && probe.take(game.gameFile("gen.hst").c_str()) == platform::LockOutcome::kTaken;
         ++k) {
        probe.release();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(probe.held());
    StartedDrask second({"--wait", "game"}, game.work.path());
    const std::string saidWhileWaiting = kBanner + kWaitingForGood;
    for (int k = 0; k < kPatience && second.outputSoFar() != saidWhileWaiting && !second.ended(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(second.outputSoFar(), saidWhileWaiting);
    log.release();
    DraskProcessResult worked = first.wait();
    DraskProcessResult waited = second.wait();
    EXPECT_EQ(worked.status, 0);
    EXPECT_EQ(worked.output, kBanner + firstWaits + completeRunConsole(80).substr(kBanner.size()));
    EXPECT_EQ(waited.status, 0);
    EXPECT_EQ(waited.output, saidWhileWaiting +
                                 "Using game as game host directory\n"
                                 "Drask has already worked this turn: nothing done.\n");
    EXPECT_EQ(shipCrewIn(readBytes(game.gameFile("ship.hst")), 1), 250);
    EXPECT_EQ(shipCrewIn(readBytes(game.gameFile("ship.hst")), 2), 150) << "the donor gave once";
}

// The ms= of the history line of the last run.
long long lastRunMilliseconds(const GameFixture& game) {
    std::string history = readTextFile(game.work.file("Drask.history"));
    std::size_t at = history.rfind(" ms=");
    return at == std::string::npos ? -1 : std::stoll(history.substr(at + 4));
}

TEST(WaitingRun, ALockNeverReleasedEndsWith75AfterTheWait) {
    struct Case {
        std::vector<std::string> arguments;
        std::string console;
        long long leastMilliseconds;  // the wait that ms= must count
    } cases[] = {
        {{"--wait=1", "game"}, waitingUpTo(1) + kLockedOut, 1000},
        {{"-q", "--wait=1", "game"}, waitingUpTo(1) + kLockedOut, 1000},
        {{"--wait", "1", "game"}, waitingUpTo(1) + kLockedOut, 1000},
        // No wait at all: at once, as without the option.
        {{"--wait=0", "game"}, kLockedOut, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        GameFixture game;
        writeRequestGame(game);
        const Bytes ships = readBytes(game.gameFile("ship.hst"));
        platform::FileLock other;
        ASSERT_EQ(other.take(game.gameFile("gen.hst").c_str()), platform::LockOutcome::kTaken);
        ProcessResult run = runProgram(draskExecutable(), c.arguments, game.work.path());
        EXPECT_EQ(run.status, 75);
        EXPECT_EQ(run.output, kBanner + c.console);
        EXPECT_FALSE(fileExists(game.work.file("Drask.log")));
        EXPECT_TRUE(sameBytes(ships, readBytes(game.gameFile("ship.hst"))));
        EXPECT_GE(lastRunMilliseconds(game), c.leastMilliseconds);
    }
}

TEST(WaitingRun, AWaitWithoutAWholeNumberOfSecondsIsRefusedBeforeAnythingIsDone) {
    struct Case {
        std::vector<std::string> arguments;
        const char* named;  // what the line names
    } cases[] = {
        {{"--wait=", "game"}, "--wait="},
        {{"--wait=soon", "game"}, "--wait=soon"},
        {{"--wait=-1", "game"}, "--wait=-1"},
        {{"--wait=1.5", "game"}, "--wait=1.5"},
        {{"--wait=1s", "game"}, "--wait=1s"},
        {{"--wait= 1", "game"}, "--wait= 1"},
        {{"--wait=1234567890", "game"}, "--wait=1234567890"},
        {{"--wait", "1.5", "game"}, "1.5"},
        {{"--wait", "1234567890", "game"}, "1234567890"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        GameFixture game;
        writeRequestGame(game);
        const Bytes ships = readBytes(game.gameFile("ship.hst"));
        ProcessResult run = runProgramWithErrors(draskExecutable(), c.arguments, game.work.path());
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, std::string("drask --wait takes a whole number of seconds (") + c.named +
                                  "): nothing done.\n"
                                  "Usage: drask [--quiet | -q] [--wait [SECONDS]] [-C HOSTDIR] [--] GAMEDIR\n");
        EXPECT_FALSE(fileExists(game.work.file("Drask.log")));
        EXPECT_FALSE(fileExists(game.work.file("Drask.history")));
        EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl")));
        EXPECT_TRUE(sameBytes(ships, readBytes(game.gameFile("ship.hst"))));
    }
}

// ---- The history's dir= ----

// Every dir= field of the history, in order.
std::vector<std::string> dirFieldsOf(const GameFixture& game) {
    std::istringstream in(readTextFile(game.work.file("Drask.history")));
    std::vector<std::string> dirs;
    for (std::string line; std::getline(in, line);) {
        std::size_t at = line.find(" dir=");
        dirs.push_back(at == std::string::npos ? "" : line.substr(at + 5, line.find(' ', at + 1) - at - 5));
    }
    return dirs;
}

TEST(RunHistoryDir, EverySpellingOfTheGameDirectoryGivesOneDir) {
    GameFixture game;
    writeRequestGame(game);
    makeDirectory(game.work.file("sub"));
    const std::string resolved = std::filesystem::canonical(game.gameDir()).string();
    std::vector<std::string> spellings = {"game", "./game/", "sub/../game", "game//", "sub\\..\\game"};
    // Where there are drive letters the test runs drask on a drive of its own
    // for the working folder: the folder's absolute path names another drive.
    if (!platformHasDriveLetters()) spellings.push_back(game.gameDir());
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        ProcessResult run = runProgram(draskExecutable(), {spelling}, game.work.path());
        EXPECT_EQ(run.status, 0) << run.output;
    }
    std::vector<std::string> dirs = dirFieldsOf(game);
    ASSERT_EQ(dirs.size(), spellings.size());
    for (std::size_t k = 0; k < dirs.size(); ++k) EXPECT_EQ(dirs[k], dirs[0]) << spellings[k];
    if (!platformHasDriveLetters()) {
        EXPECT_EQ(dirs[0], resolved);
    }
    EXPECT_NE(dirs[0].find("game"), std::string::npos) << dirs[0];
    const std::string history = readTextFile(game.work.file("Drask.history"));
    EXPECT_NE(history.find(" game=./game/\n"), std::string::npos) << "each line keeps the spelling given";
    EXPECT_EQ(shipCrewIn(readBytes(game.gameFile("ship.hst")), 1), 250) << "one game, worked once";
}

// ---- Another host folder: -C ----

// The history's lines without what differs from one run or game to the
// next: the time, ms=, pid= and dir=.
std::string historyWithoutTimes(const std::string& history) {
    std::istringstream in(history);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        std::string fields;
        std::istringstream words(line.substr(line.find(' ') + 1));
        for (std::string w; words >> w;)
            if (w.rfind("ms=", 0) != 0 && w.rfind("pid=", 0) != 0 && w.rfind("dir=", 0) != 0) fields += w + " ";
        kept += fields + "\n";
    }
    return kept;
}

// drask -C HOSTDIR runs as if started in HOSTDIR: Drask.ini read there, the
// log and the history written there, GAMEDIR taken from there; the folder it
// was started in is left alone.
TEST(HostFolderOption, ARunStartedElsewhereIsTheRunStartedInTheHostFolder) {
    struct Case {
        const char* startedIn;  // below the host folder
        std::vector<std::string> options;
    } cases[] = {
        {"elsewhere", {"-C", ".."}},
        {"elsewhere", {"-C.."}},
        {"elsewhere", {"--directory=.."}},
        {"elsewhere", {"-qC", ".."}},
        {"a/b", {"-C", "..", "-C", ".."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0]);
        GameFixture here;
        GameFixture there;
        for (GameFixture* game : {&here, &there}) writeRequestGame(*game);
        ProcessResult expected = here.runDrask();
        std::filesystem::create_directories(there.work.file(c.startedIn));
        std::vector<std::string> arguments = c.options;
        arguments.push_back("game");
        // Where there are drive letters the host folder is its drive's root,
        // so that ".." stays on the program's own drive.
        ProcessResult run = runProgramBelowDriveRoot(draskExecutable(), arguments, there.work.path(), c.startedIn);
        EXPECT_EQ(run.status, 0);
        bool quiet = c.options[0] == "-qC";
        int debugLines = 0;
        EXPECT_EQ(run.output, quiet ? withoutDebugLines(expected.output, debugLines) : expected.output);
        EXPECT_EQ(readTextFile(there.work.file("Drask.log")), readTextFile(here.work.file("Drask.log")));
        const std::string history = readTextFile(there.work.file("Drask.history"));
        EXPECT_EQ(historyWithoutTimes(history), historyWithoutTimes(readTextFile(here.work.file("Drask.history"))));
        // The game directory taken from the host folder, not from where it started.
        if (!platformHasDriveLetters()) {
            EXPECT_EQ(dirFieldsOf(there),
                      std::vector<std::string>{std::filesystem::canonical(there.gameDir()).string()});
        }
        for (const char* file : kHostFiles) {
            SCOPED_TRACE(file);
            if (std::string(file) == "Drask.jnl") continue;
            EXPECT_TRUE(sameBytes(readBytes(here.gameFile(file)), readBytes(there.gameFile(file))));
        }
        EXPECT_TRUE(std::filesystem::is_empty(there.work.file(c.startedIn))) << "no log or history where it started";
    }
}

TEST(HostFolderOption, AHostFolderThatCannotBeEnteredEndsTheRunBeforeItStarts) {
    GameFixture game;
    writeRequestGame(game);
    const Bytes ships = readBytes(game.gameFile("ship.hst"));
    ProcessResult run = runProgram(draskExecutable(), {"-C", "nowhere", "game"}, game.work.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, kBanner + "Could not enter the host's folder nowhere (-C): nothing done.\n");
    EXPECT_FALSE(fileExists(game.work.file("Drask.log")));
    EXPECT_FALSE(fileExists(game.work.file("Drask.history")));
    EXPECT_TRUE(sameBytes(ships, readBytes(game.gameFile("ship.hst"))));
}

}  // namespace
