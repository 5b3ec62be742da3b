#include "GameFile.h"

#include "Platform.h"

XString GameDir;

namespace {

const char* openModeFor(char mode) {
    switch (mode) {
    case kOpenUpdate: return "rb+";
    case kOpenOverwrite: return "wb";
    default: return "rb";
    }
}

}  // namespace

XString gameFilePath(const XString& name) { return GameDir + "\\" + name; }

std::FILE* openGameFile(XString name, bool fallback, char mode) {
    std::FILE* stream = platform::openStream(gameFilePath(name), openModeFor(mode));
    if (!stream && fallback && mode == kOpenRead) stream = platform::openStream(name, "rb");
    return stream;
}

std::FILE* openGameFile(const char* name, bool fallback, char mode) {
    return openGameFile(XString(name), fallback, mode);
}
