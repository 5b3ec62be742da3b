#include "RunForecast.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "FieldCodec.h"
#include "GameFile.h"
#include "PlanPreCheck.h"
#include "PlanningOutlets.h"
#include "Platform.h"
#include "RunHistory.h"
#include "RunOutput.h"
#include "RunProtection.h"
#include "Startup.h"

namespace {

// A printf format with one %s, made into a line of any length.
std::string formatted(const char* format, const char* text) {
    return std::string(static_cast<const char*>(formattedText(format, text)));
}

RunForecast ended(RunForecast forecast, int status, std::string line) {
    forecast.status = status;
    forecast.lines.push_back(std::move(line));
    return forecast;
}

// Start-up's decision, as the run makes it, each act taken as done: the line
// it tells goes to `lines`, and a rolled-back run's ship table to `ships`.
// The status the run ends with there, or kFindingWorksOn when it goes on.
int forecastRecovery(RunForecast& forecast, std::unique_ptr<SHIPDATA[]>& ships) {
    StartupDecision decision;
    decideStartup(decision);
    const FindingPreview& preview = decision.row().preview;
    bool refused =
        decision.action() == JournalAction::kRollBackAndWork && decision.rollbackDecision == RollbackDecision::kRefused;
    const char* word = refused ? preview.wordIfRefused : preview.word;
    forecast.journal = word ? word : "";
    XString line = decision.line();
    if (!line.isEmpty()) forecast.lines.emplace_back(static_cast<const char*>(line));
    if (!decision.worksTheTurn()) return decision.status();
    if (decision.action() == JournalAction::kRollBackAndWork) ships.reset(shipsAfterRollback(decision));
    return kFindingWorksOn;
}

}  // namespace

SHIPDATA* shipsAfterRollback(StartupDecision& decision) {
    const RollbackPlan& plan = decision.rollback;
    RollbackInputs& now = decision.rollbackInputs;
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

namespace {

// The run up to its last line about the game.
RunForecast forecastWork(const char* gameDir, std::int16_t crewReserve) {
    RunForecast forecast;
    // Only tried, as the run would take it: a run starting at this instant
    // is not kept waiting or refused by the forecast.
    platform::LockOutcome lock;
    {
        platform::FileLock probe;
        lock = probe.take(gameFilePathIn(gameDir, kGameFileName));
    }
    if (lock == platform::LockOutcome::kHeldElsewhere)
        return ended(forecast, kExitLockHeld, formatted(kLockHeldFormat, gameDir));
    // The log's lock, as the run takes it next: only tried, on the log
    // that is there (none is made).
    platform::LockOutcome logLock;
    {
        platform::FileLock probe;
        logLock = probe.take(kLogFileName);
    }
    if (logLock == platform::LockOutcome::kHeldElsewhere) return ended(forecast, kExitLockHeld, kLogHeldLine);
    if (!workingFileMayBeWritten(kLogFileName)) return ended(forecast, kExitStartFailed, kNoLogLine);
    if (!checkGameDir(gameDir)) return ended(forecast, kExitStartFailed, kBadGameDirLine);
    if (lock == platform::LockOutcome::kFailed)
        return ended(forecast, kExitStartFailed, formatted(kLockFailedFormat, gameDir));

    std::unique_ptr<SHIPDATA[]> ships;
    int recovery = forecastRecovery(forecast, ships);
    if (recovery != kFindingWorksOn) {
        forecast.status = recovery;
        return forecast;
    }
    if (!ships) ships.reset(loadShips());
    if (!ships) return ended(forecast, kExitNoShips, kShipsNotReadLine);
    // The table the run's pass starts from, for a preview of its writes.
    forecast.worksTheTurn = true;
    forecast.startingShips.assign(ships.get(), ships.get() + kShipCount + 1);

    RunPlan plan;
    PassFailures failures;
    PlanCounts counts;
    planCrewPassQuietly(ships.get(), crewReserve, plan, failures, counts);
    PlanCheck check = checkPlan(plan, failures);
    switch (check.verdict) {
    case PlanVerdict::kWritable: break;
    case PlanVerdict::kNotWritable:
        failures.eachLine(
            [](const char* line, void* lines) { static_cast<std::vector<std::string>*>(lines)->emplace_back(line); },
            &forecast.lines);
        forecast.lines.emplace_back(nothingDoneLine());
        forecast.status = kExitIncomplete;
        break;
    case PlanVerdict::kTooLittleSpace:
    case PlanVerdict::kTextFileTooLong:
        return ended(forecast, kExitCantCreate, static_cast<const char*>(refusedPlanLine(check)));
    }
    return forecast;
}

}  // namespace

RunForecast forecastRun(const char* gameDir, std::int16_t crewReserve) {
    RunForecast forecast = forecastWork(gameDir, crewReserve);
    // Every run, however it ended, adds its line to the history last.
    if (!workingFileMayBeWritten(kHistoryFileName)) forecast.lines.emplace_back(kHistoryNotAddedLine);
    return forecast;
}
