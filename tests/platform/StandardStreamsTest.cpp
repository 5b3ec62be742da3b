// The standard descriptors and appended lines: a closed console never lends
// its place to a file, a reader that went away makes a write fail instead of
// ending the process, and a line appended lands whole at the file's end.

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "Platform.h"
#include "TestSupport.h"

namespace {

#if !defined(_WIN32)
// In a child: the descriptors in `closed` are closed, the streams are
// guarded, then a file is opened and the console written: 0 when the file got
// none of the console's place and none of its lines.
int consoleStaysOutOfFiles(const std::vector<int>& closed, const std::string& file) {
    // The test's own console is kept out of it.
    int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
    close(nowhere);
    for (int fd : closed) close(fd);
    platform::guardStandardStreams();
    std::FILE* opened = platform::openStream(file.c_str(), "wb");
    if (!opened) return 10;
    if (fileno(opened) <= STDERR_FILENO) return 11;
    std::printf("console line\n");
    std::fflush(stdout);
    std::fprintf(stderr, "error line\n");
    platform::closeStream(opened);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) == -1) return 20 + fd;
    return 0;
}
#endif

TEST(StandardStreams, ClosedOnesAreOpenedOnTheNullDevice) {
    SKIP_UNLESS(platformCanMakeWritesFail());
#if !defined(_WIN32)
    const struct {
        const char* name;
        std::vector<int> closed;
    } cases[] = {
        {"none closed", {}},
        {"input and output", {STDIN_FILENO, STDOUT_FILENO}},
        {"output alone", {STDOUT_FILENO}},
        {"all three", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
        {"error alone", {STDERR_FILENO}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.file("Drask.log");
        EXPECT_EQ(runInChild([&] { return consoleStaysOutOfFiles(c.closed, file); }), 0);
        EXPECT_EQ(readTextFile(file), "");
    }
#endif
}

TEST(StandardStreams, AConsoleWhoseReaderHasGoneFailsTheWriteOnly) {
    SKIP_UNLESS(platformCanMakeWritesFail());
#if !defined(_WIN32)
    int status = runInChild([] {
        int ends[2];
        if (pipe(ends) != 0) return 10;
        close(ends[0]);
        platform::guardStandardStreams();
        // Without the guard the process ends here, by SIGPIPE.
        ssize_t written = write(ends[1], "x", 1);
        return written == -1 && errno == EPIPE ? 0 : 11;
    });
    EXPECT_EQ(status, 0);
#endif
}

TEST(AppendToFile, EachCallLandsWholeAtTheEnd) {
    TempDir dir;
    makeDirectory(dir.file("folder"));
    writeTextFile(dir.file("old.txt"), "first\n");
    struct Case {
        const char* name;
        std::string path;
        bool appended;
        std::string after;  // what the file holds then
    } cases[] = {
        {"a missing file is created", dir.file("new.txt"), true, "line\n"},
        {"an existing file keeps what it held", dir.file("old.txt"), true, "first\nline\n"},
        {"a folder in the way", dir.file("folder"), false, ""},
        {"no folder for it", dir.file("none/new.txt"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::appendToFile(c.path.c_str(), "line\n", 5), c.appended);
        if (c.appended) {
            EXPECT_EQ(readTextFile(c.path), c.after);
        }
    }
    EXPECT_TRUE(platform::appendToFile(dir.file("old.txt").c_str(), "again\n", 6));
    EXPECT_EQ(readTextFile(dir.file("old.txt")), "first\nline\nagain\n");
}

TEST(AppendToFile, AFullDiskFailsIt) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    EXPECT_FALSE(platform::appendToFile("/dev/full", "line\n", 5));
}

}  // namespace
