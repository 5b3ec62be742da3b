// The fault plan's state and hooks, for test programs only: the hooks of
// NoFaultPlan.cpp take their place in drask and its tools.

#include "FaultPlan.h"

#include <map>

#include "FaultHooks.h"
#include "FaultPlanSystem.h"
#include "Platform.h"

namespace platform {

namespace {

long gFaultAt = 0;              // 0: nothing armed
bool gCarriedOut = false;       // the failing operation is done all the same
long gStopAt = 0;               // 0: the process is never stopped
bool gStopAfter = false;        // stopped after the operation instead of before it
long gOperations = 0;           // counted since the plan was last armed
std::FILE* gFaulted = nullptr;  // the stream the injected fault hit

std::vector<long long> gSpaceAnswers;  // the next queries' answers, first at the back
long gSpaceQueries = 0;

bool gRecording = false;
std::vector<RecordedChange> gRecord;
// The native path of every stream open for writing while recording.
std::map<std::FILE*, std::string> gStreamPaths;

// Syncs the system confirmed (systemSyncMade), and how many it had when the
// operation under way began: that operation made a barrier only when the
// count has grown since.
long gSystemSyncs = 0;
long gSystemSyncsBefore = 0;

std::function<void()> gBeforeEach;
bool gInBeforeEach = false;  // its operations do not call it again

std::function<void(long)> gWhilePausing;
long gLockPauses = 0;

std::string nativeOf(const char* path) { return std::string(static_cast<const char*>(nativePath(path))); }

void record(ChangeKind kind, std::string path, std::string to = {}, std::int64_t offset = 0, std::string bytes = {}) {
    gRecord.push_back(RecordedChange{kind, std::move(path), std::move(to), offset, std::move(bytes)});
}

// A barrier the seam reports is logged only when the system made one during
// the operation: the seam's word alone covers nothing.
bool systemSynced() { return !faults::systemSyncsCounted() || gSystemSyncs > gSystemSyncsBefore; }

bool isBarrier(ChangeKind kind) { return kind == ChangeKind::kFileSynced || kind == ChangeKind::kDirectorySynced; }

const std::string* pathOfStream(std::FILE* stream) {
    auto found = gStreamPaths.find(stream);
    return found == gStreamPaths.end() ? nullptr : &found->second;
}

}  // namespace

namespace faults {

bool injectFault(std::FILE* stream) {
    if (gBeforeEach && !gInBeforeEach) {
        gInBeforeEach = true;
        gBeforeEach();
        gInBeforeEach = false;
    }
    ++gOperations;
    gSystemSyncsBefore = gSystemSyncs;
    if (gStopAt > 0 && gOperations == gStopAt && !gStopAfter) endProcessAbruptly();
    if (gFaultAt > 0 && gOperations == gFaultAt) {
        if (!gCarriedOut) gFaulted = stream;
        return true;
    }
    return stream && stream == gFaulted;
}

void operationDone() {
    if (gStopAt > 0 && gOperations == gStopAt && gStopAfter) endProcessAbruptly();
}

bool carriedOut() { return gCarriedOut; }

void forgetStream(std::FILE* stream) {
    if (stream == gFaulted) gFaulted = nullptr;
    gStreamPaths.erase(stream);
}

void loseBufferedBytes(std::FILE* stream) {
    if (gCarriedOut)
        std::fflush(stream);
    else
        discardBufferedBytes(stream);
}

void recordOpened(std::FILE* stream, const char* path, const char* mode) {
    if (!gRecording) return;
    bool creates = std::string(mode).find('x') != std::string::npos;
    bool empties = std::string(mode).find('w') != std::string::npos;
    bool writes = empties || creates || std::string(mode).find_first_of("a+") != std::string::npos;
    if (!writes) return;
    // A stream that the C library reuses for another file is a new one.
    gStreamPaths[stream] = nativeOf(path);
    if (creates || empties) record(creates ? ChangeKind::kCreated : ChangeKind::kOpenedEmpty, nativeOf(path));
}

void recordWrite(std::FILE* stream, const void* bytes, std::size_t size) {
    if (!gRecording) return;
    const std::string* path = pathOfStream(stream);
    if (!path) return;
    record(ChangeKind::kWritten, *path, {}, streamPosition(stream), std::string(static_cast<const char*>(bytes), size));
}

void recordStreamSynced(std::FILE* stream) {
    if (!gRecording || !systemSynced()) return;
    if (const std::string* path = pathOfStream(stream)) record(ChangeKind::kFileSynced, *path);
}

void recordPathChange(ChangeKind kind, const char* path, const char* to, std::int64_t length) {
    if (!gRecording || (isBarrier(kind) && !systemSynced())) return;
    record(kind, nativeOf(path), to ? nativeOf(to) : std::string(), length);
}

void plannedDiskSpace(bool& known, std::uint64_t& freeBytes) {
    ++gSpaceQueries;
    if (gSpaceAnswers.empty()) return;
    long long answer = gSpaceAnswers.back();
    gSpaceAnswers.pop_back();
    known = answer != kUnknownDiskSpace;
    freeBytes = known ? static_cast<std::uint64_t>(answer) : 0;
}

void systemSyncMade() { ++gSystemSyncs; }

void pausingForLock() {
    ++gLockPauses;
    if (gWhilePausing) gWhilePausing(gLockPauses);
}

}  // namespace faults

void beforeEveryOperation(std::function<void()> action) { gBeforeEach = std::move(action); }

void whilePausingForLock(std::function<void(long)> action) {
    gWhilePausing = std::move(action);
    gLockPauses = 0;
}

long lockPausesCounted() { return gLockPauses; }

void failNthWriteOperation(long n, bool carryOut) {
    gFaultAt = n;
    gCarriedOut = carryOut;
    gOperations = 0;
    gFaulted = nullptr;
}

void disarmWriteFaults() {
    gFaultAt = 0;
    gFaulted = nullptr;
}

void stopProcessAtNthOperation(long n, bool afterIt) {
    gStopAt = n;
    gStopAfter = afterIt;
    gOperations = 0;
}

long operationsCounted() { return gOperations; }

long systemSyncsMade() { return gSystemSyncs; }

void answerDiskSpaceQueries(std::vector<long long> answers) {
    gSpaceAnswers.assign(answers.rbegin(), answers.rend());
    gSpaceQueries = 0;
}

long diskSpaceQueries() { return gSpaceQueries; }

void startRecording() {
    gRecord.clear();
    gStreamPaths.clear();
    gRecording = true;
}

std::vector<RecordedChange> stopRecording() {
    gRecording = false;
    gStreamPaths.clear();
    return std::move(gRecord);
}

}  // namespace platform
