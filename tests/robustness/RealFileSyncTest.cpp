// A run on the real file system, through the system's own seam: the syncs
// the fault plan's record holds are the ones the system made and confirmed
// (on POSIX the test program's own fsync counts them, as SQLite's tests
// count the syncs their file layer makes), so that a seam that skips one and
// says it synced leaves a record in which the run's end is not durable.

#include <gtest/gtest.h>

#include "FaultPlan.h"
#include "PowerCut.h"
#include "RobustRun.h"

namespace {

// The journal and its folder before the first change; ship.hst, mess.tmp
// and messpnt.tmp before the mark; the mark itself. A good run makes no
// more.
constexpr long kSyncsOfAGoodRun = 6;

bool isBarrier(const platform::RecordedChange& c) {
    return c.kind == platform::ChangeKind::kFileSynced || c.kind == platform::ChangeKind::kDirectorySynced;
}

TEST(RealFileSyncs, ARunsSyncsAreTheSystemsOwnAndItsZeroIsCommitted) {
    RepresentativeGame game;
    game.reset();
    const DiskState start = readTree(game.workDir());
    const long syncsBefore = platform::systemSyncsMade();
    platform::startRecording();
    int status = runInProcess(game.workDir());
    PowerCutRecord record(start, platform::stopRecording());
    ASSERT_EQ(status, 0);
    long barriers = 0;
    for (std::size_t i = 0; i < record.size(); ++i) barriers += isBarrier(record.at(i)) ? 1 : 0;
    EXPECT_EQ(barriers, kSyncsOfAGoodRun);
#if !defined(_WIN32)
    EXPECT_EQ(platform::systemSyncsMade() - syncsBefore, barriers) << "one barrier for each fsync the system made";
#else
    (void)syncsBefore;
#endif
    EXPECT_TRUE(committedAtTheEnd(record));
}

}  // namespace
