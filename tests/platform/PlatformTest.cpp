/*
 * Exercises the platform layer's paths, streams, replacements, truncation and disk space queries,
 * mostly on real files in temporary folders. Files written through the platform calls are usually
 * read back through helpers that go round them, so a fault on one side does not hide behind the
 * other. Predicates such as platformHasDriveLetters() pick the expected column of a table or skip
 * a test the host cannot run. The replacement tests follow the order a caller must keep: create
 * the temporary stream beside the target, write, close, and only then rename it over the target.
 * The working directory, the umask and the fault plan reach beyond a single call, so the tests
 * that touch them depend on the order of their steps.
 */
#include "Platform.h"

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "FaultPlan.h"
#include "SmallFileSystem.h"
#include "TestSupport.h"

namespace {

// Separators are exchanged one for one, so a doubled backslash becomes a doubled slash:
// "C:\\HOST\\\\ship.hst" gives "C:/HOST//ship.hst". Only a leading backslash is dropped; a leading
// "/" stays, which keeps absolute POSIX paths absolute.
TEST(NativePath, HostFormsBecomeNativePaths) {
    // With drive letters a path keeps its meaning as typed; without them the
    // separators become "/" and the root of the current drive becomes the
    // working directory.
    struct Case {
        const char* typed;
        // Expected where there are no drive letters; elsewhere the typed form itself is expected
        // back.
        const char* posix;
    } cases[] = {
        {"\\Drask.log", "Drask.log"},
        {"C:\\HOST\\ship.hst", "C:/HOST/ship.hst"},
        {"C:\\HOST\\\\ship.hst", "C:/HOST//ship.hst"},
        {"c:/host/ship.hst", "c:/host/ship.hst"},
        {"/games/one\\ship.hst", "/games/one/ship.hst"},
        {"games/one/gen.hst", "games/one/gen.hst"},
        {"\\games\\one\\gen.hst", "games/one/gen.hst"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_STREQ(platform::nativePath(c.typed), platformHasDriveLetters() ? c.typed : c.posix);
    }
    EXPECT_STREQ(platform::nativePath(nullptr), "") << "no path is the empty path";
}

// One folder, however it is typed, has one absolute form; the history tells
// games apart by it.
TEST(AbsolutePath, EverySpellingOfAFolderGivesOnePath) {
    // Declared before the WorkingDirectory below, so it is destroyed after it and the folder
    // outlives its use as the working directory.
    TempDir dir;
    makeDirectory(dir.file("game"));
    // Has to exist, because some of the spellings below go through "sub" and back out by "..".
    makeDirectory(dir.file("sub"));
    // Taken before the working directory changes and copied into a string, so later calls cannot
    // alter it.
    const std::string typedInFull(platform::absolutePath(dir.file("game").c_str()));
    WorkingDirectory here(dir.path());
    // Where there are drive letters the working directory is a drive of the
    // test's own, which names the folder by another letter.
    const std::string resolved(platform::absolutePath("game"));
    // An empty result for every spelling would satisfy the equalities below, so it is ruled out
    // first.
    ASSERT_FALSE(resolved.empty());
    EXPECT_NE(resolved.find("game"), std::string::npos) << resolved;
    if (!platformHasDriveLetters()) {
        EXPECT_EQ(resolved, typedInFull);
    }
    // Covers a leading "./", one or two trailing separators, a detour through a neighbouring
    // folder, and the same with backslashes.
    for (const char* spelling : {"game", "./game", "game/", "./game/", "game//", "sub/../game", "sub\\..\\game",
                                 ".\\game\\"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(std::string(platform::absolutePath(spelling)), resolved);
    }
    EXPECT_EQ(std::string(platform::absolutePath("")), std::string(platform::absolutePath(".")))
        << "the empty path is the working directory";
    EXPECT_EQ(std::string(platform::absolutePath("game/..")), std::string(platform::absolutePath("")));
    // Two different folders must stay apart; a function that gave one answer to everything would
    // pass the checks above.
    EXPECT_NE(std::string(platform::absolutePath("sub")), resolved);
}

TEST(NativePath, DriveLettersBackslashesAndTheRootOfTheCurrentDrive) {
    SKIP_UNLESS(platformHasDriveLetters());
    TempDir work;
    TempDir other;
    makeDirectory(other.file("sub"));
    WorkingDirectory cwd(work.path());
    // other.path() begins with a drive letter; its separators are backslashes.
    ASSERT_EQ(other.path()[1], ':');
    struct Case {
        std::string typed;
        std::string lands;
    } cases[] = {
        {"\\root.bin", work.file("root.bin")},
        {other.path() + "\\sub\\back.bin", other.file("sub/back.bin")},
        {other.path() + "/sub/forward.bin", other.file("sub/forward.bin")},
        {other.path() + "\\sub/mixed.bin", other.file("sub/mixed.bin")},
        {"\\..\\..\\up.bin", work.file("up.bin")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::FILE* f = platform::openStream(c.typed.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // A lone newline is the telling byte: a stream in text mode would write it as two bytes on
        // a system with drive letters.
        EXPECT_TRUE(platform::writeBlock(f, "\n", 1));
        EXPECT_TRUE(platform::closeStream(f));
        EXPECT_EQ(readTextFile(c.lands), "\n") << "written untranslated";
        EXPECT_TRUE(platform::pathExists(c.typed.c_str()));
    }
}

TEST(Replacement, ReplacesAnExistingFileWithDriveLetterPaths) {
    TempDir dir;
    writeTextFile(dir.file("Drask.ini"), "old");
    const std::string target = dir.path() + "\\Drask.ini";
    // Receives the name of the temporary file, which the caller needs for the rename.
    XString temp;
    std::FILE* f = platform::createReplacementStream(target.c_str(), temp);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform::writeBlock(f, "new\n", 4));
    // Closed before the rename, so the whole content is in the file by the time the target's name
    // points to it.
    EXPECT_TRUE(platform::closeStreamDurably(f));
    EXPECT_TRUE(platform::replaceFile(temp, target.c_str())) << "an existing file is replaced";
    EXPECT_EQ(readTextFile(dir.file("Drask.ini")), "new\n") << "written untranslated";
    // The rename moved the temporary file, so its name is gone and nothing is left to clean up.
    EXPECT_FALSE(fileExists(std::string(temp)));
}

// The folder whose sync makes a replaced file's new name durable.
TEST(Replacement, TheFolderThatHoldsAFile) {
    // Without drive letters the path is made native first: "\\Drask.ini" becomes "Drask.ini",
    // which has no folder part, and "C:\\Drask.ini" becomes "C:/Drask.ini", whose folder is "C:".
    // With them a root keeps its separator, since "C:" alone means the current folder of that
    // drive and "C:\\" its root.
    struct Case {
        const char* typed;
        const char* posix;
        const char* drives;
    } cases[] = {
        {"Drask.ini", "", ""},
        {"host\\Drask.ini", "host", "host"},
        {"a/b\\Drask.ini", "a/b", "a/b"},
        {"/Drask.ini", "/", "/"},
        {"\\Drask.ini", "", "\\"},
        {"C:Drask.ini", "", "C:"},
        {"C:\\Drask.ini", "C:", "C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_STREQ(platform::folderOf(c.typed), platformHasDriveLetters() ? c.drives : c.posix);
    }
}

TEST(Streams, OpenWriteAndCloseReportSuccess) {
    TempDir dir;
    std::FILE* f = platform::openStream((dir.path() + "\\out.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform::putByte(f, 0x41));
    EXPECT_TRUE(platform::writeBlock(f, "BC", 2));
    // A block of no bytes counts as written, although fwrite returns 0 for it.
    EXPECT_TRUE(platform::writeBlock(f, "", 0));
    EXPECT_TRUE(platform::closeStream(f));
    EXPECT_EQ(readTextFile(dir.file("out.bin")), "ABC");
}

TEST(Streams, AFolderIsNeverOpenedAsAFile) {
    TempDir dir;
    makeDirectory(dir.file("ship.hst"));
    // The reading modes matter most: on POSIX systems fopen can open a folder for reading and only
    // the first read fails.
    for (const char* mode : {"rb", "rb+", "wb", "r"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(platform::openStream(dir.file("ship.hst").c_str(), mode), nullptr);
        // Starts at a value other than -1, so the check shows that the failed open set it.
        std::int64_t length = 0;
        EXPECT_EQ(platform::openStream(dir.file("ship.hst").c_str(), mode, &length), nullptr);
        EXPECT_EQ(length, -1);
    }
    platform::FileBytes content;
    EXPECT_FALSE(platform::readFileBytes(dir.file("ship.hst").c_str(), content));
}

// The length of a file is told from one look at it when it is opened, for
// reading and for updating alike, and a whole file reads as what it holds:
// empty, shorter than a stream buffer, a buffer exactly, and longer.
TEST(Streams, LengthsAndWholeFilesAsTheyAreOnDisk) {
    TempDir dir;
    const std::string path = dir.file("file.bin");
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{107}, std::size_t{4096}, std::size_t{53502}}) {
        SCOPED_TRACE(size);
        Bytes bytes(size);
        // The values run 3, 10, 17 and wrap at 256, so neighbours differ and a shift by one byte
        // shows. The larger sizes hold every byte value, including those a text stream would
        // translate.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
        writeBytes(path, bytes);

        // Neither a length nor the -1 of a failed open, so an untouched value would be noticed.
        std::int64_t told = -2;
        std::FILE* read = platform::openStream(path.c_str(), "rb", &told);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(told, static_cast<std::int64_t>(size));
        EXPECT_EQ(platform::fileLength(read), static_cast<std::int64_t>(size));
        EXPECT_TRUE(platform::closeReadStream(read));

        {
            // The holder keeps the stream and get() only lends it. The explicit close() is there
            // for its result, which a destructor could not report.
            platform::OpenStream update(platform::openStream(path.c_str(), "rb+"));
            ASSERT_TRUE(update);
            EXPECT_EQ(platform::fileLength(update.get()), static_cast<std::int64_t>(size));
            EXPECT_TRUE(update.close());
        }

        platform::FileBytes content;
        ASSERT_TRUE(platform::readFileBytes(path.c_str(), content));
        // Must stop the test on a mismatch: the comparison below reads as many bytes from content
        // as were written and would run past a shorter buffer.
        ASSERT_EQ(content.size, size);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), content.bytes.get()));
    }
    std::int64_t told = 0;
    EXPECT_EQ(platform::openStream(dir.file("absent.bin").c_str(), "rb", &told), nullptr);
    EXPECT_EQ(told, -1);
}

TEST(Streams, CloseReportsAWriteThatNeverReachedTheDisk) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    TempDir dir;
    // The device /dev/full opens normally and refuses every write for lack of space, which gives a
    // full disk without filling one.
    makeSymlink("/dev/full", dir.file("full"));
    std::FILE* f = platform::openStream(dir.file("full").c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform::putByte(f, 1)) << "buffered: the failure shows at the flush";
    EXPECT_FALSE(platform::closeStream(f));
}

TEST(PathExists, OnlyAbsenceCountsAsMissing) {
    TempDir dir;
    writeTextFile(dir.file("file"), "x");
    struct Case {
        std::string path;
        bool exists;
    };
    // "missing/child" and "file/child" fail for different reasons, an absent folder and a parent
    // that is no folder, and both count as missing.
    std::vector<Case> cases = {
        {dir.file("file"), true},
        {dir.path(), true},
        {dir.file("missing"), false},
        {dir.file("missing/child"), false},
        {dir.file("file/child"), false},
        {dir.path() + "\\file", true},
    };
    if (platformHasPosixFiles()) {
        // The link's target does not exist, yet the name is taken, so the link itself has to be
        // looked at and not what it points to.
        makeSymlink(dir.file("gone"), dir.file("dangling"));
        cases.push_back({dir.file("dangling"), true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::pathExists(c.path.c_str()), c.exists);
    }
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> entriesOf(const std::string& path) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, which the callers' expected counts then
    // catch.
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, so the names are sorted to make lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Replacement, CreatedBesideTheTargetUnderAFreshName) {
    TempDir dir;
    makeDirectory(dir.file("sub"));
    writeTextFile(dir.file("sub/Drask.ini"), "old");
    const bool modes = platformHasPosixFiles();
    if (modes) {
        // Differs both from the 0600 that mkstemp gives and from the usual 0644, so only
        // permissions copied from the target can match.
        ASSERT_EQ(chmod(dir.file("sub/Drask.ini").c_str(), 0640), 0);
    }

    XString first, second;
    std::FILE* a = platform::createReplacementStream((dir.path() + "\\sub\\Drask.ini").c_str(), first);
    // Asked for while the first stream is still open and for the same target spelled with slashes,
    // so the two names must not collide.
    std::FILE* b = platform::createReplacementStream(dir.file("sub/Drask.ini").c_str(), second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(std::string(first), std::string(second));
    std::string prefix(platform::nativePath((dir.path() + "\\sub\\").c_str()));
    EXPECT_EQ(std::string(first).substr(0, prefix.size()), prefix) << first;
    // The old Drask.ini and the two temporary files. Lying in the target's own folder keeps the
    // later rename within one file system.
    EXPECT_EQ(entriesOf(dir.file("sub")).size(), 3u);
    if (modes) {
        struct stat info;
        ASSERT_EQ(stat(first, &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << "the replacement keeps the target's permissions";
    }

    EXPECT_TRUE(platform::writeBlock(a, "new\n", 4));
    EXPECT_TRUE(platform::closeStreamDurably(a));
    EXPECT_TRUE(platform::closeStream(b));
    EXPECT_TRUE(platform::replaceFile(first, dir.file("sub/Drask.ini").c_str()));
    EXPECT_EQ(readTextFile(dir.file("sub/Drask.ini")), "new\n");
    // A replacement that is given up has to be closed and removed by its caller; after that only
    // the target remains.
    EXPECT_TRUE(platform::removeFile(second));
    EXPECT_EQ(entriesOf(dir.file("sub")), std::vector<std::string>{"Drask.ini"});
}

TEST(Replacement, NewFileGetsTheUsualPermissions) {
    SKIP_UNLESS(platformHasPosixFiles());
    TempDir dir;
    // The umask belongs to the whole process, so it is set just around the creation and put back
    // before the first ASSERT, which could leave the test early. With 022, the usual 0666 becomes
    // 0644.
    mode_t mask = umask(022);
    XString temp;
    std::FILE* f = platform::createReplacementStream(dir.file("new.ini").c_str(), temp);
    umask(mask);
    ASSERT_NE(f, nullptr);
    struct stat info;
    ASSERT_EQ(stat(temp, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_TRUE(platform::closeStream(f));
}

TEST(Replacement, NoFolderNoReplacement) {
    TempDir dir;
    // Starts non-empty to show that a failure clears it, so a caller cannot go on to rename or
    // remove a file by an old name.
    XString temp("stale");
    EXPECT_EQ(platform::createReplacementStream(dir.file("missing/Drask.ini").c_str(), temp), nullptr);
    EXPECT_TRUE(temp.isEmpty());
}

TEST(Replacement, DurableCloseReportsAWriteThatNeverReachedTheDisk) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    TempDir dir;
    makeSymlink("/dev/full", dir.file("full"));
    std::FILE* f = platform::openStream(dir.file("full").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Succeeds because the byte only reaches the stream's buffer; the durable close has to flush
    // it and pass on the failure.
    EXPECT_TRUE(platform::writeBlock(f, "x", 1));
    EXPECT_FALSE(platform::closeStreamDurably(f));
}

TEST(Replacement, AFailedReplaceLeavesBothFiles) {
    TempDir dir;
    writeTextFile(dir.file("new"), "new");
    // A file cannot be renamed over a folder, and the file inside would show any attempt to clear
    // the target away first.
    makeDirectory(dir.file("target"));
    writeTextFile(dir.file("target/inside"), "kept");
    EXPECT_FALSE(platform::replaceFile(dir.file("new").c_str(), dir.file("target").c_str()));
    EXPECT_EQ(readTextFile(dir.file("new")), "new");
    EXPECT_EQ(readTextFile(dir.file("target/inside")), "kept");
    // With no source the existing destination must survive, so it may not be deleted ahead of the
    // rename.
    EXPECT_FALSE(platform::replaceFile(dir.file("missing").c_str(), dir.file("new").c_str()));
    EXPECT_EQ(readTextFile(dir.file("new")), "new");
    EXPECT_TRUE(platform::removeFile(dir.file("new").c_str()));
    EXPECT_FALSE(platform::removeFile(dir.file("new").c_str()));
}

TEST(Truncate, CutsOrLengthensARegularFileOnly) {
    struct Case {
        const char* name;
        long length;
        bool done;
        // Held as a string and built with an explicit length of 6 where zero bytes are expected,
        // since a plain literal would end at the first of them.
        std::string after;
    } cases[] = {
        {"cut", 2, true, "ab"},
        {"lengthened with zero bytes", 6, true, std::string("abcd\0\0", 6)},
        {"to nothing", 0, true, ""},
        {"a negative length", -1, false, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBytes(dir.file("mess.tmp"), bytesOf("abcd"));
        EXPECT_EQ(platform::truncateFile(dir.file("mess.tmp").c_str(), c.length), c.done);
        EXPECT_EQ(readTextFile(dir.file("mess.tmp")), c.after);
    }
    TempDir dir;
    makeDirectory(dir.file("folder"));
    // Exists and can be opened, so it is refused for its kind and not for being absent.
    const std::string device = platformHasDriveLetters() ? "NUL" : "/dev/null";
    for (const std::string& path : {dir.file("missing"), dir.file("folder"), device}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(platform::truncateFile(path.c_str(), 0)) << "not a regular file";
    }
    EXPECT_FALSE(fileExists(dir.file("missing"))) << "nothing is created";
}

}  // namespace

namespace {

// On a file system of its own nobody else writes to, the room told is the
// room there is, and it shrinks by the blocks a file takes.
TEST(DiskSpace, TellsTheRoomLeftAndWhatAFileTakesOfIt) {
    TempDir dir;
    const std::string disk = dir.file("disk");
    makeDirectory(disk);
    // Destroyed before dir, the reverse of their declaration, so the small file system goes before
    // the folder it sits in.
    SmallFileSystem small(disk, 1024 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "this machine lets no test mount a file system";
    platform::DiskSpace before = platform::diskSpaceOf(disk.c_str());
    ASSERT_TRUE(before.known);
    // With a block size of zero the file below would be one byte long and its expected cost zero.
    ASSERT_GT(before.blockSize, 0u);
    EXPECT_EQ(static_cast<long>(before.freeBytes), freeSpaceAt(disk));
    // Three blocks and one byte take four blocks.
    writeBytes(disk + "/file", Bytes(static_cast<std::size_t>(3 * before.blockSize + 1), 0x5A));
    platform::DiskSpace after = platform::diskSpaceOf(disk.c_str());
    ASSERT_TRUE(after.known);
    // The single byte past the third block costs a whole block: with blocks of 4096 bytes, a file
    // of 12289 bytes takes 16384.
    EXPECT_EQ(before.freeBytes - after.freeBytes, 4 * before.blockSize);
}

TEST(DiskSpace, NothingIsKnownOfAFolderThatIsNotThere) {
    TempDir dir;
    EXPECT_TRUE(platform::diskSpaceOf(dir.path().c_str()).known);
    EXPECT_FALSE(platform::diskSpaceOf(dir.file("missing").c_str()).known);
}

// The fault plan answers the next queries in order, then the system again.
TEST(DiskSpace, TheFaultPlanAnswersTheQueriesItIsGiven) {
    TempDir dir;
    // Two answers for three queries: 123 free bytes, then unknown, and the third query goes to the
    // system.
    platform::answerDiskSpaceQueries({123, platform::kUnknownDiskSpace});
    platform::DiskSpace first = platform::diskSpaceOf(dir.path().c_str());
    platform::DiskSpace second = platform::diskSpaceOf(dir.path().c_str());
    platform::DiskSpace third = platform::diskSpaceOf(dir.path().c_str());
    // The count includes the query that the system answered, not just the two from the plan.
    EXPECT_EQ(platform::diskSpaceQueries(), 3);
    EXPECT_TRUE(first.known);
    EXPECT_EQ(first.freeBytes, 123u);
    EXPECT_FALSE(second.known);
    EXPECT_TRUE(third.known);
    EXPECT_NE(third.freeBytes, 123u);
}

}  // namespace
