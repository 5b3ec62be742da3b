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
#include "RunProtection.h"
#include "Startup.h"

namespace {

// A printf format with one %s, made into a line of any length.
std::string formatted(const char* format, const char* text) {
    int length = std::snprintf(nullptr, 0, format, text);
    if (length <= 0) return {};
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&line[0], line.size(), format, text);
    line.resize(static_cast<std::size_t>(length));
    return line;
}

RunForecast ended(RunForecast forecast, int status, std::string line) {
    forecast.status = status;
    forecast.lines.push_back(std::move(line));
    return forecast;
}

// Start-up's dealing with the journal found, as RunProtection does it, from
// the same row of the table of findings, each act taken as done: the lines
// it tells go to `lines`, and a rolled-back run's ship table to `ships`.
// The status the run ends with there, or kFindingWorksOn when it goes on.
int forecastRecovery(std::vector<std::string>& lines, std::unique_ptr<SHIPDATA[]>& ships) {
    FoundJournal found;
    findJournal(found);
    const FindingRow& row = findingRow(found.finding);
    auto say = [&](const char* text) {
        if (text) lines.emplace_back(static_cast<const char*>(findingText(text, GameDir, found.kind)));
    };
    switch (row.action) {
    case JournalAction::kWork:
    case JournalAction::kRemoveAndWork: return kFindingWorksOn;
    case JournalAction::kRollBackAndWork: {
        RollbackPlan plan;
        RollbackOutcome outcome = RollbackOutcome::kFailed;
        ships.reset(shipsAfterRollback(found.contents, plan, outcome));
        // The rollback's writes are the first the run makes: one that cannot
        // open its file fails, and the run stops there.
        if (ships && !rollbackCanBeApplied(plan)) {
            ships.reset();
            outcome = RollbackOutcome::kFailed;
        }
        if (ships) {
            say(row.run.line);
            return kFindingWorksOn;
        }
        if (outcome == RollbackOutcome::kRefused) {
            char refusal[kRefusalLineRoom];
            refusalLine(plan, refusal);
            lines.emplace_back(refusal);
            return statusOnFinding(found.finding, true);
        }
        say(row.run.lineIfNotDone);
        return kFindingFailed;
    }
    case JournalAction::kSetAsideAndWork:
    case JournalAction::kRemoveSayAndWork:
    case JournalAction::kNothingToDo:
    case JournalAction::kStop:
    case JournalAction::kStopNotAFile: break;
    }
    // Every row that stops has its line; one without is told as a journal
    // that could not be checked, as the run tells it.
    say(row.run.line ? row.run.line : findingRow(JournalFinding::kUnreadable).run.line);
    return statusOnFinding(found.finding, false);
}

}  // namespace

SHIPDATA* shipsAfterRollback(const JournalContents& journal, RollbackPlan& plan, RollbackOutcome& outcome) {
    RollbackInputs now;
    outcome = decideRollbackNow(journal, plan, now);
    if (outcome != RollbackOutcome::kRolledBack) return nullptr;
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
    int recovery = forecastRecovery(forecast.lines, ships);
    if (recovery != kFindingWorksOn) {
        forecast.status = recovery;
        return forecast;
    }
    if (!ships) ships.reset(loadShips());
    if (!ships) return ended(forecast, kExitNoShips, kShipsNotReadLine);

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
