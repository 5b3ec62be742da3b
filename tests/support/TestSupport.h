#pragma once
// What the test suites share: scratch folders, whole files as bytes, byte
// comparisons that name the first differing offset, and running a program as
// a process with its console captured.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary directory, removed with all it
// holds when the object goes.
class TempDir {
public:
    // Who must be able to reach the folder: this process's user, or also the
    // unprivileged user of becomeUnprivilegedUser, for whom the folder lies in
    // folderForAnyUser() with mode 0755.
    enum class Reach { kOwner, kAnyUser };
    explicit TempDir(Reach reach = Reach::kOwner);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative name.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets the working directory for the object's life and restores it after.
// On a system with drive letters the directory becomes the root of a drive
// of its own, as for runProgram, so that a path beginning with a backslash
// names a file inside it there too.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::string previous_;
    std::shared_ptr<void> drive_;
};

// A new, empty file open for reading and writing in binary mode, in a folder
// of this test process's own, removed when the process ends. std::tmpfile is
// no such file on every system: wine's C library names its file from the
// clock and opens it without insisting that it be new, so test processes
// started together can share one, or get none.
std::FILE* scratchStream();

bool fileExists(const std::string& path);
Bytes readBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);
std::string readTextFile(const std::string& path);
void writeTextFile(const std::string& path, const std::string& text);
void makeDirectory(const std::string& path);
// A symbolic link at `link` to `target` (for example /dev/full, where every
// write fails when it is flushed).
void makeSymlink(const std::string& target, const std::string& link);

// Little-endian pieces for building fixtures.
void appendUInt16(Bytes& bytes, std::uint16_t value);
void appendUInt32(Bytes& bytes, std::uint32_t value);
void putUInt16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void putUInt32(Bytes& bytes, std::size_t offset, std::uint32_t value);
std::uint16_t getUInt16(const Bytes& bytes, std::size_t offset);
std::uint32_t getUInt32(const Bytes& bytes, std::size_t offset);
// The bytes of a text, without a terminator.
Bytes bytesOf(const std::string& text);

// Success when the two byte strings are equal; otherwise a message naming
// the first differing offset and, when `fieldAt` is given, the field there.
::testing::AssertionResult sameBytes(const Bytes& expected, const Bytes& actual,
                                     std::string (*fieldAt)(std::size_t offset) = nullptr);

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal number
    // Everything written to standard output, with the console's line ends
    // read back as LF: the same text on every platform.
    std::string output;
    // The same bytes as they came, line ends as the platform's console makes
    // them (CR LF on Windows).
    std::string rawOutput;
    // Standard error, read back as `output` is; filled by
    // runProgramWithErrors only.
    std::string errors;
};

// Console text as the tests compare it: the platform's console line end
// (CR LF on Windows) becomes LF. Used on every captured console.
std::string consoleLines(const std::string& raw);

// Runs `program` with `arguments` in the working directory `cwd`, standard
// input empty, standard output captured. On a system with drive letters the
// program runs on a drive of its own whose root is `cwd`, so that a path
// that begins with a backslash (the root of the current drive) stays inside
// the test's folder.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& cwd);

// Runs `program` as runProgram does, with its standard error captured too,
// in `errors`.
ProcessResult runProgramWithErrors(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& cwd);

// Starts `count` processes of `program` with the same arguments in `cwd`,
// one right after the other and without waiting, as runProgram would start
// each, and gives their results once all have ended: for runs on the same
// files at the same time. Each one's standard output goes to a file of its
// own.
std::vector<ProcessResult> runProgramsTogether(const std::string& program, const std::vector<std::string>& arguments,
                                               const std::string& cwd, int count);

// Runs `program` as runProgram does, but in `root`/`subfolder` (a relative
// name). On a system with drive letters `root` is the root of the program's
// drive, so that there the working directory is not the root of a drive.
ProcessResult runProgramBelowDriveRoot(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& root, const std::string& subfolder);

// The drask executable of this build.
std::string draskExecutable();
// The drasktool executable of this build; empty when the build has none.
std::string drasktoolExecutable();

// ---- What the platforms differ in, for the tests ----
// Every test that needs one of these asks here and skips when it is missing,
// so that the differences stay in this one place.

// The ways these tests make a write fail for real: a symbolic link to
// /dev/full, a file-size limit, an unprivileged user. Everything runs as
// root, so permission bits alone would not do. POSIX only.
bool platformCanMakeWritesFail();
// POSIX file modes and links: permission bits, umask, symbolic links, and
// streams whose reads fail as the C library here makes them fail.
bool platformHasPosixFiles();
// Drive letters, backslashes as the native separator, and a path that
// begins with a backslash naming the root of the current drive.
bool platformHasDriveLetters();
// The bytes a text-mode write of `lines` leaves in a file: each LF becomes
// the platform's text line end (CR LF on Windows).
std::string textFileLines(const std::string& lines);
// Whether a file can be made gigabytes long without taking the disk space.
bool platformHasSparseFiles();
// The build machine's own programs (xxhsum) can be started from a test:
// POSIX only, as wine does not reach them.
bool platformRunsBuildMachinePrograms();
// Cuts or extends a file to `length` bytes; false when that failed.
bool setFileLength(const std::string& path, std::int64_t length);
// The length of a file in bytes, or -1 when it cannot be told.
std::int64_t fileLength(const std::string& path);

// Skips the rest of the test with the missing capability as the reason.
// (The empty branch keeps a following else from attaching to the macro.)
#define SKIP_UNLESS(capability) \
    if (capability) {           \
    } else                      \
        GTEST_SKIP() << "not on this platform: " #capability

// Runs `body` in a forked child and gives its exit status, or 128 + the
// signal that ended it: for limits and identities the test process must
// keep. Needs platformCanMakeWritesFail().
int runInChild(const std::function<int()>& body);
// In such a child: writes at or past byte `limit` of any file fail (the
// signal they raise is ignored). False when the limit could not be set.
bool limitFileSize(long limit);
// In such a child: drops root for the unprivileged user, so that permission
// bits apply, with TMPDIR a folder of that user's own. False when it could
// not.
bool becomeUnprivilegedUser();
// Hands the file to that user.
bool giveToUnprivilegedUser(const std::string& path);
// A folder of this process that the unprivileged user can reach, made once
// and removed with all it holds when the process ends: under the first of
// $TMPDIR, /tmp and /var/tmp that the user may enter (a private TMPDIR is
// none such), mode 0755. It holds the user's own temporary folder, which
// becomeUnprivilegedUser makes the child's TMPDIR. Make it before a child
// drops root (runInChild does), which then finds it made.
const std::string& folderForAnyUser();
// A copy of the program that the unprivileged user can run: the build folder
// may lie inside a folder that only its owner may enter (a clone in a fresh
// temporary folder). Made once per program and process, and removed when the
// process ends; make it before a child drops root, which then finds it made.
std::string runnableByAnyUser(const std::string& program);
// True when the path is a symbolic link (the link itself, not its target).
bool isSymbolicLink(const std::string& path);
// The names of the entries of a folder, "." and ".." left out; POSIX only.
std::vector<std::string> namesIn(const std::string& folder);
