/*
 * Forks a child, rearranges its standard descriptors, changes folder and executes drask there,
 * while the parent collects the exit status through waitpid and reads captured text back from
 * scratch files. One entry point blocks until the child ends; the class keeps the pid so that a
 * test can poll, wait or read partial output. On Windows the same functions are stubs that start
 * nothing.
 */
#include "DraskProcess.h"

#include "TestSupport.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

// Folds both endings into one number as a shell does: exit 74 gives 74, death by signal 9 gives
// 137.
int statusOf(int waited) { return WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited); }

// In the child: `fd` set as `console` says, a captured one into `file`.
void setUp(int fd, Console console, const std::string& file) {
    switch (console) {
    case Console::kCaptured: {
        // Created by the child, so an uncaptured stream has no file and reads back as empty.
        // Failures here leave through _exit, which skips the exit handlers and stdio buffers
        // copied from the test process.
        int to = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (to < 0) _exit(126);
        dup2(to, fd);
        close(to);
        break;
    }
    case Console::kReaderGone: {
        int ends[2];
        if (pipe(ends) != 0) _exit(126);
        // The pipe is made after the fork, so no other process holds this end and closing it
        // leaves no reader.
        close(ends[0]);
        dup2(ends[1], fd);
        close(ends[1]);
        break;
    }
    case Console::kFullDevice: {
        int full = open("/dev/full", O_WRONLY);
        if (full < 0) _exit(126);
        dup2(full, fd);
        close(full);
        break;
    }
    case Console::kClosed:
        close(fd);
        break;
    }
}

[[noreturn]] void execDrask(const std::vector<std::string>& arguments, const std::string& cwd) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execProgram(draskExecutable(), arguments);
}

std::string readIfThere(const std::string& path) { return fileExists(path) ? readTextFile(path) : std::string(); }

// A scratch folder per test process for the captured outputs.
const TempDir& outputs() {
    static TempDir dir;
    return dir;
}

std::string freshOutputFile(const char* kind) {
    // One counter serves all kinds, so names never repeat within the process: output1, errors2,
    // then started3.
    static int next = 0;
    return outputs().file(std::string(kind) + std::to_string(++next));
}

}  // namespace

bool draskProcessesAvailable() { return true; }

DraskProcessResult runDraskWith(const std::vector<std::string>& arguments, const std::string& cwd,
                                const ConsoleSetup& setup) {
    const std::string outputFile = freshOutputFile("output");
    const std::string errorFile = freshOutputFile("errors");
    // Unwritten stdio text would be copied by fork and could appear twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0) dup2(nothing, STDIN_FILENO);
        if (setup.inputClosed) close(STDIN_FILENO);
        setUp(STDOUT_FILENO, setup.output, outputFile);
        setUp(STDERR_FILENO, setup.errors, errorFile);
        // A number of 0 to 2 is itself a standard descriptor, already set above, and must stay as
        // it is.
        if (nothing > STDERR_FILENO) close(nothing);
        execDrask(arguments, cwd);
    }
    int waited = 0;
    while (waitpid(child, &waited, 0) < 0 && errno == EINTR) {
    }
    return {statusOf(waited), readIfThere(outputFile), readIfThere(errorFile)};
}

StartedDrask::StartedDrask(const std::vector<std::string>& arguments, const std::string& cwd)
    : outputFile_(freshOutputFile("started")) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0) dup2(nothing, STDIN_FILENO);
        setUp(STDOUT_FILENO, Console::kCaptured, outputFile_);
        execDrask(arguments, cwd);
    }
    pid_ = child;
}

StartedDrask::~StartedDrask() {
    if (pid_ > 0 && !reaped_) wait();
}

bool StartedDrask::ended() {
    if (reaped_) return true;
    int waited = 0;
    pid_t got = waitpid(pid_, &waited, WNOHANG);
    // WNOHANG yields 0 while the child still runs.
    if (got != pid_) return false;
    // A child can be reaped only once, so the status is kept for a later wait().
    reaped_ = true;
    status_ = statusOf(waited);
    return true;
}

std::string StartedDrask::outputSoFar() const { return readIfThere(outputFile_); }

DraskProcessResult StartedDrask::wait() {
    if (!reaped_) {
        int waited = 0;
        while (waitpid(pid_, &waited, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        status_ = statusOf(waited);
    }
    // Standard error was left as inherited, so there is no text to return for it.
    return {status_, readIfThere(outputFile_), {}};
}

#else

bool draskProcessesAvailable() { return false; }
DraskProcessResult runDraskWith(const std::vector<std::string>&, const std::string&, const ConsoleSetup&) {
    return {};
}
StartedDrask::StartedDrask(const std::vector<std::string>&, const std::string&) {}
StartedDrask::~StartedDrask() {}
bool StartedDrask::ended() { return true; }
DraskProcessResult StartedDrask::wait() { return {}; }
std::string StartedDrask::outputSoFar() const { return {}; }

#endif
