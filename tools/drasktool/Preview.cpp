#include "Preview.h"

#include <cstring>
#include <map>
#include <memory>

#include "CrewTransferPass.h"
#include "GameFile.h"
#include "HullSpecFile.h"
#include "FieldCodec.h"
#include "JournalFile.h"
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

// The preview's word for each row of the judgement.
struct JournalWord {
    JournalFinding finding;
    const char* word;
};

constexpr JournalWord kJournalWords[] = {
    {JournalFinding::kNone, ""},
    {JournalFinding::kDamaged, "damaged"},
    {JournalFinding::kOtherTurnMarked, "otherTurnDone"},
    {JournalFinding::kOtherTurnPending, "otherTurn"},
    {JournalFinding::kOtherVersionMarked, "otherVersionDone"},
    {JournalFinding::kOtherVersionPending, "otherVersionPending"},
    {JournalFinding::kPending, "pending"},
    {JournalFinding::kDoneThisTurn, "done"},
    {JournalFinding::kPutBackSinceThisTurn, "putBack"},
    {JournalFinding::kChangedSinceThisTurn, "changedSince"},
    {JournalFinding::kNotAFile, "notAFile"},
    {JournalFinding::kUnreadable, "unreadable"},
};

// Whether the next run goes on to work the turn after dealing with the
// journal.
bool worksTheTurn(JournalFinding finding) {
    switch (actionFor(finding)) {
    case JournalAction::kWork:
    case JournalAction::kRemoveAndWork:
    case JournalAction::kSetAsideAndWork:
    case JournalAction::kRollBackAndWork:
    case JournalAction::kRemoveSayAndWork: return true;
    case JournalAction::kNothingToDo:
    case JournalAction::kStop:
    case JournalAction::kStopNotAFile: break;
    }
    return false;
}

const JournalWord& journalWordFor(JournalFinding finding) {
    for (const JournalWord& w : kJournalWords)
        if (w.finding == finding) return w;
    return kJournalWords[0];
}

// The ship table as the next run's rollback of a pending journal leaves it;
// null when the rollback would refuse.
SHIPDATA* rolledBackShips(const JournalContents& journal) {
    RollbackInputs now;
    if (!readRollbackInputs(now)) return nullptr;
    RollbackPlan plan;
    decideRollback(journal, now, plan);
    if (plan.verdict != RollbackVerdict::kPutBack) return nullptr;
    unsigned char* bytes = now.ships.bytes.get();
    for (int r = 0; r < plan.restoreCount; ++r)
        std::memcpy(bytes + shipOffset(plan.restores[r].shipNumber), plan.restores[r].image, kShipRecordSize);
    std::unique_ptr<SHIPDATA[]> ships(new SHIPDATA[kShipCount + 1]);
    std::size_t first = static_cast<std::size_t>(kShipFileHeaderSize);
    std::size_t size = now.ships.size;
    ByteFieldReader reader(bytes + (size < first ? size : first), size < first ? 0 : size - first);
    for (int n = 1; n <= kShipCount; ++n) shipFields(reader, ships[n]);
    return ships.release();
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

void runPass(SHIPDATA* ships, Preview& preview) {
    if (!ships) throw ToolFailure("cannot read ship.hst in " + std::string(static_cast<const char*>(GameDir)));
    PreviewOutlets outlets(ships, preview);
    OUTMESS report{};
    runCrewPass(ships, preview.crewReserve, report, outlets);
    preview.finalCrews = finalCrewsOf(preview.writes);
}

}  // namespace

Preview previewCrewPass(const std::string& settingsFile) {
    Preview preview = withReserve(settingsFile);

    // The next run starts by dealing with a journal: a pending one puts the
    // ship file back as the journal has it, and the pass then works on that;
    // one of this turn's completed run leaves nothing to do.
    FoundJournal found;
    findJournal(found);
    preview.journal = journalWordFor(found.finding).word;
    if (!worksTheTurn(found.finding)) return preview;

    bool pending = found.finding == JournalFinding::kPending;
    std::unique_ptr<SHIPDATA[]> ships(pending ? rolledBackShips(found.contents) : loadShips());
    if (pending && !ships) {
        preview.journal = "pendingBlocked";
        return preview;
    }
    runPass(ships.get(), preview);
    return preview;
}

Preview previewPassWithoutJournal(const std::string& settingsFile) {
    Preview preview = withReserve(settingsFile);
    std::unique_ptr<SHIPDATA[]> ships(loadShips());
    runPass(ships.get(), preview);
    return preview;
}
