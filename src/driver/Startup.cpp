#include "Startup.h"

#include <cstdio>

#include "GameFile.h"
#include "Platform.h"

// The banner, like every console and log line of a run, is a frozen text that
// hosts' scripts read byte for byte: "versione" stays as it is.
void printBanner() {
    std::printf("Drask versione %s\n", kDraskVersion);
    std::printf("By %s\n\n", kAuthor);
}

// The plain name, not a game file's path: a path made before GameDir is set
// would begin with a backslash, the root of the current drive, which a normal
// user on Windows may not write to.
std::FILE* openLog() {
    std::FILE* log = platform::openStream(kLogFileName, "wb");
    if (log) std::setvbuf(log, nullptr, _IONBF, 0);
    return log;
}

platform::LockOutcome takeLogTurn(platform::FileLock& turn, long seconds) {
    return turn.takeCreatingWithin(kLogFileName, seconds);
}

bool workingFileMayBeWritten(const char* name) {
    if (!platform::pathExists(name)) {
        // The run makes it: whether the folder takes a new file is told by
        // one made beside it under a name of its own and removed at once.
        XString probe;
        std::FILE* made = platform::createReplacementStream(name, probe);
        if (!made) return false;
        platform::closeReadStream(made);
        platform::removeFile(probe);
        return true;
    }
    std::FILE* stream = platform::openStream(name, "rb+");
    if (!stream) return false;
    platform::closeReadStream(stream);
    return true;
}

bool checkGameDir(const char* argument) {
    GameDir = argument;
    // An assignment without memory leaves GameDir empty instead of failing;
    // looking for the game in the wrong place would then be reported as a
    // bad argument, so the run ends the way every other lack of memory does.
    if (GameDir.isEmpty() && argument && *argument) throw kXStringNoMemory;
    std::FILE* marker = platform::openStream(GameDir + kGameDirMarker, "rb");
    if (!marker) return false;
    std::fclose(marker);
    return true;
}
