// The console and the log cannot stop or spoil a run's work: whole runs of
// drask as a process whose console has no reader, lies on a full device or
// is closed, and whose log cannot be written. The game is always as one good
// run leaves it, the status that of the work, and what was lost is said on
// the other output.

#include <gtest/gtest.h>

#include "DraskProcess.h"
#include "GameFixture.h"

namespace {

const std::string kConsoleLost = "The console could not be written: this log and the exit status tell the run.\n";
const std::string kLogLost = "Could not write Drask.log: the console and the exit status tell the run.\n";

// A request served by two donors, and a configuration report.
void writeSmallGame(GameFixture& game) {
    game.writeGame({{1, 3, "lcr", 10, 20, 1, 100},
                    {2, 3, "uce", 10, 20, 1, 200},
                    {3, 3, "uc5", 10, 20, 1, 300},
                    {4, 5, "con", 1, 1, 1, 10}},
                   {250});
    game.writeCrewReserve(80);
}

const char* const kHostFiles[] = {"ship.hst", "mess.tmp", "messpnt.tmp"};

std::vector<Bytes> hostFiles(const GameFixture& game) {
    std::vector<Bytes> files;
    for (const char* name : kHostFiles) files.push_back(readBytes(game.gameFile(name)));
    return files;
}

// The host files one run with an ordinary console leaves.
std::vector<Bytes> oneGoodRun() {
    GameFixture game;
    writeSmallGame(game);
    EXPECT_EQ(game.runDrask().status, 0);
    return hostFiles(game);
}

TEST(ConsoleAndLog, AConsoleThatCannotBeWrittenIsSaidInTheLog) {
    if (!draskProcessesAvailable()) GTEST_SKIP() << "runs drask with descriptors set by hand";
    const std::vector<Bytes> expected = oneGoodRun();
    struct Case {
        const char* name;
        ConsoleSetup setup;
        std::string log;
    } cases[] = {
        {"a pipe whose reader has gone", {Console::kReaderGone, Console::kCaptured, false},
         completeRunLog(80) + kConsoleLost},
        {"a full device", {Console::kFullDevice, Console::kCaptured, false}, completeRunLog(80) + kConsoleLost},
        // No file of the run takes a closed console's place: the console's
        // lines never land in the log.
        {"input and output closed", {Console::kClosed, Console::kCaptured, true}, completeRunLog(80)},
        {"all three closed", {Console::kClosed, Console::kClosed, true}, completeRunLog(80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture game;
        writeSmallGame(game);
        DraskProcessResult run = runDraskWith({"game"}, game.work.path(), c.setup);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(readTextFile(game.work.file("Drask.log")), c.log);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(hostFiles(game), expected);
        // Its journal was marked: the run after it has nothing to do.
        ProcessResult again = game.runDrask();
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.output.find("Debug: "), std::string::npos) << again.output;
    }
}

TEST(ConsoleAndLog, ALogThatCannotBeWrittenIsSaidOnTheConsole) {
    if (!draskProcessesAvailable()) GTEST_SKIP() << "runs drask with descriptors set by hand";
    const std::vector<Bytes> expected = oneGoodRun();
    struct Case {
        const char* name;
        Console output;
        std::string console;  // standard output
        std::string errors;   // standard error
    } cases[] = {
        {"the console is there", Console::kCaptured, completeRunConsole(80) + kLogLost, ""},
        {"the console is lost too", Console::kFullDevice, "", kLogLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture game;
        writeSmallGame(game);
        makeSymlink("/dev/full", game.work.file("Drask.log"));
        DraskProcessResult run = runDraskWith({"game"}, game.work.path(), {c.output, Console::kCaptured, false});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.console);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(hostFiles(game), expected);
    }
}

// The run's status is its work's: a run that ends early says so on its
// status, whatever became of its console.
TEST(ConsoleAndLog, AnEarlyEndKeepsItsStatusWithoutAConsole) {
    if (!draskProcessesAvailable()) GTEST_SKIP() << "runs drask with descriptors set by hand";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string log;
    } cases[] = {
        {"no argument", {}, 1, "Drask 0.50 started...\nNo parameter received...\n" + kConsoleLost},
        {"no game there", {"nowhere"}, 1, "Drask 0.50 started...\nError dir from parameter...\n" + kConsoleLost},
        {"no ship file", {"game"}, 22, completeRunLog(80) + "Failed to read ship data.\n" + kConsoleLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture game;
        writeTextFile(game.gameFile("gen.hst"), "");
        game.writeCrewReserve(80);
        DraskProcessResult run =
            runDraskWith(c.arguments, game.work.path(), {Console::kReaderGone, Console::kCaptured, false});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(readTextFile(game.work.file("Drask.log")), c.log);
    }
}

}  // namespace
