// The test support's files on the platform seam's in-memory system, for the
// test programs that link drask_platform_memory (drask_add_tests ... MEMORY):
// scratch folders, the working folder and whole files are the memory
// system's, so that a test lays out, runs and checks a game without a system
// call for its files. Everything else of the support is as in TestSupport.cpp.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <stdexcept>

#include "FaultPlan.h"
#include "InProcessPrograms.h"
#include "MemoryFileSystem.h"
#include "Platform.h"
#include "TestSupport.h"

namespace {

// Goes depth first, so a folder is empty by the time it is removed itself. The entries come as
// whole paths, which is why each can be passed straight back in.
void removeTree(const std::string& path) {
    for (const std::string& entry : platform::memory::entriesOf(path)) removeTree(entry);
    platform::memory::removePath(path);
}

}  // namespace

// The reach makes no difference here. The counter is shared by all objects of the process, so
// names do not repeat: /tmp/drask-test-1, then /tmp/drask-test-2, even after the first is gone.
TempDir::TempDir(Reach) {
    static unsigned serial = 0;
    path_ = "/tmp/drask-test-" + std::to_string(++serial);
    if (!platform::memory::makeFolders(path_)) throw std::runtime_error("cannot make " + path_);
}

TempDir::~TempDir() { removeTree(path_); }

// The old folder is read in the initializer, before the change, since the destructor has nothing
// else to go back to. drive_ stays empty here.
WorkingDirectory::WorkingDirectory(const std::string& path) : previous_(platform::memory::workingFolder()) {
    if (!platform::memory::changeWorkingFolder(path)) throw std::runtime_error("no folder " + path);
}

WorkingDirectory::~WorkingDirectory() { platform::memory::changeWorkingFolder(previous_); }

bool fileExists(const std::string& path) { return platform::pathExists(path.c_str()); }

// The folder is made at the first call and lives until the process ends, so streams from separate
// calls lie side by side under different numbers. Closing the stream is left to the caller.
std::FILE* scratchStream() {
    static TempDir folder;
    static unsigned serial = 0;
    std::string path = folder.file("stream-" + std::to_string(++serial));
    std::FILE* stream = platform::openStream(path.c_str(), "w+b");
    if (!stream) throw std::runtime_error("cannot create " + path);
    return stream;
}

Bytes readBytes(const std::string& path) {
    std::string bytes;
    if (!platform::memory::getFile(path, bytes)) throw std::runtime_error("cannot read " + path);
    return Bytes(bytes.begin(), bytes.end());
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    if (!platform::memory::putFile(path, std::string(bytes.begin(), bytes.end())))
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    // Entries are whole paths, so only what follows the last slash is kept: "/tmp/a/b.txt" has it
    // at 6, and substr(7) gives "b.txt".
    for (const std::string& entry : platform::memory::entriesOf(folder)) names.push_back(entry.substr(entry.rfind('/') + 1));
    return names;
}

void makeDirectory(const std::string& path) {
    if (!platform::memory::makeFolders(path)) throw std::runtime_error("cannot make " + path);
}

void makeSymlink(const std::string& target, const std::string& link) {
    if (!platform::memory::makeLink(target, link)) throw std::runtime_error("cannot link " + link);
}

bool isSymbolicLink(const std::string& path) {
    // A link whose target is missing is told by its kind; any other by its target reading
    // differently from the path itself.
    return platform::pathKind(path.c_str()) == platform::PathKind::kDanglingLink ||
           static_cast<const char*>(platform::linkTarget(path.c_str())) != path;
}

bool setFileLength(const std::string& path, std::int64_t length) {
    std::string bytes;
    // A negative length must be refused before the cast below, which would turn it into a huge
    // size. The file must already exist; it is rewritten whole, cut or filled up with zero bytes.
    if (!platform::memory::getFile(path, bytes) || length < 0) return false;
    bytes.resize(static_cast<std::size_t>(length), '\0');
    return platform::memory::putFile(path, bytes);
}

std::int64_t fileLength(const std::string& path) {
    std::string bytes;
    return platform::memory::getFile(path, bytes) ? static_cast<std::int64_t>(bytes.size()) : -1;
}

namespace {

// Built at first use, so a program can be registered even while other static objects are still
// being constructed.
std::map<std::string, ProgramEntry>& programs() {
    static std::map<std::string, ProgramEntry> known;
    return known;
}

// What a process ended by a signal gives: 128 and the signal's number.
constexpr int kKilledStatus = 128 + 9;
constexpr int kAbortedStatus = 128 + 6;

// Standard output goes to a real scratch file for as long as the object
// lives; what reached it is then handed over. Standard error is the test's,
// and is given back too (a stopped program's is sent nowhere).
class CapturedConsole {
public:
    CapturedConsole() : file_(std::tmpfile()) {
        if (!file_) throw std::runtime_error("no scratch file for the console");
        // Text the test itself has buffered must leave before the descriptor is switched, or it
        // would turn up in the program's captured output.
        std::cout.flush();
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        savedErrors_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDOUT_FILENO);
    }
    ~CapturedConsole() {
        // Still set only when restore() was not called, as when an exception unwinds past it.
        if (saved_ >= 0) restore();
        std::fclose(file_);
    }
    std::string restore() {
        // Flushed while the descriptor still leads to the scratch file; later, the program's last
        // buffered text would land on the test's own console.
        std::cout.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(saved_, STDOUT_FILENO);
        dup2(savedErrors_, STDERR_FILENO);
        close(saved_);
        close(savedErrors_);
        saved_ = -1;
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, got);
        return text;
    }

private:
    std::FILE* file_;
    int saved_ = -1;
    int savedErrors_ = -1;
};

}  // namespace

void runInProcessAs(const std::string& path, ProgramEntry entry) { programs()[path] = entry; }

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& cwd) {
    auto known = programs().find(program);
    if (known == programs().end()) throw std::runtime_error("no in-process program " + program);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These point into the strings of words, which must not grow or change from here until the
    // program returns.
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    ProcessResult result;
    {
        WorkingDirectory here(cwd);
        CapturedConsole console;
        platform::memory::startProcess();
        try {
            result.status = known->second(static_cast<int>(words.size()), argv.data());
        } catch (...) {
            result.status = kAbortedStatus;
        }
        // Asked after the catch, so a stopped program gives 137 even if it was left by an
        // exception, which alone gives 134.
        if (platform::memory::processStopped()) result.status = kKilledStatus;
        platform::memory::endProcess();
        // Reached after an exception too, since the catch lets none through, so what was armed for
        // this run is reset before the next.
        platform::stopProcessAtNthOperation(0, false);
        platform::disarmWriteFaults();
        result.rawOutput = console.restore();
    }
    result.output = consoleLines(result.rawOutput);
    return result;
}
