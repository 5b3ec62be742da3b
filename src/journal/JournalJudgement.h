#pragma once
// What a journal found in the game directory means, judged by the turn's
// identity, exact whole-file checksums and, after a completed run, the exact
// images of the records it wrote, never by whether the files look like a
// run's output. A pure function of the journal read and the host files'
// states; what each finding makes Drask do and say is its row in the table
// of findings (JournalFindings.h).
//
// A completed run of this turn is judged record by record, like a stopped
// one: each ship record it wrote is its image after the run (done), its image
// before (put back), or neither (another program's change). Records it never
// wrote are not Drask's to judge, so another program's change to another
// ship leaves the turn done. A put-back backup is told by all three host
// files as they were before the run, before anything else: a run whose
// ship.hst ended as it began is worked again once its files are put back.

#include <cstddef>

#include "JournalFormat.h"

enum class JournalFinding {
    kNone,                  // no journal
    kDamaged,               // cut short or damaged: no host file was touched after it
    kOtherTurnMarked,       // gen.hst differs: last turn's completed run, any version
    kOtherTurnPending,      // gen.hst differs: a run of another turn that never ended
    kOtherVersionMarked,    // this turn, another version's completed run
    kOtherVersionPending,   // this turn, another version's interrupted run
    kPending,               // this turn, interrupted: its own work is rolled back
    kDoneThisTurn,          // this turn, completed, every record it wrote as it left it
    kPutBackSinceThisTurn,  // this turn, completed, all three files as before it
    kChangedSinceThisTurn,  // this turn, completed, a record it wrote changed by another program
    kPartlyPutBackThisTurn, // this turn, completed, some records it wrote as before it, the rest as it left them
    kNoReadableFile,        // Drask.jnl is a folder, a dangling link, or no readable regular file
    kUnreadable,            // a host file the journal is judged against cannot be read
};

// ship.hst's bytes as the judgement of a completed run's records reads them.
struct ShipBytesNow {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

// Whether the judgement of `journal` needs ship.hst's and the message files'
// states besides gen.hst's: only a completed run of this turn does.
bool needsChangeableStates(JournalReading reading, const JournalContents& journal, const HostFileStates& now);

// Whether it needs ship.hst's bytes besides: a completed run of this turn
// whose ship.hst is neither as it left it nor, with the message files, as
// before it, so that each record it wrote is looked at.
bool needsShipRecords(JournalReading reading, const JournalContents& journal, const HostFileStates& now);

// The judgement of a journal read as `reading` against the host files `now`
// (gen.hst's state always; the others where needsChangeableStates says;
// ship.hst's bytes where needsShipRecords says). With
// kChangedSinceThisTurn, `changedShip` (when given) is the first ship the run
// wrote whose record is neither its image after nor before.
JournalFinding judgeJournal(JournalReading reading, const JournalContents& journal, const HostFileStates& now,
                            const ShipBytesNow& ships = ShipBytesNow{}, int* changedShip = nullptr);
