#pragma once
// The platform seam: how a path typed in the host's conventions becomes a
// native one, and every file operation, lock and sync that can fail on the
// way to the disk. Nothing else in Drask touches a file by itself, so
// porting and fault injection each touch this module only.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "XString.h"

namespace platform {

// ---- Shared by every system (PlatformShared.cpp) ----

// fopen of nativePath(path); null when the file cannot be opened. A folder
// never opens as a file, in any mode. With `length`, also tells the file's
// length in bytes (-1 when it cannot be told), from the same one look at the
// open file that tells it from a folder.
std::FILE* openStream(const char* path, const char* mode, std::int64_t* length = nullptr);

bool putByte(std::FILE* stream, unsigned char byte);

// True only when all `size` bytes were written. No bytes: true, and nothing
// counted under the fault plan.
bool writeBlock(std::FILE* stream, const void* bytes, std::size_t size);

// True only when every earlier write and the flush succeeded: one part of an
// update has reached the file before the part that depends on it is written.
bool flushStream(std::FILE* stream);

// True only when every earlier write, the flush and the close succeeded. The
// stream is closed in every case.
bool closeStream(std::FILE* stream);

// For a stream that was only read; true when no read on it failed.
bool closeReadStream(std::FILE* stream);

bool removeFile(const char* path);

struct FileBytes {
    std::unique_ptr<unsigned char[]> bytes;  // never null once read
    std::size_t size = 0;
};

// False, with `content` empty, when the file cannot be opened or read to its
// end; without memory the text type's out-of-memory exception is thrown.
bool readFileBytes(const char* path, FileBytes& content);

// What was written to the file survives a power cut after this: fsync on
// POSIX, FlushFileBuffers on Windows.
bool syncFile(const char* path);

// Forces the folder's entries (files created, renamed or removed in it) onto
// the disk. Windows has no way to sync a folder: there this does nothing and
// returns true, and a rename's durability rests on replaceFile's
// write-through move.
bool syncDirectory(const char* path);

enum class LockOutcome { kTaken, kHeldElsewhere, kFailed };

// An exclusive lock on a file, released by the operating system when the
// process ends, however it ends, so that no stale lock can stay behind. The
// file is opened for reading and writing where that is allowed (an NFS
// client takes an exclusive lock only on a file open for writing) and for
// reading only where writing is refused, so that a file in a read-only
// folder, or a read-only file, can be locked too; nothing is ever written to
// it, and readers of the file are never blocked by the lock.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Without waiting, on a file that must exist; a lock already held by this
    // object is released first. kHeldElsewhere when another process, or
    // another FileLock of this one, holds it; kFailed when the file cannot be
    // opened or locked for another reason.
    LockOutcome take(const char* path);
    // The file is created empty when it is missing, and the call waits for as
    // long as another holder keeps the lock: kTaken or kFailed.
    LockOutcome takeWaiting(const char* path);
    // As take(), tried again every kLockRetryMilliseconds for at most
    // `seconds` (kWaitForGood: no limit). The system's lock is only ever
    // tried without blocking, so that the wait is one loop everywhere and
    // ends on time.
    LockOutcome takeWithin(const char* path, long seconds);
    // As takeWithin(), on a file that is created empty when it is missing.
    LockOutcome takeCreatingWithin(const char* path, long seconds);
    static constexpr long kWaitForGood = -1;
    static constexpr long kLockRetryMilliseconds = 50;
    // Nothing happens when no lock is held.
    void release();
    bool held() const { return handle_ != kNoHandle; }

private:
    // take(), takeWaiting(), takeWithin() and takeCreatingWithin() under the
    // fault plan: one operation each, however long the wait.
    static constexpr long kNoRetry = -2;
    LockOutcome takePlanned(const char* path, bool wait, bool create, long retrySeconds = kNoRetry);
    // takeWithin's loop, outside the fault plan.
    LockOutcome takeRetrying(const char* path, bool create, long seconds);
    // Each system's own taking of the lock, outside the fault plan; `create`
    // makes a missing file.
    LockOutcome takeNative(const char* path, bool wait, bool create);

    // A descriptor on POSIX, a HANDLE on Windows; both fit, and both
    // systems' invalid value is -1.
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t handle_ = kNoHandle;
};

// ---- Each system's own (PlatformPosix.cpp, PlatformWindows.cpp) ----

// Backslashes and "/" both separate directories; drive letters are left as
// typed. A path that begins with a backslash names the root of the current
// drive, which on a system without drives is the current working directory.
XString nativePath(const char* path);

// The length in bytes of the file behind a stream, from one look at the open
// file: no read, and the stream's position left as it was (on Windows the
// descriptor is sought to its end and back). Bytes still in the stream's
// buffer are not counted, so it is meant for a stream that has not been
// written yet. -1 when it cannot be told.
std::int64_t fileLength(std::FILE* stream);

// To byte `offset` from the file's start, past 2 GiB too (fseeko,
// _fseeki64): false when the stream cannot be moved there.
bool seekStream(std::FILE* stream, std::int64_t offset);
// The stream's position, buffered bytes counted; -1 when it cannot be told.
std::int64_t streamPosition(std::FILE* stream);

// True when something (file, folder, link) exists under the path; a path
// that cannot be looked at for another reason than absence also counts as
// existing, so that callers never take an unreadable file for a missing one.
bool pathExists(const char* path);

enum class PathKind { kMissing, kRegularFile, kFolder, kDanglingLink, kOther };

// A link to a regular file or folder counts as what it points to, one to
// nothing as kDanglingLink. A path that cannot be looked at for another
// reason than absence is kOther.
PathKind pathKind(const char* path);

// A new file to replace `path` through replaceFile: in the same folder (so
// that the rename stays on one file system), under an unpredictable name no
// other file has (created exclusively), on POSIX with the permission bits of
// the file it replaces, open in binary mode (the very bytes written, line
// ends included). Null, with `tempPath` cleared, when it cannot be created.
std::FILE* createReplacementStream(const char* path, XString& tempPath);

// Flush, sync onto the disk, close: true only when every earlier write and
// all three steps succeeded. The stream is closed in every case.
bool closeStreamDurably(std::FILE* stream);

// `to` is replaced if it exists, and at every moment names either the old or
// the new file. False, with both left as they were, when that cannot be done.
bool replaceFile(const char* from, const char* to);

// Creates the file when missing. One write at the file's end, so that lines
// appended by several processes at once never mix; true only if all went.
bool appendToFile(const char* path, const void* bytes, std::size_t size);

// Before a program opens any file: each of the standard descriptors that is
// closed is opened on the null device, so that no file opened later takes its
// place and receives the console's lines; and a console whose reader has
// gone makes a write fail instead of ending the process (SIGPIPE on POSIX).
void guardStandardStreams();

// To `length` bytes, lengthened with zero bytes if need be; false, with the
// file as it was, when that cannot be done or the path is no regular file.
bool truncateFile(const char* path, std::int64_t length);

// What a tool that rewrites a host's file through createReplacementStream
// and replaceFile needs to give the new file back to the user the host runs
// as. On Windows a file's rights come from its folder and nothing is known.
struct FileOwnership {
    bool known = false;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;  // permission bits, 07777 at most
};

// Through symbolic links; `known` false when it cannot be looked at.
FileOwnership ownershipOf(const char* path);

// True when the file has `ownership` afterwards, and when nothing is known
// to give back; the file is only touched when they differ.
bool restoreOwnership(const char* path, const FileOwnership& ownership);

// The file that `path` finally names through symbolic links, so that a
// replacement put there leaves every link in place; `path` as typed when it
// names no link, or none that leads to an existing file.
XString linkTarget(const char* path);

// ---- Replacing a text file, each system's own ----

// The folder that holds the file, in the form syncDirectory takes: empty for
// a bare file name (the working directory), the root itself for a file in
// the root. After replaceFile, syncing it makes the new name durable.
XString folderOf(const char* path);

// CR LF on Windows, LF elsewhere: for a text file written in binary mode that
// has no line ends of its own to follow.
const char* textLineEnd();

// A stream that is closed when it goes, unless it was closed before to learn
// whether what was written reached the file. Early returns and the text
// type's out-of-memory exception thus leave no file open.
//
// The guard also holds the stream's buffer, which spares the C library a look
// at the file to size one of its own at the first read, write or seek (its
// worth: the optimisations' table in docs/developing.md). A stream handed
// over must therefore be freshly opened, with nothing read, written or
// positioned on it yet.
class OpenStream {
public:
    explicit OpenStream(std::FILE* stream) : stream_(stream) {
        if (stream_) std::setvbuf(stream_, buffer_, _IOFBF, sizeof buffer_);
    }
    ~OpenStream() { close(); }
    OpenStream(const OpenStream&) = delete;
    OpenStream& operator=(const OpenStream&) = delete;

    std::FILE* get() const { return stream_; }
    explicit operator bool() const { return stream_ != nullptr; }
    // closeStream's verdict; true when there was nothing left to close.
    bool close() {
        if (!stream_) return true;
        bool closed = closeStream(stream_);
        stream_ = nullptr;
        return closed;
    }

private:
    // The size the C library itself gives the buffer of a local file.
    static constexpr std::size_t kBufferSize = 4096;

    std::FILE* stream_;
    char buffer_[kBufferSize];
};

// ---- The room left on a disk (PlatformShared.cpp, under each system's own query) ----

struct DiskSpace {
    bool known = false;           // false: the system could not tell
    std::uint64_t freeBytes = 0;  // what this process can still write there
    std::uint64_t blockSize = 0;  // the unit a file takes room in
};

// statvfs on POSIX (the blocks kept for root count for root, who may fill
// them), GetDiskFreeSpaceEx on Windows. Under the fault plan the answer can
// be one the plan gives.
DiskSpace diskSpaceOf(const char* folder);

// ---- The process, the clock and the game directory's own name ----

// From a clock that only goes forward (not the time of day, which the system
// may set back), for how long something took. Shared.
long long steadyMilliseconds();

// Each system's own from here.

// A signal that cuts the sleep short ends it early.
void pauseMilliseconds(long milliseconds);

unsigned long processId();

// The folder or file `path` (in the host's conventions, as nativePath takes
// it) names, as an absolute path without "." and ".." steps or doubled
// separators: realpath on POSIX, links resolved too; on Windows
// GetFullPathNameW, then, for one that is there, each name in the case the
// system stores it and links resolved, so that one folder has one path
// however it was typed. Empty when it cannot be told (on POSIX, a path that
// does not exist).
XString absolutePath(const char* path);

// Makes `path` (in the host's conventions, as nativePath takes it) the
// working directory of the process, for drask -C: chdir on POSIX,
// SetCurrentDirectoryW on Windows, where a path with a drive letter makes
// that drive the current one too. False when it cannot be entered. It
// changes no file, so the fault plan does not see it.
bool changeDirectory(const char* path);

}  // namespace platform
