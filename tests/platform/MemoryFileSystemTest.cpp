// What the in-memory system does beyond the table it shares with the POSIX
// one: a disk that fills up, and a program stopped as a kill stops it.

#include <string>

#include <gtest/gtest.h>

#include "MemoryFileSystem.h"
#include "Platform.h"

namespace {

std::string contentOf(const char* path) {
    std::string bytes;
    return platform::memory::getFile(path, bytes) ? bytes : "(none)";
}

// What fits is written, as on a full disk, and nothing after it: the room
// told is what is left, and every way of growing a file fails at the end.
TEST(MemoryFileSystem, AFullDiskTakesWhatFitsAndNoMore) {
    platform::memory::reset("/room");
    platform::memory::limitFreeRoom(10);
    EXPECT_EQ(platform::diskSpaceOf("").freeBytes, 0u) << "the empty path names no folder";
    EXPECT_EQ(platform::diskSpaceOf(".").freeBytes, 10u);
    std::FILE* f = platform::openStream("a", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform::writeBlock(f, "12345678", 8));
    EXPECT_TRUE(platform::writeBlock(f, "abcde", 5)) << "buffered: the failure shows at the close";
    EXPECT_FALSE(platform::closeStream(f));
    EXPECT_EQ(contentOf("a"), "12345678ab");
    EXPECT_EQ(platform::diskSpaceOf(".").freeBytes, 0u);
    EXPECT_FALSE(platform::appendToFile("a", "x", 1));
    EXPECT_FALSE(platform::truncateFile("a", 11));
    EXPECT_TRUE(platform::truncateFile("a", 4));
    EXPECT_EQ(platform::diskSpaceOf(".").freeBytes, 6u) << "a cut gives its room back";
    platform::memory::limitFreeRoom(platform::memory::kNoLimit);
    EXPECT_TRUE(platform::appendToFile("a", "xyz", 3));
    EXPECT_EQ(contentOf("a"), "1234xyz");
}

// From the stop on, nothing the program does reaches a file: what its
// streams still buffer is lost, and it opens, removes, renames and locks
// nothing. When it ends, its locks go as a dead process's do.
TEST(MemoryFileSystem, AStoppedProgramChangesNothingMoreAndItsLocksGoWhenItEnds) {
    platform::memory::reset("/stop");
    ASSERT_TRUE(platform::memory::putFile("kept", "kept"));
    platform::memory::startProcess();
    platform::FileLock held;
    ASSERT_EQ(held.take("kept"), platform::LockOutcome::kTaken);
    std::FILE* f = platform::openStream("kept", "rb+");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform::writeBlock(f, "lost", 4));
    platform::memory::stopProcess();
    EXPECT_TRUE(platform::memory::processStopped());
    EXPECT_FALSE(platform::closeStream(f));
    EXPECT_EQ(platform::openStream("new", "wb"), nullptr);
    EXPECT_FALSE(platform::removeFile("kept"));
    EXPECT_FALSE(platform::replaceFile("kept", "other"));
    EXPECT_FALSE(platform::appendToFile("kept", "x", 1));
    EXPECT_FALSE(platform::syncFile("kept"));
    EXPECT_EQ(contentOf("kept"), "kept");
    EXPECT_EQ(platform::pathKind("new"), platform::PathKind::kMissing);
    platform::memory::endProcess();
    EXPECT_FALSE(platform::memory::processStopped());
    platform::FileLock next;
    EXPECT_EQ(next.take("kept"), platform::LockOutcome::kTaken) << "the stopped program's lock is gone";
}

}  // namespace
