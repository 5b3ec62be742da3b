// An argument after GAMEDIR that begins with "-", or an option drask does
// not have before it: the run is refused with status 64 before anything is
// read or written (no lock, no log, no history), so that nobody takes the
// game for untouched when it was worked; a line on standard error says why,
// the usage line under it. Other extra arguments stay ignored, as hosts pass
// them.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace {

// Every file under the folder with its bytes, names relative to it.
std::vector<std::pair<std::string, Bytes>> treeOf(const std::string& root) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string name = std::filesystem::relative(entry.path(), root).generic_string();
        files.emplace_back(name, entry.is_regular_file() ? readBytes(entry.path().string()) : Bytes());
    }
    std::sort(files.begin(), files.end());
    return files;
}

const std::string kUsageLine = "Usage: drask [--quiet | -q] [--wait [SECONDS]] [-C HOSTDIR] [--] GAMEDIR\n";

TEST(GameDirOption, ACommandLineDraskCannotTakeIsRefusedBeforeAnythingIsDone) {
    const std::string afterGameDir =
        "): nothing done. For a run that changes nothing: drasktool preview game\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string said;  // on standard error, before the usage line
    } cases[] = {
        {{"game", "--dry-run"}, "drask takes no option after GAMEDIR (--dry-run" + afterGameDir},
        {{"game", "-n"}, "drask takes no option after GAMEDIR (-n" + afterGameDir},
        {{"game", "-"}, "drask takes no option after GAMEDIR (-" + afterGameDir},
        {{"game", "ignored", "--verbose", "-q"}, "drask takes no option after GAMEDIR (--verbose" + afterGameDir},
        {{"game", "--help"}, "drask takes no option after GAMEDIR (--help" + afterGameDir},
        // Options come before the game directory only.
        {{"game", "--quiet"}, "drask takes no option after GAMEDIR (--quiet" + afterGameDir},
        {{"-q", "game", "--wait"}, "drask takes no option after GAMEDIR (--wait" + afterGameDir},
        {{"--wait=5", "game", "-q"}, "drask takes no option after GAMEDIR (-q" + afterGameDir},
        // Options drask does not have, values it cannot take.
        {{"--quite", "game"}, "drask has no option --quite: nothing done.\n"},
        {{"-x", "game"}, "drask has no option -x: nothing done.\n"},
        {{"-qx", "game"}, "drask has no option -x (in -qx): nothing done.\n"},
        {{"--HELP"}, "drask has no option --HELP: nothing done.\n"},
        {{"--quiet=yes", "game"}, "drask takes no value after the option (--quiet=yes): nothing done.\n"},
        {{"-C"}, "drask -C takes the host's folder, HOSTDIR, after it: nothing done.\n"},
        {{"--directory"}, "drask --directory takes the host's folder, HOSTDIR, after it: nothing done.\n"},
        {{"--wait", "5s", "game"}, "drask --wait takes a whole number of seconds (5s): nothing done.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        GameFixture game;
        game.writeGame({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 300}}, {250});
        game.writeCrewReserve(80);
        const auto before = treeOf(game.work.path());
        ProcessResult run = runProgramWithErrors(draskExecutable(), c.arguments, game.work.path());
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.output, "") << "no banner: the run has not started";
        EXPECT_EQ(run.errors, c.said + kUsageLine);
        EXPECT_EQ(treeOf(game.work.path()), before) << "neither the game nor the working folder changed";
    }
}

TEST(GameDirOption, OtherArgumentsAfterTheGameDirectoryAreIgnored) {
    for (std::vector<std::string> arguments : {std::vector<std::string>{"game", "turn", "17", "x-y"},
                                               // "--" says that none of what follows is an option.
                                               std::vector<std::string>{"--", "game", "--dry-run", "-q"}}) {
        SCOPED_TRACE(arguments[1]);
        GameFixture game;
        game.writeGame({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 300}}, {250});
        game.writeCrewReserve(80);
        ProcessResult run = runProgram(draskExecutable(), arguments, game.work.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, completeRunConsole(80));
        EXPECT_EQ(readTextFile(game.work.file("Drask.log")), completeRunLog(80));
        EXPECT_EQ(shipCrewIn(readBytes(game.gameFile("ship.hst")), 1), 250);
    }
}

// "--" ends the options: a game directory whose name begins with "-" is
// worked as any other.
TEST(GameDirOption, AGameDirectoryThatBeginsWithADashFollowsTheEndOfTheOptions) {
    GameFixture game;
    game.writeGame({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 300}}, {250});
    game.writeCrewReserve(80);
    std::filesystem::rename(game.gameDir(), game.work.file("-game"));
    ProcessResult run = runProgram(draskExecutable(), {"--", "-game"}, game.work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Using -game as game host directory\n"), std::string::npos) << run.output;
    EXPECT_EQ(shipCrewIn(readBytes(game.work.file("-game/ship.hst")), 1), 250);
}

}  // namespace
