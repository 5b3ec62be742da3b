#include "RunOptions.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Platform.h"

namespace {

enum class LongOption { kHelp, kVersion, kQuiet, kWait, kDirectory };

struct LongOptionName {
    const char* name;  // without its "--"
    LongOption option;
};

constexpr LongOptionName kLongOptions[] = {
    {"help", LongOption::kHelp},   {"version", LongOption::kVersion},     {"quiet", LongOption::kQuiet},
    {"wait", LongOption::kWait},   {"directory", LongOption::kDirectory},
};

// Nine digits: more than thirty years, and within a long everywhere.
constexpr std::size_t kLongestWait = 9;

// The seconds of a --wait value; false when they are not a whole number.
bool waitSecondsOf(const char* value, long& seconds) {
    std::size_t digits = std::strspn(value, "0123456789");
    if (digits == 0 || digits > kLongestWait || value[digits] != '\0') return false;
    seconds = std::strtol(value, nullptr, 10);
    return true;
}

// The long option whose name is `typed` (its first `length` bytes) or, as
// getopt_long allows, begins with it when no other does; null for none.
const LongOptionName* longOptionNamed(const char* typed, std::size_t length) {
    const LongOptionName* found = nullptr;
    int beginning = 0;
    for (const LongOptionName& candidate : kLongOptions) {
        if (std::strncmp(candidate.name, typed, length) != 0) continue;
        if (candidate.name[length] == '\0') return &candidate;
        found = &candidate;
        ++beginning;
    }
    return length > 0 && beginning == 1 ? found : nullptr;
}

bool refuse(RunRequest& request, UsageProblem problem, const char* argument) {
    request.problem = problem;
    request.argument = argument;
    return false;
}

// --wait's value comes after "=", or is the next argument when that begins
// with a digit and is not the last one: so "--wait 5 GAMEDIR" waits five
// seconds, while "--wait GAMEDIR" and "--wait 5" (the game directory 5)
// wait for good, as --wait alone always has.
bool readWait(RunRequest& request, const char* value, int& k, int argc, char** argv) {
    if (!value && k + 2 < argc && std::isdigit(static_cast<unsigned char>(argv[k + 1][0]))) value = argv[++k];
    if (!value) {
        request.waitSeconds = platform::FileLock::kWaitForGood;
        return true;
    }
    if (!waitSecondsOf(value, request.waitSeconds)) return refuse(request, UsageProblem::kBadWait, argv[k]);
    return true;
}

// "--name" or "--name=value" at argv[k]; false when it ends the reading.
bool readLongOption(RunRequest& request, int& k, int argc, char** argv) {
    const char* argument = argv[k];
    const char* typed = argument + 2;
    const char* equals = std::strchr(typed, '=');
    const LongOptionName* known = longOptionNamed(typed, equals ? equals - typed : std::strlen(typed));
    if (!known) return refuse(request, UsageProblem::kUnknownOption, argument);
    const char* value = equals ? equals + 1 : nullptr;
    switch (known->option) {
    case LongOption::kWait: return readWait(request, value, k, argc, argv);
    case LongOption::kDirectory:
        if (!value && k + 1 < argc) value = argv[++k];
        if (!value) return refuse(request, UsageProblem::kValueMissing, "--directory");
        request.hostDirs.push_back(value);
        return true;
    default: break;
    }
    if (value) return refuse(request, UsageProblem::kValueNotTaken, argument);
    if (known->option == LongOption::kHelp) request.help = true;
    if (known->option == LongOption::kVersion) request.version = true;
    if (known->option == LongOption::kQuiet) request.quiet = true;
    return !request.help && !request.version;
}

// "-q", "-h", "-C HOSTDIR" alone or together, as getopt takes them: -C
// takes the rest of its argument as HOSTDIR ("-qCgames"), or the next
// argument when nothing follows it.
bool readShortOptions(RunRequest& request, int& k, int argc, char** argv) {
    const char* argument = argv[k];
    for (const char* letter = argument + 1; *letter; ++letter) {
        switch (*letter) {
        case 'q': request.quiet = true; break;
        case 'h': request.help = true; return false;
        case 'C':
            if (letter[1] != '\0') {
                request.hostDirs.push_back(letter + 1);
            } else if (k + 1 < argc) {
                request.hostDirs.push_back(argv[++k]);
            } else {
                return refuse(request, UsageProblem::kValueMissing, "-C");
            }
            return true;
        default:
            request.unknownLetter = *letter;
            return refuse(request, UsageProblem::kUnknownOption, argument);
        }
    }
    return true;
}

}  // namespace

RunRequest requestOf(int argc, char** argv) {
    RunRequest request;
    int k = 1;
    bool endMarked = false;
    for (; k < argc && argv[k]; ++k) {
        const char* argument = argv[k];
        if (std::strcmp(argument, "--") == 0) {
            ++k;
            endMarked = true;
            break;
        }
        // "-" alone is no option, as for getopt: it is the game directory.
        if (argument[0] != '-' || argument[1] == '\0') break;
        bool goOn = argument[1] == '-' ? readLongOption(request, k, argc, argv)
                                       : readShortOptions(request, k, argc, argv);
        if (!goOn) return request;
    }
    if (k >= argc || !argv[k]) return request;
    request.gameDir = argv[k];
    // What comes after the game directory is not read as options: one that
    // looks like an option was meant as one, and is refused rather than
    // ignored, so that nobody takes the game for untouched when it was
    // worked. After "--" the user has said that nothing is an option.
    for (int after = k + 1; after < argc && !endMarked; ++after) {
        if (argv[after] && argv[after][0] == '-') {
            refuse(request, UsageProblem::kOptionAfterGameDir, argv[after]);
            break;
        }
    }
    return request;
}
