#pragma once
// How a run of drask started now would end, worked out without changing
// anything: the run's own decisions before its first change (the lock, the
// game directory, the journal found, the pass, the pre-check), made on the
// files as they are, and the lines the run would tell, made by the code the
// run tells them with. drasktool's preview and check show it.
//
// What only acting can tell is taken to go well once the files it writes
// open for update: a rollback's writes, the plan's writes, and the log and
// the history of the working directory (taken to be creatable when they are
// not there). So is what has no file to try first: a journal set aside, the
// run's journal written and made durable, its mark.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "JournalFile.h"
#include "PassFailures.h"
#include "RunPlan.h"
#include "ShipFile.h"
#include "StartupDecision.h"

// The ship table as the rollback a start-up decision accepted would leave
// it, made in memory from the ship file that decision read, whose bytes it
// puts the restored records into.
SHIPDATA* shipsAfterRollback(StartupDecision& decision);

struct RunForecast {
    int status = 0;
    // The lines the run would tell of how it ends, in its order, each as it
    // prints it (line end included): the journal it finds, what it could not
    // do, that nothing was done, another run working. Not the lines every
    // run prints on its way: the banner, the game directory, the crew
    // reserve and one Debug line per ship.
    std::vector<std::string> lines;
    // The journal the run finds, as the preview's JSON names it (its row's
    // word; "" for none, and for a run that ends before it looks).
    std::string journal;
    // Whether the run goes past start-up to plan the turn, and the ship
    // table its pass then starts from (a stopped run's rolled back).
    bool worksTheTurn = false;
    std::vector<SHIPDATA> startingShips;  // kShipCount + 1, ship n at n
};

// A run of drask on `gameDir` (as typed on its command line) that reads the
// crew reserve `crewReserve`. Sets GameDir as the run does; tries the game's
// lock and gives it back at once.
RunForecast forecastRun(const char* gameDir, std::int16_t crewReserve);
