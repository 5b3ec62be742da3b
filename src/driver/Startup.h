#pragma once
// The frame of a run: banner, log and the game directory check.

#include <cstdio>

#include "DraskVersion.h"

constexpr const char* kAuthor = "Quentarolo";
constexpr const char* kLogFileName = "Drask.log";
// Appended to the argument to tell a game directory from any other folder.
constexpr const char* kGameDirMarker = "/gen.hst";

// Exit statuses of a run.
constexpr int kExitDone = 0;
constexpr int kExitStartFailed = 1;
constexpr int kExitNoShips = 22;
// Some of the run's work could not be done (sysexits' EX_IOERR): a record
// not written, a report not stored, a request not served for want of the
// hull table; the run then put everything back. Or it did its work but could
// not mark it complete, and the next run rolls it back and does it again.
constexpr int kExitIncomplete = 74;
// The run could not make its journal durable, or Drask.jnl is no file it
// can use (sysexits' EX_CANTCREAT): nothing changed.
constexpr int kExitCantCreate = 73;
// Another run holds the game's lock (sysexits' EX_TEMPFAIL): nothing done,
// try again when it has ended.
constexpr int kExitLockHeld = 75;

// "Drask versione" and the version, "By Quentarolo" and an empty line on the
// console.
void printBanner();

// Creates or empties the log in the working directory, beside the settings
// file, whatever game directory a run (or an earlier run in the same
// process) was given. Null when it cannot be created.
std::FILE* openLog();

// Sets GameDir to the argument as typed and tells whether gen.hst can be
// opened under it. GameDir keeps the argument whatever the result.
bool checkGameDir(const char* argument);
