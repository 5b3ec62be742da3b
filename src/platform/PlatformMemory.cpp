// The platform seam's own calls on a file system held in this process's
// memory (memory/MemoryFileSystem.h), for the test programs and fuzz targets
// that link drask_platform_memory in place of the system's own calls: a run
// there makes no system call for its files, and a program can be stopped as
// a kill stops it without a process of its own.
//
// It behaves as the POSIX build does for a process that runs as root (no
// permission bit stops a write): the same answers, lengths and bytes, which
// tests/platform holds it to on one table of operations. A stream is a C
// stream of the C library (glibc's fopencookie) whose reads, writes and
// seeks land here, so that everything above the seam that reads, writes or
// seeks a stream works on it unchanged; buffering, and what a failed write
// or a discarded buffer leaves, are the C library's own as on disk. The
// fault plan's hooks are called at the same points as on the real systems.
//
// Where a real system would wait, this one cannot: one process holds every
// lock, so a lock taken while waiting for another holder fails at once.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FaultHooks.h"
#include "MemoryFileSystem.h"
#include "Platform.h"
#include "SystemCalls.h"

namespace platform {

using faults::countedOperation;
using faults::recordPathChange;

namespace {

// The memory system stands for the operating system: what it keeps is not
// the program's memory, and must not fail where the program's allocations
// are made to fail (tests/support/FailingAllocator), so its containers take
// their memory from malloc, past operator new.
template <class T>
struct SystemAllocator {
    using value_type = T;
    SystemAllocator() = default;
    template <class U>
    SystemAllocator(const SystemAllocator<U>&) {}
    T* allocate(std::size_t n) {
        void* p = std::malloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
    template <class U>
    bool operator==(const SystemAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const SystemAllocator<U>&) const { return false; }
};

using Text = std::basic_string<char, std::char_traits<char>, SystemAllocator<char>>;
// Found by any text, without one made for the look.
template <class Key, class Value>
using SystemMap = std::map<Key, Value, std::less<>, SystemAllocator<std::pair<const Key, Value>>>;

std::int64_t gBytesHeld = 0;  // in every file's data, as a disk counts them

// A file's data and what the system keeps beside it; shared by its name and
// every stream open on it, so that a file removed or replaced while open
// stays readable through the stream as on POSIX.
struct Inode {
    Text bytes;
    std::uint32_t mode = 0644;
    std::intptr_t lockedBy = 0;  // the FileLock handle that holds it, 0: none
    ~Inode() { gBytesHeld -= static_cast<std::int64_t>(bytes.size()); }
};

enum class Kind { kFile, kFolder, kLink };

struct Entry {
    Kind kind = Kind::kFile;
    std::shared_ptr<Inode> inode;  // files and folders (a folder can be locked)
    Text target;            // links
};

SystemMap<Text, Entry> gEntries;  // by absolute path, "/" the root
Text gWorkingFolder = "/";
std::uint64_t gLimitFree = memory::kNoLimit;
std::int64_t gHeldAtLimit = 0;
std::intptr_t gLastLock = 0;
// The process was stopped as a kill stops it: from then on nothing it does
// reaches a file, and no stream's buffer is written any more.
bool gStopped = false;
unsigned long gLastReplacement = 0;
// The room a disk without a limit says is free.
constexpr std::uint64_t kLargeDisk = std::uint64_t{1} << 40;
constexpr std::uint64_t kBlockSize = 4096;
constexpr int kMostLinksFollowed = 40;

void resize(Inode& inode, std::size_t size) {
    gBytesHeld += static_cast<std::int64_t>(size) - static_cast<std::int64_t>(inode.bytes.size());
    inode.bytes.resize(size, '\0');
}

// How many more bytes the files may hold.
std::uint64_t roomLeft() {
    if (gLimitFree == memory::kNoLimit) return kLargeDisk;
    std::int64_t grown = gBytesHeld - gHeldAtLimit;
    if (grown <= 0) return gLimitFree + static_cast<std::uint64_t>(-grown);
    return static_cast<std::uint64_t>(grown) >= gLimitFree ? 0 : gLimitFree - static_cast<std::uint64_t>(grown);
}

Entry folderEntry() { return Entry{Kind::kFolder, std::allocate_shared<Inode>(SystemAllocator<Inode>()), {}}; }

Entry fileEntry() { return Entry{Kind::kFile, std::allocate_shared<Inode>(SystemAllocator<Inode>()), {}}; }

void ensureRoot() {
    if (gEntries.find("/") == gEntries.end()) gEntries["/"] = folderEntry();
}

Text parentOf(const Text& absolute) {
    std::size_t slash = absolute.rfind('/');
    return slash == 0 || slash == Text::npos ? "/" : absolute.substr(0, slash);
}

// `path` from `from` (an absolute folder) when relative, without empty, "."
// and ".." steps: ".." of the root is the root, as on POSIX. Built in one
// block, since every operation asks for it.
Text absoluteOf(std::string_view path, std::string_view from) {
    Text out;
    out.reserve(from.size() + path.size() + 2);
    auto addSteps = [&out](std::string_view steps) {
        std::size_t at = 0;
        while (at <= steps.size()) {
            std::size_t slash = steps.find('/', at);
            if (slash == std::string_view::npos) slash = steps.size();
            std::string_view step = steps.substr(at, slash - at);
            if (step == "..") {
                std::size_t last = out.rfind('/');
                out.resize(last == Text::npos ? 0 : last);
            } else if (!step.empty() && step != ".") {
                out += '/';
                out.append(step.data(), step.size());
            }
            at = slash + 1;
        }
    };
    if (path.empty() || path[0] != '/') addSteps(from);
    addSteps(path);
    if (out.empty()) out = "/";
    return out;
}

// What a path names once the links on its way (and, with `followLast`, the
// one it ends in) are followed: `path` absolute, `entry` null when nothing
// is there. `reachable` false when a step on the way is missing or no
// folder, or the links go round (ENOENT, ENOTDIR, ELOOP).
struct Found {
    Text path;
    Entry* entry = nullptr;
    bool reachable = false;
};

Entry* entryAt(std::string_view path) {
    auto found = gEntries.find(path);
    return found == gEntries.end() ? nullptr : &found->second;
}

Found lookUp(std::string_view native, bool followLast) {
    ensureRoot();
    // As on POSIX, the empty path names nothing (ENOENT).
    if (native.empty()) return Found{};
    Text rest = absoluteOf(native, gWorkingFolder);
    for (int hops = 0; hops <= kMostLinksFollowed; ++hops) {
        if (rest == "/") return Found{rest, entryAt(rest), true};
        std::size_t slash = 0;
        bool restarted = false;
        while (!restarted) {
            std::size_t next = rest.find('/', slash + 1);
            bool last = next == Text::npos;
            std::string_view here(rest.data(), last ? rest.size() : next);
            Entry* entry = entryAt(here);
            if (entry && entry->kind == Kind::kLink && (!last || followLast)) {
                std::string_view folder(rest.data(), slash == 0 ? 1 : slash);
                Text target = absoluteOf(entry->target, folder);
                rest = last ? target : absoluteOf(std::string_view(rest).substr(next + 1), target);
                restarted = true;
            } else if (last) {
                return Found{std::move(rest), entry, true};
            } else if (!entry || entry->kind != Kind::kFolder) {
                return Found{Text(here), nullptr, false};
            } else {
                slash = next;
            }
        }
    }
    return Found{};
}

Found lookUp(const char* path, bool followLast) {
    XString native = nativePath(path);
    return lookUp(std::string_view(native, static_cast<std::size_t>(native.length())), followLast);
}

// A path the tests and fuzz targets hand over (MemoryFileSystem.h).
Text textOf(const std::string& path) { return Text(path.data(), path.size()); }

std::string stringOf(const Text& text) { return std::string(text.data(), text.size()); }

bool parentIsFolder(const Text& absolute) {
    auto parent = gEntries.find(parentOf(absolute));
    return parent != gEntries.end() && parent->second.kind == Kind::kFolder;
}

// ---- Streams: a C stream whose reads, writes and seeks land on an inode ----

struct Stream {
    std::shared_ptr<Inode> inode;
    std::int64_t position = 0;
    bool reads = false;
    bool writes = false;
    bool appends = false;
    std::FILE* file = nullptr;
};

std::unordered_map<std::FILE*, Stream*, std::hash<std::FILE*>, std::equal_to<std::FILE*>,
                   SystemAllocator<std::pair<std::FILE* const, Stream*>>>
    gStreams;

Stream* streamOf(std::FILE* file) {
    auto found = gStreams.find(file);
    return found == gStreams.end() ? nullptr : found->second;
}

ssize_t readCookie(void* cookie, char* to, std::size_t size) {
    Stream& s = *static_cast<Stream*>(cookie);
    if (!s.reads) {
        errno = EBADF;
        return -1;
    }
    const Text& bytes = s.inode->bytes;
    if (s.position >= static_cast<std::int64_t>(bytes.size())) return 0;
    std::size_t got = std::min(size, bytes.size() - static_cast<std::size_t>(s.position));
    std::memcpy(to, bytes.data() + s.position, got);
    s.position += static_cast<std::int64_t>(got);
    return static_cast<ssize_t>(got);
}

ssize_t writeCookie(void* cookie, const char* from, std::size_t size) {
    Stream& s = *static_cast<Stream*>(cookie);
    if (!s.writes || gStopped) {
        errno = gStopped ? EIO : EBADF;
        return -1;
    }
    Inode& inode = *s.inode;
    if (s.appends) s.position = static_cast<std::int64_t>(inode.bytes.size());
    std::size_t end = static_cast<std::size_t>(s.position) + size;
    std::size_t growth = end > inode.bytes.size() ? end - inode.bytes.size() : 0;
    if (growth > roomLeft()) {
        // As a full disk does: what fits is written, then no more.
        std::size_t fits = size - static_cast<std::size_t>(growth - roomLeft());
        if (fits == 0) {
            errno = ENOSPC;
            return -1;
        }
        size = fits;
        end = static_cast<std::size_t>(s.position) + size;
    }
    if (end > inode.bytes.size()) resize(inode, end);
    std::memcpy(&inode.bytes[static_cast<std::size_t>(s.position)], from, size);
    s.position = static_cast<std::int64_t>(end);
    return static_cast<ssize_t>(size);
}

int seekCookie(void* cookie, off64_t* offset, int whence) {
    Stream& s = *static_cast<Stream*>(cookie);
    std::int64_t base = whence == SEEK_SET   ? 0
                        : whence == SEEK_CUR ? s.position
                                             : static_cast<std::int64_t>(s.inode->bytes.size());
    std::int64_t to = base + *offset;
    if (to < 0) {
        errno = EINVAL;
        return -1;
    }
    s.position = to;
    *offset = to;
    return 0;
}

void releaseStream(Stream* s) {
    s->~Stream();
    SystemAllocator<Stream>().deallocate(s, 1);
}

int closeCookie(void* cookie) {
    Stream* s = static_cast<Stream*>(cookie);
    gStreams.erase(s->file);
    releaseStream(s);
    return 0;
}

std::FILE* openOn(const std::shared_ptr<Inode>& inode, bool reads, bool writes, bool appends, const char* mode) {
    SystemAllocator<Stream> streams;
    Stream* s = new (streams.allocate(1)) Stream{inode, 0, reads, writes, appends, nullptr};
    cookie_io_functions_t calls{readCookie, writeCookie, seekCookie, closeCookie};
    std::FILE* file = fopencookie(s, mode, calls);
    if (!file) {
        releaseStream(s);
        return nullptr;
    }
    s->file = file;
    gStreams[file] = s;
    return file;
}

// A new, empty file at an absolute path whose folder is there.
Entry& createdFile(const Text& absolute) { return gEntries[absolute] = fileEntry(); }

}  // namespace

// ---- The calls of the seam ----

std::FILE* openSystemStream(const char* path, const char* mode, std::int64_t* length) {
    if (length) *length = -1;
    if (gStopped) return nullptr;
    bool plus = std::strchr(mode, '+') != nullptr;
    bool exclusive = std::strchr(mode, 'x') != nullptr;
    char how = mode[0];
    Found found = lookUp(path, true);
    if (!found.reachable) return nullptr;
    // A folder never opens as a file, in any mode.
    if (found.entry && found.entry->kind == Kind::kFolder) return nullptr;
    if (!found.entry) {
        if (how == 'r' || !parentIsFolder(found.path)) return nullptr;
        found.entry = &createdFile(found.path);
    } else if (exclusive) {
        return nullptr;
    } else if (how == 'w') {
        resize(*found.entry->inode, 0);
    }
    std::FILE* stream = openOn(found.entry->inode, how == 'r' || plus, how != 'r' || plus, how == 'a', mode);
    if (stream && length) *length = static_cast<std::int64_t>(found.entry->inode->bytes.size());
    return stream;
}

std::int64_t fileLength(std::FILE* stream) {
    Stream* s = streamOf(stream);
    return s ? static_cast<std::int64_t>(s->inode->bytes.size()) : -1;
}

// Its streams seek through their cookie's 64-bit seek, as a file's do.
bool seekStream(std::FILE* stream, std::int64_t offset) {
    return offset >= 0 && fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t streamPosition(std::FILE* stream) { return std::int64_t{ftello(stream)}; }

bool pathExists(const char* path) {
    Found found = lookUp(path, false);
    return found.entry != nullptr;
}

PathKind pathKind(const char* path) {
    Found found = lookUp(path, false);
    if (!found.entry) return PathKind::kMissing;
    if (found.entry->kind == Kind::kLink) {
        found = lookUp(path, true);
        if (!found.entry) return PathKind::kDanglingLink;
    }
    return found.entry->kind == Kind::kFile ? PathKind::kRegularFile : PathKind::kFolder;
}

std::FILE* createReplacementStream(const char* path, XString& tempPath) {
    tempPath.clear();
    if (gStopped) return nullptr;
    Text native = static_cast<const char*>(nativePath(path));
    Found target = lookUp(native, true);
    std::uint32_t mode = target.entry && target.entry->kind == Kind::kFile ? target.entry->inode->mode & 0777 : 0644;
    Text name;
    Found free;
    do {
        // Six characters as mkstemp's, from a count: no two are the same.
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%06lu", ++gLastReplacement % 1000000UL);
        name = native + "." + suffix;
        free = lookUp(name, false);
    } while (free.entry);
    if (!free.reachable || !parentIsFolder(free.path)) return nullptr;
    Entry& made = createdFile(free.path);
    made.inode->mode = mode;
    std::FILE* stream = openOn(made.inode, false, true, false, "wb");
    if (!stream) {
        gEntries.erase(free.path);
        return nullptr;
    }
    tempPath = name.c_str();
    faults::recordOpened(stream, name.c_str(), "wx");
    return stream;
}

bool syncSystemStream(std::FILE* stream) { return !gStopped && streamOf(stream) != nullptr; }

bool removeSystemFile(const char* native) {
    if (gStopped) return false;
    Found found = lookUp(std::string_view(native), false);
    if (!found.entry || found.path == "/") return false;
    if (found.entry->kind == Kind::kFolder) {
        auto next = gEntries.upper_bound(found.path + "/");
        bool empty = next == gEntries.end() || next->first.compare(0, found.path.size() + 1, found.path + "/") != 0;
        if (!empty) return false;
    }
    gEntries.erase(found.path);
    return true;
}

namespace {

// rename(2): a folder moves with everything in it, and goes only over an
// empty folder or nothing; a file or link goes over anything but a folder.
bool renameEntry(const char* from, const char* to) {
    if (gStopped) return false;
    Found source = lookUp(from, false);
    Found target = lookUp(to, false);
    if (!source.entry || !target.reachable || !parentIsFolder(target.path)) return false;
    if (source.path == target.path) return true;
    if (source.path == "/" || target.path.compare(0, source.path.size() + 1, source.path + "/") == 0) return false;
    bool folder = source.entry->kind == Kind::kFolder;
    if (target.entry) {
        if ((target.entry->kind == Kind::kFolder) != folder) return false;
        if (folder && !removeSystemFile(target.path.c_str())) return false;
    }
    Entry moved = *source.entry;
    if (folder) {
        Text prefix = source.path + "/";
        std::vector<std::pair<Text, Entry>, SystemAllocator<std::pair<Text, Entry>>> inside;
        for (auto it = gEntries.lower_bound(prefix); it != gEntries.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        {
            inside.emplace_back(target.path + "/" + it->first.substr(prefix.size()), it->second);
            it = gEntries.erase(it);
        }
        for (auto& entry : inside) gEntries[entry.first] = entry.second;
    }
    gEntries.erase(source.path);
    gEntries[target.path] = moved;
    return true;
}

}  // namespace

bool replaceFile(const char* from, const char* to) {
    return countedOperation(nullptr, [&] {
        recordPathChange(ChangeKind::kReplaced, from, to);
        return renameEntry(from, to);
    });
}

FileOwnership ownershipOf(const char* path) {
    FileOwnership ownership;
    Found found = lookUp(path, true);
    if (!found.entry) return ownership;
    ownership.known = true;
    ownership.mode = found.entry->inode->mode & 07777;
    return ownership;
}

bool restoreOwnership(const char* path, const FileOwnership& ownership) {
    if (!ownership.known) return true;
    FileOwnership now = ownershipOf(path);
    if (now.known && now.owner == ownership.owner && now.group == ownership.group && now.mode == ownership.mode)
        return true;
    return countedOperation(nullptr, [&] {
        // The memory system has one user: only the mode can be given back.
        Found found = lookUp(path, true);
        if (gStopped || !found.entry || ownership.owner != 0 || ownership.group != 0) return false;
        found.entry->inode->mode = ownership.mode;
        return true;
    });
}

XString linkTarget(const char* path) {
    XString typed(path ? path : "");
    Found found = lookUp(path, false);
    if (!found.entry || found.entry->kind != Kind::kLink) return typed;
    Found final = lookUp(path, true);
    return final.entry ? XString(final.path.c_str()) : typed;
}

bool truncateFile(const char* path, std::int64_t length) {
    if (length < 0 || gStopped) return false;
    Found found = lookUp(path, true);
    if (!found.entry || found.entry->kind != Kind::kFile) return false;
    std::shared_ptr<Inode> inode = found.entry->inode;
    return countedOperation(nullptr, [&] {
        recordPathChange(ChangeKind::kTruncated, path, nullptr, length);
        std::size_t size = static_cast<std::size_t>(length);
        if (size > inode->bytes.size() && size - inode->bytes.size() > roomLeft()) return false;
        resize(*inode, size);
        return true;
    });
}

bool appendToFile(const char* path, const void* bytes, std::size_t size) {
    return countedOperation(nullptr, [&] {
        if (gStopped) return false;
        Found found = lookUp(path, true);
        if (!found.reachable || (found.entry && found.entry->kind != Kind::kFile)) return false;
        if (!found.entry) {
            if (!parentIsFolder(found.path)) return false;
            found.entry = &createdFile(found.path);
        }
        Inode& inode = *found.entry->inode;
        std::size_t fits = static_cast<std::size_t>(std::min<std::uint64_t>(size, roomLeft()));
        std::size_t at = inode.bytes.size();
        resize(inode, at + fits);
        if (fits) std::memcpy(&inode.bytes[at], bytes, fits);
        return fits == size;
    });
}

DiskSpace systemDiskSpace(const char* folder) {
    DiskSpace space;
    Found found = lookUp(folder, true);
    if (!found.entry || gStopped) return space;
    space.known = true;
    space.freeBytes = roomLeft();
    space.blockSize = kBlockSize;
    return space;
}

bool syncSystemFile(const char* path) { return !gStopped && lookUp(path, true).entry != nullptr; }

bool syncSystemDirectory(const char* path) {
    // The empty path is the working folder, as a file name without a folder
    // lies in it.
    Found found = lookUp(path && *path ? path : ".", true);
    return !gStopped && found.entry && found.entry->kind == Kind::kFolder;
}

LockOutcome FileLock::takeNative(const char* path, bool wait, bool create) {
    Found found = lookUp(path, true);
    if (!found.reachable || gStopped) return LockOutcome::kFailed;
    if (!found.entry) {
        if (!create || !parentIsFolder(found.path)) return LockOutcome::kFailed;
        found.entry = &createdFile(found.path);
    }
    Inode& inode = *found.entry->inode;
    // Another FileLock of this process holds it: on a real system a wait
    // would last for ever.
    if (inode.lockedBy != 0) return wait ? LockOutcome::kFailed : LockOutcome::kHeldElsewhere;
    inode.lockedBy = ++gLastLock;
    handle_ = inode.lockedBy;
    return LockOutcome::kTaken;
}

namespace {

// Every inode a lock handle may be on: those of the entries now, and those
// only a stream still holds are not lockable anyway.
void dropLock(std::intptr_t handle) {
    for (auto& entry : gEntries)
        if (entry.second.inode && entry.second.inode->lockedBy == handle) entry.second.inode->lockedBy = 0;
}

}  // namespace

void FileLock::release() {
    if (!held()) return;
    dropLock(handle_);
    handle_ = kNoHandle;
}

XString absolutePath(const char* path) {
    Found found = lookUp(path && *path ? path : ".", true);
    return found.entry ? XString(found.path.c_str()) : XString();
}

// The memory system's working folder is the process's own: a program run
// inside the test's process (tests/support's in-process programs) gets its
// caller's back when it ends.
bool changeDirectory(const char* path) {
    Found found = lookUp(path, true);
    if (gStopped || !found.entry || found.entry->kind != Kind::kFolder) return false;
    gWorkingFolder = std::move(found.path);
    return true;
}

// ---- What the tests and fuzz targets see (MemoryFileSystem.h) ----

namespace memory {

void reset(const std::string& folder) {
    gEntries.clear();
    gLimitFree = kNoLimit;
    // One character, not a copy of "/": GCC 12 at -O3 takes the copy of a
    // literal into a string of this allocator for an overlapping one.
    gWorkingFolder.assign(1, '/');
    ensureRoot();
    makeFolders(folder);
    changeWorkingFolder(folder);
}

std::string workingFolder() { return stringOf(gWorkingFolder); }

bool changeWorkingFolder(const std::string& path) {
    Found found = lookUp(textOf(path), true);
    if (!found.entry || found.entry->kind != Kind::kFolder) return false;
    gWorkingFolder = found.path;
    return true;
}

bool makeFolders(const std::string& path) {
    ensureRoot();
    Text absolute = absoluteOf(textOf(path), gWorkingFolder);
    std::size_t at = 0;
    while (at != std::string::npos) {
        at = absolute.find('/', at + 1);
        Text step = absolute.substr(0, at);
        Found found = lookUp(step, true);
        if (!found.reachable) return false;
        if (!found.entry) gEntries[found.path] = folderEntry();
        else if (found.entry->kind != Kind::kFolder) return false;
    }
    return true;
}

bool putFile(const std::string& path, const std::string& bytes) {
    Found found = lookUp(textOf(path), true);
    if (!found.reachable || (found.entry && found.entry->kind != Kind::kFile)) return false;
    if (!found.entry) {
        if (!parentIsFolder(found.path)) return false;
        found.entry = &createdFile(found.path);
    }
    resize(*found.entry->inode, 0);
    resize(*found.entry->inode, bytes.size());
    found.entry->inode->bytes.assign(bytes.data(), bytes.size());
    return true;
}

bool getFile(const std::string& path, std::string& bytes) {
    Found found = lookUp(textOf(path), true);
    if (!found.entry || found.entry->kind != Kind::kFile) return false;
    bytes = stringOf(found.entry->inode->bytes);
    return true;
}

bool makeLink(const std::string& target, const std::string& link) {
    Found found = lookUp(textOf(link), false);
    if (!found.reachable || found.entry || !parentIsFolder(found.path)) return false;
    gEntries[found.path] = Entry{Kind::kLink, nullptr, textOf(target)};
    return true;
}

bool removePath(const std::string& path) { return removeSystemFile(path.c_str()); }

void startProcess() { gStopped = false; }

void stopProcess() { gStopped = true; }

bool processStopped() { return gStopped; }

void endProcess() {
    gStopped = false;
    for (auto& entry : gEntries)
        if (entry.second.inode) entry.second.inode->lockedBy = 0;
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    Found found = lookUp(textOf(folder), true);
    if (!found.entry || found.entry->kind != Kind::kFolder) return names;
    Text prefix = found.path == "/" ? Text("/") : found.path + "/";
    for (auto it = gEntries.lower_bound(prefix); it != gEntries.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it)
        if (it->first.size() > prefix.size() && it->first.find('/', prefix.size()) == std::string::npos)
            names.push_back(stringOf(it->first));
    return names;
}

void limitFreeRoom(std::uint64_t freeBytes) {
    gLimitFree = freeBytes;
    gHeldAtLimit = gBytesHeld;
}

}  // namespace memory

}  // namespace platform
