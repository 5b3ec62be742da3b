#pragma once
// drask's command line, read as getopt_long reads one whose options come
// before the operands: long options also by an unambiguous beginning
// ("--qu"), short options alone or together ("-qC DIR", "-qCDIR"), a value
// after "=" or in the next argument, "--" ending the options. The first
// argument that is no option is the game directory, as typed, so that a
// command line without options means what it always meant; what follows it
// is not read as options.

#include <vector>

// What is wrong with a command line; each is refused with status 64 before
// anything is read or written.
enum class UsageProblem {
    kNone,
    kUnknownOption,       // no such option, or a long one too short to tell which
    kValueNotTaken,       // a value given to an option that takes none
    kValueMissing,        // -C or --directory without HOSTDIR
    kBadWait,             // --wait with what is no whole number of seconds
    kOptionAfterGameDir,  // an argument after GAMEDIR that begins with "-"
};

struct RunRequest {
    bool help = false;
    bool version = false;
    // No "Debug" lines on the console; the log and every other line as ever.
    bool quiet = false;
    // How long to wait while another run holds the game's lock:
    // FileLock::kWaitForGood, or seconds; 0 ends with 75 at once.
    long waitSeconds = 0;
    // The folders of -C, in order: the run works as if started in the last,
    // each taken from the one before, as git -C and make -C do.
    std::vector<const char*> hostDirs;
    const char* gameDir = nullptr;  // null when the command line names none

    UsageProblem problem = UsageProblem::kNone;
    // The argument the problem is in, as typed; for a short option of a
    // cluster that drask does not have, its letter as well ('x' of "-qx").
    const char* argument = nullptr;
    char unknownLetter = '\0';
};

// Reads the command line. --help and --version end the reading: what
// follows them is not looked at, so that asking for either always works.
RunRequest requestOf(int argc, char** argv);
