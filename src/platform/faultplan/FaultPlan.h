#pragma once
// The fault plan of the test-only platform build (drask_platform_faults,
// linked by test programs in place of drask_platform_hooks). Every write,
// flush, close (closeReadStream aside), remove, replace, truncate, append,
// ownership change and sync of Platform.h counts as one operation, and so
// does each taking of a FileLock, however long it waits. The armed one fails
// as a full disk would make it fail:
//   - a write stores nothing and returns false;
//   - a flush or close loses the bytes still buffered and returns false (a
//     close still closes the stream);
//   - a remove, rename, truncate, append or ownership change changes nothing
//     and returns false;
//   - a sync forces nothing onto the disk and returns false;
//   - a lock is not taken, and the take says kFailed;
//   - the stream hit stays failed: its later writes, flushes and closes fail
//     the same way.
// With `carryOut` set, the armed operation is instead carried out in full
// and only its result says it failed: the caller cannot tell what reached the
// file, and the stream is not left failed.
//
// The plan can also record, in order, every change a run makes to files and
// every barrier that forces earlier changes onto the disk, to rebuild what a
// power cut at any instant could leave behind. A barrier is logged only when
// the system made it and said so: a sync that failed, or was not tried,
// covers nothing. Where the system's own sync calls are counted (POSIX), a
// barrier is logged only when one of them succeeded during the operation:
// a seam that skipped the call and said it synced covers nothing either.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ChangeKind.h"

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
long operationsCounted();
// The syncs the system itself confirmed since the program started (on
// Windows, where its calls are not counted, always 0).
long systemSyncsMade();

// The answers the next queries of a disk's room get, one each, in order: a
// number of free bytes, or kUnknownDiskSpace for a query the system cannot
// answer. Once they are used up, the system answers again.
constexpr long long kUnknownDiskSpace = -1;
void answerDiskSpaceQueries(std::vector<long long> answers);
// Queries of a disk's room since the last answerDiskSpaceQueries.
long diskSpaceQueries();
// What FileLock::takeWithin does before each of its pauses while another
// holds the lock: `action` is called with the number of the pause (1 for the
// first), so that a test can release the lock at a known point of the wait
// instead of racing a clock. Null: nothing. Pauses are counted either way,
// from this call on.
void whilePausingForLock(std::function<void(long pause)> action);
long lockPausesCounted();

// `action` is called before every operation from now on (null: none), so
// that a test can look at the files and locks between any two of them; the
// operations it makes itself are counted but do not call it again.
void beforeEveryOperation(std::function<void()> action);

// One change or barrier the recorder logged.
struct RecordedChange {
    ChangeKind kind;
    std::string path;  // native, as the operation named it
    std::string to;
    std::int64_t offset = 0;
    // As handed to the stream: a text-mode stream on Windows stores each LF
    // as CR LF, which a replay of its bytes would not.
    std::string bytes;
};

// Starts a fresh record; every later change and barrier is logged until
// stopRecording, which hands the record over.
void startRecording();
std::vector<RecordedChange> stopRecording();

}  // namespace platform
