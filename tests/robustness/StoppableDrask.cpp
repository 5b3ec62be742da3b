// drask-stoppable: drask on the test-only platform build, for runs that are
// stopped half-way as a kill would stop them.
//   drask-stoppable N before|after GAMEDIR   ends the process abruptly at its
//                                            N-th file-changing operation
//                                            (before or right after it)
//   drask-stoppable count GAMEDIR            a whole run, then the line
//                                            "operations: N" on the console

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FaultPlan.h"
#include "Run.h"

namespace {

int runOn(char* program, char* gameDir) {
    char* argv[] = {program, gameDir, nullptr};
    return runDrask(2, argv);
}

}  // namespace

int stoppableDraskMain(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "count") == 0) {
        platform::stopProcessAtNthOperation(0, false);
        int status = runOn(argv[0], argv[2]);
        std::printf("operations: %ld\n", platform::operationsCounted());
        return status;
    }
    if (argc == 4 && (std::strcmp(argv[2], "before") == 0 || std::strcmp(argv[2], "after") == 0)) {
        long n = std::strtol(argv[1], nullptr, 10);
        if (n < 1) return 2;
        platform::stopProcessAtNthOperation(n, std::strcmp(argv[2], "after") == 0);
        return runOn(argv[0], argv[3]);
    }
    std::fprintf(stderr, "usage: drask-stoppable N before|after GAMEDIR | count GAMEDIR\n");
    return 2;
}

// Run inside a test's process on the in-memory system, the test calls the
// entry above itself (InProcessPrograms.cpp).
#if !defined(DRASK_IN_PROCESS_PROGRAMS)
int main(int argc, char** argv) { return stoppableDraskMain(argc, argv); }
#endif
