#include "Run.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "GameFile.h"
#include "PlanApply.h"
#include "PlanPreCheck.h"
#include "PlanningOutlets.h"
#include "Platform.h"
#include "RunConfiguration.h"
#include "RunForecast.h"
#include "RunHistory.h"
#include "RunOutput.h"
#include "RunProtection.h"
#include "Startup.h"

namespace {

// The log and the pass's holdings, given back on every way out of a run. A
// process that ends through the uncaught out-of-memory exception never
// unwinds, so this changes nothing there; a caller that runs Drask inside its
// own process (a test, a fuzzer) gets its file and memory back.
struct RunResources {
    // Declared first, so that they are released last: after the log is
    // closed and everything else is given back.
    platform::FileLock lock;
    platform::FileLock logTurn;
    std::FILE* log = nullptr;
    OutputWatch outputs;
    CrewPassHoldings holdings;
    ~RunResources() {
        closeLog();
        releaseCrewPass(holdings);
    }
    // What the console or the log lost is said before the log goes.
    void closeLog() {
        watchOutputs(log, outputs);
        if (log) std::fclose(log);
        log = nullptr;
    }
};

// A run that cannot go on: the same line on the console and in the log, and
// its status.
int endRun(RunResources& run, const char* line, int status) {
    tellBoth(run.log, "%s", line);
    run.closeLog();
    return status;
}

int endStart(RunResources& run, const char* line) { return endRun(run, line, kExitStartFailed); }

void announceGameDir(const char* argument) { std::printf("Using %s as game host directory\n", argument); }

// What the run left done: a run that did not end well left nothing of its
// work (it was put back, or the next run rolls it back).
void countWork(RunSummary& summary, int status, const PlanCounts& counts, const PassFailures& failures) {
    if (status == kExitDone) {
        summary.transfers = counts.transfers;
        summary.crew = counts.crewMoved;
        summary.reports = counts.reports;
    }
    summary.failures = failures.count();
}

// The first argument after the game directory that looks like an option.
const char* optionAfterGameDir(int argc, char** argv) {
    for (int k = 2; k < argc; ++k)
        if (argv[k] && argv[k][0] == '-') return argv[k];
    return nullptr;
}

bool asksForHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

bool asksForVersion(const char* argument) { return std::strcmp(argument, "--version") == 0; }

void printUsage() {
    std::printf(
        "Usage: drask GAMEDIR\n"
        "       drask --help | -h\n"
        "       drask --version\n"
        "\n"
        "Runs the crew pass on the host's game in GAMEDIR, once between two host turns.\n"
        "\n"
        "Reads:   GAMEDIR/gen.hst (only to recognise a game directory), GAMEDIR/ship.hst,\n"
        "         GAMEDIR/hullspec.dat (else hullspec.dat in the working directory), and\n"
        "         Drask.ini in the working directory (section [%s], key CrewRes:\n"
        "         the crew every donor keeps; 80 when missing).\n"
        "Writes:  changed ship records into GAMEDIR/ship.hst; reports to the players\n"
        "         appended to GAMEDIR/mess.tmp and GAMEDIR/messpnt.tmp (both must exist);\n"
        "         the log Drask.log in the working directory, beside Drask.ini,\n"
        "         recreated on every run; runs of several games from one working\n"
        "         directory take turns with it (a run waits while another holds it).\n"
        "         One line per run appended to Drask.history, beside it, never\n"
        "         emptied: time (UTC), status=, found=, transfers=, crew=, reports=,\n"
        "         failures=, and game= GAMEDIR last.\n"
        "         A run that changes anything first writes the journal GAMEDIR/Drask.jnl\n"
        "         and keeps it: an interrupted run is rolled back by the next run (only\n"
        "         Drask's own work: what other programs added is kept), and a repeated\n"
        "         run on the game as a completed run left it does nothing. One run at\n"
        "         a time: a run locks GAMEDIR/gen.hst while it works.\n"
        "Console and log: a console that cannot be written (a closed pipe, a full\n"
        "         disk) is said in the log, a log that cannot be written on the\n"
        "         console; neither stops the run or changes its status.\n"
        "An argument after GAMEDIR that begins with - is refused (status 64, nothing\n"
        "         done); other arguments after GAMEDIR are ignored. For a run that\n"
        "         changes nothing: drasktool preview GAMEDIR.\n"
        "Exit status: 0 run complete, or already done this turn; 1 log not created,\n"
        "         no GAMEDIR, GAMEDIR holds no gen.hst,\n"
        "         gen.hst not locked, or Drask.jnl could not be checked or rolled back\n"
        "         for a file that could not be read or written (run drask again);\n"
        "         22 ship.hst could not be read (also said in the log); 64 an option\n"
        "         after GAMEDIR; 65 the host must decide, nothing done: the game changed\n"
        "         since this turn's completed run, another program changed what an\n"
        "         interrupted run wrote, or Drask.jnl holds this turn's run by another\n"
        "         version (the line says the ways on); 73 the disk of GAMEDIR has less\n"
        "         room than the journal and the reports need (the line names both\n"
        "         figures), or Drask.jnl could not be written or made durable, or is a\n"
        "         folder or a link to nothing: nothing changed; 74 part of the work\n"
        "         could not be done, or the run could not be marked complete: nothing\n"
        "         was done, the work was put back (where even that fails, the line says\n"
        "         so and the next run rolls it back first); 75 another run is working\n"
        "         on GAMEDIR (run it again later).\n"
        "         With 74, one line for each kind of failure, on the console and in\n"
        "         the log, says how many and which file:\n"
        "           N ship records could not be written to ship.hst.\n"
        "           N reports could not be added to mess.tmp and messpnt.tmp: WHY.\n"
        "           N crew requests were not served: hullspec.dat is in neither ...\n"
        "           N crew requests were not served: hullspec.dat could not be read.\n"
        "           Could not mark Drask.jnl complete: WHY.\n"
        "         then that nothing was done. After 73 or 74, mend what the lines\n"
        "         name (permissions, the disk, a missing file) and run drask again:\n"
        "         the turn is then worked once. The host's guide, hosting.md, comes\n"
        "         with the documentation (on Debian in /usr/share/doc/drask).\n",
        kSettingsSection);
}

// A plan that changes nothing needs no journal. One that cannot be done
// whole changes nothing: its failure lines, one line saying so, and 74; one
// that the disk has no room for changes nothing either: one line, and 73.
// Otherwise the journal first (73 when it cannot be made durable), then the
// writes, then the mark; a write or a mark that fails puts the work back
// (74).
int carryOutPlan(const RunPlan& plan, PassFailures& failures, RunProtection& protection, RunResources& run) {
    std::FILE* log = run.log;
    if (plan.empty() && !failures.any()) return kExitDone;
    PlanCheck check = checkPlan(plan, failures);
    switch (check.verdict) {
    case PlanVerdict::kWritable: break;
    case PlanVerdict::kNotWritable:
        failures.tell(log);
        protection.tellNothingDone();
        return kExitIncomplete;
    case PlanVerdict::kTooLittleSpace:
        tellBoth(log, "%s", static_cast<const char*>(tooLittleSpaceLine(check.space)));
        return kExitCantCreate;
    }
    if (protection.protect(plan) != ProtectionOutcome::kProtected) return kExitCantCreate;
    bool applied;
    try {
        applied = applyPlan(plan, failures);
    } catch (const char*) {
        // Out of memory half-way (a path, a text): the run ends through the
        // exception, but not with half of its work in the game.
        protection.putBackQuietly();
        throw;
    }
    if (!applied) {
        failures.tell(log);
        protection.putBack();
        return kExitIncomplete;
    }
    // The mark is the run's last change: what the host reads of the run is
    // written before it, so that a run stopped after the mark has nothing
    // left unsaid, what the console or the log lost included. The log stays
    // open so that a mark that fails can be told.
    watchOutputs(log, run.outputs);
    return protection.finishRun(plan) ? kExitDone : kExitIncomplete;
}

// The run from the game lock to its end; fills `summary` as it goes and
// gives the exit status.
int workTheGame(int argc, char** argv, RunSummary& summary) {
    RunResources run;
    // One run at a time on a game, from before the log is opened and the
    // journal looked at until after the run's last change: a run that finds
    // the game locked leaves the log, which the working run writes, alone.
    // A game directory without gen.hst is told after the log is open, as
    // ever.
    platform::LockOutcome lockOutcome = platform::LockOutcome::kFailed;
    if (argc >= 2 && argv[1]) {
        lockOutcome = run.lock.take(gameFilePathIn(argv[1], kGameFileName));
        if (lockOutcome == platform::LockOutcome::kHeldElsewhere) {
            summary.found = kFoundLocked;
            announceGameDir(argv[1]);
            std::printf(kLockHeldFormat, argv[1]);
            return kExitLockHeld;
        }
    }
    run.log = openLog(run.logTurn);
    std::FILE* log = run.log;
    if (!log) {
        std::printf("%s", kNoLogLine);
        return kExitStartFailed;
    }
    std::fprintf(log, "Drask %s started...\n", kDraskVersion);

    if (argc < 2 || !argv[1]) return endStart(run, "No parameter received...\n");
    const char* argument = argv[1];
    if (!checkGameDir(argument)) return endStart(run, kBadGameDirLine);
    announceGameDir(argument);
    std::fprintf(log, "At game directory %s\n", argument);

    if (lockOutcome == platform::LockOutcome::kFailed) {
        // Without the lock nothing would keep a second run from serving
        // every request again; a host who learns at once can act on it.
        tellBoth(log, kLockFailedFormat, argument);
        run.closeLog();
        return kExitStartFailed;
    }

    // A journal found is dealt with before anything else is read, so that
    // this run works on the files as they were before an interrupted run; a
    // completed one leaves nothing to do.
    RunProtection protection(log);
    RecoveryOutcome recovery = protection.recoverInterruptedRun();
    summary.found = protection.historyWord();
    switch (recovery) {
    case RecoveryOutcome::kGoOn:
        break;
    case RecoveryOutcome::kAlreadyDone:
        run.closeLog();
        return kExitDone;
    case RecoveryOutcome::kStop:
        run.closeLog();
        return protection.stopStatus();
    }

    std::int16_t crewReserve = readCrewReserve(log);

    // The pass decides first; the files are written only once the whole plan
    // is known to be writable and journaled.
    PassFailures failures;
    RunPlan plan;
    // What the plan does; it is applied whole exactly when the run ends 0.
    PlanCounts counts;
    if (!planCrewPass(crewReserve, run.holdings, plan, failures, counts))
        return endRun(run, kShipsNotReadLine, kExitNoShips);
    int status = carryOutPlan(plan, failures, protection, run);
    countWork(summary, status, counts, failures);
    run.closeLog();
    releaseCrewPass(run.holdings);
    return status;
}

}  // namespace

int runDrask(int argc, char** argv) {
    // The version alone, without the banner, so that a script reads one line.
    if (argc >= 2 && argv[1] && asksForVersion(argv[1])) {
        std::printf("drask %s\n", kDraskVersion);
        return kExitDone;
    }
    bool help = argc >= 2 && argv[1] && asksForHelp(argv[1]);
    // A host who typed an option expects it obeyed: refused before anything
    // is read or written, so that the run has not started.
    if (const char* option = help ? nullptr : optionAfterGameDir(argc, argv)) {
        std::printf("drask takes no option after GAMEDIR (%s): nothing done. For a run that changes nothing: "
                    "drasktool preview %s\n",
                    option, argv[1]);
        return kExitUsage;
    }
    printBanner();
    // Help is asked for before the log exists, so that asking changes nothing.
    if (help) {
        printUsage();
        return kExitDone;
    }
    RunSummary summary;
    summary.game = argc >= 2 ? argv[1] : nullptr;
    summary.status = workTheGame(argc, argv, summary);
    summary.time = std::time(nullptr);
    // The record is the host's, not the game's: one that cannot be written is
    // said and changes nothing else.
    if (!recordRun(summary)) std::printf("%s", kHistoryNotAddedLine);
    return summary.status;
}
