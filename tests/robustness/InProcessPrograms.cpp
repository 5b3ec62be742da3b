// drask, drasktool and their stoppable builds as the programs of the tests
// on the in-memory system: runProgram calls their entry points inside the
// test's process (tests/support/InProcessPrograms.h), on the memory
// system's files, under the paths the other tests start them by.

#define DRASK_IN_PROCESS_PROGRAMS

#include "InProcessPrograms.h"
#include "Platform.h"
#include "Run.h"
#include "StoppableDrask.cpp"
#if defined(DRASKTOOL_STOPPABLE_EXE)
#include "StoppableDrasktool.cpp"
#endif
#include "TestSupport.h"

namespace {

// drask's own main.
int draskMain(int argc, char** argv) {
    platform::guardStandardStreams();
    return runDrask(argc, argv);
}

const bool kKnown = [] {
    runInProcessAs(draskExecutable(), draskMain);
    runInProcessAs(DRASK_STOPPABLE_EXE, stoppableDraskMain);
#if defined(DRASKTOOL_STOPPABLE_EXE)
    runInProcessAs(drasktoolExecutable(), drasktoolMain);
    runInProcessAs(DRASKTOOL_STOPPABLE_EXE, stoppableDrasktoolMain);
#endif
    return true;
}();

}  // namespace
