// The Windows headers come first: rand_s is only declared when _CRT_RAND_S is
// defined before the C library's own headers are read.
#if defined(_WIN32)
#define _CRT_RAND_S
#include <windows.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <sys/stat.h>
#else
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Platform.h"

#include <cstring>

#if defined(DRASK_FAULT_INJECTION)
#include "FaultPlan.h"
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif
#endif

namespace platform {

// The test-only fault plan. A build with DRASK_FAULT_INJECTION counts every
// write, flush and close of a written stream and can make one of them fail;
// the production build compiles these helpers to nothing.
namespace {

#if defined(DRASK_FAULT_INJECTION)

long gFaultAt = 0;          // 0: nothing armed
bool gCarriedOut = false;   // the failing operation is done all the same
long gOperations = 0;       // counted since the plan was last armed
std::FILE* gFaulted = nullptr;  // the stream the injected fault hit

// True when this operation is the one that must fail. A stream that was hit
// keeps failing its later flushes and closes, as a stream with its error flag
// set does.
bool injectFault(std::FILE* stream) {
    ++gOperations;
    if (gFaultAt > 0 && gOperations == gFaultAt) {
        if (!gCarriedOut) gFaulted = stream;
        return true;
    }
    return stream == gFaulted;
}

// Whether an operation that fails is first carried out.
bool carriedOut() { return gCarriedOut; }

// What an injected failure of a flush or close loses: the bytes still in the
// buffer never reach the file (unless the failing operation is carried out).
void dropBufferedBytes(std::FILE* stream) {
    if (gCarriedOut) {
        std::fflush(stream);
        return;
    }
#if defined(__GLIBC__)
    __fpurge(stream);
#else
    (void)stream;
#endif
}

void forgetStream(std::FILE* stream) {
    if (stream == gFaulted) gFaulted = nullptr;
}

#else

constexpr bool injectFault(std::FILE*) { return false; }
constexpr bool carriedOut() { return false; }
inline void dropBufferedBytes(std::FILE*) {}
inline void forgetStream(std::FILE*) {}

#endif

// An injected failure of a close: the buffered bytes are lost, and the stream
// is closed all the same.
[[maybe_unused]] bool closeAfterInjectedFault(std::FILE* stream) {
    dropBufferedBytes(stream);
    forgetStream(stream);
    std::fclose(stream);
    return false;
}

}  // namespace

#if defined(DRASK_FAULT_INJECTION)

void failNthWriteOperation(long n, bool carryOut) {
    gFaultAt = n;
    gCarriedOut = carryOut;
    gOperations = 0;
    gFaulted = nullptr;
}

void disarmWriteFaults() {
    gFaultAt = 0;
    gFaulted = nullptr;
}

long writeOperationsCounted() { return gOperations; }

#endif

XString nativePath(const char* path) {
    XString native(path ? path : "");
#if defined(_WIN32)
    return native;
#else
    char* p = native.data();
    if (!p) return native;
    // "\name" is the root of the current drive; here that is the working directory.
    bool driveRoot = p[0] == '\\';
    for (char* c = p; *c; ++c)
        if (*c == '\\') *c = '/';
    if (driveRoot) return XString(p + 1);
    return native;
#endif
}

std::FILE* openStream(const char* path, const char* mode) {
    XString native = nativePath(path);
#if defined(_WIN32)
    // Text is read untranslated: readLine takes LF and CR LF itself, the C
    // library's translation would swallow the CR of a CR CR LF, and its
    // positions in a translated stream go wrong around a lone CR.
    if (std::strcmp(mode, "r") == 0) mode = "rb";
#endif
    std::FILE* stream = std::fopen(native, mode);
#if !defined(_WIN32)
    // A folder opens for reading here, and reads as an endless end of file:
    // it is never the file that was asked for.
    struct stat info;
    if (stream && fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
#endif
    return stream;
}

bool putByte(std::FILE* stream, unsigned char byte) {
    if (injectFault(stream)) {
        if (carriedOut()) std::fputc(byte, stream);
        return false;
    }
    return std::fputc(byte, stream) != EOF;
}

bool writeBlock(std::FILE* stream, const void* bytes, std::size_t size) {
    if (size == 0) return true;
    if (injectFault(stream)) {
        if (carriedOut()) std::fwrite(bytes, 1, size, stream);
        return false;
    }
    return std::fwrite(bytes, 1, size, stream) == size;
}

bool flushStream(std::FILE* stream) {
    if (injectFault(stream)) {
        dropBufferedBytes(stream);
        return false;
    }
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

long streamLength(std::FILE* stream) {
    long position = std::ftell(stream);
    if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(stream);
    if (std::fseek(stream, position, SEEK_SET) != 0) return -1;
    return length;
}

bool closeStream(std::FILE* stream) {
    if (injectFault(stream)) return closeAfterInjectedFault(stream);
    bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    bool closed = std::fclose(stream) == 0;
    return flushed && closed;
}

namespace {

// After a full piece of a line: a line end that follows at once still belongs
// to the piece; anything else is left for the next read. A CR that turns out
// not to start a CR LF needs two characters put back, more than ungetc
// promises, so the position is taken first and restored.
void consumeLineEndAfterPiece(std::FILE* stream) {
    std::fpos_t before;
    bool marked = std::fgetpos(stream, &before) == 0;
    int c = std::getc(stream);
    if (c == '\n' || c == EOF) return;
    if (c != '\r') {
        std::ungetc(c, stream);
        return;
    }
    int next = std::getc(stream);
    if (next == '\n') return;
    if (marked) {
        std::fsetpos(stream, &before);
        return;
    }
    // A stream without positions (a pipe): as much as the library allows.
    if (next != EOF) std::ungetc(next, stream);
    std::ungetc(c, stream);
}

}  // namespace

int readLine(std::FILE* stream, char* buffer, int size) {
    if (!stream || !buffer || size < 2) return -1;
    const int room = size - 1;
    int n = 0;
    for (;;) {
        if (n == room) {
            consumeLineEndAfterPiece(stream);
            break;
        }
        int c = std::getc(stream);
        if (c == EOF) {
            if (n == 0 || std::ferror(stream)) {
                buffer[0] = '\0';
                return -1;
            }
            break;
        }
        if (c == '\n') break;
        if (c == '\r') {
            int next = std::getc(stream);
            if (next == '\n') break;
            if (next != EOF) std::ungetc(next, stream);
        }
        buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
    return n;
}

bool closeReadStream(std::FILE* stream) {
    bool readWell = !std::ferror(stream);
    bool closed = std::fclose(stream) == 0;
    return readWell && closed;
}

#if defined(_WIN32)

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
    if (injectFault(stream)) return closeAfterInjectedFault(stream);
    bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    bool committed = flushed && _commit(_fileno(stream)) == 0;
    bool closed = std::fclose(stream) == 0;
    return flushed && committed && closed;
}

// rename does not replace an existing file here; the replacing move does, in
// one step on the same volume.
bool replaceFile(const char* from, const char* to) {
    XString nativeFrom = nativePath(from);
    XString nativeTo = nativePath(to);
    return MoveFileExA(nativeFrom, nativeTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

#else

bool pathExists(const char* path) {
    XString native = nativePath(path);
    struct stat info;
    if (lstat(native, &info) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

namespace {

// The permission bits a replacement should carry: those of the file it
// replaces, or those a newly created file would get.
mode_t replacementMode(const char* native) {
    struct stat info;
    if (stat(native, &info) == 0) return info.st_mode & 0777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::FILE* createReplacementStream(const char* path, XString& tempPath) {
    tempPath.clear();
    XString native = nativePath(path);
    const char* p = native;
    const char* slash = std::strrchr(p, '/');
    XString pattern = slash ? XString(p, static_cast<int>(slash - p + 1)) : XString();
    pattern += slash ? slash + 1 : p;
    pattern += ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) return nullptr;
    // Not fatal when it fails: the replacement then stays private to its owner.
    (void)fchmod(fd, replacementMode(native));
    std::FILE* stream = fdopen(fd, "w");
    if (!stream) {
        close(fd);
        unlink(pattern);
        return nullptr;
    }
    tempPath = pattern;
    return stream;
}

bool closeStreamDurably(std::FILE* stream) {
    if (injectFault(stream)) return closeAfterInjectedFault(stream);
    bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    bool synced = flushed && fsync(fileno(stream)) == 0;
    bool closed = std::fclose(stream) == 0;
    return flushed && synced && closed;
}

bool replaceFile(const char* from, const char* to) {
    XString nativeFrom = nativePath(from);
    XString nativeTo = nativePath(to);
    return std::rename(nativeFrom, nativeTo) == 0;
}

#endif

bool removeFile(const char* path) {
    XString native = nativePath(path);
    return std::remove(native) == 0;
}

}  // namespace platform
