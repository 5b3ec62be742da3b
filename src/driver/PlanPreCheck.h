#pragma once
// Whether a plan can be written to the host files as they are now, judged
// before anything is changed: opening a file for update and closing it, or
// asking the disk how much room it has left, writes nothing. The run makes
// these checks before its journal; a caller that only wants to know how the
// run would end (a preview) can make them alone and print the same lines.

#include <cstdint>

#include "PassFailures.h"
#include "RunPlan.h"
#include "XString.h"

// The room a plan takes on the disk of the game directory, and the room
// there is.
struct SpaceCheck {
    bool known = false;        // false: the disk could not be asked, and the run goes on
    std::uint64_t needed = 0;  // the journal with its mark and the reports' growth, in whole blocks
    std::uint64_t free = 0;
    bool enough() const { return !known || free >= needed; }
};

// What the pre-check found, in the order the run checks.
enum class PlanVerdict {
    kWritable,        // the run goes on to its journal
    kNotWritable,     // `failures` holds what cannot be done (status 74)
    kTooLittleSpace,  // the disk has less room than the plan needs (status 73)
    kTextFileTooLong,  // mess.tmp would grow past what the format can point into (status 73)
};

struct PlanCheck {
    PlanVerdict verdict = PlanVerdict::kWritable;
    SpaceCheck space;  // asked only once everything else can be written
    // With kTextFileTooLong: mess.tmp's length and what the reports add.
    std::uint64_t textFileLength = 0;
    std::uint64_t textGrowth = 0;
};

// The longest mess.tmp a run leaves: a report's offset (counted from 1) is a
// 32-bit field, and the journal keeps the file's length in 32 bits whose top
// value means "absent". A file past 2 GiB is fine on every build; one that
// would pass this is refused before anything is changed.
constexpr std::uint64_t kLongestTextFile = 0xFFFFFFFEull;

// The whole pre-check of a plan whose pass counted `failures`: a failure of
// the pass, then the files (planCanBeWritten), then mess.tmp's length, then
// the disk's room (checkSpaceFor). A plan that changes nothing needs no check.
PlanCheck checkPlan(const RunPlan& plan, PassFailures& failures);

// Whether every write of the plan can work: ship.hst holds every record the
// plan writes and opens for update, and, when it sends reports, mess.tmp and
// messpnt.tmp are there and open for update. Counts in `failures` every ship
// and report that could not be written.
bool planCanBeWritten(const RunPlan& plan, PassFailures& failures);

// The room the plan's journal (with its mark) and its reports take on the
// disk of the game directory, against the room there is; mess.tmp is
// `textFileLength` long and the reports add `textGrowth` bytes to it.
SpaceCheck checkSpaceFor(const RunPlan& plan, std::uint64_t textFileLength, std::uint64_t textGrowth);

// The one line of a run that stops for want of room, both figures in it.
XString tooLittleSpaceLine(const SpaceCheck& space);

// The one line of a run that stops with 73 (kTooLittleSpace or
// kTextFileTooLong), whole however long the game directory's path.
XString refusedPlanLine(const PlanCheck& check);

// Why a report cannot be added, told from the message files as they are
// now, in the order a send opens them; kWriteFailed when both open.
ReportFailure whyReportFails();

// After a write failed: whether the disk of the game directory now has less
// room than `bytesLeft` bytes still to be written take, in whole blocks.
// False when the disk cannot be asked.
bool diskIsFullFor(std::uint64_t bytesLeft);
