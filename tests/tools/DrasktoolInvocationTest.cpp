// How drasktool is called: --version, and each option accepted wherever a
// user puts it after the subcommand, with the same result in every place.

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "ToolProcess.h"

namespace {

// --version counts as a command of its own. Alone it prints the name and version and gives status
// 0. Beside other arguments it is refused with status 2, whether it stands before the subcommand,
// after the operands or after a nested subcommand.
TEST(DrasktoolInvocation, VersionOnlyAsTheSoleArgument) {
    TempDir work;
    ToolRun version = runTool({"--version"}, work.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("drasktool ") + DRASK_PROJECT_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    // Asking for the version must leave no settings file behind in the working directory.
    EXPECT_FALSE(fileExists(work.file("Drask.ini")));

    // The first list has to spell out its type: the range-for deduces the element type from it,
    // and the bare braces after it are then converted to that type.
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"--version", "ships", "game"}, {"ships", "game", "--version"},
          {"config", "get", "--version"}}) {
        SCOPED_TRACE(arguments.back());
        ToolRun run = runTool(arguments, work.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
    }
}

TEST(DrasktoolInvocation, ConfigHelpNamesTheSettingsSectionOfThisVersion) {
    TempDir work;
    ToolRun help = runTool({"config", "--help"}, work.path());
    EXPECT_EQ(help.status, 0);
    // The version is joined in from DRASK_PROJECT_VERSION, so the help must follow the build's
    // version. For 0.50 the sentence has to name the [Drask 0.50] section.
    EXPECT_NE(help.out.find(std::string("Reads or sets a key of the [Drask ") + DRASK_PROJECT_VERSION +
                            "] section of Drask.ini\n"),
              std::string::npos)
        << help.out;
}

// A command line drasktool cannot take: one line that names what is wrong,
// lists the subcommands when none was recognised, and points to the --help of
// the command the line reached.
TEST(DrasktoolInvocation, BadCommandLinesSayWhatIsWrongAndWhereToLook) {
    // Names and order are both compared, so adding, removing or reordering a subcommand means
    // changing this text as well.
    const std::string subcommands =
        "ships, hulls, beams, torps, engines, truehull, messages, delete-message, undo, forget, preview, check, last, config";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;  // how the one line ends: whole, or after the argument parser's own words
    } cases[] = {
        {{"shipz", "game"}, "drasktool: unknown subcommand shipz; the subcommands are " + subcommands +
                                " (see drasktool --help)\n"},
        {{}, "drasktool: a subcommand is required: " + subcommands + " (see drasktool --help)\n"},
        {{"config", "sett"},
         "drasktool: config has no subcommand sett; its subcommands are get, set (see drasktool config --help)\n"},
        {{"config", "--ini", "F.ini", "sett"},
         "drasktool: config has no subcommand sett; its subcommands are get, set (see drasktool config --help)\n"},
        {{"config"}, "drasktool: config needs a subcommand: get, set (see drasktool config --help)\n"},
        {{"ships", "game", "--player", "3"}, "drasktool: ships does not take --player 3 (see drasktool ships --help)\n"},
        {{"config", "get", "CrewRes", "more"},
         "drasktool: config get does not take more (see drasktool config get --help)\n"},
        {{"ships"}, "GAMEDIR is required (see drasktool ships --help)\n"},
        {{"truehull", "game", "0"}, " (see drasktool truehull --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        GameFixture game;
        // The game directory is there and valid, so status 2 can come from the command line alone
        // and not from files that fail to open, which give status 1.
        game.writeGame({}, {});
        ToolRun run = runTool(c.arguments, game.work.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        // rfind with start 0 can match at position 0 only, which makes this a test for the prefix.
        EXPECT_EQ(run.err.rfind("drasktool: ", 0), 0u) << run.err;
        // Must come before the subtraction below: with a shorter output the unsigned difference
        // would wrap and substr would throw instead of showing the text.
        ASSERT_GE(run.err.size(), c.err.size()) << run.err;
        // Compares the tail only. For {"ships"} the line may hold the parser's own words after
        // "drasktool: ", as long as it ends with "GAMEDIR is required (see drasktool ships
        // --help)".
        EXPECT_EQ(run.err.substr(run.err.size() - c.err.size()), c.err);
    }
}

// Everything a form of a command leaves: its output and the files it may set.
struct Outcome {
    ToolRun run;
    // Contents, not paths: first F.ini, the file named by --ini, then Drask.ini in the working
    // directory, both as they stand after the run.
    std::string chosenFile, workingDirectoryFile;
};

// Each form runs in a fresh game, so what one config set writes cannot reach the next form. The
// first outcome is then the measure for the others.
TEST(DrasktoolInvocation, OptionsAnywhereAfterTheSubcommand) {
    struct Case {
        const char* name;
        // The first form is the one the help shows; every other must do the same.
        std::vector<std::vector<std::string>> forms;
    } cases[] = {
        {"config get, every key, JSON",
         {{"config", "--ini", "F.ini", "get", "--json"},
          {"config", "--json", "--ini", "F.ini", "get"},
          {"config", "--ini", "F.ini", "--json", "get"},
          {"config", "get", "--ini", "F.ini", "--json"},
          {"config", "get", "--json", "--ini", "F.ini"},
          {"config", "--json", "get", "--ini", "F.ini"}}},
        {"config get KEY",
         {{"config", "--ini", "F.ini", "get", "CrewRes"},
          {"config", "get", "--ini", "F.ini", "CrewRes"},
          {"config", "get", "CrewRes", "--ini", "F.ini"}}},
        {"config set, JSON",
         {{"config", "--ini", "F.ini", "set", "CrewRes", "60", "--json"},
          {"config", "--json", "--ini", "F.ini", "set", "CrewRes", "60"},
          {"config", "set", "--ini", "F.ini", "CrewRes", "60", "--json"},
          {"config", "set", "CrewRes", "60", "--json", "--ini", "F.ini"}}},
        {"ships, JSON", {{"ships", "game", "--json"}, {"ships", "--json", "game"}}},
        {"preview with a settings file", {{"preview", "game", "--ini", "F.ini"}, {"preview", "--ini", "F.ini", "game"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Outcome> outcomes;
        for (const std::vector<std::string>& form : c.forms) {
            GameFixture game;
            // Both ships have hull 1, whose complement is 250, so the ships command has rows and
            // complements to print that a misread option could change.
            game.writeGame({{7, 3, "lcr", 10, 10, 1, 100}, {9, 3, "uce", 10, 10, 1, 200}}, {250});
            // Two files with different reserves: a form that lost its --ini reads the other one.
            game.writeSettings("[Drask 0.50]\nCrewRes=80\n");
            // As an example, config get CrewRes gives 70 from this file, but 80 if the form
            // dropped its --ini and fell back to Drask.ini.
            writeTextFile(game.work.file("F.ini"), "[Drask 0.50]\nCrewRes=70\nOther=x\n");
            Outcome out{runTool(form, game.work.path()), "", ""};
            // Read after the tool has run, so that what config set wrote is part of the outcome.
            out.chosenFile = readTextFile(game.work.file("F.ini"));
            out.workingDirectoryFile = readTextFile(game.work.file("Drask.ini"));
            EXPECT_EQ(out.run.status, 0) << out.run.err;
            EXPECT_EQ(out.run.err, "");
            outcomes.push_back(out);
        }
        const Outcome& shown = outcomes.front();
        // Checked for the first form alone, because the loop below holds the others equal to it. A
        // config set with --ini must therefore leave CrewRes=80 here.
        EXPECT_EQ(shown.workingDirectoryFile, "[Drask 0.50]\nCrewRes=80\n");
        for (std::size_t i = 1; i < outcomes.size(); ++i) {
            SCOPED_TRACE("form " + std::to_string(i));
            EXPECT_EQ(outcomes[i].run.out, shown.run.out);
            EXPECT_EQ(outcomes[i].chosenFile, shown.chosenFile);
            EXPECT_EQ(outcomes[i].workingDirectoryFile, shown.workingDirectoryFile);
        }
    }
}

}  // namespace
