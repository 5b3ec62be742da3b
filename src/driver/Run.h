#pragma once
// One whole run of Drask, from the banner to the exit status.

// Runs Drask with the command line and returns the exit status (kExitDone,
// kExitIncomplete, kExitCantCreate, kExitStartFailed, kExitNoShips,
// kExitUsage or kExitLockHeld). The only way out other than a return is the text type's
// uncaught out-of-memory exception.
int runDrask(int argc, char** argv);
