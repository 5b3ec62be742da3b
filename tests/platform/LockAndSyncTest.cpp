// The run lock and the barriers: what they do, what the fault plan makes of
// them, and what the recorder logs of a sequence of file changes.

#include <sys/stat.h>
#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FaultPlan.h"
#include "Platform.h"
#include "TestSupport.h"

namespace {

using platform::FileLock;
using platform::LockOutcome;

// What platform-lock-holder ends with.
constexpr int kHolderKilled = 137;
// Ends a holder that could not take the lock; it is distinct from kHolderKilled, so a test can
// tell "refused" from "took it and was killed while holding it".
constexpr int kHolderFoundItHeld = 3;

// Runs the holder program to its end and returns its exit status. The file is named relative to
// `dir`, whose path is handed over along with it.
int lockHolderOn(const TempDir& dir, const std::string& name) {
    return runProgram(LOCK_HOLDER_EXE, {name}, dir.path()).status;
}

TEST(FileLock, ASecondLockInTheSameProcessIsRefusedUntilTheFirstGoes) {
    TempDir dir;
    writeTextFile(dir.file("gen.hst"), "x");
    const std::string path = dir.file("gen.hst");
    // Declared outside the block so that it outlives `first` and can try again after that one's
    // destructor has run.
    FileLock second;
    {
        FileLock first;
        ASSERT_EQ(first.take(path.c_str()), LockOutcome::kTaken);
        EXPECT_TRUE(first.held());
        EXPECT_EQ(second.take(path.c_str()), LockOutcome::kHeldElsewhere);
        EXPECT_FALSE(second.held());
        first.release();
        EXPECT_FALSE(first.held());
        // The same object that was refused is used again: a refusal must leave it fit for another
        // try.
        EXPECT_EQ(second.take(path.c_str()), LockOutcome::kTaken) << "released";
        second.release();
        // Taken again so that `first` goes out of scope while holding the lock. Without this the
        // last check would pass on the explicit release above and say nothing about the
        // destructor.
        ASSERT_EQ(first.take(path.c_str()), LockOutcome::kTaken);
    }
    EXPECT_EQ(second.take(path.c_str()), LockOutcome::kTaken) << "released when the holder went";
    EXPECT_EQ(readTextFile(path), "x") << "the locked file is never changed";
}

TEST(FileLock, OtherProcessesAreRefusedAndAKilledHolderLeavesItFree) {
    TempDir dir;
    writeTextFile(dir.file("gen.hst"), "x");
    const std::string path = dir.file("gen.hst");
    {
        // The block ends this lock before the holder is run again below; still held, it would make
        // the holder end with 3 instead of 137.
        FileLock mine;
        ASSERT_EQ(mine.take(path.c_str()), LockOutcome::kTaken);
        EXPECT_EQ(lockHolderOn(dir, "gen.hst"), kHolderFoundItHeld) << "another process finds it held";
    }
    // Killed twice in a row while holding it: neither kill leaves it behind.
    EXPECT_EQ(lockHolderOn(dir, "gen.hst"), kHolderKilled);
    EXPECT_EQ(lockHolderOn(dir, "gen.hst"), kHolderKilled);
    // Taken in this process after both kills: a lock that outlived its process would show here as
    // kHeldElsewhere.
    FileLock after;
    EXPECT_EQ(after.take(path.c_str()), LockOutcome::kTaken);
}

TEST(FileLock, AMissingFileCannotBeLocked) {
    TempDir dir;
    FileLock lock;
    // A file that is not there is kFailed, not kHeldElsewhere: callers can tell "nothing to lock"
    // from "somebody has it".
    EXPECT_EQ(lock.take(dir.file("gen.hst").c_str()), LockOutcome::kFailed);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(fileExists(dir.file("gen.hst"))) << "taking a lock creates nothing";
}

TEST(FileLock, AReadOnlyFileInAReadOnlyFolderCanBeLocked) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    TempDir dir(TempDir::Reach::kAnyUser);
    makeDirectory(dir.file("game"));
    writeTextFile(dir.file("game/gen.hst"), "x");
    // Root owns both; the user the child becomes may only read them.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // The modes are set after the file is written. 0444 rules out opening it for writing, and 0555
    // on the folder rules out creating anything beside it, so the lock has to work through a
    // read-only descriptor on the file itself.
    ASSERT_EQ(chmod(dir.file("game/gen.hst").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.file("game").c_str(), 0555), 0);
    const std::string path = dir.file("game/gen.hst");
    // Runs in a child because giving up root's rights would otherwise last for the rest of the
    // test process. Each way to go wrong has its own status: 10 could not change user, 11 the file
    // was writable after all, 12 the lock was not taken.
    int status = runInChild([&] {
        if (!becomeUnprivilegedUser()) return 10;
        // Permission bits do not bind root, so this probe shows that the change of user took
        // effect; without it the lock could be taken read-write and the test would prove nothing.
        std::FILE* writable = std::fopen(path.c_str(), "r+");
        if (writable) return 11;  // the file must really be read-only here
        FileLock lock;
        return lock.take(path.c_str()) == LockOutcome::kTaken && lock.held() ? 0 : 12;
    });
    // An EXPECT, not an ASSERT, so that a failure still reaches the line below, which makes the
    // folder writable again. Removing a file needs write permission on its folder, except for
    // root.
    EXPECT_EQ(status, 0);
    ASSERT_EQ(chmod(dir.file("game").c_str(), 0755), 0);
}

#if defined(__linux__)
// How this process has the file at `path` open, from the system's own list
// of its descriptors: O_RDONLY, O_RDWR or O_WRONLY; -1 when it has none.
int accessOfDescriptorOn(const std::string& path) {
    char wanted[PATH_MAX];
    // The links under /proc/self/fd show resolved paths, so the wanted path has its symlinks
    // resolved too before the two are compared. A path that cannot be resolved gives -1, the same
    // answer as a file that is not open.
    if (!realpath(path.c_str(), wanted)) return -1;
    int access = -1;
    DIR* fds = opendir("/proc/self/fd");
    // When the folder could not be opened, the condition yields null at once and the loop body
    // never runs.
    while (dirent* entry = fds ? readdir(fds) : nullptr) {
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX];
        // readlink writes no terminating zero, so one byte of the buffer is kept free for the one
        // added below.
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        // The entries "." and ".." are not links, so readlink fails on them and they are passed
        // over here.
        if (n <= 0) continue;
        target[n] = '\0';
        if (std::string(target) != wanted) continue;
        std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
        std::string key;
        std::string flags;
        // The file holds pairs such as "pos: 0" and "flags: 0100002", read as key and value. The
        // flags are octal: 0100002 masked with O_ACCMODE leaves 2, which is O_RDWR. If several
        // descriptors are open on the file, the last one listed decides the answer.
        while (info >> key >> flags)
            if (key == "flags:") access = static_cast<int>(std::strtol(flags.c_str(), nullptr, 8)) & O_ACCMODE;
    }
    if (fds) closedir(fds);
    return access;
}
#endif

// An NFS client takes an exclusive lock only on a file open for writing: the
// lock's descriptor is one, and the file is not changed by it.
TEST(FileLock, TheLockedFileIsOpenForWritingWhereThatIsAllowed) {
#if defined(__linux__)
    TempDir dir;
    writeTextFile(dir.file("gen.hst"), "x");
    const std::string path = dir.file("gen.hst");
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // Pairs each method with a name for the failure trace; both have the same signature, so one
    // loop covers the waiting and the refusing way of taking the lock.
    struct Way {
        const char* name;
        LockOutcome (FileLock::*take)(const char*);
    } ways[] = {{"take", &FileLock::take}, {"takeWaiting", &FileLock::takeWaiting}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        FileLock lock;
        ASSERT_EQ((lock.*way.take)(path.c_str()), LockOutcome::kTaken);
        EXPECT_EQ(accessOfDescriptorOn(path), O_RDWR);
        lock.release();
        // -1 means no descriptor on the file is left, so release must close it and not merely
        // unlock.
        EXPECT_EQ(accessOfDescriptorOn(path), -1) << "released, the descriptor is gone";
    }
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(readTextFile(path), "x");
    EXPECT_EQ(after.st_mtime, before.st_mtime);
#else
    GTEST_SKIP() << "the system's list of descriptors is Linux's";
#endif
}

TEST(FileLock, TakeWaitingCreatesAMissingFileAndWaitsForTheHolder) {
    TempDir dir;
    const std::string path = dir.file("Drask.log");
    FileLock holder;
    ASSERT_EQ(holder.takeWaiting(path.c_str()), LockOutcome::kTaken);
    EXPECT_EQ(readTextFile(path), "") << "created empty";
    // Atomic because the other thread sets it while this one reads it before the join.
    std::atomic<bool> taken{false};
    FileLock waiter;
    std::thread other([&] {
        if (waiter.takeWaiting(path.c_str()) == LockOutcome::kTaken) taken = true;
    });
    // Gives the other thread time to reach the wait. A slow start cannot make the next check fail,
    // since `taken` is then still false; it would only make that check prove less.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken) << "it waits while the lock is held";
    // take answers at once where takeWaiting blocks, even while another thread is already waiting
    // for the same lock.
    FileLock impatient;
    EXPECT_EQ(impatient.take(path.c_str()), LockOutcome::kHeldElsewhere);
    holder.release();
    // The join comes before `waiter` is looked at: held() is called from this thread on an object
    // the other thread was using.
    other.join();
    EXPECT_TRUE(taken) << "and takes it once it is given back";
    EXPECT_TRUE(waiter.held());
}

// takeWithin tries again while the lock is held elsewhere, until it is
// given back or the time is out. The holder here gives it back at a pause
// the fault plan names, so that no case races a clock.
TEST(FileLock, TakeWithinTriesAgainUntilTheLockIsFreeOrTheTimeIsOut) {
    // `seconds` is the time allowed: 0 means one try and no pause. `outcome` and `pauses` are what
    // the waiter must then report.
    struct Case {
        const char* name;
        bool held;
        long seconds;
        long releasedAtPause;  // 0: never
        LockOutcome outcome;
        long pauses;  // -1: at least one
    } cases[] = {
        {"free at once", false, 1, 0, LockOutcome::kTaken, 0},
        {"free at the first pause", true, 1, 1, LockOutcome::kTaken, 1},
        {"free after several pauses, waiting for good", true, FileLock::kWaitForGood, 4, LockOutcome::kTaken, 4},
        {"held for good, a second's wait", true, 1, 0, LockOutcome::kHeldElsewhere, -1},
        {"held, no wait", true, 0, 0, LockOutcome::kHeldElsewhere, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeTextFile(dir.file("gen.hst"), "x");
        const std::string path = dir.file("gen.hst");
        FileLock holder;
        if (c.held) {
            ASSERT_EQ(holder.take(path.c_str()), LockOutcome::kTaken);
        }
        // Called at each pause with its number, counted from 1, so a releasedAtPause of 0 matches
        // none. With 4, the holder lets go during the fourth pause, the next try succeeds, and the
        // count ends at 4. It all happens on this one thread.
        platform::whilePausingForLock([&](long pause) {
            if (pause == c.releasedAtPause) holder.release();
        });
        FileLock waiter;
        EXPECT_EQ(waiter.takeWithin(path.c_str(), c.seconds), c.outcome);
        EXPECT_EQ(waiter.held(), c.outcome == LockOutcome::kTaken);
        // How many pauses fit into a second is not fixed, so the case that runs out of time asks
        // for at least one.
        if (c.pauses < 0) {
            EXPECT_GE(platform::lockPausesCounted(), 1);
        } else {
            EXPECT_EQ(platform::lockPausesCounted(), c.pauses);
        }
        // The callback refers to `holder` and `c`, which end with this pass of the loop, so it is
        // taken out before they go.
        platform::whilePausingForLock(nullptr);
        EXPECT_EQ(readTextFile(path), "x") << "the locked file is never changed";
    }
}

TEST(FileLock, TakeWithinNeverCreatesTheFile) {
    TempDir dir;
    FileLock lock;
    // A second is allowed, yet the call must give up without a single pause: waiting is for a lock
    // held elsewhere, not for a file that may turn up.
    EXPECT_EQ(lock.takeWithin(dir.file("gen.hst").c_str(), 1), LockOutcome::kFailed);
    EXPECT_EQ(platform::lockPausesCounted(), 0) << "a missing file is not waited for";
    EXPECT_FALSE(fileExists(dir.file("gen.hst")));
}

TEST(FileLock, TakeWaitingFailsWhereNoFileCanBe) {
    TempDir dir;
    FileLock lock;
    // takeWaiting creates a missing file but not a missing folder, so here it has to fail rather
    // than wait.
    EXPECT_EQ(lock.takeWaiting(dir.file("none/Drask.log").c_str()), LockOutcome::kFailed);
    EXPECT_FALSE(lock.held());
}

// A sync is done, and logged by the recorder as a barrier, only when the
// system made it: one that failed covers nothing, so that a power cut may
// still lose what it was to cover.
TEST(Sync, FilesAndFoldersThatExistAndOnlyThoseAreLogged) {
    TempDir dir;
    makeDirectory(dir.file("game"));
    writeTextFile(dir.file("game/ship.hst"), "ships");
    // Shared by three cases: the plain one and the two where the fault plan is armed first.
    auto syncShips = [&] { return platform::syncFile(dir.file("game/ship.hst").c_str()); };
    // `done` is what the call returns and `logged` whether the recorder has an entry for it. They
    // are separate because a sync can be made and still be reported as failed, as in the last
    // case.
    struct Case {
        const char* name;
        std::function<bool()> sync;
        bool done;
        bool logged;
    } cases[] = {
        {"a file", syncShips, true, true},
        {"a file named with backslashes", [&] { return platform::syncFile((dir.path() + "\\game\\ship.hst").c_str()); },
         true, true},
        {"a missing file", [&] { return platform::syncFile(dir.file("game/mess.tmp").c_str()); }, false, false},
        {"a folder", [&] { return platform::syncDirectory(dir.file("game").c_str()); }, true, true},
        {"the working directory", [&] {
             // The empty path stands for the working directory, so `here` has to live until the
             // sync has returned.
             WorkingDirectory here(dir.path());
             return platform::syncDirectory("");
         },
         true, true},
        // A folder cannot be synced on Windows: there nothing is tried.
        {"a missing folder", [&] { return platform::syncDirectory(dir.file("none").c_str()); },
         platformHasDriveLetters(), platformHasDriveLetters()},
        {"a sync the fault plan fails", [&] {
             // Armed inside the case, right before the sync, so that the sync is operation 1.
             platform::failNthWriteOperation(1);
             return syncShips();
         },
         false, false},
        {"a sync the fault plan fails after making it", [&] {
             platform::failNthWriteOperation(1, true);
             return syncShips();
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::startRecording();
        EXPECT_EQ(c.sync(), c.done);
        // Clears the plan of the armed cases so that it cannot reach into the next one.
        platform::disarmWriteFaults();
        std::vector<platform::RecordedChange> record = platform::stopRecording();
        EXPECT_EQ(record.size(), c.logged ? 1u : 0u);
    }
    EXPECT_EQ(readTextFile(dir.file("game/ship.hst")), "ships") << "a sync changes nothing";
}

// A durable close whose bytes do not reach the file logs its writes but no
// barrier.
TEST(Sync, ADurableCloseThatFailsLogsNoBarrier) {
    if (!platformCanMakeWritesFail()) GTEST_SKIP() << "no way to make a write fail here";
    TempDir dir;
    // Linux's /dev/full accepts an open but fails writes with "no space left". The link gives it
    // an ordinary name in the temporary folder.
    makeSymlink("/dev/full", dir.file("full.dat"));
    platform::startRecording();
    std::FILE* f = platform::openStream(dir.file("full.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Three bytes fit in the stream's buffer, so this succeeds; the error appears once closing
    // pushes them out to the device.
    EXPECT_TRUE(platform::writeBlock(f, "abc", 3)) << "buffered";
    EXPECT_FALSE(platform::closeStreamDurably(f));
    // Looks at the kinds rather than the number of entries, since the open and the write may
    // properly be in the log.
    for (const platform::RecordedChange& change : platform::stopRecording())
        EXPECT_NE(change.kind, platform::ChangeKind::kFileSynced);
}

// Every lock and barrier counts as one operation of the fault plan: armed,
// it fails, and the stop plan can end the process there.
struct PlannedOperation {
    const char* name;
    // Runs the operation in `dir`, which holds game/ship.hst; true when it
    // reported success.
    bool (*run)(const TempDir& dir);
    // The operations the fault plan counts in one run, the one under test
    // last.
    long counted;
    // Whether the run leaves "abc" in game/new.dat once the operation is done.
    bool writesNewData;
};

// The lock goes with the local object on return, so the operation can be run several times in a
// row, as the fault plan test does.
bool lockIt(const TempDir& dir) {
    FileLock lock;
    return lock.take(dir.file("game/ship.hst").c_str()) == LockOutcome::kTaken;
}

bool writeDurably(const TempDir& dir) {
    std::FILE* f = platform::openStream(dir.file("game/new.dat").c_str(), "wb");
    if (!f) return false;
    bool written = platform::writeBlock(f, "abc", 3);
    // The close stands first so that it is made even when the write failed; the other way round,
    // && would skip it and leave the stream open.
    return platform::closeStreamDurably(f) && written;
}

bool lockItWaiting(const TempDir& dir) {
    FileLock lock;
    // Nobody else holds the file in these tests, so this returns without blocking.
    return lock.takeWaiting(dir.file("game/ship.hst").c_str()) == LockOutcome::kTaken;
}

bool lockItWithin(const TempDir& dir) {
    FileLock lock;
    return lock.takeWithin(dir.file("game/ship.hst").c_str(), 5) == LockOutcome::kTaken;
}

bool appendData(const TempDir& dir) {
    // Starts each run without the file, so that repeated runs leave "abc" and not "abcabc".
    // std::remove does not go through the platform layer and so adds nothing to the count; its
    // failure on a first run, when there is no file, does not matter.
    std::remove(dir.file("game/new.dat").c_str());
    return platform::appendToFile(dir.file("game/new.dat").c_str(), "abc", 3);
}

// Walked by both tests that follow the plan through these operations. The durable close counts 2
// because an operation counted before it belongs to the same run; the others count 1.
const PlannedOperation kPlannedOperations[] = {
    {"syncFile", [](const TempDir& dir) { return platform::syncFile(dir.file("game/ship.hst").c_str()); }, 1, false},
    {"syncDirectory", [](const TempDir& dir) { return platform::syncDirectory(dir.file("game").c_str()); }, 1, false},
    {"FileLock::take", lockIt, 1, false},
    {"FileLock::takeWaiting", lockItWaiting, 1, false},
    {"FileLock::takeWithin", lockItWithin, 1, false},
    {"appendToFile", appendData, 1, true},
    {"closeStreamDurably", writeDurably, 2, true},
};

TEST(FaultPlan, FailsEachLockAndSync) {
    for (const PlannedOperation& op : kPlannedOperations) {
        SCOPED_TRACE(op.name);
        TempDir dir;
        makeDirectory(dir.file("game"));
        writeTextFile(dir.file("game/ship.hst"), "ships");
        // Aims at the last operation of the second run. For closeStreamDurably that is number 4:
        // the first run makes 1 and 2, the second 3 and 4, the third 5 and 6.
        platform::failNthWriteOperation(2 * op.counted);
        EXPECT_TRUE(op.run(dir)) << "the first one is not armed";
        EXPECT_EQ(platform::operationsCounted(), op.counted);
        EXPECT_FALSE(op.run(dir)) << "the second one is";
        EXPECT_TRUE(op.run(dir)) << "only the armed one fails";
        // A failed operation counts like one that succeeded, so three runs come to three times the
        // count, and the plan keeps counting after its fault has struck.
        EXPECT_EQ(platform::operationsCounted(), 3 * op.counted);
        platform::disarmWriteFaults();
    }
}

// A failed flush or close loses what was still buffered, on every system,
// unless the plan carries the failure out.
TEST(FaultPlan, AFailedFlushOrCloseLosesTheBufferedBytes) {
    // `fail` runs the call that is to fail and leaves the stream closed, so the file can be read
    // back afterwards.
    struct Way {
        const char* name;
        bool (*fail)(std::FILE* stream);
    } ways[] = {
        {"closeStream", platform::closeStream},
        {"closeStreamDurably", platform::closeStreamDurably},
        {"flushStream", [](std::FILE* stream) {
             // The result is kept until the stream is closed. The fault is spent on the flush, so
             // the close is a normal one, and yet it must not write the bytes that the failed
             // flush lost.
             bool flushed = platform::flushStream(stream);
             platform::closeStream(stream);  // it stays open after a failed flush
             return flushed;
         }},
    };
    for (bool carryOut : {false, true}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.name) + (carryOut ? ", carried out" : ", bytes lost"));
            TempDir dir;
            std::FILE* f = platform::openStream(dir.file("new.dat").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(platform::writeBlock(f, "abc", 3));
            // Armed after the write, so that operation 1 is the flush or close. The second
            // argument says whether the operation is really made before it is reported as failed.
            platform::failNthWriteOperation(1, carryOut);
            EXPECT_FALSE(way.fail(f));
            platform::disarmWriteFaults();
            // Carried out, the bytes are in the file in spite of the reported failure; otherwise
            // the file exists but is empty.
            EXPECT_EQ(readTextFile(dir.file("new.dat")), carryOut ? "abc" : "");
        }
    }
}

TEST(FaultPlan, ACarriedOutLockIsHeldThoughItSaysItFailed) {
    TempDir dir;
    writeTextFile(dir.file("gen.hst"), "x");
    FileLock lock;
    platform::failNthWriteOperation(1, true);
    EXPECT_EQ(lock.take(dir.file("gen.hst").c_str()), LockOutcome::kFailed);
    platform::disarmWriteFaults();
    // After such a failure the return value and held() disagree, and held() tells the true state:
    // the system has granted the lock, as the refusal of `other` below confirms.
    EXPECT_TRUE(lock.held());
    FileLock other;
    EXPECT_EQ(other.take(dir.file("gen.hst").c_str()), LockOutcome::kHeldElsewhere);
}

TEST(FaultPlan, StopsTheProcessAtEachLockAndSync) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    for (bool afterIt : {false, true}) {
        for (const PlannedOperation& op : kPlannedOperations) {
            SCOPED_TRACE(std::string(op.name) + (afterIt ? ", after it" : ", before it"));
            TempDir dir;
            makeDirectory(dir.file("game"));
            writeTextFile(dir.file("game/ship.hst"), "ships");
            int status = runInChild([&] {
                // Arms the child alone, so the test process is not stopped. A child that gets past
                // the operation returns 0 and fails the status check below.
                platform::stopProcessAtNthOperation(op.counted, afterIt);
                op.run(dir);
                return 0;
            });
            // A process stopped by the plan ends with the same status as a killed lock holder.
            EXPECT_EQ(status, kHolderKilled);
            if (op.writesNewData) {
                const std::string data = dir.file("game/new.dat");
                // Stopped before appendToFile, the file may not exist yet; stopped before the
                // durable close, it exists but its bytes are still buffered. Both count as "".
                // Stopping after the first instead of the second operation of the durable write
                // would not leave "abc".
                EXPECT_EQ(fileExists(data) ? readTextFile(data) : "", afterIt ? "abc" : "") << "stopped at the right one";
            }
        }
    }
}

// The recorder's log of one of each change and barrier, in order.
TEST(Recorder, LogsEveryChangeAndBarrierInOrder) {
    TempDir dir;
    // The log is expected to hold relative names such as "Drask.log", so the calls are made with
    // relative paths from inside the temporary folder.
    WorkingDirectory here(dir.path());
    makeDirectory("game");
    writeTextFile("game/ship.hst", "0123456789");
    // Started after the folder and the ship file are made, so the setup stays out of the log.
    platform::startRecording();
    std::FILE* log = platform::openStream("Drask.log", "wb");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(platform::writeBlock(log, "ab", 2));
    // Logged as an entry of its own at offset 2, after the two bytes "ab", although both writes
    // may still sit in the same buffer.
    EXPECT_TRUE(platform::putByte(log, 'c'));
    EXPECT_TRUE(platform::closeStreamDurably(log));
    // Opening with "rb+" changes nothing in the file and gives no entry, unlike "wb" above, which
    // empties it. The backslashes test that the log names the file in native form.
    std::FILE* ships = platform::openStream("game\\ship.hst", "rb+");
    ASSERT_NE(ships, nullptr);
    // The position is moved by the C library, not by the platform layer, and the write that
    // follows must still be logged at offset 4.
    ASSERT_EQ(std::fseek(ships, 4, SEEK_SET), 0);
    EXPECT_TRUE(platform::writeBlock(ships, "xy", 2));
    EXPECT_TRUE(platform::closeStream(ships));
    // Opening for reading and closing again must leave no trace in the log.
    std::FILE* read = platform::openStream("game/ship.hst", "rb");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(platform::closeReadStream(read));
    EXPECT_TRUE(platform::truncateFile("game/ship.hst", 8));
    EXPECT_TRUE(platform::syncFile("game/ship.hst"));
    // Receives the name of the temporary file, which replaceFile needs below and which the
    // expected log is built from.
    XString temp;
    std::FILE* replacement = platform::createReplacementStream("game/Drask.ini", temp);
    ASSERT_NE(replacement, nullptr);
    // A plain close is no barrier and nothing was written, so the replacement has just its
    // creation in the log before it is moved into place.
    EXPECT_TRUE(platform::closeStream(replacement));
    EXPECT_TRUE(platform::replaceFile(temp, "game/Drask.ini"));
    EXPECT_TRUE(platform::removeFile("Drask.log"));
    EXPECT_TRUE(platform::syncDirectory("game"));
    std::vector<platform::RecordedChange> record = platform::stopRecording();

    using K = platform::ChangeKind;
    const std::string tempPath(platform::nativePath(temp));
    const std::string ini(platform::nativePath("game/Drask.ini"));
    const std::string shipFile(platform::nativePath("game/ship.hst"));
    const std::string game(platform::nativePath("game"));
    // `to` is filled for a replacement alone. `offset` is the position of a write, or the new
    // length for a truncation, as the 8 below; `bytes` is what a write put there.
    struct Expected {
        K kind;
        std::string path, to;
        long offset;
        std::string bytes;
    } expected[] = {
        {K::kOpenedEmpty, "Drask.log", "", 0, ""},
        {K::kWritten, "Drask.log", "", 0, "ab"},
        {K::kWritten, "Drask.log", "", 2, "c"},
        {K::kFileSynced, "Drask.log", "", 0, ""},
        {K::kWritten, std::string(platform::nativePath("game\\ship.hst")), "", 4, "xy"},
        {K::kTruncated, shipFile, "", 8, ""},
        {K::kFileSynced, shipFile, "", 0, ""},
        {K::kCreated, tempPath, "", 0, ""},
        {K::kReplaced, tempPath, ini, 0, ""},
        {K::kRemoved, "Drask.log", "", 0, ""},
        {K::kDirectorySynced, game, "", 0, ""},
    };
    // An ASSERT, because the loop uses one index for both lists and would run past the end of
    // `expected` if the log were longer.
    ASSERT_EQ(record.size(), std::size(expected));
    for (std::size_t i = 0; i < record.size(); ++i) {
        SCOPED_TRACE("change " + std::to_string(i));
        EXPECT_EQ(record[i].kind, expected[i].kind);
        EXPECT_EQ(record[i].path, expected[i].path);
        EXPECT_EQ(record[i].to, expected[i].to);
        EXPECT_EQ(record[i].offset, expected[i].offset);
        EXPECT_EQ(record[i].bytes, expected[i].bytes);
    }
    // The first stop handed the whole log over, so a second one must find nothing left.
    EXPECT_TRUE(platform::stopRecording().empty()) << "nothing is logged once stopped";
}

}  // namespace
