// The game's lock on a game the user may only read: gen.hst is opened for
// writing only where that is allowed, so that a read-only game folder and a
// read-only gen.hst still run, as an unprivileged user finds them.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace {

TEST(GameLock, AReadOnlyGameStillRuns) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    GameFixture game(TempDir::Reach::kAnyUser);
    // Donors and no request: the run reads the game and changes nothing.
    game.writeGame({{1, 3, "uce", 10, 20, 1, 100}, {2, 3, "uc1", 10, 20, 1, 300}}, {250});
    game.writeCrewReserve(80);
    const Bytes ships = readBytes(game.gameFile("ship.hst"));
    // Root owns the game; the user the run becomes may only read it, and
    // write only the working folder, for the log and the history.
    ASSERT_EQ(chmod(game.work.path().c_str(), 0777), 0);
    for (const char* name : {"gen.hst", "ship.hst", "hullspec.dat", "mess.tmp", "messpnt.tmp"})
        ASSERT_EQ(chmod(game.gameFile(name).c_str(), 0444), 0);
    ASSERT_EQ(chmod(game.gameDir().c_str(), 0555), 0);
    const std::string console = game.work.file("console.txt");
    const std::string drask = runnableByAnyUser(draskExecutable());
    int status = runInChild([&] {
        if (!becomeUnprivilegedUser()) return 100;
        ProcessResult run = runProgram(drask, {"game"}, game.work.path());
        writeTextFile(console, run.output);
        return run.status;
    });
    ASSERT_EQ(chmod(game.gameDir().c_str(), 0755), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readTextFile(console), completeRunConsole(80));
    EXPECT_EQ(readTextFile(game.work.file("Drask.log")), completeRunLog(80));
    EXPECT_TRUE(sameBytes(ships, readBytes(game.gameFile("ship.hst"))));
}

}  // namespace
