// The platform seam's own calls on POSIX systems.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include "Platform.h"

#include <cstring>
#include <memory>

#include "FaultHooks.h"
#include "SystemCalls.h"

namespace platform {

using faults::countedClose;
using faults::countedOperation;
using faults::recordPathChange;

// A message file may pass 2 GiB: every build, 32-bit ones included, is made
// with 64-bit file offsets (_FILE_OFFSET_BITS=64), and the seam's lengths and
// offsets are 64-bit whatever `long` is.
static_assert(sizeof(off_t) >= 8, "file offsets are 64-bit on every build");
// The same switch gives the room check the 64-bit statvfs: a disk's blocks
// past 4 G never overflow its counts.
static_assert(sizeof(fsblkcnt_t) >= 8, "a disk's block counts are 64-bit on every build");

namespace {

std::int64_t lengthOf(const struct stat& info) { return info.st_size < 0 ? -1 : std::int64_t{info.st_size}; }

}  // namespace

std::FILE* openSystemStream(const char* path, const char* mode, std::int64_t* length) {
    if (length) *length = -1;
    XString native = nativePath(path);
    std::FILE* stream = std::fopen(native, mode);
    // A folder opens for reading here, and reads as an endless end of file:
    // it is never the file that was asked for. Opened for writing, it fails
    // by itself, and the look is saved unless the length is wanted.
    if (!stream || (!length && std::strpbrk(mode, "wa+"))) return stream;
    struct stat info;
    if (fstat(fileno(stream), &info) != 0) return stream;
    if (S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    if (length) *length = lengthOf(info);
    return stream;
}

std::int64_t fileLength(std::FILE* stream) {
    struct stat info;
    return fstat(fileno(stream), &info) == 0 ? lengthOf(info) : -1;
}

bool seekStream(std::FILE* stream, std::int64_t offset) {
    return offset >= 0 && fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t streamPosition(std::FILE* stream) { return std::int64_t{ftello(stream)}; }

bool pathExists(const char* path) {
    XString native = nativePath(path);
    struct stat info;
    if (lstat(native, &info) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

PathKind pathKind(const char* path) {
    XString native = nativePath(path);
    struct stat info;
    if (lstat(native, &info) != 0) return errno == ENOENT || errno == ENOTDIR ? PathKind::kMissing : PathKind::kOther;
    if (S_ISLNK(info.st_mode) && stat(native, &info) != 0) return PathKind::kDanglingLink;
    if (S_ISREG(info.st_mode)) return PathKind::kRegularFile;
    return S_ISDIR(info.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

namespace {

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
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        close(fd);
        unlink(pattern);
        return nullptr;
    }
    tempPath = pattern;
    faults::recordOpened(stream, pattern, "wx");
    return stream;
}

bool syncSystemStream(std::FILE* stream) { return fsync(fileno(stream)) == 0; }

bool removeSystemFile(const char* native) { return std::remove(native) == 0; }

bool replaceFile(const char* from, const char* to) {
    XString nativeFrom = nativePath(from);
    XString nativeTo = nativePath(to);
    return countedOperation(nullptr, [&] {
        recordPathChange(ChangeKind::kReplaced, from, to);
        return std::rename(nativeFrom, nativeTo) == 0;
    });
}

FileOwnership ownershipOf(const char* path) {
    FileOwnership ownership;
    struct stat info;
    if (stat(nativePath(path), &info) != 0) return ownership;
    ownership.known = true;
    ownership.owner = info.st_uid;
    ownership.group = info.st_gid;
    ownership.mode = info.st_mode & 07777;
    return ownership;
}

bool restoreOwnership(const char* path, const FileOwnership& ownership) {
    if (!ownership.known) return true;
    FileOwnership now = ownershipOf(path);
    if (now.known && now.owner == ownership.owner && now.group == ownership.group && now.mode == ownership.mode)
        return true;
    XString native = nativePath(path);
    return countedOperation(nullptr, [&] {
        // The owner first: chown may clear the set-user and set-group bits,
        // which the chmod after it then puts back.
        return chown(native, static_cast<uid_t>(ownership.owner), static_cast<gid_t>(ownership.group)) == 0 &&
               chmod(native, static_cast<mode_t>(ownership.mode)) == 0;
    });
}

namespace {

// realpath's answer, empty when it has none. Freed however the copy ends:
// without memory for it, the text type throws.
XString resolvedPath(const char* native) {
    std::unique_ptr<char, void (*)(void*)> resolved(realpath(native, nullptr), std::free);
    return resolved ? XString(resolved.get()) : XString();
}

}  // namespace

XString linkTarget(const char* path) {
    XString native = nativePath(path);
    struct stat info;
    if (lstat(native, &info) != 0 || !S_ISLNK(info.st_mode)) return XString(path ? path : "");
    XString target = resolvedPath(native);
    return target.length() > 0 ? target : XString(path ? path : "");
}

bool truncateFile(const char* path, std::int64_t length) {
    if (length < 0) return false;
    XString native = nativePath(path);
    // Only a regular file is cut: its kind is checked on the open
    // descriptor, so that nothing can be swapped in between.
    int fd = open(native, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    bool cut = regular && countedOperation(nullptr, [&] {
        recordPathChange(ChangeKind::kTruncated, path, nullptr, length);
        return ftruncate(fd, static_cast<off_t>(length)) == 0;
    });
    bool closed = close(fd) == 0;
    return cut && closed;
}

bool appendToFile(const char* path, const void* bytes, std::size_t size) {
    XString native = nativePath(path);
    return countedOperation(nullptr, [&] {
        int fd = open(native, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        // O_APPEND puts the one write at the end as the file is then, whoever
        // else is appending.
        ssize_t written = write(fd, bytes, size);
        bool closed = close(fd) == 0;
        return written >= 0 && static_cast<std::size_t>(written) == size && closed;
    });
}

namespace {

// fsync of what `native` names, opened read-only: fsync needs no write
// access, and a folder can only be opened that way.
bool syncNative(const char* native, int extraFlags) {
    int fd = open(native, O_RDONLY | O_CLOEXEC | extraFlags);
    if (fd < 0) return false;
    bool synced = fsync(fd) == 0;
    bool closed = close(fd) == 0;
    return synced && closed;
}

}  // namespace

DiskSpace systemDiskSpace(const char* folder) {
    DiskSpace space;
    struct statvfs disk;
    if (statvfs(nativePath(folder), &disk) != 0) return space;
    std::uint64_t unit = disk.f_frsize ? disk.f_frsize : disk.f_bsize;
    space.known = true;
    space.freeBytes = std::uint64_t(geteuid() == 0 ? disk.f_bfree : disk.f_bavail) * unit;
    space.blockSize = unit;
    return space;
}

bool syncSystemFile(const char* path) { return syncNative(nativePath(path), 0); }

bool syncSystemDirectory(const char* path) {
    XString native = nativePath(path);
    // The empty path is the working directory, as a file name without a
    // folder lies in it.
    return syncNative(native.length() > 0 ? static_cast<const char*>(native) : ".", O_DIRECTORY);
}

namespace {

// Read-write where allowed, else read-only; Platform.h's FileLock says why.
int openForLock(const char* native, bool create) {
    int fd = open(native, O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0) fd = open(native, O_RDONLY | O_CLOEXEC);
    return fd;
}

}  // namespace

// flock locks belong to the open file description, not to the process: two
// FileLocks of one process open the file twice and so exclude each other, as
// two processes do. The descriptor is not inherited by programs started
// later, which would otherwise keep the lock alive after this process ends.
LockOutcome FileLock::takeNative(const char* path, bool wait, bool create) {
    int fd = openForLock(nativePath(path), create);
    if (fd < 0) return LockOutcome::kFailed;
    int locked;
    do {
        locked = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        bool elsewhere = !wait && errno == EWOULDBLOCK;
        close(fd);
        return elsewhere ? LockOutcome::kHeldElsewhere : LockOutcome::kFailed;
    }
    handle_ = fd;
    return LockOutcome::kTaken;
}

void FileLock::release() {
    if (!held()) return;
    // Closing the only descriptor of the open file drops its lock.
    close(static_cast<int>(handle_));
    handle_ = kNoHandle;
}

XString absolutePath(const char* path) {
    XString native = nativePath(path);
    // The empty path is the working directory, as everywhere else here.
    return resolvedPath(native.length() > 0 ? static_cast<const char*>(native) : ".");
}

bool changeDirectory(const char* path) {
    XString native = nativePath(path);
    return chdir(native) == 0;
}

}  // namespace platform
