#include "PlanPreCheck.h"

#include "GameFile.h"
#include "OutgoingMessages.h"
#include "Platform.h"

namespace {

bool existsInGameDir(const char* name) { return platform::pathExists(gameFilePath(XString(name))); }

// Opens the file for update and closes it at once, writing nothing: whether a
// write could open it. With `length`, also its length.
bool opensForUpdate(const char* name, long* length = nullptr) {
    std::FILE* stream = openGameFile(name, false, kOpenUpdate);
    if (!stream) return false;
    if (length) *length = platform::fileLength(stream);
    platform::closeStream(stream);
    return true;
}

}  // namespace

ReportFailure whyReportFails() {
    if (!existsInGameDir(kMessageTextFile)) return ReportFailure::kTextFileMissing;
    if (!existsInGameDir(kMessagePointerFile)) return ReportFailure::kPointerFileMissing;
    if (!opensForUpdate(kMessageTextFile)) return ReportFailure::kTextFileNotWritable;
    if (!opensForUpdate(kMessagePointerFile)) return ReportFailure::kPointerFileNotWritable;
    return ReportFailure::kWriteFailed;
}

bool planCanBeWritten(const RunPlan& plan, PassFailures& failures) {
    bool writable = true;
    if (plan.shipCount() > 0) {
        long length = -1;
        bool opens = opensForUpdate(kShipFileName, &length);
        for (int k = 0; k < plan.shipCount(); ++k) {
            int n = plan.shipAt(k);
            if (opens && length >= shipOffset(n) + kShipRecordSize) continue;
            failures.shipNotWritten(n);
            writable = false;
        }
    }
    if (plan.reportCount() > 0) {
        // Both files there and open for update: what is left is a write that
        // fails, which only the apply can meet.
        ReportFailure why = whyReportFails();
        if (why != ReportFailure::kWriteFailed) {
            for (std::size_t r = 0; r < plan.reportCount(); ++r) failures.reportNotStored(why);
            writable = false;
        }
    }
    return writable;
}
