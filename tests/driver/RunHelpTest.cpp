// drask --help as a process: the usage, and nothing written anywhere.

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// The banner leads the console output in both tests, so the help test reads the usage from
// kBanner.size() onward and the other test puts its error line straight after it.
const std::string kBanner = "Drask versione 0.50\nBy Quentarolo\n\n";

TEST(RunHelp, HelpPrintsTheUsageAndCreatesNoLog) {
    for (const char* argument : {"--help", "-h", "--he", "-qh"}) {
        SCOPED_TRACE(argument);
        TempDir work;
        ProcessResult run = runProgram(draskExecutable(), {argument, "ignored"}, work.path());
        EXPECT_EQ(run.status, 0);
        ASSERT_EQ(run.output.compare(0, kBanner.size(), kBanner), 0) << run.output;
        std::string usage = run.output.substr(kBanner.size());
        for (const char* piece :
             {"Usage: drask [--quiet | -q] [--wait [SECONDS]] [-C HOSTDIR] [--] GAMEDIR", "-C HOSTDIR, --directory=HOSTDIR",
              "--wait [SECONDS], --wait=SECONDS", "git -C", "ship.hst", "hullspec.dat", "Drask.ini",
              "mess.tmp", "messpnt.tmp", "Drask.log", "Exit status", "22", "74", "ignored", "drasktool preview",
              "Drask.history", "64", "begins with -", "finds it held", "before GAMEDIR", "dir=", "ms=",
              "gen.hst (it marks a game directory; its bytes are the turn"})
            EXPECT_NE(usage.find(piece), std::string::npos) << piece;
        EXPECT_FALSE(fileExists(work.file("Drask.log")));
        EXPECT_FALSE(fileExists(work.file("Drask.history")));
    }
}

// An argument that begins with "-" and is no option drask has, before
// GAMEDIR, is refused (GameDirOptionTest); one that is "-" alone is the game
// directory, as for getopt.
TEST(RunHelp, ADashAloneIsTheGameDirectory) {
    TempDir work;
    ProcessResult run = runProgram(draskExecutable(), {"-"}, work.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, kBanner + "Error dir from parameter...\n");
    EXPECT_EQ(readTextFile(work.file("Drask.log")), "Drask 0.50 started...\nError dir from parameter...\n");
}

}  // namespace
