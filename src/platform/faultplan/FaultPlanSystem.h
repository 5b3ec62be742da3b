#pragma once
// What the fault plan needs of each operating system, defined in
// FaultPlanPosix.cpp and FaultPlanWindows.cpp.

#include <cstdio>

namespace platform {
namespace faults {

// Empties the stream's buffer without writing it: the bytes never reach the
// file. The stream stays usable.
void discardBufferedBytes(std::FILE* stream);
// Ends the process at once, as a kill would: no clean-up, no flush of
// buffered data. On the in-memory system (FaultPlanMemory.cpp) the program
// runs inside the test's process and goes on, but nothing it does from then
// on reaches a file or the console: the files stay as the stop left them.
void endProcessAbruptly();

// Whether the system's own sync calls are counted (systemSyncMade), so that
// the recorder logs a barrier only when the system made one; where they are
// not, the seam's word is taken.
bool systemSyncsCounted();
// Called by the system's counted sync call each time it succeeds.
void systemSyncMade();

}  // namespace faults
}  // namespace platform
