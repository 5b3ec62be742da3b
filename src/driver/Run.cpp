#include "Run.h"

#include <cstdio>
#include <cstdlib>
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
#include "RunOptions.h"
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

// Said at once, before the wait: a host watching the console, or a journal
// that keeps it, sees why nothing moves. `what` is the game directory, or
// the host folder's log.
void tellWaiting(const char* what, long seconds) {
    if (seconds == platform::FileLock::kWaitForGood)
        std::printf("Another Drask run is %s: waiting for it to end.\n", what);
    else
        std::printf("Another Drask run is %s: waiting up to %ld %s for it to end.\n", what, seconds,
                    seconds == 1 ? "second" : "seconds");
    std::fflush(stdout);
}

void tellWaitingForGame(const char* gameDir, long seconds) {
    tellWaiting(static_cast<const char*>(XString("working on ") + gameDir), seconds);
}

// What is left of the --wait for the log once `waitedMilliseconds` went on
// the game's lock (0: it was taken at once), in whole seconds, so that both
// waits together keep to it; for good stays for good.
long waitLeft(long waitSeconds, long long waitedMilliseconds) {
    if (waitSeconds == platform::FileLock::kWaitForGood || waitedMilliseconds == 0) return waitSeconds;
    long long left = waitSeconds - (waitedMilliseconds + 999) / 1000;
    return left > 0 ? static_cast<long>(left) : 0;
}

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

constexpr const char* kUsageLine = "Usage: drask [--quiet | -q] [--wait [SECONDS]] [-C HOSTDIR] [--] GAMEDIR\n";

// What is wrong with the command line, then the usage line under it, on
// standard error, as getopt's programs say it.
void refuseCommandLine(const RunRequest& request) {
    const char* argument = request.argument;
    switch (request.problem) {
    case UsageProblem::kNone: return;
    case UsageProblem::kUnknownOption:
        // A letter of a cluster is named with the argument it is in.
        if (request.unknownLetter && argument[2] != '\0')
            std::fprintf(stderr, "drask has no option -%c (in %s): nothing done.\n", request.unknownLetter, argument);
        else
            std::fprintf(stderr, "drask has no option %s: nothing done.\n", argument);
        break;
    case UsageProblem::kValueNotTaken:
        std::fprintf(stderr, "drask takes no value after the option (%s): nothing done.\n", argument);
        break;
    case UsageProblem::kValueMissing:
        std::fprintf(stderr, "drask %s takes the host's folder, HOSTDIR, after it: nothing done.\n", argument);
        break;
    case UsageProblem::kBadWait:
        std::fprintf(stderr, "drask --wait takes a whole number of seconds (%s): nothing done.\n", argument);
        break;
    case UsageProblem::kOptionAfterGameDir:
        std::fprintf(stderr,
                     "drask takes no option after GAMEDIR (%s): nothing done. For a run that changes nothing: "
                     "drasktool preview %s\n",
                     argument, request.gameDir);
        break;
    }
    std::fprintf(stderr, "%s", kUsageLine);
}

void printUsage() {
    std::printf("%s", kUsageLine);
    std::printf(
        "       drask --help | -h\n"
        "       drask --version\n"
        "\n"
        "Runs the crew pass on the host's game in GAMEDIR, once between two host turns.\n"
        "\n"
        "Options, before GAMEDIR:\n"
        "  -q, --quiet       no \"Debug: N\" line for each ship on the console; every\n"
        "                    other line, the log and the history as without it.\n"
        "  --wait [SECONDS], --wait=SECONDS\n"
        "                    while another run holds GAMEDIR or the log, wait for it to\n"
        "                    end (at most SECONDS, or for good without them) instead of\n"
        "                    ending 75 at once, then run as usual; 75 when it still\n"
        "                    holds either after SECONDS. The argument after --wait is\n"
        "                    SECONDS when it begins with a digit and GAMEDIR follows.\n"
        "  -C HOSTDIR, --directory=HOSTDIR\n"
        "                    run as if started in HOSTDIR, as git -C and make -C do:\n"
        "                    the working directory below (Drask.ini, Drask.log,\n"
        "                    Drask.history) is HOSTDIR, and a relative GAMEDIR is\n"
        "                    taken from it; a second -C is taken from the first.\n"
        "  --                the options end: the next argument is GAMEDIR, even one\n"
        "                    that begins with -.\n"
        "  The first argument that is none of these is GAMEDIR. Long options may be\n"
        "  shortened while no other begins the same (--qu); short ones go together,\n"
        "  -C last, its HOSTDIR joined or next (-qC DIR, -qCDIR).\n"
        "\n"
        "Reads:   GAMEDIR/gen.hst (it marks a game directory; its bytes are the turn,\n"
        "         by which a journal found is judged), GAMEDIR/ship.hst,\n"
        "         GAMEDIR/hullspec.dat (else hullspec.dat in the working directory), and\n"
        "         Drask.ini in the working directory (section [%s], key CrewRes:\n"
        "         the crew every donor keeps; 80 when missing).\n"
        "Writes:  changed ship records into GAMEDIR/ship.hst; reports to the players\n"
        "         appended to GAMEDIR/mess.tmp and GAMEDIR/messpnt.tmp (both must exist);\n"
        "         the log Drask.log in the working directory, beside Drask.ini,\n"
        "         recreated on every run; runs of several games from one working\n"
        "         directory take turns with it (a run that finds it held ends 75).\n"
        "         One line per run appended to Drask.history, beside it, never\n"
        "         emptied: time (UTC), status=, found=, transfers=, crew=, reports=,\n"
        "         failures=, drask= (version), ms= (duration), pid=, dir= (GAMEDIR\n"
        "         as an absolute path, a space as %%20), and game= GAMEDIR last.\n"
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
        "         no GAMEDIR, GAMEDIR holds no gen.hst, HOSTDIR of -C could not be\n"
        "         entered, gen.hst not locked, or Drask.jnl could not be checked or\n"
        "         rolled back for a file that could not be read or written (run drask\n"
        "         again); 22 ship.hst could not be read (also said in the log); 64 a\n"
        "         command line drask cannot take, nothing done: an option it does not\n"
        "         have, -C without HOSTDIR, a value for an option that takes none,\n"
        "         --wait without a whole number of seconds, or an option after GAMEDIR\n"
        "         (a line on standard error says which, the usage line under it); 65\n"
        "         the host must decide, nothing done: another program changed a\n"
        "         record this turn's completed run wrote, or part of that run was put\n"
        "         back, or another program changed what an interrupted run wrote, or\n"
        "         Drask.jnl holds this turn's run by another version (the line says\n"
        "         the ways on); 73 the disk of GAMEDIR has less room than the journal\n"
        "         and the reports need (the line names both figures), or mess.tmp\n"
        "         would grow past the 4294967294 bytes its offsets reach, or Drask.jnl\n"
        "         could not be written or made durable, or is a folder, a link to\n"
        "         nothing or a file this user cannot read (the line says how to give\n"
        "         it back or move it away): nothing changed; 74 part of the work\n"
        "         could not be done, or the run\n"
        "         could not be marked complete: nothing was done, the work was put\n"
        "         back (where even that fails, the line says so and the next run rolls\n"
        "         it back first); 75 another run is working on GAMEDIR, or writing\n"
        "         the log (run it again later, or with --wait).\n"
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
// Otherwise the run's protection carries it out in the durable order (73
// when the journal cannot be made durable; a write or a mark that fails puts
// the work back, 74).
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
    case PlanVerdict::kTextFileTooLong:
        tellBoth(log, "%s", static_cast<const char*>(refusedPlanLine(check)));
        return kExitCantCreate;
    }
    // The journal, the writes, the syncs and the mark, in the durable order;
    // what the host reads of the run (the console and the log, what they
    // lost included) is handed on before the run's last change. The log
    // stays open so that a mark that fails can be told.
    return protection.carryOut(
        plan, failures, [](void* resources) {
            RunResources& r = *static_cast<RunResources*>(resources);
            watchOutputs(r.log, r.outputs);
        },
        &run);
}

// The run from the game lock to its end; fills `summary` as it goes and
// gives the exit status.
int workTheGame(const RunRequest& request, RunSummary& summary) {
    RunResources run;
    // One run at a time on a game, from before the log is opened and the
    // journal looked at until after the run's last change: a run that finds
    // the game locked leaves the log, which the working run writes, alone.
    // A game directory without gen.hst is told after the log is open, as
    // ever.
    platform::LockOutcome lockOutcome = platform::LockOutcome::kFailed;
    long long waited = 0;
    if (const char* gameDir = request.gameDir) {
        XString marker = gameFilePathIn(gameDir, kGameFileName);
        lockOutcome = run.lock.take(marker);
        if (lockOutcome == platform::LockOutcome::kHeldElsewhere && request.waitSeconds != 0) {
            tellWaitingForGame(gameDir, request.waitSeconds);
            const long long started = platform::steadyMilliseconds();
            lockOutcome = run.lock.takeWithin(marker, request.waitSeconds);
            // At least 1: the wait was made, however short.
            waited = platform::steadyMilliseconds() - started + 1;
        }
        if (lockOutcome == platform::LockOutcome::kHeldElsewhere) {
            summary.found = kFoundLocked;
            announceGameDir(gameDir);
            std::printf(kLockHeldFormat, gameDir);
            return kExitLockHeld;
        }
    }
    // The log is shared by every game of the host folder, and its lock obeys
    // the same --wait: a run of another game that hangs never keeps this one
    // waiting longer, or without a line.
    platform::LockOutcome logOutcome = takeLogTurn(run.logTurn, 0);
    long logWait = waitLeft(request.waitSeconds, waited);
    if (logOutcome == platform::LockOutcome::kHeldElsewhere && logWait != 0) {
        tellWaiting("writing Drask.log in this folder", logWait);
        logOutcome = takeLogTurn(run.logTurn, logWait);
    }
    if (logOutcome == platform::LockOutcome::kHeldElsewhere) {
        summary.found = kFoundLocked;
        if (request.gameDir) announceGameDir(request.gameDir);
        std::printf("%s", kLogHeldLine);
        return kExitLockHeld;
    }
    run.log = openLog();
    std::FILE* log = run.log;
    if (!log) {
        std::printf("%s", kNoLogLine);
        return kExitStartFailed;
    }
    std::fprintf(log, "Drask %s started...\n", kDraskVersion);

    if (!request.gameDir) return endStart(run, "No parameter received...\n");
    const char* argument = request.gameDir;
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
    if (!planCrewPass(crewReserve, !request.quiet, run.holdings, plan, failures, counts))
        return endRun(run, kShipsNotReadLine, kExitNoShips);
    int status = carryOutPlan(plan, failures, protection, run);
    countWork(summary, status, counts, failures);
    run.closeLog();
    releaseCrewPass(run.holdings);
    return status;
}

}  // namespace

int runDrask(int argc, char** argv) {
    const long long started = platform::steadyMilliseconds();
    RunRequest request = requestOf(argc, argv);
    // The version alone, without the banner, so that a script reads one line.
    if (request.version) {
        std::printf("drask %s\n", kDraskVersion);
        return kExitDone;
    }
    // A host who typed an option expects it obeyed: refused before anything
    // is read or written, so that the run has not started.
    if (request.problem != UsageProblem::kNone) {
        refuseCommandLine(request);
        return kExitUsage;
    }
    printBanner();
    // Help is asked for before the log exists, so that asking changes nothing.
    if (request.help) {
        printUsage();
        return kExitDone;
    }
    // Before anything is read or written: the run's working directory is
    // where its log and history go. One that cannot be entered leaves no
    // trace in the directory drask was started in, which is not the host's.
    for (const char* hostDir : request.hostDirs) {
        if (!platform::changeDirectory(hostDir)) {
            std::printf(kNoHostDirFormat, hostDir);
            return kExitStartFailed;
        }
    }
    RunSummary summary;
    summary.game = request.gameDir;
    summary.status = workTheGame(request, summary);
    summary.time = std::time(nullptr);
    summary.milliseconds = platform::steadyMilliseconds() - started;
    summary.processId = platform::processId();
    if (request.gameDir) {
        try {
            summary.resolvedGame = platform::absolutePath(request.gameDir);
        } catch (const char*) {
            // Without memory for it the line says "-", as for a path that
            // cannot be resolved; the run's work and status stay.
        }
    }
    // The record is the host's, not the game's: one that cannot be written is
    // said and changes nothing else.
    if (!recordRun(summary)) std::printf("%s", kHistoryNotAddedLine);
    return summary.status;
}
