#pragma once
// Rolling a run back by exact images: only Drask's own bytes are put back,
// and everything another program wrote is kept. The decision is a pure
// function of the journal and the host files' bytes; applying it is
// separate, so that the decision is tested without files.
//
// A ship record the plan names is put back when it is, as a whole, its
// image before or one of the images the plan writes to it, or two of them
// torn at the sector boundary inside it (TornWrites.h): a stop can come
// between any two writes, and a ship can be written more than once. Any
// other record is someone else's, and nothing at all is changed. Drask's
// reports are taken out of the message files by what they are, wherever
// they stand (SentReports.h). Deciding again on the files a rollback left,
// or on what a stop during it left, decides nothing more or the same rest:
// applying twice is applying once. A rollback that changes a message file
// is recorded in the journal first (JournalFormat.h, invariant 7): found
// again, it is finished from its record, not judged afresh.

#include "HostSnapshot.h"
#include "JournalFormat.h"
#include "SentReports.h"

enum class RollbackVerdict {
    kPutBack,                  // the changes below put Drask's work back; none may be needed
    kShipChangedByOthers,      // ship `ship` is none of the plan's images, whole or torn
    kShipFileChanged,          // ship.hst's length is not its length before
    kMessageFileMissing,       // mess.tmp or messpnt.tmp, there before the run, is gone
    kPointerFileDamaged,       // messpnt.tmp's count announces entries it does not hold (`message` the first)
    kMessagesChangedByOthers,  // message `message` may be Drask's report or another program's
    kPointerRewriteChanged,    // messpnt.tmp, which a stopped rollback was writing, changed otherwise since
};

struct RecordRestore {
    int shipNumber;
    const unsigned char* image;  // inside the journal
};

struct RollbackPlan {
    RollbackVerdict verdict = RollbackVerdict::kPutBack;
    int ship = 0;  // with kShipChangedByOthers: the first such ship
    int changedShips[kShipCount];  // with kShipChangedByOthers: every such ship, in the journal's order
    int changedCount = 0;
    long message = 0;  // with the message verdicts: its number in messpnt.tmp
    bool movedReport = false;  // with kMessagesChangedByOthers: it holds a report's text at another place
    const char* missing = nullptr;  // with kMessageFileMissing: the file's name
    RecordRestore restores[kShipCount];
    int restoreCount = 0;
    ReportRemoval messages;
    // The journal's record of the message files' part: there already (a
    // rollback stopped partway, finished from it), or to be appended after
    // the journal before that part begins.
    bool recorded = false;
    bool pointersDone = false;  // the record's step is there, or it changes no pointer
    platform::FileBytes record;  // when not recorded and the message files change
    std::uint64_t recordChecksum = 0;
    std::uint32_t journalLength = 0;  // where the record stands
    std::size_t stepOffset = 0;       // where its step stands

    bool changesNothing() const { return restoreCount == 0 && messages.changesNothing(); }
};

// Without memory the text type's out-of-memory exception is thrown.
void decideRollback(const JournalContents& journal, const RollbackInputs& now, RollbackPlan& plan);

// What a ship the journal names holds now.
enum class RecordNow {
    kAsBefore,  // its image before the run
    kDrasks,    // one of the images the run wrote, or two of them torn
    kOthers,    // anything else: another program's work
    kOutside,   // ship.hst no longer holds it whole
};
RecordNow recordNow(const ShipImages& ship, const RollbackInputs& now);

// Where each report of the journal stands now in the message files (its
// message's number in `standing`, from report 0; 0 for none): what stays of
// a run that is not rolled back. The number found; 0 when a message file is
// missing.
long reportsStandingNow(const JournalContents& journal, const RollbackInputs& now, long* standing);

// What stands in the way of a refused plan, as one clause ("ship 12 was
// changed by another program since"), for the lines of the run and of
// drasktool alike.
void describeRefusal(const RollbackPlan& plan, char* out, std::size_t size);

// Puts the plan's ship records back and syncs ship.hst; false when it
// failed. Opens no file when no record is put back. The message files'
// part is the plan's `messages` (SentReports.h), which the journal
// interleaves with its record and step.
bool restoreShipRecords(const RollbackPlan& plan);

// The first file the plan changes that does not open for update as carrying
// it out opens it (opening and closing writes nothing), null when every one
// does: what can be told of its writes before making them.
const char* fileTheRollbackCannotOpen(const RollbackPlan& plan);
