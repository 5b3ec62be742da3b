#pragma once
// The crew transfer pass: the program's main work.
//
// The pass decides; the files are somebody else's business. runCrewPass works
// on the ship table and hands every record write and every report to a
// CrewPassOutlets, which the run wires to the game files, a test to memory,
// and a preview to a printer.

#include <cstdint>

#include "OutgoingMessages.h"
#include "ShipFile.h"

// The order codes a player can set on a ship.
constexpr const char* kConfigurationCode = "con";  // matched in any case
constexpr const char* kCrewRequestCode = "lcr";    // matched exactly

// A donor code and the most crew one donor gives per request.
struct DonorRule {
    const char* code;
    std::int16_t cap;  // kNoCap: everything above the reserve
};
constexpr std::int16_t kNoCap = -1;

// Tested in this order, each exactly and case-sensitively.
constexpr DonorRule kDonorRules[] = {
    {"uce", kNoCap},
    {"uc1", 10},
    {"uc5", 50},
    {"uc9", 90},
};

// The rule for a donor code, or null when the code is no donor code.
const DonorRule* donorRuleFor(const XString& code);

// The report texts, rebuilt for every report. "\r" breaks lines in the
// host's messages; numbers are signed 16-bit decimals.
XString configurationReport(int shipNumber, std::int16_t crewReserve);
XString transferReportHeader();
XString transferReportLine(int donor, std::int16_t amount, int requester);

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
};

// One pass over ships 1 to kShipCount of `ships` (entry n = ship n), changing
// crew in place. `report` is reused for every report.
void runCrewPass(SHIPDATA* ships, std::int16_t crewReserve, OUTMESS& report, CrewPassOutlets& outlets);
