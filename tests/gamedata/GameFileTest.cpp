/*
 * Checks how names are turned into paths in the game directory and how files there are opened for
 * reading, updating in place or overwriting. Each test sets the game directory through a
 * GameDirScope and uses temporary directories for real files, then judges an open by the returned
 * stream and by the bytes left on disk. Streams are closed before the file is read back, since
 * buffered output may not have reached it earlier.
 */
#include "GameFile.h"

#include <gtest/gtest.h>

#include "GameDirScope.h"
#include "TestSupport.h"

namespace {


// An empty directory still gets the separator, giving "\ship.hst", although openGameFile takes an
// empty directory as the working directory.
TEST(GameFilePath, JoinsWithOneBackslashAndNormalisesNothing) {
    struct Case {
        const char* dir;
        const char* path;
    } cases[] = {
        {"C:\\HOST", "C:\\HOST\\ship.hst"},
        {"", "\\ship.hst"},
        {"C:\\HOST\\", "C:\\HOST\\\\ship.hst"},
        {"/games/a/", "/games/a/\\ship.hst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        GameDirScope scope(c.dir);
        EXPECT_STREQ(gameFilePath(XString("ship.hst")), c.path);
    }
}

// The steps build on one another through the same file: "abcd" becomes "Xbcd", then empty.
TEST(OpenGameFile, ModesReadUpdateAndOverwrite) {
    TempDir dir;
    GameDirScope scope(dir.path());
    writeTextFile(dir.file("ship.hst"), "abcd");

    std::FILE* r = openGameFile("ship.hst", false, kOpenRead);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::fgetc(r), 'a');
    std::fclose(r);

    std::FILE* w = openGameFile("ship.hst", false, kOpenInPlace);
    ASSERT_NE(w, nullptr);
    std::fputc('X', w);
    std::fclose(w);
    EXPECT_EQ(readTextFile(dir.file("ship.hst")), "Xbcd") << "update writes in place, never truncates";

    EXPECT_EQ(openGameFile("none.hst", false, kOpenInPlace), nullptr);
    EXPECT_FALSE(fileExists(dir.file("none.hst"))) << "update never creates";

    std::FILE* o = openGameFile("ship.hst", false, kOpenOverwrite);
    ASSERT_NE(o, nullptr);
    // Nothing is written, so opening alone must have emptied the file.
    std::fclose(o);
    EXPECT_EQ(readBytes(dir.file("ship.hst")).size(), 0u) << "overwrite empties";

    std::FILE* other = openGameFile("ship.hst", false, 'x');
    ASSERT_NE(other, nullptr) << "an unknown letter reads";
    // A stream opened for reading refuses the write.
    EXPECT_EQ(std::fputc('y', other), EOF);
    std::fclose(other);
}

TEST(OpenGameFile, FallbackToTheWorkingDirectoryOnlyForReading) {
    TempDir game;
    TempDir work;
    writeTextFile(work.file("hullspec.dat"), "H");
    GameDirScope scope(game.path());
    WorkingDirectory cwd(work.path());

    std::FILE* found = openGameFile("hullspec.dat", true, kOpenRead);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::fgetc(found), 'H');
    std::fclose(found);

    EXPECT_EQ(openGameFile("hullspec.dat", false, kOpenRead), nullptr);
    EXPECT_EQ(openGameFile("hullspec.dat", true, kOpenInPlace), nullptr);
    // An unknown letter reads, yet does not get the fallback that kOpenRead has.
    EXPECT_EQ(openGameFile("hullspec.dat", true, 'x'), nullptr);

    // Both directories now hold the file, and its first byte tells which copy was opened.
    writeTextFile(game.file("hullspec.dat"), "G");
    std::FILE* preferred = openGameFile(XString("hullspec.dat"), true, kOpenRead);
    ASSERT_NE(preferred, nullptr);
    EXPECT_EQ(std::fgetc(preferred), 'G') << "the game directory comes first";
    std::fclose(preferred);
}

TEST(OpenGameFile, EmptyGameDirMeansTheWorkingDirectory) {
    TempDir work;
    WorkingDirectory cwd(work.path());
    GameDirScope scope("");
    // The fallback flag is false, so the file lands here only because the directory is empty.
    std::FILE* o = openGameFile("Drask.log", false, kOpenOverwrite);
    ASSERT_NE(o, nullptr);
    std::fclose(o);
    EXPECT_TRUE(fileExists(work.file("Drask.log")));
}

}  // namespace
