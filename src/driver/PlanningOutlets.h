#pragma once
// The crew pass run into memory: its outlets record a plan and touch no
// game file (hull complements come from hullspec.dat, the "Debug" lines go
// to the console). The plan is checked (PlanPreCheck) and applied
// (PlanApply) afterwards.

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

// The same pass on `ships`, a table the caller holds and the pass changes,
// printing nothing: what the run would plan, for a forecast of it.
void planCrewPassQuietly(SHIPDATA* ships, std::int16_t crewReserve, RunPlan& plan, PassFailures& failures,
                         PlanCounts& counts);

// Releases the ship table as a whole, then the report's text.
void releaseCrewPass(CrewPassHoldings& holdings);
