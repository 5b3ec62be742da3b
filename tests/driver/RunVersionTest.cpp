// drask --version as a process, and the version every text of a run names:
// each must be the project's version, which CMake sets in one place.

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "RunConfiguration.h"
#include "TestSupport.h"

namespace {

const std::string kProjectVersion = DRASK_PROJECT_VERSION;

TEST(RunVersion, VersionIsOneLineAndTouchesNothing) {
    // Like --help, only the first argument is looked at.
    for (std::vector<std::string> arguments : {std::vector<std::string>{"--version"}, {"--version", "game"}}) {
        SCOPED_TRACE(arguments.size());
        TempDir work;
        makeDirectory(work.file("game"));
        writeTextFile(work.file("game/gen.hst"), "");
        writeTextFile(work.file("Drask.ini"), "[Drask 0.50]\nCrewRes=bad\n");
        ProcessResult run = runProgram(draskExecutable(), arguments, work.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.rawOutput, textFileLines("drask " + kProjectVersion + "\n"));
        EXPECT_FALSE(fileExists(work.file("Drask.log")));
        EXPECT_FALSE(fileExists(work.file("game/Drask.log")));
        EXPECT_EQ(readTextFile(work.file("Drask.ini")), "[Drask 0.50]\nCrewRes=bad\n");
    }
}

// --version, or a beginning of it no other option shares, as getopt_long
// reads it; anything else that begins with "-" is no option drask has.
TEST(RunVersion, OnlyTheOptionAsksForTheVersion) {
    const std::string version = "drask " + kProjectVersion + "\n";
    const std::string gameDir = "Drask versione " + kProjectVersion + "\nBy Quentarolo\n\nError dir from parameter...\n";
    struct Case {
        const char* argument;
        int status;
        std::string output;
    } cases[] = {
        {"--versio", 0, version},  {"--v", 0, version},    {"version", 1, gameDir},  {"-v", 64, ""},
        {"-V", 64, ""},            {"--VERSION", 64, ""},  {"-version", 64, ""},     {"--version=1", 64, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        TempDir work;
        ProcessResult run = runProgram(draskExecutable(), {c.argument}, work.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.output);
    }
}

TEST(RunVersion, EveryTextThatNamesTheVersionNamesTheProjectVersion) {
    // The banner and the log's first line.
    TempDir work;
    ProcessResult run = runProgram(draskExecutable(), {}, work.path());
    EXPECT_EQ(run.output.rfind("Drask versione " + kProjectVersion + "\n", 0), 0u) << run.output;
    EXPECT_EQ(readTextFile(work.file("Drask.log")).rfind("Drask " + kProjectVersion + " started...\n", 0), 0u);
    // The players' reports, as a run leaves them in mess.tmp.
    GameFixture game;
    game.writeGame({{1, 6, "con", 1, 1, 1, 10}, {2, 6, "uce", 5, 5, 1, 200}, {3, 6, "lcr", 5, 5, 1, 100}}, {250});
    game.writeCrewReserve(80);
    ASSERT_EQ(game.runDrask().status, 0);
    EXPECT_TRUE(sameBytes(messageTextBytes({{6, "-(c0000) Drask version " + kProjectVersion +
                                                    " active.\r\rAs requested from ship ID#1Configurazione CrewRes : 80\r"},
                                            {6, "-(z0000) Drask version " + kProjectVersion + " \r\r" +
                                                    transferLineText(2, 120, 3)}}),
                          readBytes(game.gameFile("mess.tmp"))));
    // The settings file's section, and the usage that names it.
    EXPECT_EQ(std::string(kSettingsSection), "Drask " + kProjectVersion);
    ProcessResult help = runProgram(draskExecutable(), {"--help"}, work.path());
    EXPECT_NE(help.output.find("(section [Drask " + kProjectVersion + "], key CrewRes:"), std::string::npos)
        << help.output;
}

}  // namespace
