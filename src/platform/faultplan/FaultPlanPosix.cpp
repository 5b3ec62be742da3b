// What the fault plan needs of a POSIX system.

#include <csignal>
#include <cstdlib>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

#include "FaultPlanSystem.h"

namespace platform {
namespace faults {

void endProcessAbruptly() {
    // As the host's scheduler or the out-of-memory killer would end it.
    std::raise(SIGKILL);
    std::_Exit(137);
}

void discardBufferedBytes(std::FILE* stream) {
#if defined(__GLIBC__)
    __fpurge(stream);
#else
    fpurge(stream);
#endif
}

}  // namespace faults
}  // namespace platform
