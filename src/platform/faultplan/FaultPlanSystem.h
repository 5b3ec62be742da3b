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
// buffered data.
[[noreturn]] void endProcessAbruptly();

}  // namespace faults
}  // namespace platform
