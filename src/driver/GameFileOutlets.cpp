#include "GameFileOutlets.h"

#include <cstdio>

#include "HullSpecFile.h"

namespace {

// The pass wired to the game files.
class GameFileOutlets : public CrewPassOutlets {
public:
    explicit GameFileOutlets(FirstChangeWatcher& watcher) : watcher_(watcher) {}

    void visiting(int shipNumber) override { std::printf("Debug: %u\n", static_cast<unsigned>(shipNumber)); }

    bool hullCrew(std::uint16_t hull, std::uint16_t& crew) override {
        HULLSPEC* record = getHullSpec(static_cast<std::int16_t>(hull));
        if (!record) return false;
        crew = record->crew;
        delete record;
        return true;
    }

    bool storeShip(int shipNumber, const SHIPDATA& ship) override {
        aboutToChange();
        return writeShip(static_cast<std::int16_t>(shipNumber), ship);
    }

    bool sendReport(OUTMESS& report) override {
        aboutToChange();
        return sendMessage(0, report);
    }

private:
    void aboutToChange() {
        if (changing_) return;
        changing_ = true;
        watcher_.beforeFirstChange();
    }

    FirstChangeWatcher& watcher_;
    bool changing_ = false;
};

}  // namespace

bool crewTransferPass(std::int16_t crewReserve, CrewPassHoldings& holdings, FirstChangeWatcher& watcher) {
    holdings.report.text = "";
    holdings.ships = loadShips();
    if (!holdings.ships) {
        std::printf("Failed to read ship data.\n");
        return false;
    }
    GameFileOutlets outlets(watcher);
    runCrewPass(holdings.ships, crewReserve, holdings.report, outlets);
    return true;
}

void releaseCrewPass(CrewPassHoldings& holdings) {
    delete[] holdings.ships;
    holdings.ships = nullptr;
    holdings.report.text.clear();
}
