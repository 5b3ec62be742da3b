#include "CrewTransferPass.h"

#include <cstdio>
#include <new>

#include "HullSpecFile.h"

namespace {

// Signed 16-bit decimal, as the players' reports show numbers.
XString& appendNumber(XString& text, std::int16_t value) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    return text += digits;
}

std::int16_t sixteenBits(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// The crew a donor gives: what it has above the reserve, no more than is
// missing and no more than its rule's cap. A negative reserve counts as 0 so
// that no donor ever gives more crew than it has.
std::int16_t donorAmount(const SHIPDATA& donor, const DonorRule& rule, std::int16_t crewReserve,
                         std::int16_t missing) {
    std::int16_t reserve = crewReserve < 0 ? std::int16_t{0} : crewReserve;
    std::int16_t available = sixteenBits(donor.crew - reserve);
    if (available < 0) available = 0;
    std::int16_t amount = available < missing ? available : missing;
    if (rule.cap != kNoCap && amount > rule.cap) amount = rule.cap;
    return amount;
}

bool samePlace(const SHIPDATA& a, const SHIPDATA& b) { return a.owner == b.owner && a.x == b.x && a.y == b.y; }

// A donor written back before the requester, remembered so that its crew can
// be put back if the requester cannot be written.
struct Gift {
    int donor;
    std::int16_t amount;
};

// Puts a ship's crew back to what it was and stores the record again, so that
// a failed write leaves no crew created or destroyed on disk.
void undoCrewChange(SHIPDATA& ship, int shipNumber, std::uint16_t crewBefore, CrewPassOutlets& outlets) {
    ship.crew = crewBefore;
    outlets.storeShip(shipNumber, ship);
}

// Serves ship i's request for crew from the donors at its place.
void serveRequest(SHIPDATA* ships, int i, std::int16_t crewReserve, OUTMESS& report, CrewPassOutlets& outlets) {
    SHIPDATA& requester = ships[i];
    std::uint16_t complement = 0;
    // Without a hull record there is no complement to fill: nothing happens.
    if (!outlets.hullCrew(requester.hull, complement)) return;
    std::int16_t missing = sixteenBits(complement - requester.crew);
    if (missing <= 0) return;

    Gift gifts[kShipCount];
    int giftCount = 0;
    std::uint16_t given = 0;
    for (int j = 1; j <= kShipCount && missing > 0; ++j) {
        SHIPDATA& donor = ships[j];
        if (!samePlace(donor, requester)) continue;
        const DonorRule* rule = donorRuleFor(donor.code);
        if (!rule) continue;
        std::int16_t amount = donorAmount(donor, *rule, crewReserve, missing);
        std::uint16_t crewBefore = donor.crew;
        donor.crew = static_cast<std::uint16_t>(donor.crew - amount);
        if (!outlets.storeShip(j, donor)) {
            // A donor that cannot be written gives nothing and is not named.
            undoCrewChange(donor, j, crewBefore, outlets);
            continue;
        }
        missing = sixteenBits(missing - amount);
        given = static_cast<std::uint16_t>(given + amount);
        gifts[giftCount++] = Gift{j, amount};
    }
    if (giftCount == 0) return;

    std::uint16_t crewBefore = requester.crew;
    requester.crew = static_cast<std::uint16_t>(requester.crew + given);
    if (!outlets.storeShip(i, requester)) {
        // The crew could not arrive: the donors take theirs back, and no
        // report tells of a transfer that did not happen.
        undoCrewChange(requester, i, crewBefore, outlets);
        for (int g = 0; g < giftCount; ++g) {
            SHIPDATA& donor = ships[gifts[g].donor];
            undoCrewChange(donor, gifts[g].donor, static_cast<std::uint16_t>(donor.crew + gifts[g].amount), outlets);
        }
        return;
    }

    report.text = transferReportHeader();
    for (int g = 0; g < giftCount; ++g) report.text += transferReportLine(gifts[g].donor, gifts[g].amount, i);
    outlets.sendReport(report);
}

// The pass wired to the game files.
class GameFileOutlets : public CrewPassOutlets {
public:
    void visiting(int shipNumber) override { std::printf("Debug: %u\n", static_cast<unsigned>(shipNumber)); }

    bool hullCrew(std::uint16_t hull, std::uint16_t& crew) override {
        HULLSPEC* record = getHullSpec(static_cast<std::int16_t>(hull));
        if (!record) return false;
        crew = record->crew;
        delete record;
        return true;
    }

    bool storeShip(int shipNumber, const SHIPDATA& ship) override {
        return writeShip(static_cast<std::int16_t>(shipNumber), ship);
    }

    bool sendReport(OUTMESS& report) override { return sendMessage(0, report); }
};

}  // namespace

const DonorRule* donorRuleFor(const XString& code) {
    for (const DonorRule& rule : kDonorRules)
        if (code == rule.code) return &rule;
    return nullptr;
}

XString configurationReport(int shipNumber, std::int16_t crewReserve) {
    XString text("-(c0000) Drask version 0.50 active.\r\r");
    text += "As requested from ship ID#";
    appendNumber(text, sixteenBits(shipNumber));
    text += "Configurazione CrewRes : ";
    appendNumber(text, crewReserve);
    return text += "\r";
}

XString transferReportHeader() { return XString("-(z0000) Drask version 0.50 \r\r"); }

XString transferReportLine(int donor, std::int16_t amount, int requester) {
    XString line("Ship ID#");
    appendNumber(line, sixteenBits(donor));
    line += " give ";
    appendNumber(line, amount);
    line += " of crew to ship ID#";
    appendNumber(line, sixteenBits(requester));
    return line += "\r";
}

void runCrewPass(SHIPDATA* ships, std::int16_t crewReserve, OUTMESS& report, CrewPassOutlets& outlets) {
    for (int i = 1; i <= kShipCount; ++i) {
        outlets.visiting(i);
        const SHIPDATA& ship = ships[i];
        report.player = ship.owner;
        if (ship.code.lower() == kConfigurationCode) {
            report.text = configurationReport(i, crewReserve);
            outlets.sendReport(report);
        } else if (ship.code == kCrewRequestCode) {
            serveRequest(ships, i, crewReserve, report, outlets);
        }
    }
}

bool crewTransferPass(std::int16_t crewReserve, CrewPassHoldings& holdings) {
    holdings.report.text = "";
    holdings.ships = loadShips();
    if (!holdings.ships) {
        std::printf("Failed to read ship data.\n");
        return false;
    }
    GameFileOutlets outlets;
    runCrewPass(holdings.ships, crewReserve, holdings.report, outlets);
    return true;
}

void releaseCrewPass(CrewPassHoldings& holdings) {
    delete[] holdings.ships;
    holdings.ships = nullptr;
    holdings.report.text.clear();
}
