#pragma once
// For the test programs on the in-memory system: the programs a test starts
// with runProgram run inside the test's process, on the memory system's
// files, as if each were a process of its own. Its working folder is the
// one asked for, its console is captured, a stop of the fault plan ends it
// with the status of a kill (the files frozen as the stop left them), an
// exception that leaves it ends it as an abort would, and when it ends its
// locks go and the fault plan is disarmed. Only programs made known here
// can be started.

#include <string>

using ProgramEntry = int (*)(int argc, char** argv);

// From now on runProgram(path, ...) calls `entry`.
void runInProcessAs(const std::string& path, ProgramEntry entry);
