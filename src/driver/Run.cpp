#include "Run.h"

#include <cstdio>
#include <iostream>

#include "CrewTransferPass.h"
#include "RunConfiguration.h"
#include "Startup.h"

namespace {

// A failed start: the same line on the console and in the log.
int endStart(std::FILE* log, const char* line) {
    std::printf("%s", line);
    std::fprintf(log, "%s", line);
    std::fclose(log);
    return kExitStartFailed;
}

}  // namespace

int runDrask(int argc, char** argv) {
    printBanner();
    std::FILE* log = openLog();
    if (!log) {
        std::printf("Could'nt open log file!!\n");
        return kExitStartFailed;
    }
    std::fprintf(log, "Drask %s started...\n", kDraskVersion);

    if (argc < 2 || !argv[1]) return endStart(log, "No parameter received...\n");
    const char* argument = argv[1];
    if (!checkGameDir(argument)) return endStart(log, "Error dir from parameter...\n");
    std::cout << "Using " << argument << " as game host directory\n";
    std::fprintf(log, "At game directory %s\n", argument);

    std::int16_t crewReserve = readCrewReserve(log);

    CrewPassHoldings holdings;
    if (!crewTransferPass(crewReserve, holdings)) {
        std::fclose(log);
        return kExitNoShips;
    }

    std::fclose(log);
    releaseCrewPass(holdings);
    return kExitDone;
}
