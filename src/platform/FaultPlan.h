#pragma once
// The fault plan of the test-only platform build (drask_platform_faults,
// compiled with DRASK_FAULT_INJECTION). Every putByte, writeBlock,
// flushStream, closeStream, closeStreamDurably, removeFile, replaceFile and
// truncateFile counts as one operation; the armed one fails as a full disk
// would make it fail:
//   - a write stores nothing and returns false;
//   - a flush or close loses the bytes still buffered and returns false (a
//     close still closes the stream);
//   - a remove, rename or truncate changes nothing and returns false;
//   - the stream hit stays failed: its later writes, flushes and closes fail
//     the same way, as a stream with its error flag set does.
// With `carryOut` set, the armed operation is instead carried out in full
// and only its result says it failed: the caller cannot tell what reached the
// file, and the stream is not left failed.
// The production library has none of this; its operations call the C
// library directly.

#include <cstdio>

namespace platform {

// The n-th operation from now (1 = the next) fails; counting restarts at 0.
void failNthWriteOperation(long n, bool carryOut = false);
// No operation fails any more; the count goes on.
void disarmWriteFaults();
// The process ends at the n-th operation from now (1 = the next), as a kill
// would end it: no clean-up, nothing buffered flushed. Before the operation
// is carried out, or, with `afterIt`, right after it. Counting restarts at 0.
void stopProcessAtNthOperation(long n, bool afterIt);
// Operations since the last failNthWriteOperation or
// stopProcessAtNthOperation (or the start).
long writeOperationsCounted();

}  // namespace platform
