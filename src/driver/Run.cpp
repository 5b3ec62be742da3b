#include "Run.h"

#include <cstdio>
#include <cstring>

#include "GameFileOutlets.h"
#include "RunConfiguration.h"
#include "RunProtection.h"
#include "Startup.h"

namespace {

// The log and the pass's holdings, given back on every way out of a run. A
// process that ends through the uncaught out-of-memory exception never
// unwinds, so this changes nothing there; a caller that runs Drask inside its
// own process (a test, a fuzzer) gets its file and memory back.
struct RunResources {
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
        "         Drask.ini in the working directory (section [Drask 0.50], key CrewRes:\n"
        "         the crew every donor keeps; 80 when missing).\n"
        "Writes:  changed ship records into GAMEDIR/ship.hst; reports to the players\n"
        "         appended to GAMEDIR/mess.tmp and GAMEDIR/messpnt.tmp (both must exist);\n"
        "         the log Drask.log in the working directory, beside Drask.ini,\n"
        "         recreated on every run.\n"
        "         A run that is interrupted is rolled back by the next run from the\n"
        "         journal GAMEDIR/Drask.jnl, written before its first change.\n"
        "Arguments after GAMEDIR are ignored: drask GAMEDIR --dry-run works the game\n"
        "         for real. For a run that changes nothing: drasktool preview GAMEDIR.\n"
        "Exit status: 0 run complete; 1 log not created, no GAMEDIR, GAMEDIR holds\n"
        "         no gen.hst, or an interrupted run could not be rolled back; 22 ship.hst\n"
        "         could not be read (also said in the log); 74 the run went through but\n"
        "         not all of it could be done. Then one line for each kind of failure,\n"
        "         on the console and in the log, says how many and which file:\n"
        "           N ship records could not be written to ship.hst.\n"
        "           N reports could not be added to mess.tmp and messpnt.tmp: WHY.\n"
        "           N crew requests were not served: hullspec.dat is in neither ...\n"
        "           N crew requests were not served: hullspec.dat could not be read.\n"
        "         Mend the file it names (its permissions, its folder's, the disk, a\n"
        "         missing file) before the next turn, and do not run drask again on\n"
        "         this turn: that would repeat what was done. Orders left undone stay\n"
        "         on the ships and are served by the next turn's run.\n");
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
    run.log = openLog();
    std::FILE* log = run.log;
    if (!log) {
        std::printf("Could'nt open log file!!\n");
        return kExitStartFailed;
    }
    std::fprintf(log, "Drask %s started...\n", kDraskVersion);

    if (argc < 2 || !argv[1]) return endStart(run, "No parameter received...\n");
    const char* argument = argv[1];
    if (!checkGameDir(argument)) return endStart(run, "Error dir from parameter...\n");
    std::printf("Using %s as game host directory\n", argument);
    std::fprintf(log, "At game directory %s\n", argument);

    // An interrupted run of this turn is undone before anything else is
    // read, so that this run works on the files as they were before it.
    RunProtection protection(log);
    if (!protection.recoverInterruptedRun()) {
        run.closeLog();
        return kExitStartFailed;
    }

    std::int16_t crewReserve = readCrewReserve(log);

    PassFailures failures;
    if (!crewTransferPass(crewReserve, run.holdings, protection, failures))
        return endRun(run, "Failed to read ship data.\n", kExitNoShips);
    failures.tell(log);
    protection.finishRun();

    run.closeLog();
    releaseCrewPass(run.holdings);
    return failures.any() ? kExitIncomplete : kExitDone;
}
