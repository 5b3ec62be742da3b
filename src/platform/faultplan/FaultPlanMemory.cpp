// What the fault plan needs of the in-memory system, whose programs run
// inside the test's process (tests/support's in-process programs): a stop
// cannot end the process, so it freezes what the program left instead.

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>

#include "FaultPlanSystem.h"
#include "MemoryFileSystem.h"

namespace platform {
namespace faults {

void endProcessAbruptly() {
    // What a killed process had not yet handed to its console is lost, and
    // it says nothing more there.
    __fpurge(stdout);
    std::fflush(stderr);
    int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere >= 0) {
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        close(nowhere);
    }
    memory::stopProcess();
}

void discardBufferedBytes(std::FILE* stream) { __fpurge(stream); }

// The in-memory system is the system here: what its seam says it synced is
// what it made durable.
bool systemSyncsCounted() { return false; }

}  // namespace faults
}  // namespace platform
