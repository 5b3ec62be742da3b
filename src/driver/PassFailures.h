#pragma once
// What the pass on the game files could not do, counted by kind and by file,
// and what it did, counted for the run's history.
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
    // Ship n's record did not reach ship.hst; a ship is counted once however
    // many of its writes failed (a failed write is followed by one that puts
    // the old crew back).
    void shipNotWritten(int shipNumber);
    void reportNotStored(ReportFailure why);
    void requestNotServed(HullTableFailure why);

    bool any() const { return any_; }
    // Every failure counted: ships not written, reports not stored, requests
    // not served.
    unsigned count() const;

    // One line per kind of failure on the console and the same in the log,
    // both flushed, so that whatever comes after in the run finds them
    // written. Nothing when there was no failure.
    void tell(std::FILE* log) const;

    // The lines tell() prints, in its order, each handed to `say` as a C
    // string with its line end: for a caller that shows them elsewhere.
    template <class Say>
    void eachLine(Say say) const {
        char line[kLineRoom];
        for (int k = 0; k < kLineKinds; ++k)
            if (lineOfKind(k, line)) say(static_cast<const char*>(line));
    }

private:
    // Ships, then each kind of report, then each kind of request.
    static constexpr int kLineKinds =
        1 + static_cast<int>(ReportFailure::kKinds) + static_cast<int>(HullTableFailure::kKinds);
    // The longest line: a count of ten digits, a space and the longest text.
    static constexpr std::size_t kLineRoom = 176;
    // The line of kind `k` with its count; false, `line` untouched, when
    // nothing of that kind failed.
    bool lineOfKind(int k, char (&line)[kLineRoom]) const;

    bool shipFailed_[kShipCount + 1] = {};
    unsigned shipsNotWritten_ = 0;
    unsigned reportsNotStored_[static_cast<int>(ReportFailure::kKinds)] = {};
    unsigned requestsNotServed_[static_cast<int>(HullTableFailure::kKinds)] = {};
    bool any_ = false;
};
