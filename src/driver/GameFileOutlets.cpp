#include "GameFileOutlets.h"

#include <cstdio>

#include "GameFile.h"
#include "HullSpecFile.h"
#include "Platform.h"

namespace {

bool existsInGameDir(const char* name) { return platform::pathExists(gameFilePath(XString(name))); }

// Opens the file for update and closes it at once, writing nothing: whether a
// send could have opened it.
bool opensForUpdate(const char* name) {
    std::FILE* stream = openGameFile(name, false, kOpenUpdate);
    if (!stream) return false;
    platform::closeStream(stream);
    return true;
}

// Why a send failed, told from the files as they are now, in the order the
// send opens them.
ReportFailure whyReportFailed() {
    if (!existsInGameDir(kMessageTextFile)) return ReportFailure::kTextFileMissing;
    if (!existsInGameDir(kMessagePointerFile)) return ReportFailure::kPointerFileMissing;
    if (!opensForUpdate(kMessageTextFile)) return ReportFailure::kTextFileNotWritable;
    if (!opensForUpdate(kMessagePointerFile)) return ReportFailure::kPointerFileNotWritable;
    return ReportFailure::kWriteFailed;
}

HullTableFailure whyHullTableFailed() {
    if (!existsInGameDir(kHullFileName) && !platform::pathExists(kHullFileName)) return HullTableFailure::kNowhere;
    return HullTableFailure::kUnreadable;
}

// The pass wired to the game files.
class GameFileOutlets : public CrewPassOutlets {
public:
    GameFileOutlets(FirstChangeWatcher& watcher, PassFailures& failures) : watcher_(watcher), failures_(failures) {}

    void visiting(int shipNumber) override { std::printf("Debug: %u\n", static_cast<unsigned>(shipNumber)); }

    bool hullCrew(std::uint16_t hull, std::uint16_t& crew) override {
        HULLSPEC* record = getHullSpec(static_cast<std::int16_t>(hull));
        if (!record) {
            // A hull number the table has no record for is the player's data,
            // not a fault of the run: such a request is left alone, untold.
            if (hull >= 1 && hull <= kHullCount) failures_.requestNotServed(whyHullTableFailed());
            return false;
        }
        crew = record->crew;
        delete record;
        return true;
    }

    bool storeShip(int shipNumber, const SHIPDATA& ship) override {
        aboutToChange();
        watcher_.changing(HostFileKind::kShips);
        if (writeShip(static_cast<std::int16_t>(shipNumber), ship)) return true;
        failures_.shipNotWritten(shipNumber);
        return false;
    }

    bool sendReport(OUTMESS& report) override {
        aboutToChange();
        watcher_.changing(HostFileKind::kMessages);
        if (sendMessage(0, report)) {
            failures_.reportStored();
            return true;
        }
        failures_.reportNotStored(whyReportFailed());
        return false;
    }

    void served(int donors, std::uint16_t crew) override { failures_.requestServed(static_cast<unsigned>(donors), crew); }

private:
    void aboutToChange() {
        if (changing_) return;
        changing_ = true;
        watcher_.beforeFirstChange();
    }

    FirstChangeWatcher& watcher_;
    PassFailures& failures_;
    bool changing_ = false;
};

}  // namespace

bool crewTransferPass(std::int16_t crewReserve, CrewPassHoldings& holdings, FirstChangeWatcher& watcher,
                      PassFailures& failures) {
    holdings.report.text = "";
    holdings.ships = loadShips();
    if (!holdings.ships) return false;
    GameFileOutlets outlets(watcher, failures);
    runCrewPass(holdings.ships, crewReserve, holdings.report, outlets);
    return true;
}

void releaseCrewPass(CrewPassHoldings& holdings) {
    delete[] holdings.ships;
    holdings.ships = nullptr;
    holdings.report.text.clear();
}
