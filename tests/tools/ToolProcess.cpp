/*
 * Runs drasktool as a child process for the tests: runTool and runToolAt narrow down to
 * runToolCommand, whose shell keeps standard error apart from standard output, and runToolJson
 * parses what runTool brings back.
 */
#include "ToolProcess.h"

ToolRun runTool(const std::vector<std::string>& arguments, const std::string& cwd) {
    return runToolAt(drasktoolExecutable(), arguments, cwd);
}

ToolRun runToolAt(const std::string& tool, const std::vector<std::string>& arguments, const std::string& cwd) {
    return runToolCommand(commandOf(tool), arguments, cwd);
}

ToolRun runToolCommand(const std::vector<std::string>& command, const std::vector<std::string>& arguments,
                       const std::string& cwd) {
    // runProgram captures standard output only; a shell puts standard error
    // into a file of a scratch folder of its own.
    TempDir scratch;
    std::string errFile = scratch.file("stderr");
    // With -c the word after the script is $0, so errFile is $1; after the shift "$@" is the
    // command itself, and exec makes its exit status the shell's.
    std::vector<std::string> shellArguments{"-c", "err=$1; shift; exec \"$@\" 2>\"$err\"", "sh", errFile};
    shellArguments.insert(shellArguments.end(), command.begin(), command.end());
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    ProcessResult process = runProgram("/bin/sh", shellArguments, cwd);
    ToolRun run{process.status, process.output, fileExists(errFile) ? readTextFile(errFile) : ""};
    return run;
}

nlohmann::ordered_json runToolJson(std::vector<std::string> arguments, const std::string& cwd) {
    arguments.push_back("--json");
    ToolRun run = runTool(arguments, cwd);
    EXPECT_EQ(run.status, 0) << run.err;
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(run.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << run.out;
    return document;
}

int lineCount(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    // "a\nb" gives 1 + 1 = 2, "a\n" gives 1 and an empty text 0.
    return lines + (!text.empty() && text.back() != '\n');
}
