#pragma once
// What a run could not do to the game files, counted by kind and by file.
// A host reads the log and the exit status of a scheduled run, not its
// console, so a run that fell short must not end like a good one: the run
// tells each kind in one line on the console and the same line in the log,
// and ends with kExitIncomplete.

#include <cstddef>
#include <cstdio>

#include "ShipFile.h"

// Why a report could not be added to the message files, as far as the run
// can tell afterwards.
enum class ReportFailure {
    kTextFileMissing,
    kPointerFileMissing,
    kTextFileNotWritable,
    kPointerFileNotWritable,
    kWriteFailed,  // both files open; a write failed, or the pointer file is damaged or full
    kDiskFull,     // a write failed, and the disk has no room left for the reports
    kKinds
};

// Why a crew request found no hull table.
enum class HullTableFailure {
    kNowhere,     // in neither the game directory nor the working directory
    kUnreadable,  // there, but it could not be opened or read
    kKinds
};

class PassFailures {
public:
    // Ship n's record cannot reach ship.hst; a ship is counted once however
    // many of its writes cannot be made.
    void shipNotWritten(int shipNumber);
    void reportNotStored(ReportFailure why, unsigned count = 1);
    void requestNotServed(HullTableFailure why);

    bool any() const { return any_; }
    // Every failure counted: ships not written, reports not stored, requests
    // not served.
    unsigned count() const;

    // The lines tell() tells, each handed to `put` whole (its line end
    // included), in the order told.
    void eachLine(void (*put)(const char* line, void* context), void* context) const;

    // One line per kind of failure on the console and the same in the log,
    // both flushed, so that whatever comes after in the run finds them
    // written. Nothing when there was no failure.
    void tell(std::FILE* log) const;

private:
    bool shipFailed_[kShipCount + 1] = {};
    unsigned shipsNotWritten_ = 0;
    unsigned reportsNotStored_[static_cast<int>(ReportFailure::kKinds)] = {};
    unsigned requestsNotServed_[static_cast<int>(HullTableFailure::kKinds)] = {};
    bool any_ = false;
};
