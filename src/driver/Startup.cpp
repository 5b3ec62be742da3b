#include "Startup.h"

#include <iostream>

#include "GameFile.h"
#include "Platform.h"

void printBanner() {
    std::cout << "Drask versione " << kDraskVersion << "\n";
    std::cout << "By " << kAuthor << "\n\n";
}

std::FILE* openLog() { return openGameFile(kLogFileName, false, kOpenOverwrite); }

bool checkGameDir(const char* argument) {
    GameDir = argument;
    std::FILE* marker = platform::openStream(GameDir + kGameDirMarker, "rb");
    if (!marker) return false;
    std::fclose(marker);
    return true;
}
