#pragma once
// Taking a run's own reports back out of the message files, recognised by
// what they are, wherever they now stand.
//
// Between the run and its rollback the host, another add-on or drasktool
// may have deleted, reordered or added messages (a deletion moves the last
// entry into the freed slot), so a report's entry is not found by its slot.
// What cannot change without it being someone else's message is the entry
// itself and the text it points at. The rules, each with what breaks
// without it:
//  1. Each report has one place: sendMessage appends every text at the end
//     of mess.tmp, so the k-th report's text starts where the texts before
//     the run end plus the lengths of the reports before it. Its entry is
//     then (player, that offset + 1, length).
//  2. An entry, in any slot, is the run's when it is one of those entries
//     and mess.tmp holds that report's text there: every byte of it that
//     lies inside the file is the report's, or zero where a power cut kept
//     the file's new length but not its bytes. Bytes past the end are a
//     text cut short by a stop. Without the text, another add-on's message
//     of the same player and length, sent after a run that stopped before
//     its reports, takes the same offset and would be removed.
//  3. An entry whose write did not reach the disk while the count that
//     counts it did (a power cut can keep any of the bytes written after
//     the last sync, each on its own) holds in each byte the report's entry
//     or what its slot held before. It is told only in the slot the run gave
//     it, counted from the count before the run, and only while the
//     report's place holds its text (rule 2): another add-on's message
//     sent to that slot after a stop has a text of its own there. Moved
//     elsewhere, such an entry is kept. One that kept none of its bytes
//     holds what the slot held before; when that is a copy of a message of
//     before the run (a deletion leaves one behind the count), it is taken
//     for that message moved here, and kept, unless it is now counted once
//     more than before. Without this, a rebuilt pointer file (rule 5) that
//     puts such a message in that slot would lose it when decided again.
//  4. Every other entry is another program's and is kept, in its order,
//     except those that cannot be told from a report of the run's:
//     - one whose text starts inside text of the run's that is really there
//       (rule 2): that report, edited (its player or length changed). A
//       text that starts before a report's place and runs into it is not
//       one: another program appended it where a stopped run had not yet
//       written, and the few bytes of the place it covers may match the
//       report's by chance;
//     - one equal to a report's entry that was there before the run (it
//       pointed past the end of mess.tmp then);
//     - one with a report's very entry whose text there is not the
//       report's, once the run is known to have written that text (a
//       completed run, or one whose later reports' texts stand, as texts
//       are written in order): that report, its text edited. Where that is
//       not known it is another add-on's message that took the place the
//       run had not used, and is kept;
//     - one with a report's player, length and text at another place while
//       no entry is that report's: that report, moved. With the report
//       standing, it is a copy, another program's, and kept.
//     Then nothing is changed and the message is named: keeping it would
//     serve its request twice, removing it might lose another program's
//     message.
//  5. When entries are taken out, the pointer file is rebuilt from its
//     bytes before the run, the kept entries after the count: when nobody
//     else changed it, that is byte for byte the file before, so that a
//     stopped run followed by its rollback and a run leaves the files one
//     uninterrupted run leaves. When none is taken out,
//     the file stays, cut only where it runs past both its length before
//     and its last entry. mess.tmp is cut back to its length before only
//     when no kept entry points past it; otherwise the run's texts stay as
//     bytes no entry names, as the format allows.
//  6. Deciding again on what the removal left, or on any state a stop
//     during it leaves (the new pointer file written but not yet cut, the
//     pointer file done but mess.tmp not yet cut), decides the same end,
//     so the removal can be carried out again from the start; otherwise a
//     stop during a rollback could leave a state it refuses, and the turn
//     would be wedged.
//  7. A removal that changes the message files is recorded in the journal
//     before its first change: the pointer file as found and as it is to be,
//     mess.tmp's length then and what it is cut to. Deciding again while the
//     record is there, a pointer file of a length the rewrite can leave
//     whose every byte is the found file's or the new one's (or zero past
//     the found file's end, where a power cut kept a length but not the
//     bytes) is that rewrite cut partway: it is finished from the record,
//     never judged afresh, since a half-written file mixes entries of both.
//     Messages that another program appended to it since, as the format
//     has it (their texts past mess.tmp's length then, their entries after
//     its count), are kept after the new file's entries. Any other change
//     to it cannot be told from the rewrite's own bytes: nothing is
//     changed, and the rollback says so. mess.tmp is cut only after the
//     rewrite is recorded done (rule 8).
//  8. Once the record says the pointer file is done, it is never judged
//     again: whatever stands at a report's old place now is another
//     program's, even a byte-for-byte copy of the report. mess.tmp is then
//     cut to the record's length only while no counted entry points past it.

#include <cstddef>
#include <cstdint>

#include "Platform.h"

// One report of the run, in the order it was sent.
struct SentReport {
    std::uint16_t player;
    std::uint16_t length;
    const unsigned char* encoded;  // its text as mess.tmp holds it
};

// The message files as bytes: messpnt.tmp whole, mess.tmp from `textsFrom`
// on (texts[0] is its byte textsFrom; 0 but for a file of gigabytes). Every
// report's text was written past mess.tmp's length before the run; one
// moved before `textsFrom` is not seen.
struct MessageFileBytes {
    const unsigned char* pointers = nullptr;
    std::size_t pointerSize = 0;
    const unsigned char* texts = nullptr;
    std::size_t textSize = 0;  // mess.tmp's whole length
    std::size_t textsFrom = 0;
};

enum class ReportRemovalVerdict {
    kRemoved,          // the changes below take the run's reports out; none may be needed
    kPointersDamaged,  // messpnt.tmp's count announces entries it does not hold
    kCannotTell,       // message `message` may be the run's or another program's
};

struct ReportRemoval {
    ReportRemovalVerdict verdict = ReportRemovalVerdict::kRemoved;
    long message = 0;  // with kCannotTell: its number in messpnt.tmp
    bool movedText = false;  // with kCannotTell: it holds a report's text at another place
    long removed = 0;  // entries taken out
    long kept = 0;     // entries left
    bool rewritePointers = false;
    platform::FileBytes pointers;  // messpnt.tmp as it is to be
    bool cutPointers = false;      // messpnt.tmp is longer now than it is to be
    bool cutTexts = false;
    std::uint32_t textLength = 0;  // what mess.tmp is cut to

    bool changesNothing() const { return !rewritePointers && !cutPointers && !cutTexts; }
};

// The removal of `reports`, sent to message files that held the pointer
// file `before` (beforeSize bytes) and `textsBefore` bytes of texts, from
// the files as they are `now`. A pure function. Without memory the text
// type's out-of-memory exception is thrown.
// `textsWritten`: every report's text was written (a completed run).
void decideReportRemoval(const unsigned char* before, std::size_t beforeSize, std::size_t textsBefore,
                         const SentReport* reports, long reportCount, const MessageFileBytes& now,
                         ReportRemoval& removal, bool textsWritten = false);

// A removal as its record in the journal holds it (rules 7 and 8).
struct RecordedRemoval {
    const unsigned char* found = nullptr;  // messpnt.tmp as the removal found it
    std::size_t foundSize = 0;
    const unsigned char* made = nullptr;  // messpnt.tmp as it is to be
    std::size_t madeSize = 0;
    std::size_t textsFound = 0;  // mess.tmp's length then
    bool cutTexts = false;
    std::uint32_t textLength = 0;  // what mess.tmp is cut to
    bool pointersDone = false;     // the record says the pointer file is as it is to be

    // The pointer file needs no change: done from the start.
    bool changesNoPointer() const;
};

// The rest of a recorded removal, from the files `now`: false when the
// pointer file is neither done, nor what the cut rewrite can leave, nor
// that with messages appended since (rule 7). A pure function. Without memory the text type's
// out-of-memory exception is thrown.
bool finishRecordedRemoval(const RecordedRemoval& record, const MessageFileBytes& now, ReportRemoval& removal);

// Whether `now` is what writing `made` over `found` and cutting it can leave
// at any stop, a power cut's included (rule 7).
bool isCutRewrite(const unsigned char* found, std::size_t foundSize, const unsigned char* made, std::size_t madeSize,
                  const unsigned char* now, std::size_t nowSize);

// Where each of `reports` still stands in the files `now` (rules 1 and 2):
// `standing[r]` the number of its message, or 0: what stays of a run that is
// not rolled back. The number of reports found.
long reportsStanding(const SentReport* reports, long reportCount, std::size_t textsBefore,
                     const MessageFileBytes& now, long* standing);

// Make the removal's changes, the pointer file's part first, then
// mess.tmp's (the journal records the step between them), and sync each
// file they change; false when one failed. Neither opens a file it does
// not change.
bool applyPointerRemoval(const ReportRemoval& removal);
bool applyTextCut(const ReportRemoval& removal);
