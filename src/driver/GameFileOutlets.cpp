/*
 * Runs the crew pass against a plan in memory first and touches the game files only later.
 * planCrewPass loads the ship table and lets runCrewPass record ship images and reports through
 * PlanningOutlets. planCanBeWritten then tests the files without changing them, and applyPlan
 * replays the recorded steps in order. The ship table stays in the holdings until releaseCrewPass
 * frees it.
 */
#include "GameFileOutlets.h"

#include <cstdio>
#include <memory>
#include <new>

#include "FieldCodec.h"
#include "GameFile.h"
#include "HullSpecFile.h"
#include "Platform.h"

namespace {

bool existsInGameDir(const char* name) { return platform::pathExists(gameFilePath(XString(name))); }

// Opens the file for update and closes it at once, writing nothing: whether a
// write could open it. With `length`, also its length.
bool opensForUpdate(const char* name, long* length = nullptr) {
    std::FILE* stream = openGameFile(name, false, kOpenUpdate);
    if (!stream) return false;
    // Set only after a successful open, so a caller's starting value such as -1 survives a failed
    // one.
    if (length) *length = platform::fileLength(stream);
    platform::closeStream(stream);
    return true;
}

// Why a send fails, told from the files as they are now, in the order the
// send opens them.
ReportFailure whyReportFails() {
    // Existence is tested before opening, since a missing file would fail to open too and be told
    // as not writable.
    if (!existsInGameDir(kMessageTextFile)) return ReportFailure::kTextFileMissing;
    if (!existsInGameDir(kMessagePointerFile)) return ReportFailure::kPointerFileMissing;
    if (!opensForUpdate(kMessageTextFile)) return ReportFailure::kTextFileNotWritable;
    if (!opensForUpdate(kMessagePointerFile)) return ReportFailure::kPointerFileNotWritable;
    return ReportFailure::kWriteFailed;
}

HullTableFailure whyHullTableFailed() {
    // The bare name is looked up in the working directory, so kNowhere needs both places to lack
    // the file.
    if (!existsInGameDir(kHullFileName) && !platform::pathExists(kHullFileName)) return HullTableFailure::kNowhere;
    return HullTableFailure::kUnreadable;
}

// The pass wired to a plan in memory.
class PlanningOutlets : public CrewPassOutlets {
public:
    PlanningOutlets(const SHIPDATA* ships, bool tellEachShip, RunPlan& plan, PassFailures& failures,
                    PlanCounts& counts)
        : tellEachShip_(tellEachShip), plan_(plan), failures_(failures), counts_(counts) {
        // Must run before the pass changes crew in place: these are the starting figures that
        // storeShip measures against.
        for (int n = 1; n <= kShipCount; ++n) crew_[n] = ships[n].crew;
    }

    void visiting(int shipNumber) override {
        visited_ = shipNumber;
        if (tellEachShip_) std::printf("Debug: %u\n", static_cast<unsigned>(shipNumber));
    }

    bool hullCrew(std::uint16_t hull, std::uint16_t& crew) override {
        HULLSPEC* record = getHullSpec(static_cast<std::int16_t>(hull));
        if (!record) {
            // A hull number the table has no record for is the player's data,
            // not a fault of the run: such a request is left alone, untold.
            if (hull >= 1 && hull <= kHullCount) failures_.requestNotServed(whyHullTableFailed());
            return false;
        }
        crew = record->crew;
        // The record belongs to this method once fetched, so its crew is copied out first.
        delete record;
        return true;
    }

    bool storeShip(int shipNumber, const SHIPDATA& ship) override {
        unsigned char image[kShipRecordSize];
        ByteFieldWriter encoder(image, sizeof image);
        shipFields(encoder, ship);
        plan_.addShipWrite(shipNumber, image);
        // A store for the ship being visited counts the crew it gained; a store for another ship
        // counts as one transfer. If visited ship 5 goes from 100 to 130 crew and ship 9 drops
        // from 50 to 20, crewMoved rises by 30 and transfers by 1.
        if (shipNumber == visited_)
            counts_.crewMoved += static_cast<std::uint16_t>(ship.crew - crew_[shipNumber]);
        else
            ++counts_.transfers;
        // Moves the baseline on, so a second store of the same ship adds only the change since the
        // first.
        crew_[shipNumber] = ship.crew;
        return true;
    }

    bool sendReport(OUTMESS& report) override {
        plan_.addReport(report.player, report.text);
        ++counts_.reports;
        return true;
    }

private:
    bool tellEachShip_;
    RunPlan& plan_;
    PassFailures& failures_;
    PlanCounts& counts_;
    int visited_ = 0;
    // Entry n is ship n's crew as last stored; entry 0 stays unset.
    std::uint16_t crew_[kShipCount + 1];
};

bool applyStep(const RunPlan& plan, const RunPlan::Step& step, PassFailures& failures) {
    if (step.isReport) {
        OUTMESS report{};
        report.player = plan.reportPlayer(static_cast<std::size_t>(step.index));
        report.text = XString(plan.reportText(static_cast<std::size_t>(step.index)));
        if (sendMessage(0, report)) return true;
        failures.reportNotStored(whyReportFails());
        return false;
    }
    // A ship step's index picks an image, not a ship; the plan maps it to the ship number.
    int shipNumber = plan.imageShip(step.index);
    if (writeShipRecord(static_cast<std::int16_t>(shipNumber), plan.image(step.index))) return true;
    failures.shipNotWritten(shipNumber);
    return false;
}

}  // namespace

bool planCrewPass(std::int16_t crewReserve, bool tellEachShip, CrewPassHoldings& holdings, RunPlan& plan,
                  PassFailures& failures, PlanCounts& counts) {
    holdings.report.text = "";
    holdings.ships = loadShips();
    if (!holdings.ships) return false;
    PlanningOutlets outlets(holdings.ships, tellEachShip, plan, failures, counts);
    runCrewPass(holdings.ships, crewReserve, holdings.report, outlets);
    return true;
}

bool planCanBeWritten(const RunPlan& plan, PassFailures& failures) {
    bool writable = true;
    if (plan.shipCount() > 0) {
        long length = -1;
        bool opens = opensForUpdate(kShipFileName, &length);
        for (int k = 0; k < plan.shipCount(); ++k) {
            int n = plan.shipAt(k);
            // The whole record must lie inside the file, not just its start. The loop goes on
            // after a bad ship so that each one gets counted.
            if (opens && length >= shipOffset(n) + kShipRecordSize) continue;
            failures.shipNotWritten(n);
            writable = false;
        }
    }
    if (plan.reportCount() > 0) {
        // Both files there and open for update: what is left is a write that
        // fails, which only the apply can meet.
        ReportFailure why = whyReportFails();
        // kWriteFailed here means that no obstacle was found, as nothing has been written yet.
        if (why != ReportFailure::kWriteFailed) {
            for (std::size_t r = 0; r < plan.reportCount(); ++r) failures.reportNotStored(why);
            writable = false;
        }
    }
    return writable;
}

bool applyPlan(const RunPlan& plan, PassFailures& failures) {
    for (std::size_t k = 0; k < plan.stepCount(); ++k)
        if (!applyStep(plan, plan.step(k), failures)) return false;
    return true;
}

void releaseCrewPass(CrewPassHoldings& holdings) {
    delete[] holdings.ships;
    // A second release then deletes a null pointer, which does nothing.
    holdings.ships = nullptr;
    holdings.report.text.clear();
}
