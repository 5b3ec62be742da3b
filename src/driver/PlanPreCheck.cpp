#include "PlanPreCheck.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "GameFile.h"
#include "JournalFormat.h"
#include "OutgoingMessages.h"
#include "Platform.h"
#include "RunOutput.h"

namespace {

constexpr const char* kTooLittleSpace =
    "Not enough room on the disk of %s: this run needs %" PRIu64 " bytes for its journal and its reports, "
    "and %" PRIu64 " are free; nothing done. Free space on it, then run Drask again.\n";

constexpr const char* kTextFileTooLong =
    "mess.tmp in %s is too long for this run's reports: %" PRIu64 " bytes and %" PRIu64 " more would pass the "
    "%" PRIu64 " a message file can hold; nothing done. Once the waiting messages are sent and mess.tmp is "
    "shorter, run Drask again.\n";

bool existsInGameDir(const char* name) { return platform::pathExists(gameFilePath(XString(name))); }

// The length of a host file; 0 when it cannot be told.
std::uint64_t lengthOf(const char* name) {
    std::int64_t length = -1;
    std::FILE* stream = platform::openStream(gameFilePath(XString(name)), "rb", &length);
    if (stream) platform::closeReadStream(stream);
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

std::uint64_t blocksFor(std::uint64_t bytes, std::uint64_t block) { return (bytes + block - 1) / block; }

// The room a file of `length` bytes takes more once it has grown by `growth`.
std::uint64_t growthRoom(std::uint64_t length, std::uint64_t growth, std::uint64_t block) {
    return (blocksFor(length + growth, block) - blocksFor(length, block)) * block;
}

std::uint64_t blockOf(const platform::DiskSpace& disk) { return disk.blockSize ? disk.blockSize : 1; }

}  // namespace

ReportFailure whyReportFails() {
    if (!existsInGameDir(kMessageTextFile)) return ReportFailure::kTextFileMissing;
    if (!existsInGameDir(kMessagePointerFile)) return ReportFailure::kPointerFileMissing;
    if (!gameFileOpensForUpdate(kMessageTextFile)) return ReportFailure::kTextFileNotWritable;
    if (!gameFileOpensForUpdate(kMessagePointerFile)) return ReportFailure::kPointerFileNotWritable;
    return ReportFailure::kWriteFailed;
}

bool planCanBeWritten(const RunPlan& plan, PassFailures& failures) {
    bool writable = true;
    if (plan.shipCount() > 0) {
        std::int64_t length = -1;
        bool opens = gameFileOpensForUpdate(kShipFileName, &length);
        for (int k = 0; k < plan.shipCount(); ++k) {
            int n = plan.shipAt(k);
            if (opens && length >= shipOffset(n) + kShipRecordSize) continue;
            failures.shipNotWritten(n);
            writable = false;
        }
    }
    if (plan.reportCount() > 0) {
        // Both files there and open for update, and the pointer file neither
        // damaged nor too full for them: what is left is a write that fails,
        // which only the apply can meet.
        ReportFailure why = whyReportFails();
        if (why != ReportFailure::kWriteFailed) {
            for (std::size_t r = 0; r < plan.reportCount(); ++r) failures.reportNotStored(why);
            writable = false;
        } else if (std::size_t refused = appendsRefused(plan.reportCount())) {
            // A damaged or full pointer file refuses them as the apply
            // would, counted as it counts them: the first refused and all
            // after it.
            failures.reportNotStored(ReportFailure::kWriteFailed, static_cast<unsigned>(refused));
            writable = false;
        }
    }
    return writable;
}

SpaceCheck checkSpaceFor(const RunPlan& plan, std::uint64_t textFileLength, std::uint64_t textGrowth) {
    SpaceCheck check;
    platform::DiskSpace disk = platform::diskSpaceOf(GameDir);
    if (!disk.known) return check;
    std::uint64_t block = blockOf(disk);
    std::uint64_t pointerLength = lengthOf(kMessagePointerFile);
    // A journal left by an earlier run is written over, and counted as if
    // it were not there; an entry is counted as appended at the file's end.
    std::uint64_t journal = journalLengthFor(plan, static_cast<std::uint32_t>(pointerLength)) + kMarkBytes;
    check.known = true;
    check.free = disk.freeBytes;
    check.needed = growthRoom(0, journal, block);
    if (plan.reportCount() > 0) {
        check.needed += growthRoom(textFileLength, textGrowth, block);
        check.needed += growthRoom(pointerLength, pointerGrowthFor(plan.reportCount()), block);
    }
    return check;
}

PlanCheck checkPlan(const RunPlan& plan, PassFailures& failures) {
    PlanCheck check;
    if (plan.empty() && !failures.any()) return check;
    if (failures.any() || !planCanBeWritten(plan, failures)) {
        check.verdict = PlanVerdict::kNotWritable;
        return check;
    }
    if (plan.reportCount() > 0) {
        check.textFileLength = lengthOf(kMessageTextFile);
        for (std::size_t r = 0; r < plan.reportCount(); ++r) check.textGrowth += plan.reportLength(r);
        if (check.textFileLength + check.textGrowth > kLongestTextFile) {
            check.verdict = PlanVerdict::kTextFileTooLong;
            return check;
        }
    }
    check.space = checkSpaceFor(plan, check.textFileLength, check.textGrowth);
    if (!check.space.enough()) check.verdict = PlanVerdict::kTooLittleSpace;
    return check;
}

XString tooLittleSpaceLine(const SpaceCheck& space) {
    return formattedText(kTooLittleSpace, static_cast<const char*>(GameDir), space.needed, space.free);
}

XString refusedPlanLine(const PlanCheck& check) {
    if (check.verdict != PlanVerdict::kTextFileTooLong) return tooLittleSpaceLine(check.space);
    return formattedText(kTextFileTooLong, static_cast<const char*>(GameDir), check.textFileLength, check.textGrowth,
                  kLongestTextFile);
}

bool diskIsFullFor(std::uint64_t bytesLeft) {
    platform::DiskSpace disk = platform::diskSpaceOf(GameDir);
    return disk.known && disk.freeBytes < growthRoom(0, bytesLeft, blockOf(disk));
}
