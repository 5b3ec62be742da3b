// Each kind of failure that costs a pass part of its work: the run puts back
// all it did and says what failed; the host mends what the line names and
// runs again, and the game ends with one run's work.

#include <cstdio>

#include <gtest/gtest.h>

#include "RobustRun.h"
#include "Startup.h"
#include "StoppedRuns.h"

namespace {

struct Failure {
    const char* what;
    const char* file;       // taken away before the run, put back as the mend
    const char* line;       // a part of the failure line
};

TEST(MendAndRunAgain, AFailedPassLeavesNothingAndTheRunAfterTheMendServesTheTurnOnce) {
    const Failure failures[] = {
        {"mess.tmp missing", "mess.tmp", "mess.tmp is missing"},
        {"messpnt.tmp missing", "messpnt.tmp", "messpnt.tmp is missing"},
        {"no hull table", "hullspec.dat", "hullspec.dat is in neither the game directory nor the working directory"},
    };
    RepresentativeGame game;
    const HostFiles start = hostFilesIn(game.fixture);
    ASSERT_EQ(game.fixture.runDrask().status, 0);
    const HostFiles oneRun = hostFilesIn(game.fixture);
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        game.reset();
        const Bytes kept = readBytes(game.fixture.gameFile(f.file));
        ASSERT_EQ(std::remove(game.fixture.gameFile(f.file).c_str()), 0);
        ProcessResult failed = game.fixture.runDrask();
        EXPECT_EQ(failed.status, kExitIncomplete);
        EXPECT_TRUE(contains(failed.output, f.line)) << failed.output;
        EXPECT_TRUE(contains(failed.output, "Nothing was done")) << failed.output;
        writeBytes(game.fixture.gameFile(f.file), kept);
        EXPECT_TRUE(sameHostFiles(start, hostFilesIn(game.fixture))) << "nothing of the run is left";

        ProcessResult mended = game.fixture.runDrask();
        EXPECT_EQ(mended.status, 0) << mended.output;
        EXPECT_TRUE(sameHostFiles(oneRun, hostFilesIn(game.fixture)));
        EXPECT_EQ(game.fixture.runDrask().status, 0);
        EXPECT_TRUE(sameHostFiles(oneRun, hostFilesIn(game.fixture))) << "a repeat does nothing";
    }
}

}  // namespace
