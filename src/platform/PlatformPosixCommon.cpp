// What the POSIX systems' seam and the in-memory one of the test programs
// share: paths in the host's conventions become the same native paths, and
// the process, its console and its clock are the real ones on both.

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "Platform.h"

namespace platform {

namespace {

// The native form of a path is as long as the path, less the backslash that
// names the root of the current drive (here the working directory).
bool namesDriveRoot(const char* path) { return path[0] == '\\'; }

std::size_t nativeLength(const char* path) { return std::strlen(path) - (namesDriveRoot(path) ? 1 : 0); }

// `out` holds nativeLength(path) + 1 bytes.
void writeNative(const char* path, char* out) {
    for (const char* c = path + (namesDriveRoot(path) ? 1 : 0); *c; ++c) *out++ = *c == '\\' ? '/' : *c;
    *out = '\0';
}

}  // namespace

XString nativePath(const char* path) {
    const char* typed = path ? path : "";
    XString native;
    writeNative(typed, native.resizedBuffer(static_cast<int>(nativeLength(typed))));
    return native;
}

XString folderOf(const char* path) {
    XString native = nativePath(path);
    const char* p = native;
    const char* slash = std::strrchr(p, '/');
    if (!slash) return XString();
    return XString(p, static_cast<int>(slash == p ? 1 : slash - p));
}

const char* textLineEnd() { return "\n"; }

void guardStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        int nowhere = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (nowhere >= 0 && nowhere != fd) {
            dup2(nowhere, fd);
            close(nowhere);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void pauseMilliseconds(long milliseconds) {
    if (milliseconds <= 0) return;
    struct timespec pause;
    pause.tv_sec = static_cast<time_t>(milliseconds / 1000);
    pause.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    (void)nanosleep(&pause, nullptr);
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

}  // namespace platform
