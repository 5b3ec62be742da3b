// What the fault plan needs of a POSIX system.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>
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

bool systemSyncsCounted() { return true; }

}  // namespace faults
}  // namespace platform

// The test programs' own fsync, in front of the C library's: every fsync
// the program makes, the seam's included, comes here, and one that the
// system confirms is counted. A seam that skipped its fsync and said it had
// synced thus leaves no barrier in the record, as SQLite's tests count the
// syncs their file system layer really makes.
extern "C" int fsync(int fd) {
    using SystemFsync = int (*)(int);
    static const SystemFsync system = [] {
        SystemFsync found = nullptr;
        void* symbol = dlsym(RTLD_NEXT, "fsync");
        static_assert(sizeof found == sizeof symbol, "a function's address fits an object pointer");
        std::memcpy(&found, &symbol, sizeof found);
        return found;
    }();
    if (!system) {
        errno = ENOSYS;
        return -1;
    }
    int result = system(fd);
    if (result == 0) platform::faults::systemSyncMade();
    return result;
}
