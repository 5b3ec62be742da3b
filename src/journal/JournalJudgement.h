#pragma once
// What a journal found in the game directory means, judged by the turn's
// identity and exact whole-file checksums, never by whether the files look
// like a run's output. A pure function of the journal read and the host
// files' states; what each finding makes Drask do and say is its row in the
// table of findings (JournalFindings.h).

#include "JournalFormat.h"

enum class JournalFinding {
    kNone,                  // no journal
    kDamaged,               // cut short or damaged: no host file was touched after it
    kOtherTurnMarked,       // gen.hst differs: last turn's completed run, any version
    kOtherTurnPending,      // gen.hst differs: a run of another turn that never ended
    kOtherVersionMarked,    // this turn, another version's completed run
    kOtherVersionPending,   // this turn, another version's interrupted run
    kPending,               // this turn, interrupted: its own work is rolled back
    kDoneThisTurn,          // this turn, completed, ship.hst as it left it
    kPutBackSinceThisTurn,  // this turn, completed, all three files as before it
    kChangedSinceThisTurn,  // this turn, completed, the game changed otherwise since
    kNotAFile,              // Drask.jnl is a folder, a dangling link, or no readable regular file
    kUnreadable,            // a host file the journal is judged against cannot be read
};

// Whether the judgement of `journal` needs ship.hst's and the message files'
// states besides gen.hst's: only a completed run of this turn does.
bool needsChangeableStates(JournalReading reading, const JournalContents& journal, const HostFileStates& now);

// The judgement of a journal read as `reading` against the host files `now`
// (gen.hst's state always; the others where needsChangeableStates says).
JournalFinding judgeJournal(JournalReading reading, const JournalContents& journal, const HostFileStates& now);
