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

// GameDir, one backslash and the name, written to `out`, which holds
// dirLength + 1 + nameLength + 1 bytes.
void writeGamePath(char* out, const char* dir, std::size_t dirLength, const char* name, std::size_t nameLength) {
    std::memcpy(out, dir, dirLength);
    out[dirLength] = '\\';
    std::memcpy(out + dirLength + 1, name, nameLength);
    out[dirLength + 1 + nameLength] = '\0';
}

// The path measured first and built in one block.
XString pathIn(const char* dir, const char* name) {
    std::size_t dirLength = std::strlen(dir);
    std::size_t nameLength = std::strlen(name);
    XString path;
    writeGamePath(path.resizedBuffer(static_cast<int>(dirLength + 1 + nameLength)), dir, dirLength, name, nameLength);
    return path;
}

// Room for the paths of a run's game files, so that opening one needs no
// block of its own; a longer path takes one.
constexpr std::size_t kPathRoom = 1024;

std::FILE* openInGameDir(const char* name, const char* mode) {
    const char* dir = GameDir;
    std::size_t dirLength = std::strlen(dir);
    std::size_t nameLength = std::strlen(name);
    if (dirLength + 1 + nameLength >= kPathRoom) return platform::openStream(pathIn(dir, name), mode);
    char path[kPathRoom];
    writeGamePath(path, dir, dirLength, name, nameLength);
    return platform::openStream(path, mode);
}

}  // namespace

XString gameFilePath(const XString& name) { return pathIn(GameDir, name); }

XString gameFilePathIn(const char* dir, const char* name) { return pathIn(dir ? dir : "", name ? name : ""); }

std::FILE* openGameFile(const char* name, bool fallback, char mode) {
    if (!name) name = "";
    std::FILE* stream = openInGameDir(name, openModeFor(mode));
    if (!stream && fallback && mode == kOpenRead) stream = platform::openStream(name, "rb");
    return stream;
}

std::FILE* openGameFile(XString name, bool fallback, char mode) {
    return openGameFile(static_cast<const char*>(name), fallback, mode);
}
