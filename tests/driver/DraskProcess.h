#pragma once
// drask as a process with its standard descriptors as a test sets them, and
// drask processes started without waiting: for the console and the log
// against a closed pipe, a full device or closed descriptors, and for runs
// from one working folder at the same time. POSIX only: elsewhere
// draskProcessesAvailable() is false and nothing here may be called.

#include <string>
#include <vector>

bool draskProcessesAvailable();

// Where a drask process's standard output (or standard error) goes.
enum class Console {
    kCaptured,    // a file the test reads afterwards
    kReaderGone,  // a pipe whose reading end is closed: every write fails
    kFullDevice,  // /dev/full: every write fails when it is flushed
    kClosed,      // no descriptor at all
};

struct ConsoleSetup {
    Console output = Console::kCaptured;
    Console errors = Console::kCaptured;
    bool inputClosed = false;
};

struct DraskProcessResult {
    int status = -1;     // exit status, or 128 + signal number
    std::string output;  // what reached a captured standard output
    std::string errors;  // what reached a captured standard error
};

// Runs drask with `arguments` in `cwd`, its descriptors set as `setup` says,
// and waits for it.
DraskProcessResult runDraskWith(const std::vector<std::string>& arguments, const std::string& cwd,
                                const ConsoleSetup& setup);

// A drask process started in `cwd`, its output captured, not waited for.
class StartedDrask {
public:
    StartedDrask(const std::vector<std::string>& arguments, const std::string& cwd);
    ~StartedDrask();
    StartedDrask(const StartedDrask&) = delete;
    StartedDrask& operator=(const StartedDrask&) = delete;

    // Whether it has ended, without waiting.
    bool ended();
    // Waits for it to end.
    DraskProcessResult wait();
    // What its standard output holds so far, as far as it has flushed it.
    std::string outputSoFar() const;

private:
    int pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    std::string outputFile_;
};
