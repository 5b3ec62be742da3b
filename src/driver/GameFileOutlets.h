#pragma once
// The crew pass wired to the game files: ship records go to ship.hst, reports
// to mess.tmp and messpnt.tmp, hull complements come from hullspec.dat.

#include <cstdint>

#include "CrewTransferPass.h"
#include "PassFailures.h"

// What the pass holds from its set-up until the shut-down of the run.
struct CrewPassHoldings {
    OUTMESS report{};
    SHIPDATA* ships = nullptr;
};

// The host files a pass writes to: ship.hst, or mess.tmp and messpnt.tmp.
enum class HostFileKind { kShips, kMessages };

// Told once, just before the pass on the game files first writes to a host
// file (a ship record or a report), and then before each write which kind
// of file it goes to; a pass that changes nothing never tells.
class FirstChangeWatcher {
public:
    virtual ~FirstChangeWatcher() = default;
    virtual void beforeFirstChange() = 0;
    virtual void changing(HostFileKind kind) = 0;
};

// The pass on the game files: sets up the report message, loads the ship
// table and runs the pass, printing one "Debug" line per ship and counting in
// `failures` what could not be done. False, with nothing printed, when the
// table cannot be loaded.
bool crewTransferPass(std::int16_t crewReserve, CrewPassHoldings& holdings, FirstChangeWatcher& watcher,
                      PassFailures& failures);

// Releases the ship table as a whole, then the report's text.
void releaseCrewPass(CrewPassHoldings& holdings);
