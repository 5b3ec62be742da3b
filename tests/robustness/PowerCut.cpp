/*
 * Replays a recorded run on a small model of the disk to work out which file trees a power cut
 * could leave behind. The constructor first splits long writes at sector bounds, then follows the
 * run once to note which file or folder each change touched. With these notes lostable finds the
 * changes no sync covers, and stateAt rebuilds the files from the starting tree without the ones a
 * caller drops. Both speak in indices of the split record, which can be longer than the one handed
 * in. The tree functions carry such states to and from a folder, on the in-memory system or the
 * real one.
 */
#include "PowerCut.h"

#if defined(DRASK_MEMORY_PLATFORM)
#include "MemoryFileSystem.h"
#include "Platform.h"
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;
using platform::ChangeKind;

// Brings the spellings of one path to a single key, since names and folders are compared as plain
// strings: ".\game//ship.hst" and "game/ship.hst" both give "game/ship.hst". ".." is left as it
// stands.
std::string normalPath(const std::string& path) {
    std::string out;
    for (char c : path) {
        char d = c == '\\' ? '/' : c;
        // Skipping repeated separators here means the "./" test below meets at most one slash
        // after the dot.
        if (d == '/' && !out.empty() && out.back() == '/') continue;
        out += d;
    }
    while (out.compare(0, 2, "./") == 0) out.erase(0, 2);
    // The working folder becomes the empty string, which is also what folderOf gives for a name
    // without a slash, so a sync of "." covers the entries directly in it.
    if (out == ".") out.clear();
    while (!out.empty() && out.back() == '/') out.pop_back();
    // A state's names are relative to its root, so an absolute path could never match one. "C:/x"
    // is caught by its colon.
    if (!out.empty() && (out[0] == '/' || (out.size() > 1 && out[1] == ':')))
        throw std::runtime_error("the record names an absolute path: " + path);
    return out;
}

namespace {

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Writing past the end fills the gap with zeros. That happens when an earlier part of a growing
// write was lost and a later one kept: 100 bytes at 1024 in a file of 512 give 1124 bytes, with
// 512 to 1023 zero.
void writeAt(std::string& file, long offset, const std::string& bytes) {
    std::size_t at = static_cast<std::size_t>(offset);
    if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
    file.replace(at, bytes.size(), bytes);
}

// The disk as a set of files and the names in the folders that lead to them.
struct Disk {
    // Each name holds an index into `files`. Entries of `files` are never removed, so an index
    // stays good after its name is renamed, replaced or erased.
    std::map<std::string, int> names;
    std::vector<std::string> files;

    explicit Disk(const DiskState& start) {
        for (const auto& entry : start) {
            names[entry.first] = static_cast<int>(files.size());
            files.push_back(entry.second);
        }
    }

    int fileNamed(const std::string& path) const {
        auto found = names.find(path);
        return found == names.end() ? -1 : found->second;
    }

    // The name moves with whatever file it names on this disk.
    void rename(const std::string& from, const std::string& to) {
        int named = fileNamed(from);
        // The source has no name when its creation was dropped; the rename then does nothing, and
        // a file already under the new name stays.
        if (named < 0) return;
        // A file that held this name before loses it but keeps its slot in `files`.
        names[to] = named;
        names.erase(from);
    }
};

}  // namespace

#if defined(DRASK_MEMORY_PLATFORM)
// On the in-memory system the trees are its folders.
namespace {

// Expects `entry` to begin with `root` and a slash, which are cut off to get the relative name. A
// path that yields no bytes and is a folder is searched in turn.
void readFolder(const std::string& root, const std::string& folder, DiskState& state) {
    for (const std::string& entry : platform::memory::entriesOf(folder)) {
        std::string bytes;
        if (platform::memory::getFile(entry, bytes))
            state[normalPath(entry.substr(root.size() + 1))] = std::move(bytes);
        else if (platform::pathKind(entry.c_str()) == platform::PathKind::kFolder)
            readFolder(root, entry, state);
    }
}

// Empties a folder before removing it, children first.
void removeTree(const std::string& path) {
    for (const std::string& entry : platform::memory::entriesOf(path)) removeTree(entry);
    platform::memory::removePath(path);
}

void writeFile(const std::string& root, const std::string& name, const std::string& bytes) {
    std::string path = root + "/" + name;
    if (!platform::memory::makeFolders(path.substr(0, path.rfind('/'))) || !platform::memory::putFile(path, bytes))
        throw std::runtime_error("cannot write " + path);
}

}  // namespace

DiskState readTree(const std::string& root) {
    DiskState state;
    // The root is made absolute because readFolder cuts its length off the front of the entries.
    std::string absolute = static_cast<const char*>(platform::absolutePath(root.c_str()));
    readFolder(absolute, absolute, state);
    return state;
}

void writeTree(const std::string& root, const DiskState& state) {
    for (const std::string& entry : platform::memory::entriesOf(root)) removeTree(entry);
    for (const auto& [name, bytes] : state) writeFile(root, name, bytes);
}

// Compares with `present` and not with the disk, so a stale `present` would leave wrong files in
// place. Callers that try many states save most of the writing this way.
void writeTreeOver(const std::string& root, const DiskState& present, const DiskState& state) {
    for (const auto& entry : present)
        if (!state.count(entry.first)) platform::memory::removePath(root + "/" + entry.first);
    for (const auto& [name, bytes] : state) {
        auto there = present.find(name);
        if (there == present.end() || there->second != bytes) writeFile(root, name, bytes);
    }
}

#else
DiskState readTree(const std::string& root) {
    DiskState state;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // Folders are not recorded themselves, so an empty one leaves no trace in the state.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        state[normalPath(fs::relative(entry.path(), root).generic_string())] = bytes;
    }
    return state;
}

namespace {

void writeFile(const std::string& root, const std::string& name, const std::string& bytes) {
    fs::path path = fs::path(root) / fs::path(name);
    // A state holds file names only, so the folders leading to them are made here.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

void writeTree(const std::string& root, const DiskState& state) {
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : state) writeFile(root, name, bytes);
}

void writeTreeOver(const std::string& root, const DiskState& present, const DiskState& state) {
    for (const auto& entry : present)
        if (!state.count(entry.first)) fs::remove(fs::path(root) / fs::path(entry.first));
    for (const auto& [name, bytes] : state) {
        auto there = present.find(name);
        if (there == present.end() || there->second != bytes) writeFile(root, name, bytes);
    }
}

#endif

namespace {

constexpr long kSector = 512;

// A write reaches the disk sector by sector: a power cut may keep any of its
// 512-byte sectors and lose the others, and a kill between the system calls
// of a long write keeps its first pieces. Each sector's part of a write is
// a change of its own.
std::vector<platform::RecordedChange> bySector(std::vector<platform::RecordedChange> record) {
    // Order is kept, and each part carries the path and kind of its write. 1000 bytes at offset
    // 300 become 212 at 300, 512 at 512 and 276 at 1024.
    std::vector<platform::RecordedChange> split;
    for (platform::RecordedChange& change : record) {
        if (change.kind != ChangeKind::kWritten) {
            split.push_back(std::move(change));
            continue;
        }
        std::size_t done = 0;
        // The test comes last so that a write of no bytes still yields one change.
        do {
            long at = change.offset + static_cast<long>(done);
            // The first piece ends at the next sector bound of the file, not 512 bytes after the
            // write's start.
            std::size_t piece = std::min(change.bytes.size() - done, static_cast<std::size_t>(kSector - at % kSector));
            platform::RecordedChange part = change;
            part.offset = at;
            part.bytes = change.bytes.substr(done, piece);
            split.push_back(std::move(part));
            done += piece;
        } while (done < change.bytes.size());
    }
    return split;
}

}  // namespace

// steps_ runs parallel to record_: step i describes change i. The splitting must come before the
// steps are made, or the indices would part.
PowerCutRecord::PowerCutRecord(DiskState start, std::vector<platform::RecordedChange> record)
    : start_(std::move(start)), record_(bySector(std::move(record))) {
    for (platform::RecordedChange& change : record_) {
        change.path = normalPath(change.path);
        if (!change.to.empty()) change.to = normalPath(change.to);
    }
    // The run as it happened, to know which file each change acted on.
    Disk disk(start_);
    for (std::size_t i = 0; i < record_.size(); ++i) {
        const platform::RecordedChange& c = record_[i];
        Step step;
        // Looked up before the change is applied, so a rename or removal still finds the file
        // under its old name. It is -1 when the path names nothing.
        int named = disk.fileNamed(c.path);
        switch (c.kind) {
        case ChangeKind::kOpenedEmpty:
        case ChangeKind::kCreated:
            // Emptying an existing file changes its bytes and needs a file sync; making a new one
            // changes the folder and needs a folder sync.
            if (named >= 0 && c.kind == ChangeKind::kOpenedEmpty) {
                step.changesBytes = true;  // an existing file emptied
                step.file = named;
            } else {
                step.changesNames = true;
                step.creates = true;
                step.folder = folderOf(c.path);
                step.file = static_cast<int>(disk.files.size());
                // The new file stays empty on this disk: the pass needs to know which file is
                // which, not what it holds.
                disk.files.emplace_back();
                disk.names[c.path] = step.file;
            }
            break;
        case ChangeKind::kWritten:
        case ChangeKind::kTruncated:
            step.changesBytes = true;
            step.file = named;
            break;
        case ChangeKind::kReplaced:
            step.changesNames = true;
            // The rename counts as a change to the folder it moves into, so a sync of that folder
            // is what covers it.
            step.folder = folderOf(c.to);
            step.file = named;
            disk.rename(c.path, c.to);
            break;
        case ChangeKind::kRemoved:
            step.changesNames = true;
            step.folder = folderOf(c.path);
            step.file = named;
            disk.names.erase(c.path);
            break;
        case ChangeKind::kFileSynced:
            step.isBarrier = true;
            step.file = named;
            break;
        case ChangeKind::kDirectorySynced:
            step.isBarrier = true;
            step.folder = c.path;
            break;
        }
        steps_.push_back(step);
    }
}

std::vector<std::size_t> PowerCutRecord::lostable(std::size_t cut) const {
    std::vector<std::size_t> lost;
    for (std::size_t i = 0; i < cut && i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        if (s.isBarrier) continue;
        bool covered = false;
        // Starts after the change itself, since a barrier covers only what came before it. With a
        // write at 3, its file's sync at 5 and a cut at 5, the write can still be lost; at a cut
        // of 6 it cannot.
        for (std::size_t j = i + 1; j < cut && !covered; ++j) {
            const Step& b = steps_[j];
            if (!b.isBarrier) continue;
            bool fileSync = record_[j].kind == ChangeKind::kFileSynced;
            // Files are matched by index, so a sync after a rename still counts. The test for
            // s.file keeps two unknown files, both -1, from matching each other.
            covered = (s.changesBytes && fileSync && b.file == s.file && s.file >= 0) ||
                      (s.changesNames && !fileSync && b.folder == s.folder);
        }
        if (!covered) lost.push_back(i);
    }
    return lost;
}

// `dropped` holds change indices in any order; duplicates do no harm. Changes are replayed in the
// order of the run, leaving those out.
DiskState PowerCutRecord::stateAt(std::size_t cut, const std::vector<std::size_t>& dropped) const {
    std::set<std::size_t> gone(dropped.begin(), dropped.end());
    Disk disk(start_);
    // Every file the run created exists from the start, unnamed until its
    // creation is kept.
    for (const Step& s : steps_)
        if (s.creates && s.file >= static_cast<int>(disk.files.size())) disk.files.resize(static_cast<std::size_t>(s.file) + 1);
    for (std::size_t i = 0; i < cut && i < steps_.size(); ++i) {
        if (gone.count(i) || steps_[i].isBarrier) continue;
        const platform::RecordedChange& c = record_[i];
        const Step& s = steps_[i];
        switch (c.kind) {
        case ChangeKind::kOpenedEmpty:
        case ChangeKind::kCreated:
            // Follows what the run did, as noted in the step, and does not look the name up again:
            // on this disk an earlier removal may have been dropped, and the name would still be
            // there.
            if (s.creates)
                disk.names[c.path] = s.file;
            else if (s.file >= 0)
                disk.files[s.file].clear();
            break;
        case ChangeKind::kWritten:
            // Goes by the file's index, so the bytes reach the right file even when its name here
            // differs from the one in the run.
            if (s.file >= 0) writeAt(disk.files[s.file], c.offset, c.bytes);
            break;
        case ChangeKind::kTruncated:
            // Can lengthen the file too, with zeros, when the writes that had made it longer were
            // dropped.
            if (s.file >= 0) disk.files[s.file].resize(static_cast<std::size_t>(c.offset), '\0');
            break;
        // Works on the names of this disk, which may lack the source.
        case ChangeKind::kReplaced: disk.rename(c.path, c.to); break;
        case ChangeKind::kRemoved: disk.names.erase(c.path); break;
        case ChangeKind::kFileSynced:
        case ChangeKind::kDirectorySynced: break;
        }
    }
    DiskState state;
    // Only named files make it into the state; one whose creation was dropped falls away here with
    // its bytes.
    for (const auto& [name, file] : disk.names) state[name] = disk.files[static_cast<std::size_t>(file)];
    return state;
}

std::string PowerCutRecord::describe(std::size_t i) const {
    // Indexed by the value of ChangeKind, so the texts must stay in the order of its enumerators.
    static const char* const kNames[] = {"open emptied", "create", "write", "truncate",
                                         "rename",       "remove", "sync file", "sync folder"};
    const platform::RecordedChange& c = record_[i];
    // A write of 100 bytes as change 12 reads "12: write game/ship.hst @512 +100".
    std::string line = std::to_string(i) + ": " + kNames[static_cast<int>(c.kind)] + " " + c.path;
    if (!c.to.empty()) line += " -> " + c.to;
    if (c.kind == ChangeKind::kWritten)
        line += " @" + std::to_string(c.offset) + " +" + std::to_string(c.bytes.size());
    // For a truncation the offset field holds the new length.
    if (c.kind == ChangeKind::kTruncated) line += " to " + std::to_string(c.offset);
    return line;
}

namespace {

// The game folder's files of a state, its journal included.
DiskState gameFolderOf(const DiskState& state) {
    DiskState game;
    for (const auto& [name, bytes] : state)
        if (name.rfind("game/", 0) == 0) game.emplace(name, bytes);
    return game;
}

// The first file that is missing, extra or different in `actual`.
std::string firstDifference(const DiskState& expected, const DiskState& actual) {
    for (const auto& [name, bytes] : expected) {
        auto found = actual.find(name);
        if (found == actual.end()) return name + " is missing";
        if (found->second != bytes) return name + " differs";
    }
    // The first loop cannot see names that only `actual` has.
    for (const auto& entry : actual)
        if (!expected.count(entry.first)) return entry.first + " is extra";
    return {};
}

}  // namespace

::testing::AssertionResult committedAtTheEnd(const PowerCutRecord& record) {
    // The yardstick is the replay with nothing dropped, so both sides of the comparison come from
    // the record and not from the disk.
    const DiskState ended = gameFolderOf(record.stateAt(record.size(), {}));
    const std::vector<std::size_t> lostable = record.lostable(record.size());
    std::vector<std::vector<std::size_t>> choices;
    for (std::size_t i : lostable) choices.push_back({i});
    // With a single lostable change this set would repeat the one above. With none there are no
    // choices, and the check succeeds.
    if (lostable.size() > 1) choices.push_back(lostable);
    for (const std::vector<std::size_t>& dropped : choices) {
        std::string difference = firstDifference(ended, gameFolderOf(record.stateAt(record.size(), dropped)));
        if (difference.empty()) continue;
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "a cut after the end, losing:";
        for (std::size_t i : dropped) failure << "\n    " << record.describe(i);
        return failure << "\n  " << difference;
    }
    return ::testing::AssertionSuccess();
}
