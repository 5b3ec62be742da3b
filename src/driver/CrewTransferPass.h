#pragma once
// The crew transfer pass: the program's main work.
//
// The pass decides; the files are somebody else's business. runCrewPass works
// on the ship table and hands every record write and every report to a
// CrewPassOutlets, which the run wires to the game files, a test to memory,
// and a preview to a printer.

#include <cstdint>

#include "OutgoingMessages.h"
#include "RollbackJournal.h"
#include "ShipFile.h"

// Where the pass's results go.
class CrewPassOutlets {
public:
    virtual ~CrewPassOutlets() = default;
    // Called once per ship, before anything else is done with it.
    virtual void visiting(int shipNumber) = 0;
    // The crew complement of a hull; false when there is no record for it.
    virtual bool hullCrew(std::uint16_t hull, std::uint16_t& crew) = 0;
    // Stores ship n's record; false when it did not reach the file.
    virtual bool storeShip(int shipNumber, const SHIPDATA& ship) = 0;
    // Sends a report (its player and text set) to its player.
    virtual bool sendReport(OUTMESS& report) = 0;
    // A request's crew has arrived from `donors` donors, `crew` in all; told
    // before its report is sent.
    virtual void served(int donors, std::uint16_t crew) {
        (void)donors;
        (void)crew;
    }
};

// One pass over ships 1 to kShipCount of `ships` (entry n = ship n), changing
// crew in place. `report` is reused for every report.
void runCrewPass(SHIPDATA* ships, std::int16_t crewReserve, OUTMESS& report, CrewPassOutlets& outlets);

// What a run may change in the host's files: the crew field of ship
// records, and reports appended to the message files. The journal checks a
// game against it instead of assuming it.
const RunChanges& crewPassChanges();
