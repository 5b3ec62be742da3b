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
// that keeps it, sees why nothing moves.
void tellWaiting(const char* gameDir, long seconds) {
    if (seconds == platform::FileLock::kWaitForGood)
        std::printf("Another Drask run is working on %s: waiting for it to end.\n", gameDir);
    else
        std::printf("Another Drask run is working on %s: waiting up to %ld %s for it to end.\n", gameDir, seconds,
                    seconds == 1 ? "second" : "seconds");
    std::fflush(stdout);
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

// What the command line asks for. Options come before the game directory;
// the first argument that is none of them is the game directory, as typed,
// so that a command line without options means what it always meant.
struct RunRequest {
    bool help = false;
    bool version = false;
    // No "Debug" lines on the console; the log and every other line as ever.
    bool quiet = false;
    // How long to wait while another run holds the game's lock:
    // FileLock::kWaitForGood, or seconds; 0 ends with 75 at once.
    long waitSeconds = 0;
    // A --wait= whose value is no number of seconds; null when there is none.
    const char* badWait = nullptr;
    int gameDirAt = 0;  // argv's index of the game directory; argc when none
    const char* gameDir = nullptr;
};

constexpr const char* kWaitOption = "--wait";
// Nine digits: more than thirty years, and within a long everywhere.
constexpr std::size_t kLongestWait = 9;

// The seconds of "--wait=SECONDS"; false when they are not a whole number.
bool waitSecondsOf(const char* value, long& seconds) {
    std::size_t digits = std::strspn(value, "0123456789");
    if (digits == 0 || digits > kLongestWait || value[digits] != '\0') return false;
    seconds = std::strtol(value, nullptr, 10);
    return true;
}

// Reads the options before the game directory. --help and --version end
// the options: what follows them is not looked at, as before options
// existed.
RunRequest requestOf(int argc, char** argv) {
    RunRequest request;
    int k = 1;
    for (; k < argc && argv[k]; ++k) {
        const char* argument = argv[k];
        const std::size_t waitLength = std::strlen(kWaitOption);
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            request.help = true;
            return request;
        }
        if (std::strcmp(argument, "--version") == 0) {
            request.version = true;
            return request;
        }
        if (std::strcmp(argument, "--quiet") == 0 || std::strcmp(argument, "-q") == 0) {
            request.quiet = true;
        } else if (std::strcmp(argument, kWaitOption) == 0) {
            request.waitSeconds = platform::FileLock::kWaitForGood;
        } else if (std::strncmp(argument, kWaitOption, waitLength) == 0 && argument[waitLength] == '=') {
            if (!waitSecondsOf(argument + waitLength + 1, request.waitSeconds)) request.badWait = argument;
        } else {
            break;
        }
    }
    request.gameDirAt = k;
    request.gameDir = k < argc ? argv[k] : nullptr;
    return request;
}

// The first argument after the game directory that looks like an option.
const char* optionAfterGameDir(const RunRequest& request, int argc, char** argv) {
    for (int k = request.gameDirAt + 1; k < argc; ++k)
        if (argv[k] && argv[k][0] == '-') return argv[k];
    return nullptr;
}

void printUsage() {
    std::printf(
        "Usage: drask [--quiet | -q] [--wait[=SECONDS]] GAMEDIR\n"
        "       drask --help | -h\n"
        "       drask --version\n"
        "\n"
        "Runs the crew pass on the host's game in GAMEDIR, once between two host turns.\n"
        "\n"
        "Options, before GAMEDIR:\n"
        "  -q, --quiet       no \"Debug: N\" line for each ship on the console; every\n"
        "                    other line, the log and the history as without it.\n"
        "  --wait[=SECONDS]  while another run holds GAMEDIR, wait for it to end (at\n"
        "                    most SECONDS, or for good without them) instead of ending\n"
        "                    75 at once, then run as usual; 75 when it still holds\n"
        "                    GAMEDIR after SECONDS.\n"
        "  The first argument that is none of these is GAMEDIR.\n"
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
        "         directory take turns with it (a run waits while another holds it).\n"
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
        "         no GAMEDIR, GAMEDIR holds no gen.hst, gen.hst not locked, or\n"
        "         Drask.jnl could not be checked or rolled back for a file that could\n"
        "         not be read or written (run drask again); 22 ship.hst could not be\n"
        "         read (also said in the log); 64 an option after GAMEDIR, or --wait=\n"
        "         without a whole number of seconds; 65 the host must decide, nothing\n"
        "         done: the game changed since this turn's completed run, another\n"
        "         program changed what an interrupted run wrote, or Drask.jnl holds\n"
        "         this turn's run by another version (the line says the ways on); 73\n"
        "         the disk of GAMEDIR has less room than the journal and the reports\n"
        "         need (the line names both figures), or Drask.jnl could not be\n"
        "         written or made durable, or is a folder or a link to nothing:\n"
        "         nothing changed; 74 part of the work could not be done, or the run\n"
        "         could not be marked complete: nothing was done, the work was put\n"
        "         back (where even that fails, the line says so and the next run rolls\n"
        "         it back first); 75 another run is working on GAMEDIR (run it again\n"
        "         later, or with --wait).\n"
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
int workTheGame(const RunRequest& request, RunSummary& summary) {
    RunResources run;
    // One run at a time on a game, from before the log is opened and the
    // journal looked at until after the run's last change: a run that finds
    // the game locked leaves the log, which the working run writes, alone.
    // A game directory without gen.hst is told after the log is open, as
    // ever.
    platform::LockOutcome lockOutcome = platform::LockOutcome::kFailed;
    if (const char* gameDir = request.gameDir) {
        XString marker = gameFilePathIn(gameDir, kGameFileName);
        lockOutcome = run.lock.take(marker);
        if (lockOutcome == platform::LockOutcome::kHeldElsewhere && request.waitSeconds != 0) {
            tellWaiting(gameDir, request.waitSeconds);
            lockOutcome = run.lock.takeWithin(marker, request.waitSeconds);
        }
        if (lockOutcome == platform::LockOutcome::kHeldElsewhere) {
            summary.found = kFoundLocked;
            announceGameDir(gameDir);
            std::printf(kLockHeldFormat, gameDir);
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
    if (request.badWait) {
        std::printf("drask %s takes a whole number of seconds (%s): nothing done.\n", kWaitOption,
                    request.badWait);
        return kExitUsage;
    }
    if (const char* option = request.help ? nullptr : optionAfterGameDir(request, argc, argv)) {
        std::printf("drask takes no option after GAMEDIR (%s): nothing done. For a run that changes nothing: "
                    "drasktool preview %s\n",
                    option, request.gameDir);
        return kExitUsage;
    }
    printBanner();
    // Help is asked for before the log exists, so that asking changes nothing.
    if (request.help) {
        printUsage();
        return kExitDone;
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
