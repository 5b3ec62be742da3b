#pragma once
// The fault plan's hooks inside the platform module. Every program links
// exactly one library that defines them: drask_platform_hooks, where they do
// nothing (drask and its tools), or drask_platform_faults, the test-only
// fault plan of faultplan/FaultPlan.h. Internal to the platform module.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ChangeKind.h"

namespace platform {
namespace faults {

// ---- Defined by the hooks library the program links ----

// Counts one operation on `stream` (null for one on a path) and tells
// whether it must fail. A stream that was hit keeps failing its later
// writes, flushes and closes, as a stream with its error flag set does. May
// end the process instead, when the plan says so.
bool injectFault(std::FILE* stream);
// Called after an operation was carried out; may end the process there.
void operationDone();
// Whether an operation that fails is first carried out.
bool carriedOut();
// The stream is closed; it no longer counts as the one the fault hit.
void forgetStream(std::FILE* stream);
// What an injected failure of a flush or close does to the bytes still in
// the stream's buffer: lost, unless the plan carries failures out. The
// stream stays usable.
void loseBufferedBytes(std::FILE* stream);

// What the recorder is told. Paths are passed as typed; the recorder keeps
// their native form.

// A stream was opened at `path` in `mode` (fopen's letters; "x" for a file
// created exclusively).
void recordOpened(std::FILE* stream, const char* path, const char* mode);
// `size` bytes are about to be written at the stream's present position.
void recordWrite(std::FILE* stream, const void* bytes, std::size_t size);
// Called only once the system said the stream's file is on the disk, as is
// a sync's recordPathChange.
void recordStreamSynced(std::FILE* stream);
// A change or a barrier named by paths: `to` for a replacement, `length`
// for a truncation.
void recordPathChange(ChangeKind kind, const char* path, const char* to = nullptr, std::int64_t length = 0);

// `known` and `freeBytes` as the system told them, which the plan may
// replace with an answer of its own.
void plannedDiskSpace(bool& known, std::uint64_t& freeBytes);
// A lock wait is about to pause before it tries again: a test can release
// the lock here, or count the pauses, without racing a clock.
void pausingForLock();

// ---- Shared ----

// An injected failure of a close: the buffered bytes are lost, and the stream
// is closed all the same.
inline bool closeAfterInjectedFault(std::FILE* stream) {
    loseBufferedBytes(stream);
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
