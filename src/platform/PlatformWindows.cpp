// The platform seam's own calls on Windows.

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
#include <cwchar>
#include <memory>
#include <new>

#include "FaultHooks.h"
#include "SystemCalls.h"

namespace platform {

using faults::countedClose;
using faults::countedOperation;
using faults::recordPathChange;

// Paths keep their native meaning: drive letters, "\" and "/" alike.
XString nativePath(const char* path) { return XString(path ? path : ""); }

std::FILE* openSystemStream(const char* path, const char* mode, std::int64_t* length) {
    // Text is read untranslated: the settings reader takes LF and CR LF itself,
    // the C library's translation would swallow the CR of a CR CR LF, and
    // its positions in a translated stream go wrong around a lone CR.
    if (std::strcmp(mode, "r") == 0) mode = "rb";
    // The path is its own native form, and a folder never opens.
    std::FILE* stream = std::fopen(path ? path : "", mode);
    if (length) *length = stream ? fileLength(stream) : -1;
    return stream;
}

std::int64_t fileLength(std::FILE* stream) {
    __int64 length = _filelengthi64(_fileno(stream));
    return length < 0 ? -1 : std::int64_t{length};
}

bool seekStream(std::FILE* stream, std::int64_t offset) {
    return offset >= 0 && _fseeki64(stream, offset, SEEK_SET) == 0;
}

std::int64_t streamPosition(std::FILE* stream) { return _ftelli64(stream); }

bool pathExists(const char* path) {
    XString native = nativePath(path);
    if (GetFileAttributesA(native) != INVALID_FILE_ATTRIBUTES) return true;
    DWORD why = GetLastError();
    return why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND;
}

PathKind pathKind(const char* path) {
    XString native = nativePath(path);
    DWORD attributes = GetFileAttributesA(native);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD why = GetLastError();
        return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND ? PathKind::kMissing : PathKind::kOther;
    }
    // A link's attributes are its own: whether it leads anywhere is told by
    // opening what it points to.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        HANDLE target = CreateFileA(native, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (target == INVALID_HANDLE_VALUE) return PathKind::kDanglingLink;
        CloseHandle(target);
    }
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::kFolder : PathKind::kRegularFile;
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
        errno_t failed = _sopen_s(&fd, candidate, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                  _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (failed == EEXIST) continue;
        if (failed != 0) break;
        std::FILE* stream = _fdopen(fd, "wb");
        if (!stream) {
            _close(fd);
            _unlink(candidate);
            break;
        }
        tempPath = candidate;
        faults::recordOpened(stream, candidate, "wx");
        return stream;
    }
    tempPath.clear();
    return nullptr;
}

bool syncSystemStream(std::FILE* stream) { return _commit(_fileno(stream)) == 0; }

bool removeSystemFile(const char* native) { return std::remove(native) == 0; }

// rename does not replace an existing file here; the replacing move does, in
// one step on the same volume.
bool replaceFile(const char* from, const char* to) {
    XString nativeFrom = nativePath(from);
    XString nativeTo = nativePath(to);
    return countedOperation(nullptr, [&] {
        recordPathChange(ChangeKind::kReplaced, from, to);
        return MoveFileExA(nativeFrom, nativeTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
}

XString folderOf(const char* path) {
    const char* p = path ? path : "";
    const char* cut = nullptr;
    for (const char* c = p; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') cut = c;
    if (!cut) return XString();
    // What names a drive or a root stays whole: C: and \ and C:\ as typed.
    bool keep = *cut == ':' || cut == p || cut[-1] == ':';
    return XString(p, static_cast<int>(cut - p + (keep ? 1 : 0)));
}

const char* textLineEnd() { return "\r\n"; }

// A file's rights here are the rules it inherits from its folder, which a
// replacement made beside it inherits too: nothing to read or give back.
FileOwnership ownershipOf(const char*) { return FileOwnership{}; }

bool restoreOwnership(const char*, const FileOwnership&) { return true; }

XString linkTarget(const char* path) {
    XString native = nativePath(path);
    DWORD attributes = GetFileAttributesA(native);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return XString(path ? path : "");
    HANDLE handle = CreateFileA(native, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return XString(path ? path : "");
    char target[MAX_PATH + 8];
    DWORD length = GetFinalPathNameByHandleA(handle, target, sizeof target, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    if (length == 0 || length >= sizeof target) return XString(path ? path : "");
    // The final path comes as "\\?\C:\...", which the C library's calls do
    // not all take: the plain drive path names the same file.
    const char* plain = std::strncmp(target, "\\\\?\\", 4) == 0 ? target + 4 : target;
    return XString(plain);
}

bool truncateFile(const char* path, std::int64_t length) {
    if (length < 0) return false;
    XString native = nativePath(path);
    int fd = -1;
    if (_sopen_s(&fd, native, _O_WRONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
        return false;
    // Only a regular file is cut: its kind is checked on the open handle, so
    // that nothing can be swapped in between (a device such as NUL opens
    // for writing too).
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    bool regular = handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
    bool cut = regular && countedOperation(nullptr, [&] {
        recordPathChange(ChangeKind::kTruncated, path, nullptr, length);
        return _chsize_s(fd, length) == 0;
    });
    bool closed = _close(fd) == 0;
    return cut && closed;
}

namespace {

constexpr DWORD kShareWithEveryone = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The lock's one byte lies far past the end of any real file, so that it
// never stands in the way of a reader or a writer of the file's bytes.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

}  // namespace

DiskSpace systemDiskSpace(const char* folder) {
    DiskSpace space;
    XString native = nativePath(folder);
    ULARGE_INTEGER toCaller, total, free;
    if (!GetDiskFreeSpaceExA(native, &toCaller, &total, &free)) return space;
    space.known = true;
    space.freeBytes = toCaller.QuadPart;
    // The cluster, which only the volume's root tells; a usual one otherwise.
    space.blockSize = 4096;
    char root[MAX_PATH + 1];
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (GetVolumePathNameA(native, root, sizeof root) &&
        GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        space.blockSize = std::uint64_t(sectorsPerCluster) * bytesPerSector;
    return space;
}

bool syncSystemFile(const char* path) {
    XString native = nativePath(path);
    // FlushFileBuffers needs a handle opened for writing.
    HANDLE handle = CreateFileA(native, GENERIC_WRITE, kShareWithEveryone, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool flushed = FlushFileBuffers(handle) != 0;
    bool closed = CloseHandle(handle) != 0;
    return flushed && closed;
}

// No call syncs a folder here; replaceFile's write-through move stands in
// for it.
bool syncSystemDirectory(const char*) { return true; }

LockOutcome FileLock::takeNative(const char* path, bool wait, bool create) {
    XString native = nativePath(path);
    // Read-write where allowed, else read-only; Platform.h's FileLock says why.
    HANDLE handle = CreateFileA(native, GENERIC_READ | GENERIC_WRITE, kShareWithEveryone, nullptr,
                                create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        handle = CreateFileA(native, GENERIC_READ, kShareWithEveryone, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LockOutcome::kFailed;
    OVERLAPPED where = {};
    where.OffsetHigh = kLockOffsetHigh;
    // A handle that is not inherited ends with this process, and its lock
    // with it.
    DWORD how = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!LockFileEx(handle, how, 0, 1, 0, &where)) {
        bool elsewhere = !wait && GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(handle);
        return elsewhere ? LockOutcome::kHeldElsewhere : LockOutcome::kFailed;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return LockOutcome::kTaken;
}

bool appendToFile(const char* path, const void* bytes, std::size_t size) {
    XString native = nativePath(path);
    return countedOperation(nullptr, [&] {
        // Append access alone: the system puts every write at the file's end
        // as it is then, whoever else is appending.
        HANDLE handle = CreateFileA(native, FILE_APPEND_DATA, kShareWithEveryone, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        bool wrote = size <= MAXDWORD && WriteFile(handle, bytes, static_cast<DWORD>(size), &written, nullptr) &&
                     written == size;
        bool closed = CloseHandle(handle) != 0;
        return wrote && closed;
    });
}

// A standard stream without a handle behind it is reopened on NUL, in the
// order of their descriptors, so that each takes the lowest one free: its
// own. A broken console pipe makes a write fail here already.
void guardStandardStreams() {
    const struct {
        DWORD which;
        std::FILE* stream;
        const char* mode;
    } standard[] = {
        {STD_INPUT_HANDLE, stdin, "r"},
        {STD_OUTPUT_HANDLE, stdout, "w"},
        {STD_ERROR_HANDLE, stderr, "w"},
    };
    for (const auto& s : standard) {
        HANDLE handle = GetStdHandle(s.which);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || _fileno(s.stream) < 0)
            (void)std::freopen("NUL", s.mode, s.stream);
    }
}

void FileLock::release() {
    if (!held()) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoHandle;
}

}  // namespace platform

namespace platform {

void pauseMilliseconds(long milliseconds) {
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

unsigned long processId() { return static_cast<unsigned long>(GetCurrentProcessId()); }

namespace {

// Wide text in a block of its own; without memory for it, null (the text
// type's exception is for the caller's own texts, and a standard string's
// would escape everyone).
using WideText = std::unique_ptr<wchar_t[]>;

// The system's code page, in which the command line reached the program and
// every path here is given to the system: in and out the same way.
WideText wideOf(const char* text) {
    int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (size <= 0) return nullptr;
    WideText wide(new (std::nothrow) wchar_t[static_cast<std::size_t>(size)]);
    if (!wide || MultiByteToWideChar(CP_ACP, 0, text, -1, wide.get(), size) != size) return nullptr;
    return wide;
}

XString narrowOf(const wchar_t* wide) {
    int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return XString();
    XString narrow;
    char* out = narrow.resizedBuffer(size - 1);
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, out, size, nullptr, nullptr) != size) return XString();
    return narrow;
}

// The path of what `full` names as the system stores it, each name in its
// stored case and links resolved, as a drive path ("C:\..."), or a share's
// ("\\server\share\..."); null when it cannot be opened or told.
WideText storedPath(const wchar_t* full) {
    HANDLE handle = CreateFileW(full, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, flags);
    WideText stored(size ? new (std::nothrow) wchar_t[size + 1] : nullptr);
    DWORD length = stored ? GetFinalPathNameByHandleW(handle, stored.get(), size + 1, flags) : 0;
    CloseHandle(handle);
    if (length == 0 || length > size) return nullptr;
    // The final path comes as "\\?\C:\..." or "\\?\UNC\server\...": the
    // plain forms name the same folder.
    const wchar_t* plain = stored.get();
    std::size_t skip = 0;
    bool share = false;
    if (std::wcsncmp(plain, L"\\\\?\\UNC\\", 8) == 0) {
        skip = 8;
        share = true;
    } else if (std::wcsncmp(plain, L"\\\\?\\", 4) == 0) {
        skip = 4;
    }
    std::size_t rest = std::wcslen(plain + skip);
    WideText out(new (std::nothrow) wchar_t[rest + 3]);
    if (!out) return nullptr;
    std::size_t at = 0;
    if (share) {
        out[at++] = L'\\';
        out[at++] = L'\\';
    }
    std::wmemcpy(out.get() + at, plain + skip, rest + 1);
    return out;
}

}  // namespace

XString absolutePath(const char* path) {
    // The empty path is the working directory, as everywhere else here.
    WideText typed = wideOf(path && *path ? path : ".");
    if (!typed) return XString();
    DWORD size = GetFullPathNameW(typed.get(), 0, nullptr, nullptr);
    if (size == 0) return XString();
    WideText full(new (std::nothrow) wchar_t[size]);
    if (!full) return XString();
    DWORD length = GetFullPathNameW(typed.get(), size, full.get(), nullptr);
    if (length == 0 || length >= size) return XString();
    // "games\alpha\" and "games\alpha" are one folder: without the trailing
    // separator, except for a drive's root ("C:\").
    while (length > 3 && (full[length - 1] == L'\\' || full[length - 1] == L'/')) full[--length] = L'\0';
    // Names are told apart without regard to case here: a folder that is
    // there is named as the system stores it, so that "GAMES\Alpha" and
    // "games\alpha" are one folder too.
    if (WideText stored = storedPath(full.get())) return narrowOf(stored.get());
    return narrowOf(full.get());
}

bool changeDirectory(const char* path) {
    WideText typed = wideOf(path);
    return typed && SetCurrentDirectoryW(typed.get()) != 0;
}

}  // namespace platform
