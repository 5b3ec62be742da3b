#pragma once
// The frame of a run: banner, log and the game directory check.

#include <cstdio>

#include "DraskVersion.h"
#include "JournalFindings.h"
#include "Platform.h"

constexpr const char* kAuthor = "Quentarolo";
constexpr const char* kLogFileName = "Drask.log";
// Appended to the argument to tell a game directory from any other folder.
constexpr const char* kGameDirMarker = "/gen.hst";

// Exit statuses of a run. Those a journal found ends it with are its
// finding's, in the table of findings.
constexpr int kExitDone = kFindingDone;
// The system's own start failures (no log, no argument, no game directory,
// no lock), and a step the run needs that could not be made.
constexpr int kExitStartFailed = kFindingFailed;
constexpr int kExitNoShips = 22;
// The game was changed by others since a run of this turn, or a journal of
// this turn is another version's (sysexits' EX_DATAERR): nothing done; only
// the host can say which files are the game.
constexpr int kExitHostMustDecide = kFindingHostMustDecide;
// Some of the run's work could not be done (sysexits' EX_IOERR): a record
// not written, a report not stored, a request not served for want of the
// hull table; the run then put everything back. Or it did its work but could
// not mark it complete, and the next run rolls it back and does it again.
constexpr int kExitIncomplete = 74;
// An option after the game directory (sysexits' EX_USAGE): refused before
// anything is read or written, since a host who typed one expects it obeyed.
constexpr int kExitUsage = 64;
// The run could not make its journal durable, or Drask.jnl is no file it
// can use (sysexits' EX_CANTCREAT): nothing changed.
constexpr int kExitCantCreate = kFindingNotAFile;
// Another run holds the game's lock (sysexits' EX_TEMPFAIL): nothing done,
// try again when it has ended.
constexpr int kExitLockHeld = 75;

// Lines of the frame that a forecast of the run shows as well. Those that
// name the game directory are printf formats with the argument as their
// one %s.
constexpr const char* kBadGameDirLine = "Error dir from parameter...\n";
constexpr const char* kLockHeldFormat =
    "Another Drask run is working on %s: nothing done; run Drask again when it has ended.\n";
// The log's lock, held by a run of another game of the same host folder.
constexpr const char* kLogHeldLine =
    "Another Drask run is writing Drask.log in this folder: nothing done; run Drask again when it has ended.\n";
constexpr const char* kLockFailedFormat =
    "Could not lock gen.hst in %s against another Drask run: nothing done.\n";
// The folder of -C that the run could not make its working directory.
constexpr const char* kNoHostDirFormat = "Could not enter the host's folder %s (-C): nothing done.\n";
constexpr const char* kShipsNotReadLine = "Failed to read ship data.\n";
// A frozen text, spelling included: hosts' scripts look for this line.
constexpr const char* kNoLogLine = "Could'nt open log file!!\n";

// "Drask versione" and the version, "By Quentarolo" and an empty line on the
// console.
void printBanner();

// Creates or empties the log in the working directory, beside the settings
// file, whatever game directory a run (or an earlier run in the same
// process) was given. Null when it cannot be created. The log is unbuffered:
// each line is in the file as soon as it is written, so that a run stopped
// at any point leaves the lines it had written.
//
// The log is the working directory's, shared by every game run from there:
// before emptying it, a run takes its turn with it (takeLogTurn), so that the
// lines of two runs never mix.
std::FILE* openLog();

// The log's lock, taken as the game's is: tried at once, and while another
// run holds it, tried again for at most `seconds` (FileLock::kWaitForGood:
// for good; 0: not at all). The log is created empty when missing, so that
// its lock can be taken. kFailed (a lock the system cannot give) is no
// reason to stop the work: the run goes on without it.
platform::LockOutcome takeLogTurn(platform::FileLock& turn, long seconds);

// Whether a file of the working directory that a run writes (the log, the
// history) could be written: one that is there must open for update; for a
// missing one, its folder must take a new file, which a file of another name
// made there and removed at once tells, leaving the folder as it was.
bool workingFileMayBeWritten(const char* name);

// Sets GameDir to the argument as typed and tells whether gen.hst can be
// opened under it. GameDir keeps the argument whatever the result.
bool checkGameDir(const char* argument);
