// platform-lock-holder PATH: takes the lock on PATH as drask would and, when
// it has it, is killed while holding it. Exits 3 when another process holds
// the lock and 4 when it cannot be taken at all.

#include <csignal>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "Platform.h"

namespace {

[[noreturn]] void dieHoldingTheLock() {
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), 137);
#else
    std::raise(SIGKILL);
#endif
    std::_Exit(137);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    platform::FileLock lock;
    switch (lock.take(argv[1])) {
    case platform::LockOutcome::kTaken: dieHoldingTheLock();
    case platform::LockOutcome::kHeldElsewhere: return 3;
    case platform::LockOutcome::kFailed: break;
    }
    return 4;
}
