#include "Platform.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

TEST(NativePath, HostFormsBecomePosixPaths) {
    struct Case {
        const char* typed;
        const char* native;
    } cases[] = {
        {"\\Drask.log", "Drask.log"},
        {"C:\\HOST\\ship.hst", "C:/HOST/ship.hst"},
        {"C:\\HOST\\\\ship.hst", "C:/HOST//ship.hst"},
        {"/games/one\\ship.hst", "/games/one/ship.hst"},
        {"games/one/gen.hst", "games/one/gen.hst"},
        {"\\games\\one\\gen.hst", "games/one/gen.hst"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_STREQ(platform::nativePath(c.typed), c.native);
    }
}

TEST(Streams, OpenWriteAndCloseReportSuccess) {
    TempDir dir;
    std::FILE* f = platform::openStream((dir.path() + "\\out.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform::putByte(f, 0x41));
    EXPECT_TRUE(platform::writeBlock(f, "BC", 2));
    EXPECT_TRUE(platform::writeBlock(f, "", 0));
    EXPECT_TRUE(platform::closeStream(f));
    EXPECT_EQ(readTextFile(dir.file("out.bin")), "ABC");
}

TEST(Streams, CloseReportsAWriteThatNeverReachedTheDisk) {
    TempDir dir;
    makeSymlink("/dev/full", dir.file("full"));
    std::FILE* f = platform::openStream(dir.file("full").c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(platform::putByte(f, 1)) << "buffered: the failure shows at the flush";
    EXPECT_FALSE(platform::closeStream(f));
}

}  // namespace
