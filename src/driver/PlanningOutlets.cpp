/*
 * Turns the decisions of runCrewPass into a RunPlan held in memory. The pass calls back into
 * PlanningOutlets, which encodes each ship it stores into record bytes, hands over each report's
 * player and text, and keeps the counts as it goes. A ship number announced through visiting must
 * come before that ship's stores, since the counting depends on it. Both planning functions share
 * runPlanningPass and differ in who owns the ship table and whether visits are printed.
 */
#include "PlanningOutlets.h"

#include <cstdio>

#include "FieldCodec.h"
#include "GameFile.h"
#include "HullSpecFile.h"
#include "Platform.h"

namespace {

// Asked only after a lookup has failed: a file present in either place, the game directory or the
// working directory, makes the failure unreadable rather than nowhere.
HullTableFailure whyHullTableFailed() {
    if (!platform::pathExists(gameFilePath(XString(kHullFileName))) && !platform::pathExists(kHullFileName))
        return HullTableFailure::kNowhere;
    return HullTableFailure::kUnreadable;
}

// The pass wired to a plan in memory.
class PlanningOutlets : public CrewPassOutlets {
public:
    PlanningOutlets(const SHIPDATA* ships, RunPlan& plan, PassFailures& failures, PlanCounts& counts,
                    bool sayVisits)
        : plan_(plan), failures_(failures), counts_(counts), sayVisits_(sayVisits) {
        // Ships are numbered from 1, so entry 0 stays unset and must not be read.
        for (int n = 1; n <= kShipCount; ++n) crew_[n] = ships[n].crew;
    }

    void visiting(int shipNumber) override {
        visited_ = shipNumber;
        if (sayVisits_) std::printf("Debug: %u\n", static_cast<unsigned>(shipNumber));
    }

    bool hullCrew(std::uint16_t hull, std::uint16_t& crew) override {
        switch (lookUpHullCrew(static_cast<std::int16_t>(hull), crew)) {
        case HullCrewLookup::kFound: return true;
        // A hull the table has no record for is the player's data, or the
        // host's short file, not a fault of the run: such a request is left
        // alone, untold.
        case HullCrewLookup::kNoRecord: return false;
        case HullCrewLookup::kUnreadable: break;
        }
        failures_.requestNotServed(whyHullTableFailed());
        return false;
    }

    void storeShip(int shipNumber, const SHIPDATA& ship) override {
        unsigned char image[kShipRecordSize];
        ByteFieldWriter encoder(image, sizeof image);
        shipFields(encoder, ship);
        plan_.addShipWrite(shipNumber, image);
        // A store for the visited ship counts the crew gained since its last store, one for
        // another ship counts a transfer. Crew going 10, 25, 40 over two stores adds 15 and 15,
        // not 15 and 30, because crew_ is brought up to date below.
        if (shipNumber == visited_)
            counts_.crewMoved += static_cast<std::uint16_t>(ship.crew - crew_[shipNumber]);
        else
            ++counts_.transfers;
        crew_[shipNumber] = ship.crew;
    }

    void sendReport(OUTMESS& report) override {
        plan_.addReport(report.player, report.text);
        ++counts_.reports;
    }

private:
    RunPlan& plan_;
    PassFailures& failures_;
    PlanCounts& counts_;
    bool sayVisits_;
    int visited_ = 0;
    std::uint16_t crew_[kShipCount + 1];
};

void runPlanningPass(SHIPDATA* ships, std::int16_t crewReserve, OUTMESS& report, RunPlan& plan,
                     PassFailures& failures, PlanCounts& counts, bool tellEachShip) {
    report.text = "";
    PlanningOutlets outlets(ships, plan, failures, counts, tellEachShip);
    runCrewPass(ships, crewReserve, report, outlets);
}

}  // namespace

bool planCrewPass(std::int16_t crewReserve, bool tellEachShip, CrewPassHoldings& holdings, RunPlan& plan,
                  PassFailures& failures, PlanCounts& counts) {
    // Replaces the pointer without freeing it, so holdings must not already own a table.
    holdings.ships = loadShips();
    if (!holdings.ships) return false;
    runPlanningPass(holdings.ships, crewReserve, holdings.report, plan, failures, counts, tellEachShip);
    return true;
}

void planCrewPassQuietly(SHIPDATA* ships, std::int16_t crewReserve, RunPlan& plan, PassFailures& failures,
                         PlanCounts& counts) {
    OUTMESS report{};
    runPlanningPass(ships, crewReserve, report, plan, failures, counts, false);
}

void releaseCrewPass(CrewPassHoldings& holdings) {
    delete[] holdings.ships;
    // A run releases its holdings explicitly and again in the RunResources destructor; the null
    // makes the second delete do nothing.
    holdings.ships = nullptr;
    holdings.report.text.clear();
}
