#pragma once
// The journal file's operations in the game directory: looking for it and
// judging it, writing it durably, marking and unmarking it, removing it,
// setting it aside, and rolling a run back from it.

#include "ImageRollback.h"
#include "JournalFormat.h"
#include "JournalFindings.h"
#include "JournalJudgement.h"

constexpr const char* kJournalFileName = "Drask.jnl";
// Where a journal that must not be applied is put aside.
constexpr const char* kSetAsideJournalFileName = "Drask.jnl.old";

struct FoundJournal {
    JournalFinding finding = JournalFinding::kNone;
    platform::PathKind kind = platform::PathKind::kMissing;  // what Drask.jnl is
    int changedShip = 0;  // with kChangedSinceThisTurn: the first ship the run wrote that another program changed
    JournalContents contents;
};

// Looks for the journal and judges it against the host files as they are.
void findJournal(FoundJournal& found);

// Writes the journal's bytes, then makes them and the game folder's entry
// durable (writeJournalBytes, then syncJournalFolder). False when any of it
// failed; the journal is then removed as far as it can be.
bool writeJournalFile(const platform::FileBytes& journal);
// Its two steps: the bytes written and synced; the game folder's entry for
// them synced. Each removes the journal, as far as it can, when it fails.
bool writeJournalBytes(const platform::FileBytes& journal);
bool syncJournalFolder();

// Appends the mark of the host files as they are now to the journal just
// written (its length and checksum), gen.hst as `turnChecksum` has it (the
// run holds its lock and never writes it); durably. False when it could not
// be.
bool markJournal(std::uint32_t journalLength, std::uint64_t journalChecksum, std::uint64_t turnChecksum);

// Takes the mark off: the journal cut to its length, durably.
bool unmarkJournal(std::uint32_t journalLength);

bool removeJournal();
// The same, then the game folder synced, for a command whose end says the
// journal is gone (a rollback, forget), so that a power cut after it cannot
// bring the journal back. False only when the journal could not be removed:
// a folder that cannot be synced leaves at worst a journal that a cut brings
// back, and every command judges that again as it finds it.
bool removeJournalDurably();
// Renames the journal to kSetAsideJournalFileName (replacing an older one).
bool setJournalAside();

// Makes a host file's bytes in the game directory durable.
bool syncGameFile(const char* name);

enum class RollbackOutcome {
    kRolledBack,  // Drask's work put back, durably, and the journal removed
    kRefused,     // another program's work is in the way: nothing changed; `plan` says what
    kFailed,      // a step failed: the journal is kept, and a rollback again starts over
};

// What a rollback decided before it changes anything would do.
enum class RollbackDecision {
    kPutBack,     // a plan accepted: nothing is changed yet
    kRefused,     // another program's work is in the way: `plan` says what
    kUnreadable,  // the files it is judged against could not be read
};

// Works out from the host files as they are now how the run `journal` holds
// would be put back, and changes nothing. Every command that rolls back
// decides with this before its first change, so that a refusal leaves every
// byte, the journal's too, as it was.
RollbackDecision decideRollback(const JournalContents& journal, RollbackPlan& plan);
// The same, keeping in `now` the files it read (empty when it could not).
RollbackDecision decideRollback(const JournalContents& journal, RollbackPlan& plan, RollbackInputs& now);

// What a rollback does when the record of its message files' part cannot
// be written. A found journal's rollback stops, changing nothing, and
// leaves it to the next one. A run putting back its own work, which it
// wrote under the lock it still holds, goes on without: then no other
// program's message follows its reports, the rewrite only takes its own
// entries out, and a stop during it leaves a state the rollback's
// judgement finishes (SentReports.h, rule 6); only a disk that kept the
// mark out keeps the record out too, and the game is put back now.
enum class RecordFailure { kStops, kGoesOn };

// Carries out an accepted plan: its record, when it changes a message file
// and the journal holds none; the ship records; the pointer file; the
// record's step; mess.tmp; each synced, then the journal removed.
// kRolledBack or kFailed.
RollbackOutcome carryOutRollback(const RollbackPlan& plan, RecordFailure onRecordFailure = RecordFailure::kStops);

// Both, for a pending journal.
RollbackOutcome rollBackFromJournal(const JournalContents& journal, RollbackPlan& plan,
                                    RecordFailure onRecordFailure = RecordFailure::kStops);
