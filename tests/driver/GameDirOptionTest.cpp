// An argument after GAMEDIR that begins with "-" is an option drask does not
// have: the run is refused with status 64 before anything is read or written
// (no lock, no log, no history), so that nobody takes the game for
// untouched when it was worked. Other extra arguments stay ignored, as hosts
// pass them.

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

TEST(GameDirOption, AnOptionAfterTheGameDirectoryIsRefusedBeforeAnythingIsDone) {
    struct Case {
        std::vector<std::string> arguments;
        const char* named;  // the option the line names
    } cases[] = {
        {{"game", "--dry-run"}, "--dry-run"},
        {{"game", "-n"}, "-n"},
        {{"game", "-"}, "-"},
        {{"game", "ignored", "--verbose", "-q"}, "--verbose"},
        {{"game", "--help"}, "--help"},
        // Options come before the game directory only.
        {{"game", "--quiet"}, "--quiet"},
        {{"-q", "game", "--wait"}, "--wait"},
        {{"--wait=5", "game", "-q"}, "-q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        GameFixture game;
        game.writeGame({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 300}}, {250});
        game.writeCrewReserve(80);
        const auto before = treeOf(game.work.path());
        ProcessResult run = runProgram(draskExecutable(), c.arguments, game.work.path());
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.output, std::string("drask takes no option after GAMEDIR (") + c.named +
                                  "): nothing done. For a run that changes nothing: drasktool preview game\n");
        EXPECT_EQ(treeOf(game.work.path()), before) << "neither the game nor the working folder changed";
    }
}

TEST(GameDirOption, OtherArgumentsAfterTheGameDirectoryAreIgnored) {
    GameFixture game;
    game.writeGame({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 300}}, {250});
    game.writeCrewReserve(80);
    ProcessResult run = runProgram(draskExecutable(), {"game", "turn", "17", "x-y"}, game.work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, completeRunConsole(80));
    EXPECT_EQ(readTextFile(game.work.file("Drask.log")), completeRunLog(80));
    EXPECT_EQ(shipCrewIn(readBytes(game.gameFile("ship.hst")), 1), 250);
}

}  // namespace
