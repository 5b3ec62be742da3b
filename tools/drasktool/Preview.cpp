#include "Preview.h"

#include <map>
#include <memory>

#include "CrewTransferPass.h"
#include "GameFile.h"
#include "HullSpecFile.h"
#include "RollbackJournal.h"
#include "RunConfiguration.h"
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
        std::unique_ptr<HULLSPEC> record(getHullSpec(static_cast<std::int16_t>(hull)));
        if (!record) return false;
        crew = record->crew;
        return true;
    }

    bool storeShip(int shipNumber, const SHIPDATA& ship) override {
        preview_.writes.push_back(ShipWrite{shipNumber, ship.owner, lastCrew_[shipNumber], ship.crew});
        lastCrew_[shipNumber] = ship.crew;
        return true;
    }

    bool sendReport(OUTMESS& report) override {
        preview_.reports.push_back(PreviewReport{report.player, std::string(report.text)});
        return true;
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

const char* journalWord(JournalFinding finding) {
    switch (finding) {
    case JournalFinding::kPending: return "pending";
    case JournalFinding::kDamaged: return "damaged";
    case JournalFinding::kOtherTurn: return "otherTurn";
    case JournalFinding::kUnreadable: return "unreadable";
    case JournalFinding::kDone: return "done";
    case JournalFinding::kChangedSince: return "changedSince";
    case JournalFinding::kUnknownVersion: return "unknownVersion";
    // Last turn's completed run: the usual start of a turn, nothing to say.
    case JournalFinding::kEarlierTurn:
    case JournalFinding::kNone: break;
    }
    return "";
}

}  // namespace

Preview previewCrewPass(const std::string& settingsFile) {
    Preview preview;
    preview.settingsFile = settingsFile;
    CrewReserveSetting setting = lookUpCrewReserve(settingsFile.c_str());
    preview.crewReserve = setting.crewReserve;
    preview.reserveFromSettings = setting.fromSettings;

    // The next run starts by dealing with a journal: a pending one puts the
    // ship file back as the journal has it, and the pass then works on that;
    // one of this turn's completed run leaves nothing to do.
    JournalContents journal;
    GameSnapshot now;
    JournalFinding finding = findJournal(journal, now, crewPassChanges());
    preview.journal = journalWord(finding);
    if (finding == JournalFinding::kUnreadable || finding == JournalFinding::kUnknownVersion ||
        finding == JournalFinding::kDone)
        return preview;

    std::unique_ptr<SHIPDATA[]> ships(finding == JournalFinding::kPending ? loadJournaledShips(journal) : loadShips());
    if (!ships) throw ToolFailure("cannot read ship.hst in " + std::string(static_cast<const char*>(GameDir)));
    PreviewOutlets outlets(ships.get(), preview);
    OUTMESS report{};
    runCrewPass(ships.get(), preview.crewReserve, report, outlets);
    preview.finalCrews = finalCrewsOf(preview.writes);
    return preview;
}
