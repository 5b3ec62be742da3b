#include "Run.h"

#include <cstdio>
#include <iostream>

#include "CrewTransferPass.h"
#include "RunConfiguration.h"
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

// A failed start: the same line on the console and in the log.
int endStart(RunResources& run, const char* line) {
    std::printf("%s", line);
    std::fprintf(run.log, "%s", line);
    run.closeLog();
    return kExitStartFailed;
}

}  // namespace

int runDrask(int argc, char** argv) {
    printBanner();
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
    std::cout << "Using " << argument << " as game host directory\n";
    std::fprintf(log, "At game directory %s\n", argument);

    std::int16_t crewReserve = readCrewReserve(log);

    if (!crewTransferPass(crewReserve, run.holdings)) {
        run.closeLog();
        return kExitNoShips;
    }

    run.closeLog();
    releaseCrewPass(run.holdings);
    return kExitDone;
}
