// One table of operations through the platform seam, built twice: on the
// POSIX system in a scratch folder (platform_tests) and on the in-memory
// system (platform_memory_tests). Each row is an operation and what it must
// answer, the bytes it leaves included; both builds hold to the same rows,
// so that a run on the memory system means what it means on disk. The
// fault plan counts the operations of the table, and both builds must count
// the same: the enumerations that step through a run's operations on the
// memory system then stop where they would on disk.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FaultPlan.h"
#include "Platform.h"
#include "TestSupport.h"

#if defined(DRASK_MEMORY_PLATFORM)
#include "MemoryFileSystem.h"
#endif

namespace {

// The working folder the table starts in, with "game/" an empty folder in
// it, and a way to make what the seam itself does not make: folders and
// links.
class TableFolder {
public:
#if defined(DRASK_MEMORY_PLATFORM)
    // The rows use relative names throughout, so both builds must start them with the table's
    // folder as the working folder. Here that is "/table" in memory; in the other build it is the
    // scratch folder.
    TableFolder() { platform::memory::reset("/table"); }
    std::string root() const { return "/table"; }
    // ASSERT_TRUE returns from the function it stands in, which must return void. A failure here
    // is recorded, but the row that asked for the folder goes on.
    void makeFolder(const std::string& name) { ASSERT_TRUE(platform::memory::makeFolders(name)); }
    void makeLink(const std::string& target, const std::string& link) {
        // The target is handed on exactly as given, in both builds. It is read relative to the
        // folder that holds the link, not to the working folder.
        ASSERT_TRUE(platform::memory::makeLink(target, link));
    }
#else
    TableFolder() : here_(dir_.path()) {}
    // absolutePath follows links, as the row on absolute paths shows. The scratch folder's own
    // path may run through one, so the root has to be resolved the same way before it can be
    // compared as a prefix.
    std::string root() const { return static_cast<const char*>(platform::absolutePath(dir_.path().c_str())); }
    void makeFolder(const std::string& name) { makeDirectory(dir_.file(name)); }
    void makeLink(const std::string& target, const std::string& link) { makeSymlink(target, dir_.file(link)); }

private:
    // Members are built in the order of declaration and destroyed in reverse. The folder must come
    // first, because here_ is built from its path, and it must outlive here_.
    TempDir dir_;
    WorkingDirectory here_;
#endif
};

std::string yes(bool b) { return b ? "true" : "false"; }

std::string kindName(platform::PathKind kind) {
    switch (kind) {
    case platform::PathKind::kMissing:
        return "missing";
    case platform::PathKind::kRegularFile:
        return "file";
    case platform::PathKind::kFolder:
        return "folder";
    case platform::PathKind::kDanglingLink:
        return "dangling";
    case platform::PathKind::kOther:
        return "other";
    }
    // Reached only by a value that is none of the enumerators. No row has "?" in its answer for a
    // kind, so such a value fails its row.
    return "?";
}

std::string lockName(platform::LockOutcome outcome) {
    switch (outcome) {
    case platform::LockOutcome::kTaken:
        return "taken";
    case platform::LockOutcome::kHeldElsewhere:
        return "held";
    case platform::LockOutcome::kFailed:
        return "failed";
    }
    return "?";
}

// The file's bytes as the seam reads them, or "(none)".
std::string contentOf(const std::string& path) {
    // The brackets tell an empty file, "[]", from one that cannot be read, "(none)". Zero bytes
    // are shown as the character 0 so that they can stand in an answer; a gap of three zeros
    // before a Z reads "000Z". A real character 0 in a file would look the same, so the rows write
    // none.
    platform::FileBytes bytes;
    if (!platform::readFileBytes(path.c_str(), bytes)) return "(none)";
    // The size is passed along because a string built from the pointer alone would end at the
    // first zero byte.
    std::string text(reinterpret_cast<const char*>(bytes.bytes.get()), bytes.size);
    for (char& c : text)
        if (c == '\0') c = '0';
    return "[" + text + "]";
}

bool writeFile(const std::string& path, const std::string& bytes, const char* mode = "wb") {
    std::FILE* f = platform::openStream(path.c_str(), mode);
    if (!f) return false;
    bool wrote = platform::writeBlock(f, bytes.data(), bytes.size());
    // The close comes first in the expression so that it runs even when the write failed. With the
    // operands swapped, a failed write would leave the stream open.
    return platform::closeStream(f) && wrote;
}

// Opened in `mode`: whether it opened, and the length told with it.
std::string openLength(const std::string& path, const char* mode) {
    // A failed open is expected to tell -1. Starting from -2 makes a call that leaves the length
    // unset show up as a different answer.
    std::int64_t length = -2;
    std::FILE* f = platform::openStream(path.c_str(), mode, &length);
    std::string told = (f ? "open " : "null ") + std::to_string(length);
    // Nothing has been written through the stream, whatever its mode, so there is no write result
    // to report. Note that "wb" would still empty or create a file; the rows use it here only on
    // paths that must not open.
    if (f) platform::closeReadStream(f);
    return told;
}

// Whatever is said, in the order it is said: each operand of << is
// evaluated before the next, where those of + may be taken in any order.
class Said {
public:
    Said& operator<<(const std::string& text) {
        text_ += text;
        return *this;
    }
    // Implicit on purpose of use: it turns the Said a row returns into the string that
    // Row::operation promises, and lets one Said be appended to another, as the rows with `kinds`
    // and `outcomes` do.
    operator std::string() const { return text_; }

private:
    std::string text_;
};

// The operation's text is compared with the answer as a whole, so one string covers return values,
// file contents and the state left behind. `what` only labels a failure.
struct Row {
    const char* what;
    std::function<std::string(TableFolder&)> operation;
    const char* answer;
};

// The rows run in order, each on what the rows before it left.
const std::vector<Row>& table() {
    // Moving, adding or dropping a row can change the answers of later rows, since they share one
    // folder. It can also change the count of operations that the last row expects.
    static const std::vector<Row> rows = {
        {"a new file written whole", [](TableFolder&) { return Said() << yes(writeFile("game/a.bin", "hello")) << contentOf("game/a.bin"); },
         "true[hello]"},
        {"its length told on opening, for reading and for update",
         [](TableFolder&) { return Said() << openLength("game/a.bin", "rb") << "," << openLength("game/a.bin", "rb+"); },
         "open 5,open 5"},
        {"the working directory changed, and where it cannot be",
         [](TableFolder&) {
             // "a.bin" is found only from inside "game", which proves that the change took effect.
             // The step back through ".." matters to all later rows, which name their files from
             // the starting folder. The two refused changes must leave the working folder where it
             // was.
             Said said;
             said << yes(platform::changeDirectory("game")) << kindName(platform::pathKind("a.bin"));
             said << yes(platform::changeDirectory("..")) << kindName(platform::pathKind("game/a.bin"));
             said << yes(platform::changeDirectory("game/a.bin")) << yes(platform::changeDirectory("game/none"));
             return said;
         },
         "truefiletruefilefalsefalse"},
        {"what a stream reads, and where it stands",
         [](TableFolder&) {
             // The file holds "hello". Reading three bytes gives "hel" and leaves the position at
             // 3, the next byte is the second l, the end is at 5, and a read from there gets 0
             // bytes.
             std::FILE* f = platform::openStream("game/a.bin", "rb");
             char got[8] = {};
             std::size_t n = std::fread(got, 1, 3, f);
             long at = std::ftell(f);
             int c = std::fgetc(f);
             std::fseek(f, 0, SEEK_END);
             long end = std::ftell(f);
             std::size_t past = std::fread(got, 1, 1, f);
             platform::closeReadStream(f);
             return Said() << std::string(got, n) << " " << std::to_string(at) << " " << std::string(1, static_cast<char>(c)) << " " <<
                    std::to_string(end) << " " << std::to_string(past);
         },
         "hel 3 l 5 0"},
        {"an update in place, at the end and past it",
         [](TableFolder&) {
             std::FILE* f = platform::openStream("game/a.bin", "rb+");
             // From "hello", XY at offset 2 gives "heXYo", and the byte at the end makes it
             // "heXYo!", six long. Seeking to 9 skips offsets 6 to 8, which become zeros once Z is
             // written, so the length is 10. The flush must come before fileLength, or bytes still
             // in the stream's buffer could be left out of it.
             bool done = std::fseek(f, 2, SEEK_SET) == 0 && platform::writeBlock(f, "XY", 2) &&
                         std::fseek(f, 0, SEEK_END) == 0 && platform::putByte(f, '!') &&
                         std::fseek(f, 9, SEEK_SET) == 0 && platform::writeBlock(f, "Z", 1) &&
                         platform::flushStream(f) && platform::fileLength(f) == 10;
             return Said() << yes(platform::closeStream(f) && done) << contentOf("game/a.bin");
         },
         "true[heXYo!000Z]"},
        {"a write into a stream open for reading fails, and so does its close",
         [](TableFolder&) {
             std::FILE* f = platform::openStream("game/a.bin", "rb");
             // The failed write leaves its mark on the stream, so the close answers false too. A
             // caller that checks only the close still learns of the failure.
             bool wrote = platform::writeBlock(f, "q", 1);
             return Said() << yes(wrote) << yes(platform::closeStream(f)) << contentOf("game/a.bin");
         },
         "falsefalse[heXYo!000Z]"},
        {"opening for writing empties", [](TableFolder&) { return Said() << yes(writeFile("game/b.bin", "")) << openLength("game/b.bin", "rb"); },
         "trueopen 0"},
        {"what is not there opens in no mode",
         [](TableFolder&) {
             // "wb" creates a missing file, so for that mode the obstacle has to be in the path
             // itself: a folder that is not there, or a file standing where a folder is needed.
             return Said() << openLength("game/none", "rb") << "," << openLength("game/none", "rb+") << "," <<
                    openLength("nofolder/x", "wb") << "," << openLength("game/a.bin/x", "wb");
         },
         "null -1,null -1,null -1,null -1"},
        {"a folder opens in no mode",
         [](TableFolder&) {
             return Said() << openLength("game", "rb") << "," << openLength("game", "rb+") << "," << openLength("game", "wb") << "," <<
                    contentOf("game");
         },
         "null -1,null -1,null -1,(none)"},
        {"links: to a file, to a folder, to nothing",
         [](TableFolder& t) {
             // "a.bin" is read from inside "game", where the link lies, and so names game/a.bin.
             // "nothing" has no file yet; a later row creates game/nothing by writing through
             // game/dangling.
             t.makeLink("a.bin", "game/to-a");
             t.makeLink("game", "folder-link");
             t.makeLink("nothing", "game/dangling");
             return Said() << contentOf("game/to-a") << contentOf("folder-link/a.bin") << openLength("game/dangling", "rb");
         },
         "[heXYo!000Z][heXYo!000Z]null -1"},
        {"what each path is",
         [](TableFolder&) {
             Said kinds;
             for (const char* p : {"game/a.bin", "game", "game/none", "game/dangling", "game/to-a", "folder-link",
                                   "game/a.bin/x", "nofolder/x", "game\\a.bin", "", "."})
                 kinds << kindName(platform::pathKind(p)) << (platform::pathExists(p) ? "+ " : "- ");
             return Said() << kinds;
         },
         "file+ folder+ missing- dangling+ file+ folder+ missing- missing- file+ missing- folder+ "},
        {"where a link leads, and absolute paths",
         [](TableFolder& t) {
             std::string root = t.root();
             // Replaces the root at the front of a path with "~", so that one answer fits both the
             // scratch folder and "/table". Paths that linkTarget gives back unchanged, such as
             // "game/a.bin" and the dangling link, have no root in front and stay as they are.
             auto shown = [&](const XString& path) {
                 std::string p = static_cast<const char*>(path);
                 return p.compare(0, root.size(), root) == 0 ? "~" + p.substr(root.size()) : p;
             };
             return Said() << shown(platform::linkTarget("game/to-a")) << " " << shown(platform::linkTarget("game/a.bin")) << " " <<
                    shown(platform::linkTarget("game/dangling")) << " " << shown(platform::absolutePath("game/../game/")) <<
                    " " << shown(platform::absolutePath("folder-link/a.bin")) << " " <<
                    shown(platform::absolutePath("")) << " [" << shown(platform::absolutePath("game/none")) << "]";
         },
         "~/game/a.bin game/a.bin game/dangling ~/game ~/game/a.bin ~ []"},
        {"writing through a link to nothing makes its target",
         [](TableFolder&) { return Said() << yes(writeFile("game/dangling", "new")) << contentOf("game/nothing") << kindName(platform::pathKind("game/dangling")); },
         "true[new]file"},
        {"cut, lengthened, and what cannot be cut",
         [](TableFolder&) {
             // The file goes from "heXYo!000Z" to "heX" at 3 bytes, and to "heX00" at 5, where the
             // added bytes are zeros. A negative length is refused. Cutting through the link
             // game/to-a to 4 bytes changes the file it names, which ends as "heX0".
             return Said() << yes(platform::truncateFile("game/a.bin", 3)) << contentOf("game/a.bin") <<
                    yes(platform::truncateFile("game/a.bin", 5)) << contentOf("game/a.bin") <<
                    yes(platform::truncateFile("game", 0)) << yes(platform::truncateFile("game/none", 0)) <<
                    yes(platform::truncateFile("game/a.bin", -1)) << yes(platform::truncateFile("game/to-a", 4)) <<
                    contentOf("game/a.bin");
         },
         "true[heX]true[heX00]falsefalsefalsetrue[heX0]"},
        {"appended to, made when missing",
         [](TableFolder&) {
             // The first call creates the file and the second adds to it. A missing file is made,
             // but a missing folder is not.
             return Said() << yes(platform::appendToFile("game/log", "one\n", 4)) << yes(platform::appendToFile("game/log", "two\n", 4)) <<
                    contentOf("game/log") << yes(platform::appendToFile("game", "x", 1)) <<
                    yes(platform::appendToFile("nofolder/log", "x", 1));
         },
         "truetrue[one\ntwo\n]falsefalse"},
        {"synced: files and folders",
         [](TableFolder&) {
             // The empty folder name is accepted here, while a file given as a folder and a
             // missing folder both fail.
             return Said() << yes(platform::syncFile("game/a.bin")) << yes(platform::syncFile("game/none")) <<
                    yes(platform::syncDirectory("game")) << yes(platform::syncDirectory("")) <<
                    yes(platform::syncDirectory("game/a.bin")) << yes(platform::syncDirectory("game/none"));
         },
         "truefalsetruetruefalsefalse"},
        {"a replacement beside its file, made durable and put in its place",
         [](TableFolder&) {
             XString temp;
             std::FILE* f = platform::createReplacementStream("game/a.bin", temp);
             std::string name = static_cast<const char*>(temp);
             // "game/a.bin." is 11 characters long. The temporary name must start with it and go
             // on, which keeps it in the folder of the file it will replace.
             bool beside = name.compare(0, 11, "game/a.bin.") == 0 && name.size() > 11;
             bool wasNew = platform::pathKind(temp) == platform::PathKind::kRegularFile && contentOf(name) == "[]";
             bool wrote = platform::writeBlock(f, "fresh", 5);
             // The contents are made durable before the rename below. In the opposite order a
             // power cut could leave the final name on a file whose bytes never reached the disk.
             bool durable = platform::closeStreamDurably(f);
             platform::FileOwnership before = platform::ownershipOf("game/a.bin");
             platform::FileOwnership made = platform::ownershipOf(temp);
             // Both modes are taken before the rename, while old file and replacement still exist
             // side by side. The `known` checks keep two failed lookups from passing as equal.
             bool sameMode = before.known && made.known && before.mode == made.mode;
             bool replaced = platform::replaceFile(temp, "game/a.bin");
             return Said() << yes(beside) << yes(wasNew) << yes(wrote && durable) << yes(sameMode) << yes(replaced) <<
                    contentOf("game/a.bin") << kindName(platform::pathKind(temp));
         },
         "truetruetruetruetrue[fresh]missing"},
        {"no replacement where there is no folder",
         [](TableFolder&) {
             // The name starts as "x" so that the "[]" in the answer proves that a failed call
             // empties it.
             XString temp("x");
             std::FILE* f = platform::createReplacementStream("nofolder/a.bin", temp);
             return Said() << yes(f == nullptr) << "[" << std::string(static_cast<const char*>(temp)) << "]";
         },
         "true[]"},
        {"renamed: over a file, from nothing, over a folder",
         [](TableFolder& t) {
             // game/b.bin is empty, so game/log reads "[]" after the rename instead of its two
             // lines. The refused rename onto a folder must leave game/log in place. game/sub
             // stays for the row on removal.
             t.makeFolder("game/sub");
             return Said() << yes(platform::replaceFile("game/b.bin", "game/log")) << contentOf("game/log") <<
                    kindName(platform::pathKind("game/b.bin")) << yes(platform::replaceFile("game/none", "game/x")) <<
                    yes(platform::replaceFile("game/log", "game/sub")) << kindName(platform::pathKind("game/log"));
         },
         "true[]missingfalsefalsefile"},
        {"a file removed while open is still read through its stream",
         [](TableFolder&) {
             // Nothing is read before the removal, so the bytes cannot come from the stream's
             // buffer: they must come from the file that has lost its name. "fresh" is what the
             // replacement row put there.
             std::FILE* f = platform::openStream("game/a.bin", "rb");
             bool removed = platform::removeFile("game/a.bin");
             char got[6] = {};
             std::size_t n = std::fread(got, 1, 5, f);
             platform::closeReadStream(f);
             return Said() << yes(removed) << std::string(got, n) << kindName(platform::pathKind("game/a.bin"));
         },
         "truefreshmissing"},
        {"removed: a link, not what it names; nothing; a folder only when empty",
         [](TableFolder& t) {
             t.makeFolder("game/full");
             writeFile("game/full/f", "f");
             // game/a.bin went in the row before, so game/to-a now leads nowhere, and its removal
             // succeeds only because the link itself is what is removed. game/full holds a file
             // and stays; game/sub is empty and goes.
             return Said() << yes(platform::removeFile("game/to-a")) << kindName(platform::pathKind("game/nothing")) <<
                    yes(platform::removeFile("game/none")) << yes(platform::removeFile("game/full")) <<
                    yes(platform::removeFile("game/sub")) << kindName(platform::pathKind("game/sub"));
         },
         "truefilefalsefalsetruemissing"},
        {"locks: on nothing, made while waiting, held, released",
         [](TableFolder&) {
             // take does not create a missing lock file, but takeWaiting does. Two locks in one
             // process shut each other out: while `first` holds the file, `second` is told it is
             // held, even with a wait of 0, and gets it after the release. A folder can be locked
             // as well.
             platform::FileLock first, second;
             Said outcomes;
             outcomes << lockName(first.take("game/lock")) << " ";
             outcomes << lockName(first.takeWaiting("game/lock")) << " " << kindName(platform::pathKind("game/lock")) << " ";
             outcomes << lockName(second.take("game/lock")) << " " << lockName(second.takeWithin("game/lock", 0)) << " ";
             first.release();
             outcomes << lockName(second.take("game/lock")) << " " << yes(second.held()) << " " << lockName(first.take("game"));
             return Said() << outcomes;
         },
         "failed taken file held held taken true taken"},
        {"the room of a disk",
         [](TableFolder&) {
             // The numbers differ from disk to disk, so the row asks only that they are known and
             // above zero. For a path that is not there, `known` must be false.
             platform::DiskSpace there = platform::diskSpaceOf("game");
             platform::DiskSpace none = platform::diskSpaceOf("game/none");
             return Said() << yes(there.known && there.blockSize > 0 && there.freeBytes > 0) << yes(none.known);
         },
         "truefalse"},
        {"the operations of the table, counted by the fault plan",
         [](TableFolder&) { return Said() << std::to_string(platform::operationsCounted()); }, "44"},
    };
    return rows;
}

TEST(SeamConformance, EveryOperationAnswersAsOnThePosixSystem) {
    TableFolder folder;
    folder.makeFolder("game");
    // Zero picks no operation to fail, so the rows run undisturbed while the plan counts. The call
    // stands after the making of "game" and right before the rows, whose last one compares the
    // count.
    platform::failNthWriteOperation(0);
    for (const Row& row : table()) {
        SCOPED_TRACE(row.what);
        // EXPECT lets the remaining rows run after a mismatch. Since rows build on each other, one
        // wrong answer can bring on others, and the first failure reported is the one to look at.
        EXPECT_EQ(row.operation(folder), row.answer);
    }
}

}  // namespace
