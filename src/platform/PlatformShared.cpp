// What every operating system shares in the platform seam: the stream
// operations on top of the C library, reading a whole file, the lock's
// waiting loop and the clock, each under the fault plan's hooks, as are the
// system's own calls of SystemCalls.h.

#include "Platform.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>

#include "FaultHooks.h"
#include "SystemCalls.h"

namespace platform {

using faults::countedClose;
using faults::countedOperation;
using faults::injectFault;
using faults::loseBufferedBytes;
using faults::operationDone;

std::FILE* openStream(const char* path, const char* mode, std::int64_t* length) {
    std::FILE* stream = openSystemStream(path, mode, length);
    if (stream) faults::recordOpened(stream, path, mode);
    return stream;
}

bool putByte(std::FILE* stream, unsigned char byte) {
    return countedOperation(stream, [&] {
        faults::recordWrite(stream, &byte, 1);
        return std::fputc(byte, stream) != EOF;
    });
}

bool writeBlock(std::FILE* stream, const void* bytes, std::size_t size) {
    if (size == 0) return true;
    return countedOperation(stream, [&] {
        faults::recordWrite(stream, bytes, size);
        return std::fwrite(bytes, 1, size, stream) == size;
    });
}

bool flushStream(std::FILE* stream) {
    // A failed flush loses what was buffered but leaves the stream open.
    if (injectFault(stream)) {
        loseBufferedBytes(stream);
        operationDone();
        return false;
    }
    bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    operationDone();
    return flushed;
}

bool closeStream(std::FILE* stream) {
    // fclose hands the buffered bytes to the file and says whether they got
    // there; an earlier write that failed has set the error flag. A flush of
    // its own first would, on a stream that was only read, seek the file back
    // to the position read up to, for nothing.
    return countedClose(stream, [&] {
        bool wroteWell = !std::ferror(stream);
        bool closed = std::fclose(stream) == 0;
        return wroteWell && closed;
    });
}

bool closeReadStream(std::FILE* stream) {
    bool readWell = !std::ferror(stream);
    bool closed = std::fclose(stream) == 0;
    return readWell && closed;
}

namespace {

constexpr std::size_t kWholeFileBufferSize = 512;

}  // namespace

bool readFileBytes(const char* path, FileBytes& content) {
    content.bytes.reset();
    content.size = 0;
    std::int64_t length = -1;
    std::FILE* stream = openStream(path, "rb", &length);
    if (!stream) return false;
    if (length < 0) {
        std::fclose(stream);
        return false;
    }
    // The bytes are read past the stream's buffer, in one block; a small
    // buffer of its own keeps the C library from looking at the file again
    // to size one.
    char buffer[kWholeFileBufferSize];
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
    // A file larger than this process can hold is as a block it has no
    // memory for (a 32-bit build's address space ends before 4 GiB).
    if (static_cast<std::uint64_t>(length) >= SIZE_MAX) {
        std::fclose(stream);
        throw kXStringNoMemory;
    }
    std::size_t size = static_cast<std::size_t>(length);
    // One byte more than the file holds, so that an empty file has a block too
    // and a file that grew since its length was told is noticed.
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size + 1]);
    if (!bytes) {
        std::fclose(stream);
        throw kXStringNoMemory;
    }
    std::size_t got = std::fread(bytes.get(), 1, size + 1, stream);
    if (!closeReadStream(stream) || got != size) return false;
    content.bytes = std::move(bytes);
    content.size = size;
    return true;
}

bool removeFile(const char* path) {
    XString native = nativePath(path);
    return countedOperation(nullptr, [&] {
        faults::recordPathChange(ChangeKind::kRemoved, path);
        return removeSystemFile(native);
    });
}

// A barrier is recorded only once the system says it was made: a sync that
// failed covers nothing, and a power cut may still lose what it was to cover.
bool syncFile(const char* path) {
    return countedOperation(nullptr, [&] {
        bool synced = syncSystemFile(path);
        if (synced) faults::recordPathChange(ChangeKind::kFileSynced, path);
        return synced;
    });
}

bool closeStreamDurably(std::FILE* stream) {
    return countedClose(stream, [&] {
        bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
        bool synced = flushed && syncSystemStream(stream);
        if (synced) faults::recordStreamSynced(stream);
        bool closed = std::fclose(stream) == 0;
        return flushed && synced && closed;
    });
}

bool syncDirectory(const char* path) {
    return countedOperation(nullptr, [&] {
        bool synced = syncSystemDirectory(path);
        if (synced) faults::recordPathChange(ChangeKind::kDirectorySynced, path);
        return synced;
    });
}

LockOutcome FileLock::take(const char* path) { return takePlanned(path, false, false); }

LockOutcome FileLock::takeWaiting(const char* path) { return takePlanned(path, true, true); }

LockOutcome FileLock::takeWithin(const char* path, long seconds) { return takePlanned(path, false, false, seconds); }

LockOutcome FileLock::takeCreatingWithin(const char* path, long seconds) {
    return takePlanned(path, false, true, seconds);
}

LockOutcome FileLock::takeRetrying(const char* path, bool create, long seconds) {
    const long long deadline = steadyMilliseconds() + (seconds > 0 ? seconds * 1000LL : 0);
    for (;;) {
        LockOutcome outcome = takeNative(path, false, create);
        if (outcome != LockOutcome::kHeldElsewhere) return outcome;
        if (seconds != kWaitForGood && steadyMilliseconds() >= deadline) return outcome;
        faults::pausingForLock();
        pauseMilliseconds(kLockRetryMilliseconds);
    }
}

long long steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

LockOutcome FileLock::takePlanned(const char* path, bool wait, bool create, long retrySeconds) {
    release();
    if (injectFault(nullptr)) {
        // Carried out, the lock is held all the same, and goes with this
        // object as any other.
        if (faults::carriedOut()) (void)takeNative(path, wait, create);
        operationDone();
        return LockOutcome::kFailed;
    }
    LockOutcome outcome =
        retrySeconds == kNoRetry ? takeNative(path, wait, create) : takeRetrying(path, create, retrySeconds);
    operationDone();
    return outcome;
}

DiskSpace diskSpaceOf(const char* folder) {
    DiskSpace space = systemDiskSpace(folder);
    faults::plannedDiskSpace(space.known, space.freeBytes);
    return space;
}

}  // namespace platform
