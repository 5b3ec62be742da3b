#pragma once
// The fault plan's hooks inside the platform module, shared by the common
// stream operations and each operating system's own. A build with
// DRASK_FAULT_INJECTION counts every operation that changes a file and can
// make one of them fail or end the process there; the production build
// compiles these hooks to nothing. Internal to the platform module.

#include <cstdio>

namespace platform {
namespace faults {

#if defined(DRASK_FAULT_INJECTION)

// Counts one operation on `stream` (null for one on a path) and tells
// whether it must fail. A stream that was hit keeps failing its later
// flushes and closes, as a stream with its error flag set does. May end the
// process instead, when the plan says so.
bool injectFault(std::FILE* stream);
// Called after an operation was carried out; may end the process there.
void operationDone();
// Whether an operation that fails is first carried out.
bool carriedOut();
// What an injected failure of a flush or close loses: the bytes still in the
// buffer never reach the file (unless the failing operation is carried out).
void dropBufferedBytes(std::FILE* stream);
// The stream is gone; it no longer counts as the one the fault hit.
void forgetStream(std::FILE* stream);
// Each operating system's way of ending the process at once, as a kill
// would: no clean-up, no flush of buffered data.
[[noreturn]] void endProcessAbruptly();

#else

constexpr bool injectFault(std::FILE*) { return false; }
inline void operationDone() {}
constexpr bool carriedOut() { return false; }
inline void dropBufferedBytes(std::FILE*) {}
inline void forgetStream(std::FILE*) {}

#endif

// An injected failure of a close: the buffered bytes are lost, and the stream
// is closed all the same.
inline bool closeAfterInjectedFault(std::FILE* stream) {
    dropBufferedBytes(stream);
    forgetStream(stream);
    std::fclose(stream);
    return false;
}

// Runs an operation that changes a file under the fault plan: counted, and
// when it is the one that must fail, not run (or run all the same, when the
// plan carries failures out) and reported as failed.
template <class Operation>
bool countedOperation(std::FILE* stream, Operation operation) {
    if (injectFault(stream)) {
        if (carriedOut()) (void)operation();
        operationDone();
        return false;
    }
    bool done = operation();
    operationDone();
    return done;
}

// The same for closing a stream, which is closed whatever the plan says.
template <class Close>
bool countedClose(std::FILE* stream, Close close) {
    if (injectFault(stream)) {
        closeAfterInjectedFault(stream);
        operationDone();
        return false;
    }
    bool closed = close();
    operationDone();
    return closed;
}

}  // namespace faults
}  // namespace platform
