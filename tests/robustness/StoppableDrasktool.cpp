// drasktool-stoppable: drasktool on the test-only platform build, for
// subcommands that are stopped half-way as a kill would stop them, or whose
// changes are recorded for the power-cut test.
//   drasktool-stoppable N before|after ARGS...  ends the process abruptly at
//                                               its N-th file-changing
//                                               operation (before or right
//                                               after it)
//   drasktool-stoppable count ARGS...           the whole subcommand, then the
//                                               line "operations: N" on the
//                                               console
//   drasktool-stoppable record FILE ARGS...     the whole subcommand, its
//                                               changes and barriers saved in
//                                               FILE
// ARGS are drasktool's own, the subcommand first.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FaultPlan.h"
#include "RecordFile.h"

// The tool's own entry point, under another name, so that this one can set
// the fault plan up first; named by its path, since drask has a main.cpp too.
#define main drasktoolMain
#include "../../tools/drasktool/main.cpp"
#undef main

namespace {

// drasktool with `skipped` arguments after the program's name left out.
int runTool(int argc, char** argv, int skipped) {
    argv[skipped] = argv[0];
    return drasktoolMain(argc - skipped, argv + skipped);
}

}  // namespace

int stoppableDrasktoolMain(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "count") == 0) {
        platform::stopProcessAtNthOperation(0, false);
        int status = runTool(argc, argv, 1);
        std::printf("operations: %ld\n", platform::operationsCounted());
        return status;
    }
    if (argc >= 4 && std::strcmp(argv[1], "record") == 0) {
        const std::string recordFile = argv[2];
        platform::startRecording();
        int status = runTool(argc, argv, 2);
        if (!saveRecord(recordFile, platform::stopRecording())) return 3;
        return status;
    }
    if (argc >= 4 && (std::strcmp(argv[2], "before") == 0 || std::strcmp(argv[2], "after") == 0)) {
        long n = std::strtol(argv[1], nullptr, 10);
        if (n < 1) return 2;
        platform::stopProcessAtNthOperation(n, std::strcmp(argv[2], "after") == 0);
        return runTool(argc, argv, 2);
    }
    std::fprintf(stderr, "usage: drasktool-stoppable N before|after ARGS... | count ARGS... | record FILE ARGS...\n");
    return 2;
}

// Run inside a test's process on the in-memory system, the test calls the
// entry above itself (InProcessPrograms.cpp).
#if !defined(DRASK_IN_PROCESS_PROGRAMS)
int main(int argc, char** argv) { return stoppableDrasktoolMain(argc, argv); }
#endif
