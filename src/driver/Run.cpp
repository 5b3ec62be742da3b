#include "Run.h"

#include <cstdio>
#include <cstring>

#include "GameFile.h"
#include "GameFileOutlets.h"
#include "Platform.h"
#include "RunConfiguration.h"
#include "RunProtection.h"
#include "Startup.h"

namespace {

// The log and the pass's holdings, given back on every way out of a run. A
// process that ends through the uncaught out-of-memory exception never
// unwinds, so this changes nothing there; a caller that runs Drask inside its
// own process (a test, a fuzzer) gets its file and memory back.
struct RunResources {
    // Declared first, so that it is released last: after the log is closed
    // and everything else is given back.
    platform::FileLock lock;
    std::FILE* log = nullptr;
    CrewPassHoldings holdings;
    ~RunResources() {
        if (log) std::fclose(log);
        releaseCrewPass(holdings);
    }
    void closeLog() {
        std::fclose(log);
        log = nullptr;
    }
};

// A run that cannot go on: the same line on the console and in the log, and
// its status.
int endRun(RunResources& run, const char* line, int status) {
    std::printf("%s", line);
    std::fprintf(run.log, "%s", line);
    run.closeLog();
    return status;
}

int endStart(RunResources& run, const char* line) { return endRun(run, line, kExitStartFailed); }

void announceGameDir(const char* argument) { std::printf("Using %s as game host directory\n", argument); }

// A line about the game directory, on the console and the same in the log.
void tell(std::FILE* log, const char* format, const char* argument) {
    std::printf(format, argument);
    std::fprintf(log, format, argument);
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
        "         recreated on every run.\n"
        "         A run that changes anything keeps the journal GAMEDIR/Drask.jnl:\n"
        "         an interrupted run is rolled back by the next run, and a repeated\n"
        "         run on the game as a completed run left it does nothing. One run at\n"
        "         a time: a run locks GAMEDIR/gen.hst while it works.\n"
        "Arguments after GAMEDIR are ignored: drask GAMEDIR --dry-run works the game\n"
        "         for real. For a run that changes nothing: drasktool preview GAMEDIR.\n"
        "Exit status: 0 run complete, or already done this turn; 1 log not created,\n"
        "         no GAMEDIR, GAMEDIR holds no gen.hst, gen.hst not locked, or an\n"
        "         interrupted run could not be rolled back; 22 ship.hst could not be\n"
        "         read (also said in the log); 74 the run went through but not all of\n"
        "         it could be done, or it could not be marked complete (then run it\n"
        "         again); 75 another run is working on GAMEDIR (run it again later).\n"
        "         With 74, one line for each kind of failure, on the console and in\n"
        "         the log, says how many and which file:\n"
        "           N ship records could not be written to ship.hst.\n"
        "           N reports could not be added to mess.tmp and messpnt.tmp: WHY.\n"
        "           N crew requests were not served: hullspec.dat is in neither ...\n"
        "           N crew requests were not served: hullspec.dat could not be read.\n"
        "         Mend the file it names (its permissions, its folder's, the disk, a\n"
        "         missing file). Orders left undone stay on the ships and are served\n"
        "         by the next turn's run; to work this turn again instead, put it back\n"
        "         first with drasktool undo GAMEDIR, then mend, then run drask.\n",
        kSettingsSection);
}

// A plan that changes nothing needs no journal. One that cannot be done
// whole changes nothing: its failure lines, one line saying so, and 74.
// Otherwise the journal first (73 when it cannot be made durable), then the
// writes, then the mark.
int carryOutPlan(const RunPlan& plan, PassFailures& failures, RunProtection& protection, std::FILE* log) {
    if (plan.empty() && !failures.any()) return kExitDone;
    if (failures.any() || !planCanBeWritten(plan, failures)) {
        failures.tell(log);
        protection.tellNothingDone();
        return kExitIncomplete;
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
    // left unsaid. The log stays open so that a mark that fails can be told.
    std::fflush(stdout);
    std::fflush(log);
    return protection.finishRun(plan) ? kExitDone : kExitIncomplete;
}

}  // namespace

int runDrask(int argc, char** argv) {
    // The version alone, without the banner, so that a script reads one line.
    if (argc >= 2 && argv[1] && asksForVersion(argv[1])) {
        std::printf("drask %s\n", kDraskVersion);
        return kExitDone;
    }
    printBanner();
    // Help is asked for before the log exists, so that asking changes nothing.
    if (argc >= 2 && argv[1] && asksForHelp(argv[1])) {
        printUsage();
        return kExitDone;
    }
    RunResources run;
    // One run at a time on a game, from before the log is opened and the
    // journal looked at until after the run's last change: a run that finds
    // the game locked leaves the log, which the working run writes, alone.
    // gen.hst is locked, opened for reading only, so that a game in a
    // read-only folder still runs; a game directory without it is told
    // after the log is open, as ever.
    platform::LockOutcome lockOutcome = platform::LockOutcome::kFailed;
    if (argc >= 2 && argv[1]) {
        lockOutcome = run.lock.take(gameFilePathIn(argv[1], kGameFileName));
        if (lockOutcome == platform::LockOutcome::kHeldElsewhere) {
            announceGameDir(argv[1]);
            std::printf("Another Drask run is working on %s: nothing done; run Drask again when it has ended.\n",
                        argv[1]);
            return kExitLockHeld;
        }
    }
    run.log = openLog();
    std::FILE* log = run.log;
    if (!log) {
        // A frozen text, spelling included: hosts' scripts look for this line.
        std::printf("Could'nt open log file!!\n");
        return kExitStartFailed;
    }
    std::fprintf(log, "Drask %s started...\n", kDraskVersion);

    if (argc < 2 || !argv[1]) return endStart(run, "No parameter received...\n");
    const char* argument = argv[1];
    if (!checkGameDir(argument)) return endStart(run, "Error dir from parameter...\n");
    announceGameDir(argument);
    std::fprintf(log, "At game directory %s\n", argument);

    if (lockOutcome == platform::LockOutcome::kFailed) {
        // Without the lock nothing would keep a second run from serving
        // every request again; a host who learns at once can act on it.
        tell(log, "Could not lock gen.hst in %s against another Drask run: nothing done.\n", argument);
        run.closeLog();
        return kExitStartFailed;
    }

    // A journal found is dealt with before anything else is read, so that
    // this run works on the files as they were before an interrupted run; a
    // completed one leaves nothing to do.
    RunProtection protection(log);
    switch (protection.recoverInterruptedRun()) {
    case RecoveryOutcome::kGoOn:
        break;
    case RecoveryOutcome::kAlreadyDone:
        run.closeLog();
        return kExitDone;
    case RecoveryOutcome::kStop:
        run.closeLog();
        return kExitStartFailed;
    case RecoveryOutcome::kStopNotAFile:
        run.closeLog();
        return kExitCantCreate;
    }

    std::int16_t crewReserve = readCrewReserve(log);

    // The pass decides first; the files are written only once the whole plan
    // is known to be writable and journaled.
    PassFailures failures;
    RunPlan plan;
    // What the plan does; it is applied whole exactly when the run ends 0.
    PlanCounts counts;
    if (!planCrewPass(crewReserve, run.holdings, plan, failures, counts))
        return endRun(run, "Failed to read ship data.\n", kExitNoShips);
    int status = carryOutPlan(plan, failures, protection, log);
    run.closeLog();
    releaseCrewPass(run.holdings);
    return status;
}
