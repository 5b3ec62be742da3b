#pragma once
// drasktool as a process: its exit status, standard output and standard
// error, and its JSON documents parsed.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestSupport.h"

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs build/drasktool with `arguments` in `cwd`.
ToolRun runTool(const std::vector<std::string>& arguments, const std::string& cwd);
// The same with the drasktool at `tool`, a program of this build (started
// through commandOf); a command of the build machine's goes to runToolCommand.
ToolRun runToolAt(const std::string& tool, const std::vector<std::string>& arguments, const std::string& cwd);
// The same with a command that ends in the drasktool to run (setpriv's
// options and then commandOf's words, say).
ToolRun runToolCommand(const std::vector<std::string>& command, const std::vector<std::string>& arguments,
                       const std::string& cwd);

// Runs it with --json added and parses standard output, keeping the order of keys; a failed run or a
// document that does not parse fails the test.
nlohmann::ordered_json runToolJson(std::vector<std::string> arguments, const std::string& cwd);

// The number of lines in a text (a last line without its end counted too).
int lineCount(const std::string& text);
