#pragma once
// The crew transfer pass: the program's main work.
//
// The pass decides; the files are somebody else's business. runCrewPass works
// on the ship table and hands every record write and every report to a
// CrewPassOutlets, which the run wires to a plan that it writes to the game
// files afterwards, a test to memory, and a preview to a printer.

#include <cstdint>

#include "OutgoingMessages.h"
#include "ShipFile.h"

// Where the pass's results go.
class CrewPassOutlets {
public:
    virtual ~CrewPassOutlets() = default;
    // Called once per ship, before anything else is done with it.
    virtual void visiting(int shipNumber) = 0;
    // The crew complement of a hull; false when there is no record for it.
    virtual bool hullCrew(std::uint16_t hull, std::uint16_t& crew) = 0;
    // Keeps ship n's record as the pass has changed it. Outlets only keep
    // what they are given (the files are written, if at all, after the pass),
    // so a store or a send cannot fail.
    virtual void storeShip(int shipNumber, const SHIPDATA& ship) = 0;
    // Sends a report (its player and text set) to its player.
    virtual void sendReport(OUTMESS& report) = 0;
};

// One pass over ships 1 to kShipCount of `ships` (entry n = ship n), changing
// crew in place. `report` is reused for every report.
void runCrewPass(SHIPDATA* ships, std::int16_t crewReserve, OUTMESS& report, CrewPassOutlets& outlets);
