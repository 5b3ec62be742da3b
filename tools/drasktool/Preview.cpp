#include "Preview.h"

#include <map>
#include <memory>

#include "CrewTransferPass.h"
#include "GameFile.h"
#include "HullSpecFile.h"
#include "RunConfiguration.h"
#include "RunForecast.h"
#include "Startup.h"
#include "ShipFile.h"

namespace {

// The pass's outlets for a preview: the hull lookup the run uses, every
// write and report recorded in memory.
class PreviewOutlets : public CrewPassOutlets {
public:
    PreviewOutlets(const SHIPDATA* ships, Preview& preview) : preview_(preview) {
        for (int n = 1; n <= kShipCount; ++n) lastCrew_[n] = ships[n].crew;
    }

    void visiting(int) override {}

    bool hullCrew(std::uint16_t hull, std::uint16_t& crew) override {
        return lookUpHullCrew(static_cast<std::int16_t>(hull), crew) == HullCrewLookup::kFound;
    }

    void storeShip(int shipNumber, const SHIPDATA& ship) override {
        preview_.writes.push_back(ShipWrite{shipNumber, ship.owner, lastCrew_[shipNumber], ship.crew});
        lastCrew_[shipNumber] = ship.crew;
    }

    void sendReport(OUTMESS& report) override {
        preview_.reports.push_back(PreviewReport{report.player, std::string(report.text)});
    }

private:
    Preview& preview_;
    std::uint16_t lastCrew_[kShipCount + 1] = {};
};

// Every ship written, once, with its crew before the first write and after
// the last, in ship-number order.
std::vector<ShipWrite> finalCrewsOf(const std::vector<ShipWrite>& writes) {
    std::map<int, ShipWrite> byShip;
    for (const ShipWrite& w : writes) {
        auto found = byShip.find(w.ship);
        if (found == byShip.end())
            byShip.emplace(w.ship, w);
        else
            found->second.crewAfter = w.crewAfter;
    }
    std::vector<ShipWrite> crews;
    for (const auto& entry : byShip) crews.push_back(entry.second);
    return crews;
}

}  // namespace

namespace {

Preview withReserve(const std::string& settingsFile) {
    Preview preview;
    preview.settingsFile = settingsFile;
    CrewReserveSetting setting = lookUpCrewReserve(settingsFile.c_str());
    preview.crewReserve = setting.crewReserve;
    preview.reserveFromSettings = setting.fromSettings;
    return preview;
}

// The pass on `ships`; none when the ship table could not be read, which the
// run could not read either.
void runPass(SHIPDATA* ships, Preview& preview) {
    if (!ships) return;
    PreviewOutlets outlets(ships, preview);
    OUTMESS report{};
    runCrewPass(ships, preview.crewReserve, report, outlets);
    preview.finalCrews = finalCrewsOf(preview.writes);
}

}  // namespace

Preview previewCrewPass(const std::string& gameDir, const std::string& settingsFile) {
    Preview preview = withReserve(settingsFile);
    preview.nextRun = forecastRun(gameDir.c_str(), preview.crewReserve);
    // What a working run leaves is not known until it has ended.
    preview.runWorking = preview.nextRun.status == kExitLockHeld;
    if (preview.runWorking) return preview;

    // The run's own start-up decision: the journal it finds, and whether it
    // goes on to the pass, on the ship table it would then hold (a stopped
    // run's rolled back). Only then are there writes to list.
    preview.journal = preview.nextRun.journal;
    if (preview.nextRun.worksTheTurn) runPass(preview.nextRun.startingShips.data(), preview);
    return preview;
}

Preview previewPassWithoutJournal(const std::string& settingsFile) {
    Preview preview = withReserve(settingsFile);
    std::unique_ptr<SHIPDATA[]> ships(loadShips());
    if (!ships) throw ToolFailure("cannot read ship.hst in " + std::string(static_cast<const char*>(GameDir)));
    runPass(ships.get(), preview);
    return preview;
}
