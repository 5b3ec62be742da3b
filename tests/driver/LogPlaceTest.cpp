// Where a run leaves its log: Drask.log in the working directory, beside
// Drask.ini, on every system, also when the working directory is not the root
// of a drive. Only the log is placed so: a game directory typed with a
// leading backslash keeps its native meaning (the root of the current drive
// where there are drives, the working directory elsewhere).

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace {

const std::string kStarted = "Drask 0.50 started...\n";

// A game at `dir` in which ship 9 gives ship 7 the 100 crew it lacks.
void writeGameAt(const std::string& dir) {
    makeDirectory(dir);
    writeTextFile(dir + "/gen.hst", "");
    writeBytes(dir + "/ship.hst", shipFileBytes({{7, 3, "lcr", 10, 10, 1, 150}, {9, 3, "uce", 10, 10, 1, 300}}));
    writeBytes(dir + "/hullspec.dat", hullFileBytes({250}));
    writeBytes(dir + "/mess.tmp", {});
    writeBytes(dir + "/messpnt.tmp", {0, 0});
}

TEST(LogPlace, TheLogLiesInTheWorkingDirectoryEvenBelowTheDriveRoot) {
    // Where the native meaning of "\game" puts the game, seen from the drive's root.
    const std::string backslashGame = platformHasDriveLetters() ? "game" : "host/game";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string game;  // the game's folder below the drive's root, or empty for none
        int status;
        std::string log;
    } cases[] = {
        {"complete run", {"game"}, "host/game", 0, completeRunLog(70)},
        {"no argument", {}, "host/game", 1, kStarted + "No parameter received...\n"},
        {"no game directory", {"nowhere"}, "host/game", 1, kStarted + "Error dir from parameter...\n"},
        {"a leading backslash", {"\\game"}, backslashGame, 0,
         kStarted + "At game directory \\game\nUsing 70 ad CrewRes parameter.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        makeDirectory(root.file("host"));
        writeTextFile(root.file("host/Drask.ini"), "[Drask 0.50]\nCrewRes=70\n");
        writeGameAt(root.file(c.game));
        ProcessResult run = runProgramBelowDriveRoot(draskExecutable(), c.arguments, root.path(), "host");
        EXPECT_EQ(run.status, c.status) << run.output;
        ASSERT_TRUE(fileExists(root.file("host/Drask.log")));
        EXPECT_EQ(readTextFile(root.file("host/Drask.log")), c.log);
        EXPECT_FALSE(fileExists(root.file("Drask.log"))) << "the log must not land in the drive's root";
        EXPECT_FALSE(fileExists(root.file(c.game + "/Drask.log")));
        // A complete run read the settings beside the log and worked on the game the argument names.
        EXPECT_EQ(shipCrewIn(readBytes(root.file(c.game + "/ship.hst")), 7), c.status == 0 ? 250 : 150);
    }
}

}  // namespace
