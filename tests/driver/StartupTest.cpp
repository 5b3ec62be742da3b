// Start-up of a run as a process: console, log and exit status for each way a
// run can begin.

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

const std::string kBanner = "Drask versione 0.50\nBy Quentarolo\n\n";
// Opens the log and does not show on the console, just as the banner shows on the console and not
// in the log.
const std::string kStarted = "Drask 0.50 started...\n";

struct StartCase {
    const char* name;
    // The argument, relative to the game folder's parent; null for none.
    const char* argument;
    // An empty gen.hst is enough for a folder to be accepted as a game directory. The last case
    // puts one in "game" but names another folder, so the run must go by its argument.
    bool withGenHst;
    int status;
    std::string console;
    std::string log;
};

TEST(Startup, FailedStartsEndWithStatusOne) {
    const StartCase cases[] = {
        {"no argument", nullptr, true, 1, kBanner + "No parameter received...\n",
         kStarted + "No parameter received...\n"},
        {"no gen.hst", "game", false, 1, kBanner + "Error dir from parameter...\n",
         kStarted + "Error dir from parameter...\n"},
        {"path does not exist", "nowhere", true, 1, kBanner + "Error dir from parameter...\n",
         kStarted + "Error dir from parameter...\n"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        makeDirectory(work.file("game"));
        if (c.withGenHst) writeTextFile(work.file("game/gen.hst"), "");
        // The setting is bad on purpose. The exact texts compared below say nothing of it, so a
        // failed start ends without a word about the settings.
        writeTextFile(work.file("Drask.ini"), "[Drask 0.50]\nCrewRes=bad\n");
        std::vector<std::string> args;
        // With a null argument the list stays empty, which is not the same as passing an empty
        // string.
        if (c.argument) args.push_back(c.argument);
        ProcessResult r = runProgram(draskExecutable(), args, work.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, c.console);
        EXPECT_EQ(readTextFile(work.file("Drask.log")), c.log);
    }
}

TEST(Startup, ConsoleIsTextAndTheLogIsExact) {
    // The console is in text mode, so its lines end as a text file's do (CR
    // LF on Windows); the log is written untranslated, one LF per line.
    TempDir work;
    ProcessResult r = runProgram(draskExecutable(), {}, work.path());
    // rawOutput keeps the line ends as the process wrote them, and textFileLines gives the
    // expected text the platform's own; the other tests compare plain LF lines in output.
    EXPECT_EQ(r.rawOutput, textFileLines(kBanner + "No parameter received...\n"));
    EXPECT_TRUE(sameBytes(bytesOf(kStarted + "No parameter received...\n"), readBytes(work.file("Drask.log"))));
}

TEST(Startup, UnwritableLogEndsBeforeTheArgumentIsLookedAt) {
    TempDir work;
    makeDirectory(work.file("Drask.log"));  // a folder where the log should be: it cannot be created
    ProcessResult r = runProgram(draskExecutable(), {"anything"}, work.path());
    EXPECT_EQ(r.status, 1);
    // "anything" is no folder either, yet the error about the directory is missing: the log is
    // opened first and its failure ends the run.
    EXPECT_EQ(r.output, kBanner + "Could'nt open log file!!\n");
}

TEST(Startup, GameDirectoryAcceptedAsTyped) {
    struct Case {
        const char* name;
        const char* argument;
    } cases[] = {
        {"relative", "game"},
        {"trailing slash", "game/"},
        {"trailing backslash", "game\\"},
        {"backslash separators", "games\\game"},
    };
    // The folders hold nothing but gen.hst, so the run gets past the start and fails later for
    // want of ship.hst. That is why only the beginnings of console and log are compared, and the
    // status is not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        makeDirectory(work.file("game"));
        makeDirectory(work.file("games"));
        makeDirectory(work.file("games/game"));
        writeTextFile(work.file("game/gen.hst"), "");
        writeTextFile(work.file("games/game/gen.hst"), "");
        ProcessResult r = runProgram(draskExecutable(), {c.argument, "ignored"}, work.path());
        // The argument is shown exactly as typed, with its slashes or backslashes unchanged, even
        // though both kinds lead to the folder.
        std::string expected = kBanner + "Using " + c.argument + " as game host directory\n";
        EXPECT_EQ(r.output.substr(0, expected.size()), expected);
        std::string logStart = kStarted + "At game directory " + c.argument + "\n";
        EXPECT_EQ(readTextFile(work.file("Drask.log")).substr(0, logStart.size()), logStart);
    }
}

TEST(Startup, AbsolutePathAndASecondRunEmptiesTheLog) {
    TempDir work;
    TempDir game;
    writeTextFile(game.file("gen.hst"), "");
    // The old log is longer than the new one, so writing over it without emptying it would leave
    // some of these bytes behind the new text.
    writeTextFile(work.file("Drask.log"), std::string(5000, '\x7f'));
    ProcessResult r = runProgram(draskExecutable(), {game.path()}, work.path());
    std::string logStart = kStarted + "At game directory " + game.path() + "\n";
    std::string log = readTextFile(work.file("Drask.log"));
    EXPECT_EQ(log.substr(0, logStart.size()), logStart);
    EXPECT_EQ(log.find('\x7f'), std::string::npos) << "the old log is emptied first";
    EXPECT_FALSE(fileExists(game.file("Drask.log"))) << "the log never lands in the game directory";
}

}  // namespace
