// The platform seam on Windows: paths, opening, replacing and truncating
// files, and the fault plan's way of ending the process.

// The Windows headers come first: rand_s is only declared when _CRT_RAND_S is
// defined before the C library's own headers are read.
#define _CRT_RAND_S
#include <windows.h>
#include <errno.h>
#include <limits.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "Platform.h"

#include <cstring>

#include "FaultHooks.h"

namespace platform {

using faults::countedClose;
using faults::countedOperation;

#if defined(DRASK_FAULT_INJECTION)

void faults::endProcessAbruptly() {
    // As a task manager's "end task" would: no clean-up, nothing flushed.
    TerminateProcess(GetCurrentProcess(), 137);
    std::_Exit(137);
}

#endif

// Paths keep their native meaning: drive letters, "\" and "/" alike.
XString nativePath(const char* path) { return XString(path ? path : ""); }

std::FILE* openStream(const char* path, const char* mode, long* length) {
    // Text is read untranslated: readLine takes LF and CR LF itself, the C
    // library's translation would swallow the CR of a CR CR LF, and its
    // positions in a translated stream go wrong around a lone CR.
    if (std::strcmp(mode, "r") == 0) mode = "rb";
    // The path is its own native form, and a folder never opens.
    std::FILE* stream = std::fopen(path ? path : "", mode);
    if (length) *length = stream ? fileLength(stream) : -1;
    return stream;
}

long fileLength(std::FILE* stream) {
    __int64 length = _filelengthi64(_fileno(stream));
    if (length < 0 || length > LONG_MAX) return -1;
    return static_cast<long>(length);
}

bool pathExists(const char* path) {
    XString native = nativePath(path);
    if (GetFileAttributesA(native) != INVALID_FILE_ATTRIBUTES) return true;
    DWORD why = GetLastError();
    return why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND;
}

namespace {

constexpr int kTempNameAttempts = 100;

}  // namespace

std::FILE* createReplacementStream(const char* path, XString& tempPath) {
    XString native = nativePath(path);
    const char* p = native;
    const char* cut = nullptr;
    for (const char* c = p; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') cut = c;
    XString directory = cut ? XString(p, static_cast<int>(cut - p + 1)) : XString();
    XString base(cut ? cut + 1 : p);
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        unsigned int high = 0;
        unsigned int low = 0;
        if (rand_s(&high) != 0 || rand_s(&low) != 0) break;
        XString candidate;
        candidate.format("%s%s.%08x%08x", static_cast<const char*>(directory), static_cast<const char*>(base),
                         high, low);
        int fd = -1;
        errno_t failed = _sopen_s(&fd, candidate, _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT | _O_NOINHERIT,
                                  _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (failed == EEXIST) continue;
        if (failed != 0) break;
        std::FILE* stream = _fdopen(fd, "w");
        if (!stream) {
            _close(fd);
            _unlink(candidate);
            break;
        }
        tempPath = candidate;
        return stream;
    }
    tempPath.clear();
    return nullptr;
}

bool closeStreamDurably(std::FILE* stream) {
    return countedClose(stream, [&] {
        bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
        bool committed = flushed && _commit(_fileno(stream)) == 0;
        bool closed = std::fclose(stream) == 0;
        return flushed && committed && closed;
    });
}

// rename does not replace an existing file here; the replacing move does, in
// one step on the same volume.
bool replaceFile(const char* from, const char* to) {
    XString nativeFrom = nativePath(from);
    XString nativeTo = nativePath(to);
    return countedOperation(nullptr, [&] {
        return MoveFileExA(nativeFrom, nativeTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
}

bool truncateFile(const char* path, long length) {
    if (length < 0) return false;
    XString native = nativePath(path);
    int fd = -1;
    if (_sopen_s(&fd, native, _O_WRONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
        return false;
    bool cut = countedOperation(nullptr, [&] { return _chsize_s(fd, length) == 0; });
    bool closed = _close(fd) == 0;
    return cut && closed;
}

}  // namespace platform
