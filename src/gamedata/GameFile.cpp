#include "GameFile.h"

#include <cstring>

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

namespace {

// GameDir, one backslash and the name, measured first and built in one block.
XString pathInGameDir(const char* name) {
    const char* dir = GameDir;
    std::size_t dirLength = std::strlen(dir);
    std::size_t nameLength = std::strlen(name);
    XString path;
    char* block = path.resizedBuffer(static_cast<int>(dirLength + 1 + nameLength));
    std::memcpy(block, dir, dirLength);
    block[dirLength] = '\\';
    std::memcpy(block + dirLength + 1, name, nameLength);
    return path;
}

}  // namespace

XString gameFilePath(const XString& name) { return pathInGameDir(name); }

std::FILE* openGameFile(const char* name, bool fallback, char mode) {
    if (!name) name = "";
    std::FILE* stream = platform::openStream(pathInGameDir(name), openModeFor(mode));
    if (!stream && fallback && mode == kOpenRead) stream = platform::openStream(name, "rb");
    return stream;
}

std::FILE* openGameFile(XString name, bool fallback, char mode) {
    return openGameFile(static_cast<const char*>(name), fallback, mode);
}
