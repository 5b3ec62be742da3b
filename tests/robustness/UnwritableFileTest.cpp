// Host files that the run cannot write: really read-only for the user that
// runs drask, stopped or not anywhere on the way. The run puts back what it
// did and says so; once the host mends the file, the next run ends well with
// one run's work.

#include <cstdio>

#include <gtest/gtest.h>

#include "RobustRun.h"
#include "Startup.h"
#include "StoppedRuns.h"

namespace {

const char* const kGameFiles[] = {"gen.hst", "ship.hst", "mess.tmp", "messpnt.tmp", "hullspec.dat"};

// The representative game as it was before any run, every file of it the
// unprivileged user's but `readOnly`, which root keeps: that user may read
// it and not write it.
void prepareGame(RepresentativeGame& game, const std::string& readOnly) {
    for (const char* name : kGameFiles) std::remove(game.fixture.gameFile(name).c_str());
    // A log left by a run as root would be root's too.
    std::remove(game.fixture.work.file("Drask.log").c_str());
    game.reset();
    ASSERT_TRUE(giveToUnprivilegedUser(game.workDir()));
    ASSERT_TRUE(giveToUnprivilegedUser(game.fixture.gameDir()));
    ASSERT_TRUE(giveToUnprivilegedUser(game.fixture.work.file("Drask.ini")));
    for (const char* name : kGameFiles)
        if (name != readOnly) {
            ASSERT_TRUE(giveToUnprivilegedUser(game.fixture.gameFile(name)));
        }
}

// `run` in a child process as the unprivileged user; what it printed is kept
// in `console`.
int runAsUnprivilegedUser(const RepresentativeGame& game, ProcessResult (*run)(const GameFixture&, long, bool),
                          long n, bool afterIt, std::string& console) {
    const std::string file = game.fixture.work.file("console.txt");
    // The programs are copied where the user can reach them while this
    // process is still root; the child finds the copies made.
    runnableByAnyUser(draskExecutable());
    runnableByAnyUser(DRASK_STOPPABLE_EXE);
    int status = runInChild([&] {
        if (!becomeUnprivilegedUser()) return 100;
        ProcessResult result = run(game.fixture, n, afterIt);
        writeTextFile(file, result.output);
        return result.status;
    });
    console = fileExists(file) ? readTextFile(file) : std::string();
    std::remove(file.c_str());
    return status;
}

ProcessResult wholeRun(const GameFixture& fixture, long, bool) {
    return runProgram(runnableByAnyUser(draskExecutable()), {"game"}, fixture.work.path());
}

ProcessResult countedRun(const GameFixture& fixture, long, bool) {
    return runProgram(runnableByAnyUser(DRASK_STOPPABLE_EXE), {"count", "game"}, fixture.work.path());
}

ProcessResult stoppedRun(const GameFixture& fixture, long n, bool afterIt) {
    return runProgram(runnableByAnyUser(DRASK_STOPPABLE_EXE), {std::to_string(n), afterIt ? "after" : "before", "game"},
                      fixture.work.path());
}

// The host makes the file writable for the user that runs drask, and runs it.
void mendAndRunAgain(RepresentativeGame& game, const std::string& readOnly, const HostFiles& oneRun) {
    ASSERT_TRUE(giveToUnprivilegedUser(game.fixture.gameFile(readOnly)));
    std::string console;
    EXPECT_EQ(runAsUnprivilegedUser(game, wholeRun, 0, false, console), 0) << console;
    EXPECT_TRUE(sameHostFiles(oneRun, hostFilesIn(game.fixture)));
}

TEST(UnwritableFile, ARunPutsBackWhatItDidAndTheRunAfterTheMendServesTheTurnOnce) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    RepresentativeGame game(TempDir::Reach::kAnyUser);
    const HostFiles start = hostFilesIn(game.fixture);
    ASSERT_EQ(game.fixture.runDrask().status, 0);
    const HostFiles oneRun = hostFilesIn(game.fixture);

    for (const char* readOnly : {"ship.hst", "mess.tmp", "messpnt.tmp"}) {
        SCOPED_TRACE(std::string(readOnly) + " read-only");
        prepareGame(game, readOnly);
        std::string console;
        int status = runAsUnprivilegedUser(game, wholeRun, 0, false, console);
        ASSERT_NE(status, 100) << "could not drop root";
        EXPECT_EQ(status, kExitIncomplete) << console;
        EXPECT_TRUE(contains(console, readOnly)) << "the line names the file:\n" << console;
        EXPECT_TRUE(sameHostFiles(start, hostFilesIn(game.fixture))) << "nothing of the run is left";
        mendAndRunAgain(game, readOnly, oneRun);

        prepareGame(game, readOnly);
        EXPECT_EQ(runAsUnprivilegedUser(game, countedRun, 0, false, console), kExitIncomplete);
        const long operations = operationsIn(console);
        ASSERT_GT(operations, 0) << console;
        for (const auto& [n, afterIt] : stopPoints(operations)) {
            SCOPED_TRACE("stopped " + std::string(afterIt ? "after" : "before") + " operation " + std::to_string(n) +
                         " of " + std::to_string(operations));
            prepareGame(game, readOnly);
            ASSERT_EQ(runAsUnprivilegedUser(game, stoppedRun, n, afterIt, console), kStoppedStatus);
            mendAndRunAgain(game, readOnly, oneRun);
        }
    }
}

}  // namespace
