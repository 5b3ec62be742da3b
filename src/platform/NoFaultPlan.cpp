// The hooks of drask and its tools: no fault is ever injected and nothing is
// recorded, so every operation calls the system directly.

#include "FaultHooks.h"

namespace platform {
namespace faults {

bool injectFault(std::FILE*) { return false; }
void operationDone() {}
bool carriedOut() { return false; }
void forgetStream(std::FILE*) {}
// Never called: no failure is injected.
void loseBufferedBytes(std::FILE*) {}
void recordOpened(std::FILE*, const char*, const char*) {}
void recordWrite(std::FILE*, const void*, std::size_t) {}
void recordStreamSynced(std::FILE*) {}
void recordPathChange(ChangeKind, const char*, const char*, std::int64_t) {}
void plannedDiskSpace(bool&, std::uint64_t&) {}
void pausingForLock() {}

}  // namespace faults
}  // namespace platform
