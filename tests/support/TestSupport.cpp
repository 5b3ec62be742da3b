/*
 * Gives the tests scratch folders, byte-level file access, and child processes whose output and
 * status they can check. Programs are started by fork and exec; runInChild instead runs a piece of
 * the test itself in a child, so that limits or a dropped user ID end with it. Work as the
 * unprivileged user has an order: the shared folder and the program copies are made while still
 * root, and only then does the child drop root. On the in-memory platform much of the file access
 * and runProgram are left out here.
 */
#include "TestSupport.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#include <direct.h>
#else
#include <csignal>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if !defined(_WIN32)

namespace {

// The reason comes from errno, so call it straight after the failed system call, before anything
// else can change errno.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// A non-zero return ends the nftw walk. remove deletes a folder only when it is empty, so the
// walks that use this go depth first.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// An empty TMPDIR counts as unset.
std::string systemTempFolder() {
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// A fresh folder (mode 0700) named from `pattern`, which ends in XXXXXX.
std::string freshFolder(const std::string& pattern) {
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy with its own
    // terminator.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) fail("mkdtemp " + pattern);
    return name.data();
}

}  // namespace

#if !defined(DRASK_MEMORY_PLATFORM)
// A folder for the owner keeps mode 0700. One for any user must also lie below a folder that
// others can enter, and gets 0755: they may read and enter it, but not create files in it.
TempDir::TempDir(Reach reach) {
    if (reach == Reach::kOwner) {
        path_ = freshFolder(systemTempFolder() + "/drask-test-XXXXXX");
        return;
    }
    path_ = freshFolder(folderForAnyUser() + "/drask-test-XXXXXX");
    if (chmod(path_.c_str(), 0755) != 0) fail("chmod " + path_);
}

// FTW_PHYS keeps the walk from following symbolic links, so a link made by a test is removed and
// its target left alone. The result is ignored: a failed removal does not fail the test.
TempDir::~TempDir() { nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

// The old folder is noted before the change, so the destructor can go back. The working folder
// belongs to the whole process, so nested objects must end in reverse order.
WorkingDirectory::WorkingDirectory(const std::string& path) {
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) fail("getcwd");
    previous_ = buffer;
    if (chdir(path.c_str()) != 0) fail("chdir " + path);
}

WorkingDirectory::~WorkingDirectory() {
    // A destructor must not throw, so a failure is only printed.
    if (chdir(previous_.c_str()) != 0) std::perror("chdir back");
}

bool fileExists(const std::string& path) {
    struct stat info;
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
    // existing.
    return lstat(path.c_str(), &info) == 0;
}
#endif

#endif

#if !defined(DRASK_MEMORY_PLATFORM)
// Each call gets a new file name in one folder that lasts until the process exits. The caller
// closes the stream.
std::FILE* scratchStream() {
    static TempDir folder;
    static unsigned serial = 0;
    std::string path = folder.file("stream-" + std::to_string(++serial));
    std::FILE* stream = std::fopen(path.c_str(), "w+b");
    if (!stream) throw std::runtime_error("cannot create " + path);
    return stream;
}

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncating a file that exists keeps its owner and mode; a test that needs those fresh has to
// remove the file first.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The names come in the order the system lists them, so sort them before comparing. A folder that
// cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    if (dir) closedir(dir);
    return names;
}
#endif

std::string readTextFile(const std::string& path) {
    Bytes bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeTextFile(const std::string& path, const std::string& text) { writeBytes(path, bytesOf(text)); }

#if !defined(_WIN32)

#if !defined(DRASK_MEMORY_PLATFORM)
// The parent must exist, and a folder already there is an error.
void makeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) fail("mkdir " + path);
}

void makeSymlink(const std::string& target, const std::string& link) {
    if (symlink(target.c_str(), link.c_str()) != 0) fail("symlink " + link);
}
#endif

#endif

// Low byte first: 0x1234 is appended as 0x34, 0x12.
void appendUInt16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendUInt32(Bytes& bytes, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// Grows the vector with zeros when the field lies past its end: offset 10 in an empty vector
// leaves 12 bytes.
void putUInt16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    if (bytes.size() < offset + 2) bytes.resize(offset + 2);
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putUInt32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4);
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// at() turns a read past the end into an exception, so a file cut short shows up as a failure and
// not as stray values.
std::uint16_t getUInt16(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

std::uint32_t getUInt32(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // The cast comes before the shift so that a top byte of 128 or more does not run into an int's
    // sign bit.
    for (int k = 0; k < 4; ++k) value |= static_cast<std::uint32_t>(bytes.at(offset + k)) << (8 * k);
    return value;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

::testing::AssertionResult sameBytes(const Bytes& expected, const Bytes& actual,
                                     std::string (*fieldAt)(std::size_t offset)) {
    std::size_t common = expected.size() < actual.size() ? expected.size() : actual.size();
    std::size_t at = 0;
    while (at < common && expected[at] == actual[at]) ++at;
    // When one side is the beginning of the other, `at` stops at the shorter length: 5 bytes
    // expected and the first 3 of them found report offset 3.
    if (at == common && expected.size() == actual.size()) return ::testing::AssertionSuccess();
    std::ostringstream why;
    why << "first difference at offset " << at;
    if (fieldAt) why << " (" << fieldAt(at) << ")";
    // Past the shorter side there is no pair of bytes to show, only the sizes. The int casts print
    // numbers in place of characters, and std::dec puts the sizes back into decimal.
    if (at < common)
        why << ": expected 0x" << std::hex << int(expected[at]) << ", got 0x" << int(actual[at]) << std::dec;
    why << "; sizes " << expected.size() << " expected, " << actual.size() << " actual";
    return ::testing::AssertionFailure() << why.str();
}

std::string consoleLines(const std::string& raw) {
#if defined(_WIN32)
    std::string lines;
    lines.reserve(raw.size());
    // Only a "\r" directly before "\n" is dropped, so the host's own returns survive: "a\r\r\n"
    // becomes "a\r\n".
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) lines.push_back(raw[i]);
    return lines;
#else
    return raw;
#endif
}

#if !defined(_WIN32)

namespace {

// In a forked child whose standard output is set: empty standard input, the
// working directory, then the program.
[[noreturn]] void execInChild(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& cwd) {
    // With empty input, a program that asks for a key reads end of file and does not wait on the
    // terminal.
    int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0) dup2(nothing, STDIN_FILENO);
    // The child leaves by _exit, which skips the destructors and exit handlers copied from the
    // test; otherwise it could remove the parent's scratch folders. 126 means the folder could not
    // be entered, 127 that the program did not start.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv searches no PATH, and a relative program path is resolved from `cwd`, since chdir came
    // first. It returns only on failure.
    execv(program.c_str(), argv.data());
    _exit(127);
}

// runProgram, with standard error going to `errors` when that is given.
ProcessResult runCapturing(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& cwd, std::FILE* errors) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) fail("pipe");
    // Pending stdio output is written now, so the child does not start with a copy of it.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        if (errors) dup2(fileno(errors), STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execInChild(program, arguments, cwd);
    }
    // The parent must close its writing end, or the read below would never see end of file.
    close(pipeEnds[1]);
    ProcessResult result;
    char buffer[4096];
    ssize_t got;
    // The pipe is drained before waitpid: a child with more output than the pipe holds would
    // block, and waiting for it first would never end. An interrupted read is tried again.
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) result.output.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal reports 128 plus its number, as a shell does: SIGKILL (9) gives
    // 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.rawOutput = result.output;
    result.output = consoleLines(result.rawOutput);
    return result;
}

}  // namespace

// On the in-memory system the programs run inside the test (TestSupportMemory.cpp).
#if !defined(DRASK_MEMORY_PLATFORM)
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& cwd) {
    return runCapturing(program, arguments, cwd, nullptr);
}
#endif

ProcessResult runProgramWithErrors(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& cwd) {
    // Errors go to a temporary file, not a second pipe, so reading one stream cannot leave the
    // child blocked on the other. The file disappears when closed.
    std::FILE* errors = std::tmpfile();
    if (!errors) fail("tmpfile");
    ProcessResult result = runCapturing(program, arguments, cwd, errors);
    // The child shares this file's offset, which stands after whatever it wrote.
    std::rewind(errors);
    std::string raw;
    // The character is held in an int so that a 0xFF byte is not taken for EOF.
    for (int c; (c = std::fgetc(errors)) != EOF;) raw.push_back(static_cast<char>(c));
    std::fclose(errors);
    result.errors = consoleLines(raw);
    return result;
}

std::vector<ProcessResult> runProgramsTogether(const std::string& program, const std::vector<std::string>& arguments,
                                               const std::string& cwd, int count) {
    // Each program writes to its own file, so none can block on a full pipe while another is being
    // waited for. The folder is removed on return, after the outputs have been read.
    TempDir outputs;
    std::vector<pid_t> children;
    std::fflush(nullptr);
    // All are started before the first is waited for, so that their runs can overlap.
    for (int k = 0; k < count; ++k) {
        std::string output = outputs.file("output" + std::to_string(k));
        pid_t child = fork();
        if (child < 0) fail("fork");
        if (child == 0) {
            int to = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (to < 0) _exit(126);
            dup2(to, STDOUT_FILENO);
            close(to);
            execInChild(program, arguments, cwd);
        }
        children.push_back(child);
    }
    std::vector<ProcessResult> results(children.size());
    // Waiting goes in starting order, whichever ends first, so results[k] belongs to the k-th
    // program started.
    for (std::size_t k = 0; k < children.size(); ++k) {
        int status = 0;
        while (waitpid(children[k], &status, 0) < 0 && errno == EINTR) {
        }
        results[k].status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        results[k].rawOutput = readTextFile(outputs.file("output" + std::to_string(k)));
        results[k].output = consoleLines(results[k].rawOutput);
    }
    return results;
}

ProcessResult runProgramBelowDriveRoot(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& root, const std::string& subfolder) {
    return runProgram(program, arguments, root + "/" + subfolder);
}

std::string draskExecutable() { return DRASK_EXE; }

// Fixed answers for the systems of this branch, by which a test can skip what a platform lacks;
// UnwritableFile asks the first one.
bool platformCanMakeWritesFail() { return true; }
bool platformHasPosixFiles() { return true; }
bool platformHasSparseFiles() { return true; }
bool platformRunsBuildMachinePrograms() { return true; }
bool platformHasDriveLetters() { return false; }
std::string textFileLines(const std::string& lines) { return lines; }

namespace {

// The body works on a copy of the process, so only its return value comes back, and of that only
// the low eight bits: 256 would arrive as 0. Anything more must travel through a file.
int statusOfChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) _exit(body());
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int runInChild(const std::function<int()>& body) {
    // Made here, as root, the folder is this process's to remove; a child
    // that makes it leaves it behind. Where none can be made, only a child
    // that drops root fails.
    try {
        folderForAnyUser();
    } catch (const std::runtime_error&) {
    }
    return statusOfChild(body);
}

// Past the limit the system sends SIGXFSZ, which would end the process; with the signal ignored,
// the write fails with EFBIG. Both the limit and the ignored signal pass on to programs started
// afterwards. Only the soft limit changes.
bool limitFileSize(long limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit size;
    if (getrlimit(RLIMIT_FSIZE, &size) != 0) return false;
    size.rlim_cur = static_cast<rlim_t>(limit);
    return setrlimit(RLIMIT_FSIZE, &size) == 0;
}

namespace {

constexpr uid_t kUnprivilegedUser = 65534;

// The user ID goes last, because changing the groups needs root. Called as root, setuid also
// replaces the saved ID, so there is no way back; call this only in a child.
bool dropRoot() {
    return setgroups(0, nullptr) == 0 && setgid(kUnprivilegedUser) == 0 && setuid(kUnprivilegedUser) == 0;
}

// Tried in a child because dropping root is final. access checks with the real user ID, which
// setuid has changed too. A failed drop also counts as not able to enter.
bool unprivilegedUserCanEnter(const std::string& folder) {
    return statusOfChild([&] { return dropRoot() && access(folder.c_str(), X_OK) == 0 ? 0 : 1; }) == 0;
}

// The folder of folderForAnyUser, removed with all it holds by the process
// that made it.
struct FolderForAnyUser {
    std::string path;
    pid_t owner = getpid();
    ~FolderForAnyUser() {
        // A forked child inherits this object and may destroy its copy on exit. Its process ID
        // differs from `owner`, so the folder stays for the parent. An empty path means that no
        // folder was made.
        if (!path.empty() && getpid() == owner) nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
};

const char* const kUserTempFolder = "/user-tmp";

}  // namespace

// Made on the first call and shared from then on. `path` is set only once everything has
// succeeded, so a call after a failure tries again. The first call must come from root, which
// alone can give the inner folder away.
const std::string& folderForAnyUser() {
    static FolderForAnyUser made;
    if (!made.path.empty()) return made.path;
    for (const std::string& base : {systemTempFolder(), std::string("/tmp"), std::string("/var/tmp")}) {
        // A TMPDIR below a folder that only root can enter fails here, and the search goes on to
        // /tmp.
        if (!unprivilegedUserCanEnter(base)) continue;
        std::string folder = freshFolder(base + "/drask-any-user-XXXXXX");
        std::string userTemp = folder + kUserTempFolder;
        // mkdtemp made the folder 0700, so it is opened for reading and entering. Only the inner
        // folder belongs to the unprivileged user, who can create files there and not beside the
        // program copies.
        if (chmod(folder.c_str(), 0755) != 0 || mkdir(userTemp.c_str(), 0700) != 0 ||
            !giveToUnprivilegedUser(userTemp)) {
            nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
            fail("cannot make " + folder + " for the unprivileged user");
        }
        made.path = folder;
        return made.path;
    }
    throw std::runtime_error("the unprivileged user may enter none of $TMPDIR, /tmp and /var/tmp");
}

bool becomeUnprivilegedUser() {
    try {
        // This must come before dropRoot: the folder may still have to be made as root. Afterwards
        // a TempDir for the owner lands where the new user can write.
        if (setenv("TMPDIR", (folderForAnyUser() + kUserTempFolder).c_str(), 1) != 0) return false;
    } catch (const std::runtime_error&) {
        return false;
    }
    return dropRoot();
}

bool giveToUnprivilegedUser(const std::string& path) {
    // Needs root and changes this one entry only, so a folder's files have to be given away one by
    // one.
    return chown(path.c_str(), kUnprivilegedUser, kUnprivilegedUser) == 0;
}

std::string runnableByAnyUser(const std::string& program) {
    // A child forked after the copy was made inherits this map and finds the copy; after dropping
    // root it could not write one into the folder.
    static std::map<std::string, std::string> copies;
    auto found = copies.find(program);
    if (found != copies.end()) return found->second;
    // The number keeps programs with the same file name apart, as in "0-drask" and "1-drask". A
    // path without a slash is used whole, because npos + 1 is 0.
    std::string copy = folderForAnyUser() + "/" + std::to_string(copies.size()) + "-" +
                       program.substr(program.find_last_of('/') + 1);
    writeBytes(copy, readBytes(program));
    if (chmod(copy.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + copy + " runnable");
    // Recorded only when the copy is complete and runnable, so a failed attempt is not handed out
    // later.
    copies[program] = copy;
    return copy;
}

#if !defined(DRASK_MEMORY_PLATFORM)
bool isSymbolicLink(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Can also lengthen a file; the added part reads as zeros.
bool setFileLength(const std::string& path, std::int64_t length) {
    return truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}

// Unlike fileExists this follows links, so a link whose target is gone gives -1.
std::int64_t fileLength(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}
#endif

#endif

#ifdef DRASKTOOL_EXE
std::string drasktoolExecutable() { return DRASKTOOL_EXE; }
#else
std::string drasktoolExecutable() { return {}; }
#endif
