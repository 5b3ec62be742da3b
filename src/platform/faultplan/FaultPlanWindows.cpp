// What the fault plan needs of Windows.

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdlib>

#include "FaultPlanSystem.h"

namespace platform {
namespace faults {

void endProcessAbruptly() {
    // As a task manager's "end task" would.
    TerminateProcess(GetCurrentProcess(), 137);
    std::_Exit(137);
}

// The C library here has no call that empties a stream's buffer. Its file
// descriptor is pointed at the null device for one flush instead, so that
// the buffered bytes go nowhere, and then back at the file, whose position
// has not moved: exactly the bytes in the buffer are lost.
void discardBufferedBytes(std::FILE* stream) {
    int fd = _fileno(stream);
    int file = _dup(fd);
    int nowhere = _open("NUL", _O_WRONLY | _O_BINARY);
    if (file < 0 || nowhere < 0 || _dup2(nowhere, fd) != 0) {
        // Nothing can be lost honestly, so nothing more is done: the caller
        // sees the bytes reach the file and says so.
        if (file >= 0) _close(file);
        if (nowhere >= 0) _close(nowhere);
        return;
    }
    std::fflush(stream);
    std::clearerr(stream);
    _dup2(file, fd);
    _close(file);
    _close(nowhere);
}

// FlushFileBuffers cannot be put in front of here: the seam's word is taken.
bool systemSyncsCounted() { return false; }

}  // namespace faults
}  // namespace platform
