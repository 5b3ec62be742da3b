#pragma once
// The platform seam: how a path typed in the host's conventions becomes a
// native one, and every file operation, lock and sync that can fail on the
// way to the disk. Nothing else in Drask opens, writes, locks or closes a
// file by itself, so porting and fault injection each touch this module
// only.
//
// PlatformShared.cpp defines what every system shares (the stream
// operations on top of the C library); PlatformPosix.cpp and
// PlatformWindows.cpp each define the calls of their own system. The groups
// below follow that split.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "XString.h"

namespace platform {

// ---- Shared by every system (PlatformShared.cpp) ----

// fopen of nativePath(path); null when the file cannot be opened. A folder
// never opens as a file, in any mode. With `length`, also tells the length
// in bytes of the file opened (-1 when it cannot be told), from the same one
// look at the open file that tells it from a folder.
std::FILE* openStream(const char* path, const char* mode, long* length = nullptr);

// One byte; false when it could not be written.
bool putByte(std::FILE* stream, unsigned char byte);

// A block of `size` bytes; true only when all of them were written. A block
// of no bytes is written trivially.
bool writeBlock(std::FILE* stream, const void* bytes, std::size_t size);

// Hands what was written so far to the file; true only when every earlier
// write and the flush succeeded. Lets a caller make sure one part of an
// update reached the file before it writes the part that depends on it.
bool flushStream(std::FILE* stream);

// Flushes and closes the stream; true only when every earlier write, the
// flush and the close succeeded. The stream is closed in every case.
bool closeStream(std::FILE* stream);

// Closes a stream that was only read; true when no read on it failed.
bool closeReadStream(std::FILE* stream);

// Deletes a file; false when it could not be deleted.
bool removeFile(const char* path);

// The whole content of a file.
struct FileBytes {
    std::unique_ptr<unsigned char[]> bytes;  // never null once read
    std::size_t size = 0;
};

// Reads the file at `path` whole into `content`. False, with `content`
// empty, when it cannot be opened or read to its end; without memory for
// its bytes the text type's out-of-memory exception is thrown.
bool readFileBytes(const char* path, FileBytes& content);

// Forces what has been written to the file at `path` onto the disk, so that
// a power cut after it cannot lose it: fsync on POSIX, FlushFileBuffers on
// Windows. False when it cannot be done.
bool syncFile(const char* path);

// Forces the directory's entries (files created, renamed or removed in it)
// onto the disk, so that a power cut after it cannot lose them. On POSIX the
// folder itself is synced. Windows has no way to sync a folder: there this
// does nothing and returns true, and a rename's durability rests on
// replaceFile's write-through move.
bool syncDirectory(const char* path);

enum class LockOutcome { kTaken, kHeldElsewhere, kFailed };

// An exclusive lock on a file, released by the operating system when the
// process ends, however it ends, so that no stale lock can stay behind. The
// file is opened for reading and writing where that is allowed (an NFS
// client takes an exclusive lock only on a file open for writing) and for
// reading only where writing is refused, so that a file in a read-only
// folder, or a read-only file, can be locked too; nothing is ever written to
// it, and readers of the file are never blocked by the lock. take() and
// takeWaiting() are shared; how the lock is taken and released is each
// system's own.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on the file at `path`, which must exist, without
    // waiting; a lock already held by this object is released first.
    // kHeldElsewhere when another process, or another FileLock of this one,
    // holds it; kFailed when the file cannot be opened or locked for another
    // reason.
    LockOutcome take(const char* path);
    // The same, but the file is created empty when it is missing, and the
    // call waits for as long as another holder keeps the lock: kTaken or
    // kFailed.
    LockOutcome takeWaiting(const char* path);
    // As take(), but while another holds the lock it is tried again every
    // kLockRetryMilliseconds, for at most `seconds` seconds, or for as long
    // as it takes with kWaitForGood. kHeldElsewhere when the time ran out.
    // Each system's lock is tried without blocking, so that the wait is the
    // same loop everywhere and ends on time.
    LockOutcome takeWithin(const char* path, long seconds);
    static constexpr long kWaitForGood = -1;
    static constexpr long kLockRetryMilliseconds = 50;
    // Gives the lock back; nothing happens when none is held.
    void release();
    bool held() const { return handle_ != kNoHandle; }

private:
    // take(), takeWaiting() and takeWithin() under the fault plan: one
    // operation each, however long the wait.
    static constexpr long kNoRetry = -2;
    LockOutcome takePlanned(const char* path, bool wait, long retrySeconds = kNoRetry);
    // takeWithin's loop, outside the fault plan.
    LockOutcome takeRetrying(const char* path, long seconds);
    // Each system's own taking of the lock, outside the fault plan.
    LockOutcome takeNative(const char* path, bool wait);

    // The open file that holds the lock: a descriptor on POSIX, a HANDLE
    // on Windows; both fit, and both systems' invalid value is -1.
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t handle_ = kNoHandle;
};

// ---- Each system's own (PlatformPosix.cpp, PlatformWindows.cpp) ----

// The native form of a path. Backslashes and "/" both separate directories;
// drive letters are left as typed. A path that begins with a backslash names
// the root of the current drive, which on a system without drives is the
// current working directory.
XString nativePath(const char* path);

// The length in bytes of the file behind a stream, from one look at the open
// file: no read, no seek, nothing done to the stream. Bytes still in the
// stream's buffer are not counted, so it is meant for a stream that has not
// been written yet. -1 when it cannot be told.
long fileLength(std::FILE* stream);

// True when something (file, folder, link) exists under the path; a path
// that cannot be looked at for another reason than absence also counts as
// existing, so that callers never take an unreadable file for a missing one.
bool pathExists(const char* path);

enum class PathKind { kMissing, kRegularFile, kFolder, kDanglingLink, kOther };

// What the path names, the link itself looked at: a link to a regular file
// or folder counts as what it points to, one to nothing as kDanglingLink. A
// path that cannot be looked at for another reason than absence is kOther.
PathKind pathKind(const char* path);

// Creates a new file meant to replace `path` through replaceFile: in the same
// directory as `path` (so that the replacing rename stays on one file
// system), under an unpredictable name that no other file has (created
// exclusively), with the permission bits of the file it replaces (or the
// usual ones of a new file), open for writing in binary mode, so that the
// file holds the very bytes written, line ends included. Sets `tempPath` to
// its path. Null, with `tempPath` cleared, when it cannot be created.
std::FILE* createReplacementStream(const char* path, XString& tempPath);

// Flushes the stream, forces its data onto the disk and closes it; true only
// when every earlier write and all three steps succeeded. The stream is
// closed in every case.
bool closeStreamDurably(std::FILE* stream);

// Puts the file at `from` in the place of `to` in one step: `to` is replaced
// if it exists, and at every moment `to` names either the old or the new
// file. False, with both left as they were, when that cannot be done.
bool replaceFile(const char* from, const char* to);

// Appends `size` bytes to the file at `path`, which is created when missing,
// in one write at the file's end, so that lines appended by several
// processes at once never mix. True only when all of them were written.
bool appendToFile(const char* path, const void* bytes, std::size_t size);

// Before a program opens any file: each of the standard descriptors (input,
// output, error) that is closed is opened on the null device, so that no
// file opened later takes its place and receives the console's lines; and a
// console whose reader has gone makes a write fail instead of ending the
// process (SIGPIPE on POSIX).
void guardStandardStreams();

// Cuts a regular file to `length` bytes (or lengthens it with zero bytes);
// false, with the file as it was, when that cannot be done (also when the
// path names anything but a regular file).
bool truncateFile(const char* path, long length);

// Who owns a file and what its permission bits are, as a tool that
// rewrites a host's file through createReplacementStream and replaceFile
// needs them to give the new file back to the user the host runs as. On
// Windows a file's rights come from its folder and nothing is known here.
struct FileOwnership {
    bool known = false;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;  // permission bits, 07777 at most
};

// The owner, group and permission bits of the file `path` names, through
// symbolic links; `known` false when it cannot be looked at (or on Windows).
FileOwnership ownershipOf(const char* path);

// Gives the file at `path` the owner, group and permission bits of
// `ownership`. True when they are its own afterwards, and when nothing is
// known to give back; the file is only touched when they differ.
bool restoreOwnership(const char* path, const FileOwnership& ownership);

// The file that `path` finally names through symbolic links, so that a
// replacement put there leaves every link in place; `path` as typed when it
// names no link, or none that leads to an existing file.
XString linkTarget(const char* path);

// ---- Replacing a text file, each system's own ----

// The folder that holds the file `path` names, in a form syncDirectory
// takes: empty for a bare file name (the working directory), the root
// itself for a file in the root. After replaceFile, syncing it makes the
// new name durable.
XString folderOf(const char* path);

// The line end of this system's text files: CR LF on Windows, LF elsewhere.
// For a text file written in binary mode that has no line ends of its own
// to follow.
const char* textLineEnd();

// A stream that is closed when it goes, unless it was closed before to learn
// whether what was written reached the file. Early returns and the text
// type's out-of-memory exception thus leave no file open.
//
// The guard also holds the stream's buffer, which spares the C library a look
// at the file to size one of its own at the first read, write or seek (its
// worth: the optimisations' table in docs/developing.md). A stream handed over must
// therefore be freshly opened, with nothing read, written or positioned on
// it yet.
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

// What the disk that holds a folder can still take.
struct DiskSpace {
    bool known = false;           // false: the system could not tell
    std::uint64_t freeBytes = 0;  // what this process can still write there
    std::uint64_t blockSize = 0;  // the unit a file takes room in
};

// The room left on the disk of `folder`: statvfs on POSIX (the blocks kept
// for root count for root, who may fill them), GetDiskFreeSpaceEx on
// Windows. Under the fault plan the answer can be one the plan gives.
DiskSpace diskSpaceOf(const char* folder);

// ---- The process, the clock and the game directory's own name ----

// Milliseconds from a clock that only goes forward (not the time of day,
// which the system may set back), for how long something took. Shared: the
// standard library's steady clock.
long long steadyMilliseconds();

// Each system's own from here.

// Sleeps for about `milliseconds`; a signal that cuts the sleep short ends
// it early.
void pauseMilliseconds(long milliseconds);

// The id of this process, as the system's own tools show it.
unsigned long processId();

// The folder or file `path` (in the host's conventions, as nativePath takes
// it) names, as an absolute path without "." and ".." steps or doubled
// separators: realpath on POSIX, links resolved too; GetFullPathNameW on
// Windows. Empty when it cannot be told (on POSIX, a path that does not
// exist).
XString absolutePath(const char* path);

}  // namespace platform
