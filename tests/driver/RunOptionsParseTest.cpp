// drask's command line as getopt_long reads one whose options come before
// the operands: each line of the table is a command line and what it asks
// for, or the problem it is refused for.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform.h"
#include "RunOptions.h"

namespace {

// Runs a table of command lines through requestOf, all in one process, and compares what comes
// back with what each line should mean. parse builds the argv and copies the request into a
// Parsed, while asking, refused and helpOrVersion build the Parsed expected for a run, a refusal,
// and help or version. The comparison goes in that order of weight: a refusal settles the line,
// then help or version, and the run's own settings are compared only when neither applies.
constexpr long kForGood = platform::FileLock::kWaitForGood;

// Holds its own strings where RunRequest has char pointers, since those may point into the words
// that parse owns and that end with it. The defaults are those of a line with no options, so the
// helpers below set only what differs.
struct Parsed {
    UsageProblem problem = UsageProblem::kNone;
    std::string argument;  // the argument the problem is in
    // Stays '\0' when a long option is unknown. For "-qx" it is 'x' while argument holds the whole
    // word, so both are needed to tell which letter was refused.
    char unknownLetter = '\0';
    bool help = false;
    bool version = false;
    bool quiet = false;
    // In seconds: 0 is no waiting, kForGood is --wait without a number.
    long wait = 0;
    std::vector<std::string> hostDirs;
    // An empty name is not the same as none: the line {""} expects "", the line {} expects no
    // value.
    std::optional<std::string> gameDir;  // none when the line names none
};

// Takes the words by value: argv needs writable characters, and the copies must live until the
// request has been copied out.
Parsed parse(std::vector<std::string> words) {
    std::vector<char*> argv{const_cast<char*>("drask")};
    // For an empty word this points at its terminator, so it still counts as an argument. The
    // words must not change after this, or the pointers could dangle.
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // The closing null is in the vector but not in the count: {"-q", "game"} makes four entries
    // and a count of 3.
    RunRequest r = requestOf(static_cast<int>(argv.size()) - 1, argv.data());
    Parsed p;
    p.problem = r.problem;
    // A std::string cannot be built from a null pointer, so no argument becomes "", which is also
    // what asking and helpOrVersion leave there.
    p.argument = r.argument ? r.argument : "";
    p.unknownLetter = r.unknownLetter;
    p.help = r.help;
    p.version = r.version;
    p.quiet = r.quiet;
    p.wait = r.waitSeconds;
    for (const char* d : r.hostDirs) p.hostDirs.push_back(d);
    if (r.gameDir) p.gameDir = r.gameDir;
    return p;
}

// A null gameDir expects a line that names none; "" expects an empty name.
Parsed asking(bool quiet, long wait, std::vector<std::string> hostDirs, const char* gameDir) {
    Parsed p;
    p.quiet = quiet;
    p.wait = wait;
    p.hostDirs = std::move(hostDirs);
    if (gameDir) p.gameDir = gameDir;
    return p;
}

// argument is the text the request should report, not always a word of the line: "-qC" without a
// value is reported as "-C".
Parsed refused(UsageProblem problem, const char* argument, char letter = '\0') {
    Parsed p;
    p.problem = problem;
    p.argument = argument;
    p.unknownLetter = letter;
    return p;
}

// Exactly one of the two flags is set. quiet stays false even for {"-q", "--version"}, which does
// no harm because quiet is not compared for such lines.
Parsed helpOrVersion(bool help) {
    Parsed p;
    p.help = help;
    p.version = !help;
    return p;
}

TEST(RunOptionsParse, EachCommandLineAsGetoptReadsIt) {
    struct Case {
        // Without the program's name, which parse puts in front.
        std::vector<std::string> words;
        Parsed expected;
    } cases[] = {
        // The forms that worked before mean what they meant.
        {{"game"}, asking(false, 0, {}, "game")},
        {{"game", "turn", "17"}, asking(false, 0, {}, "game")},
        {{}, asking(false, 0, {}, nullptr)},
        {{"-q", "game"}, asking(true, 0, {}, "game")},
        {{"--quiet", "game"}, asking(true, 0, {}, "game")},
        {{"--wait", "game"}, asking(false, kForGood, {}, "game")},
        {{"--wait=30", "game"}, asking(false, 30, {}, "game")},
        {{"--wait=0", "game"}, asking(false, 0, {}, "game")},
        {{"--wait", "--quiet", "game"}, asking(true, kForGood, {}, "game")},
        {{"-"}, asking(false, 0, {}, "-")},
        {{""}, asking(false, 0, {}, "")},
        // --wait's value in the next argument when GAMEDIR follows it.
        {{"--wait", "5", "games/alpha"}, asking(false, 5, {}, "games/alpha")},
        {{"--wait", "5"}, asking(false, kForGood, {}, "5")},
        {{"--wait", "5", "-q", "game"}, asking(true, 5, {}, "game")},
        {{"--wait", "--", "game"}, asking(false, kForGood, {}, "game")},
        {{"--wait", "1.5", "game"}, refused(UsageProblem::kBadWait, "1.5")},
        {{"--wait=soon", "game"}, refused(UsageProblem::kBadWait, "--wait=soon")},
        {{"--wait=", "game"}, refused(UsageProblem::kBadWait, "--wait=")},
        // "--" ends the options.
        {{"--", "game"}, asking(false, 0, {}, "game")},
        {{"--", "-game"}, asking(false, 0, {}, "-game")},
        {{"-q", "--", "--wait"}, asking(true, 0, {}, "--wait")},
        {{"--", "game", "--dry-run"}, asking(false, 0, {}, "game")},
        {{"--"}, asking(false, 0, {}, nullptr)},
        // Long options by a beginning no other option shares.
        {{"--qu", "game"}, asking(true, 0, {}, "game")},
        {{"--w=7", "game"}, asking(false, 7, {}, "game")},
        {{"--dir", "host", "game"}, asking(false, 0, {"host"}, "game")},
        {{"--he"}, helpOrVersion(true)},
        {{"--vers"}, helpOrVersion(false)},
        // -C and --directory, the value joined or next; each one kept in order.
        {{"-C", "host", "game"}, asking(false, 0, {"host"}, "game")},
        {{"-Chost", "game"}, asking(false, 0, {"host"}, "game")},
        {{"--directory=host", "game"}, asking(false, 0, {"host"}, "game")},
        {{"--directory", "host", "game"}, asking(false, 0, {"host"}, "game")},
        {{"-C", "/srv", "-C", "host", "game"}, asking(false, 0, {"/srv", "host"}, "game")},
        {{"-C", "-q", "game"}, asking(false, 0, {"-q"}, "game")},
        // Short options together, as getopt takes them.
        {{"-qC", "host", "game"}, asking(true, 0, {"host"}, "game")},
        {{"-qChost", "game"}, asking(true, 0, {"host"}, "game")},
        {{"-Cq", "game"}, asking(false, 0, {"q"}, "game")},
        {{"-qq", "game"}, asking(true, 0, {}, "game")},
        {{"-qh", "game"}, helpOrVersion(true)},
        // --help and --version end the reading, whatever follows.
        {{"--help", "game", "--bogus"}, helpOrVersion(true)},
        {{"-h"}, helpOrVersion(true)},
        {{"--version", "--bogus"}, helpOrVersion(false)},
        {{"-q", "--version"}, helpOrVersion(false)},
        // What drask does not have, or cannot take.
        {{"--quite", "games/alpha"}, refused(UsageProblem::kUnknownOption, "--quite")},
        {{"--HELP"}, refused(UsageProblem::kUnknownOption, "--HELP")},
        {{"--waiting", "game"}, refused(UsageProblem::kUnknownOption, "--waiting")},
        {{"--wait5", "game"}, refused(UsageProblem::kUnknownOption, "--wait5")},
        {{"--=5", "game"}, refused(UsageProblem::kUnknownOption, "--=5")},
        {{"-x", "game"}, refused(UsageProblem::kUnknownOption, "-x", 'x')},
        {{"-qx", "game"}, refused(UsageProblem::kUnknownOption, "-qx", 'x')},
        {{"-help"}, helpOrVersion(true)},  // -h, the rest unread
        {{"-Q", "game"}, refused(UsageProblem::kUnknownOption, "-Q", 'Q')},
        {{"--bogus", "--help"}, refused(UsageProblem::kUnknownOption, "--bogus")},
        {{"--quiet=yes", "game"}, refused(UsageProblem::kValueNotTaken, "--quiet=yes")},
        {{"--help=yes"}, refused(UsageProblem::kValueNotTaken, "--help=yes")},
        {{"-C"}, refused(UsageProblem::kValueMissing, "-C")},
        {{"-qC"}, refused(UsageProblem::kValueMissing, "-C")},
        {{"--directory"}, refused(UsageProblem::kValueMissing, "--directory")},
        {{"game", "--dry-run"}, refused(UsageProblem::kOptionAfterGameDir, "--dry-run")},
        {{"game", "x", "-q"}, refused(UsageProblem::kOptionAfterGameDir, "-q")},
        {{"game", "--"}, refused(UsageProblem::kOptionAfterGameDir, "--")},
    };
    for (const Case& c : cases) {
        std::string line;
        // The brackets show where words begin and end: {""} is traced as "drask []", {} as plain
        // "drask".
        for (const std::string& w : c.words) line += " [" + w + "]";
        SCOPED_TRACE("drask" + line);
        Parsed got = parse(c.words);
        const Parsed& want = c.expected;
        EXPECT_EQ(got.problem, want.problem);
        EXPECT_EQ(got.argument, want.argument);
        EXPECT_EQ(got.unknownLetter, want.unknownLetter);
        // What was read before the refusal is left open: for "-qx" the test does not say whether
        // quiet is set.
        if (want.problem != UsageProblem::kNone) continue;
        EXPECT_EQ(got.help, want.help);
        EXPECT_EQ(got.version, want.version);
        // Likewise for "-qh": the -q before it and the operand after it are not compared.
        if (want.help || want.version) continue;
        EXPECT_EQ(got.quiet, want.quiet);
        // Read together with gameDir below: for {"--wait", "5"} the 5 must turn up there and the
        // wait be kForGood, while with "games/alpha" after it the wait is 5.
        EXPECT_EQ(got.wait, want.wait);
        // Order counts: "/srv" then "host" does not equal the reverse.
        EXPECT_EQ(got.hostDirs, want.hostDirs);
        EXPECT_EQ(got.gameDir, want.gameDir);
    }
}

}  // namespace
