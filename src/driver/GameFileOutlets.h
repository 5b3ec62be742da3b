#pragma once
// The crew pass wired to the game: it runs first on outlets that record a
// plan (hull complements come from hullspec.dat, the "Debug" lines go to the
// console), and the plan is then checked against the host files and
// applied to ship.hst, mess.tmp and messpnt.tmp.

#include <cstdint>

#include "CrewTransferPass.h"
#include "PassFailures.h"
#include "RunPlan.h"

// What the pass holds from its set-up until the shut-down of the run.
struct CrewPassHoldings {
    OUTMESS report{};
    SHIPDATA* ships = nullptr;
};

// What a plan does, for the run's record.
struct PlanCounts {
    unsigned transfers = 0;  // donor lines of the reports
    unsigned crewMoved = 0;
    unsigned reports = 0;
};

// The pass on memory outlets: sets up the report message, loads the ship
// table, prints one "Debug" line per ship (unless `tellEachShip` is false:
// the pass decides the same either way) and records every ship write and
// report in `plan`, counting in `failures` the requests not served for want
// of the hull table. False, with nothing printed, when the table cannot be
// loaded.
bool planCrewPass(std::int16_t crewReserve, bool tellEachShip, CrewPassHoldings& holdings, RunPlan& plan,
                  PassFailures& failures, PlanCounts& counts);

// Whether every write of the plan can work: ship.hst holds every record the
// plan writes and opens for update, and, when it sends reports, mess.tmp and
// messpnt.tmp are there and open for update (opening and closing writes
// nothing). Counts in `failures` every ship and report that could not be
// written.
bool planCanBeWritten(const RunPlan& plan, PassFailures& failures);

// Applies the plan through writeShip and sendMessage, in its order, and
// stops at the first write that fails, counted in `failures`.
bool applyPlan(const RunPlan& plan, PassFailures& failures);

// Releases the ship table as a whole, then the report's text.
void releaseCrewPass(CrewPassHoldings& holdings);
