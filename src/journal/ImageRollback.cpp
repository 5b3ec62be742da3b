/*
 * Turns a journal and the present bytes of the host files into a plan for putting a run back, and
 * writes the ship part of that plan. decideRollback judges the ships first, the message files only
 * if no ship stands in the way, and last works out the rollback record; each step reads and may
 * replace the plan's verdict, which starts as kPutBack. Deciding touches no file: only
 * restoreShipRecords writes, and fileTheRollbackCannotOpen opens files as a trial. The plan's
 * restores point at images inside the journal, so the journal's contents must outlive the plan.
 * describeRefusal words the fields that a refusing step left behind.
 */
#include "ImageRollback.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "GameFile.h"
#include "OutgoingMessages.h"
#include "TornWrites.h"

namespace {

// A view without ownership: `now` must outlive it. The texts are held only from textsFrom on, so
// the whole file's length is that offset plus the bytes held: with textsFrom 1000 and 200 bytes
// held, it is 1200.
MessageFileBytes messageFilesOf(const RollbackInputs& now) {
    return MessageFileBytes{now.pointers.bytes.get(), now.pointers.size, now.texts.bytes.get(),
                            now.textsFrom + now.texts.size, now.textsFrom};
}

void decideShips(const JournalContents& journal, const RollbackInputs& now, RollbackPlan& plan) {
    // The length is compared before any record, since a file of another length is refused whatever
    // its records hold.
    if (now.ships.size != journal.body.shipFileLength) {
        plan.verdict = RollbackVerdict::kShipFileChanged;
        return;
    }
    JournalWalk walk(journal);
    ShipImages ship;
    while (walk.nextShip(ship)) {
        switch (recordNow(ship, now)) {
        // A record already as before gets no restore, which is why deciding again after a finished
        // or interrupted restore plans only what is left.
        case RecordNow::kAsBefore: break;
        case RecordNow::kDrasks: plan.restores[plan.restoreCount++] = RecordRestore{ship.shipNumber, ship.before}; break;
        case RecordNow::kOthers:
            // Every such ship, so that the refusal names them all.
            if (plan.changedCount == 0) plan.ship = ship.shipNumber;
            // The walk goes on after a foreign ship, so restores may still be collected under a
            // refusing verdict; decideRollback drops them at the end.
            plan.changedShips[plan.changedCount++] = ship.shipNumber;
            plan.verdict = RollbackVerdict::kShipChangedByOthers;
            break;
        case RecordNow::kOutside: plan.verdict = RollbackVerdict::kShipFileChanged; return;
        }
    }
}

// The journal's reports as the message files' owner takes them.
std::unique_ptr<SentReport[]> sentReports(const JournalContents& journal) {
    // One element more than there are reports, so the array is never empty. The nothrow form
    // returns null, which is turned into the text type's own exception.
    std::unique_ptr<SentReport[]> reports(new (std::nothrow) SentReport[journal.body.reportCount + 1]);
    if (!reports) throw kXStringNoMemory;
    JournalWalk walk(journal);
    JournalReport report;
    for (std::uint32_t k = 0; walk.nextReport(report); ++k)
        reports[k] = SentReport{report.player, report.length, report.encoded};
    return reports;
}

// Rebuilds from the journal's record what the message files' owner needs to finish a removal. The
// pointers are borrowed from the record, not copied.
RecordedRemoval recordedRemoval(const RollbackRecord& record) {
    RecordedRemoval removal;
    removal.found = record.pointersFound;
    removal.foundSize = record.head.pointersFound;
    removal.made = record.pointersMade;
    removal.madeSize = record.head.pointersMade;
    removal.textsFound = record.head.textsFound;
    // kAbsentFile in textsCutTo stands for "no cut", because 0 is itself a possible length to cut
    // to; recordPlan writes the field by the same rule.
    removal.cutTexts = record.head.textsCutTo != kAbsentFile;
    removal.textLength = removal.cutTexts ? record.head.textsCutTo : 0;
    removal.pointersDone = record.pointersDone;
    return removal;
}

// The record's length in the journal: head, both pointer images, checksum. The lengths are added
// as std::size_t, and recordPlan uses the sum to find where the step stands.
std::size_t recordSize(const RollbackRecord& record) {
    return kRollbackRecordHeadSize + std::size_t{record.head.pointersFound} + record.head.pointersMade +
           kJournalChecksumSize;
}

// Whether every report's text was written: a completed run's, or one whose
// undo recorded it so.
bool textsWritten(const JournalContents& journal) {
    // An undo takes the mark off before the record is written, so a rollback found partway can
    // learn only from the record's flag that the run had completed.
    return journal.marked || (journal.record.present && (journal.record.head.flags & kRecordOfCompletedRun));
}

void decideMessages(const JournalContents& journal, const RollbackInputs& now, RollbackPlan& plan) {
    if (!now.pointersThere || !now.textsThere) {
        plan.verdict = RollbackVerdict::kMessageFileMissing;
        // With both files gone, the text file is the one named.
        plan.missing = now.textsThere ? kMessagePointerFile : kMessageTextFile;
        return;
    }
    MessageFileBytes files = messageFilesOf(now);
    if (journal.record.present) {
        // A rollback stopped partway is finished from its record. A pointer
        // file it may have half written, changed since otherwise than by
        // messages appended, cannot be judged afresh: its entries are a mix
        // of two files and another program's change.
        RecordedRemoval recorded = recordedRemoval(journal.record);
        if (!finishRecordedRemoval(recorded, files, plan.messages)) {
            plan.verdict = RollbackVerdict::kPointerRewriteChanged;
            return;
        }
        plan.recorded = true;
        // A record that changes no pointer has no step to wait for, so it counts as done and
        // carryOutRollback writes none.
        plan.pointersDone = recorded.pointersDone || recorded.changesNoPointer();
        return;
    }
    std::unique_ptr<SentReport[]> reports = sentReports(journal);
    decideReportRemoval(journal.pointerBytes, journal.body.pointerFileLength, journal.body.textFileLength,
                        reports.get(), static_cast<long>(journal.body.reportCount), files, plan.messages,
                        textsWritten(journal));
    switch (plan.messages.verdict) {
    // Leaves before the message fields are copied: they have a meaning only for a refusal.
    case ReportRemovalVerdict::kRemoved: return;
    case ReportRemovalVerdict::kPointersDamaged: plan.verdict = RollbackVerdict::kPointerFileDamaged; break;
    case ReportRemovalVerdict::kCannotTell: plan.verdict = RollbackVerdict::kMessagesChangedByOthers; break;
    }
    plan.message = plan.messages.message;
    plan.movedReport = plan.messages.movedText;
}

// The record of a plan that changes the message files and has none yet.
void recordPlan(const JournalContents& journal, const RollbackInputs& now, RollbackPlan& plan) {
    plan.journalLength = journal.prefix.journalLength;
    // A record already in the journal is kept as it is. Only its checksum and the place just
    // behind it are needed, for the step that may still have to be written there.
    if (plan.recorded) {
        plan.recordChecksum = journal.record.checksum;
        plan.stepOffset = plan.journalLength + recordSize(journal.record);
        return;
    }
    // Without a change to the message files there is no record, and the ship records alone need
    // none: each is recognised again by its images.
    if (plan.messages.changesNothing()) return;
    const ReportRemoval& m = plan.messages;
    bool pointersChange = m.rewritePointers || m.cutPointers;
    RollbackRecordSource source;
    source.journalChecksum = journal.checksum;
    source.flags = textsWritten(journal) ? kRecordOfCompletedRun : 0;
    source.pointersFound = now.pointers.bytes.get();
    source.pointersFoundSize = now.pointers.size;
    // When only mess.tmp is cut, the pointer file found is also recorded as the one made, so the
    // record has both images in every case.
    source.pointersMade = pointersChange ? m.pointers.bytes.get() : now.pointers.bytes.get();
    source.pointersMadeSize = pointersChange ? m.pointers.size : now.pointers.size;
    source.textsFound = now.textsFrom + now.texts.size;
    source.textsCutTo = m.cutTexts ? m.textLength : kAbsentFile;
    // A pointer file too long for the record is too long for the format.
    if (!assembleRollbackRecord(source, plan.record, plan.recordChecksum)) {
        plan.verdict = RollbackVerdict::kPointerFileDamaged;
        return;
    }
    // With the pointers unchanged, the cut of mess.tmp need not wait for a step.
    plan.pointersDone = !pointersChange;
    plan.stepOffset = plan.journalLength + plan.record.size;
}

}  // namespace

bool restoreShipRecords(const RollbackPlan& plan) {
    if (plan.restoreCount == 0) return true;
    std::FILE* ships = openGameFile(kShipFileName, false, kOpenInPlace);
    if (!ships) return false;
    bool written = true;
    // Stops at the first failed write. The records already put back do no harm to a later attempt,
    // which finds them as before.
    for (int r = 0; r < plan.restoreCount && written; ++r)
        written = platform::seekStream(ships, shipOffset(plan.restores[r].shipNumber)) &&
                  platform::writeBlock(ships, plan.restores[r].image, kShipRecordSize);
    // Closed on its own line, so that the stream is closed even after a failed write; a failure to
    // close or sync counts as a failure of the whole.
    bool closed = platform::closeStreamDurably(ships);
    return written && closed;
}

namespace {

// "ship 3 was", "ships 3, 30 and 41 were": at most kNamedShips by number.
void describeChangedShips(const RollbackPlan& plan, char* out, std::size_t size) {
    constexpr int kNamedShips = 10;
    int named = plan.changedCount < kNamedShips ? plan.changedCount : kNamedShips;
    // snprintf returns the length the full text would have had, so `used` can pass `size` when the
    // text is cut short. Every later write first checks used < size, without which size - used
    // would wrap round to a huge number.
    std::size_t used = static_cast<std::size_t>(std::snprintf(out, size, named > 1 ? "ships" : "ship"));
    for (int k = 0; k < named && used < size; ++k) {
        // "and" joins the last number only when all ships are named. With 12 changed, ten are
        // listed with commas and the next line adds " and 2 more"; with 3 changed, the third is
        // joined by " and ".
        const char* joint = k == 0 ? " " : (k == named - 1 && named == plan.changedCount) ? " and " : ", ";
        used += static_cast<std::size_t>(std::snprintf(out + used, size - used, "%s%d", joint, plan.changedShips[k]));
    }
    if (used < size && plan.changedCount > named)
        used += static_cast<std::size_t>(std::snprintf(out + used, size - used, " and %d more", plan.changedCount - named));
    if (used < size)
        std::snprintf(out + used, size - used, " %s changed by another program since", named > 1 ? "were" : "was");
}

}  // namespace

RecordNow recordNow(const ShipImages& ship, const RollbackInputs& now) {
    // A journal names only records inside the file it was written for.
    std::size_t at = static_cast<std::size_t>(shipOffset(ship.shipNumber));
    // Checked before the record is read, so that neither comparison runs past the end of the bytes
    // held.
    if (at + kShipRecordSize > now.ships.size) return RecordNow::kOutside;
    const unsigned char* record = now.ships.bytes.get() + at;
    // Tested before the written images: a record that equals its image before needs no write, even
    // if the run also wrote that same image.
    if (std::memcmp(record, ship.before, kShipRecordSize) == 0) return RecordNow::kAsBefore;
    // The record's offset in the file goes along because where a sector boundary falls inside a
    // record, and so where it can be torn, depends on it.
    bool drasks = isWrittenImage(record, kShipRecordSize, at, ship.imageCount + 1,
                                 [&ship](int k) { return ship.image(k); });
    return drasks ? RecordNow::kDrasks : RecordNow::kOthers;
}

// `standing` must have room for one number per report in the journal.
long reportsStandingNow(const JournalContents& journal, const RollbackInputs& now, long* standing) {
    long count = static_cast<long>(journal.body.reportCount);
    // Cleared before the early return, so that the caller reads 0 for every report there too.
    for (long r = 0; r < count; ++r) standing[r] = 0;
    if (!now.pointersThere || !now.textsThere || count == 0 || journal.body.textFileLength == kAbsentFile) return 0;
    std::unique_ptr<SentReport[]> reports = sentReports(journal);
    MessageFileBytes files = messageFilesOf(now);
    return reportsStanding(reports.get(), count, journal.body.textFileLength, files, standing);
}

void decideRollback(const JournalContents& journal, const RollbackInputs& now, RollbackPlan& plan) {
    // Starts from an empty plan, so nothing of an earlier decision survives when the caller passes
    // the same one again.
    plan = RollbackPlan{};
    decideShips(journal, now, plan);
    const JournalBody& body = journal.body;
    // A run that sends no report, or found a message file missing, never
    // touched the message files.
    if (plan.verdict == RollbackVerdict::kPutBack && body.reportCount > 0 && body.pointerFileLength != kAbsentFile &&
        body.textFileLength != kAbsentFile)
        decideMessages(journal, now, plan);
    // Asked again, since decideMessages may have refused; recordPlan can still refuse too, so the
    // clearing below comes last.
    if (plan.verdict == RollbackVerdict::kPutBack) recordPlan(journal, now, plan);
    if (plan.verdict != RollbackVerdict::kPutBack) {
        // A refused plan carries no change to ships or messages, while the fields describeRefusal
        // reads, such as changedShips and message, stay.
        plan.restoreCount = 0;
        plan.messages = ReportRemoval{};
    }
}

// Writes a clause without a full stop, for the caller to place in its own line. The text is cut to
// `size` if it is longer.
void describeRefusal(const RollbackPlan& plan, char* out, std::size_t size) {
    switch (plan.verdict) {
    case RollbackVerdict::kShipChangedByOthers:
        describeChangedShips(plan, out, size);
        return;
    case RollbackVerdict::kShipFileChanged: std::snprintf(out, size, "ship.hst's length changed since"); return;
    case RollbackVerdict::kMessageFileMissing:
        std::snprintf(out, size, "%s is missing, so that its reports cannot be found", plan.missing);
        return;
    case RollbackVerdict::kPointerFileDamaged:
        std::snprintf(out, size, "messpnt.tmp is damaged since: it counts message %ld but does not hold it",
                      plan.message);
        return;
    case RollbackVerdict::kMessagesChangedByOthers:
        if (plan.movedReport) {
            std::snprintf(out, size,
                          "message %ld of messpnt.tmp holds the text of one of its reports at another place and "
                          "cannot be told from it",
                          plan.message);
            return;
        }
        std::snprintf(out, size,
                      "message %ld of messpnt.tmp points into the text of one of its reports and cannot be told "
                      "from it",
                      plan.message);
        return;
    case RollbackVerdict::kPointerRewriteChanged:
        std::snprintf(out, size,
                      "messpnt.tmp was changed by another program after a rollback stopped while writing it, and "
                      "the two cannot be told apart");
        return;
    case RollbackVerdict::kPutBack: break;
    }
    // Reached only with an accepted plan; each refusal has returned above.
    std::snprintf(out, size, "nothing stands in the way");
}

// Tries the files in the order carryOutRollback changes them: ships, pointers, texts. A file the
// plan leaves alone is not tried, so one that is read-only but unaffected does not count.
const char* fileTheRollbackCannotOpen(const RollbackPlan& plan) {
    if (plan.restoreCount > 0 && !gameFileOpensForUpdate(kShipFileName)) return kShipFileName;
    bool pointersChange = plan.messages.rewritePointers || plan.messages.cutPointers;
    if (pointersChange && !gameFileOpensForUpdate(kMessagePointerFile)) return kMessagePointerFile;
    if (plan.messages.cutTexts && !gameFileOpensForUpdate(kMessageTextFile)) return kMessageTextFile;
    return nullptr;
}
