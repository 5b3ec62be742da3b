/*
 * Joins a directory and a file name into a path and opens the result with the stdio mode that a
 * letter selects. Opens go through the const char* openGameFile, which reads the shared GameDir on
 * each call, so GameDir must be set first.
 */
#include "GameFile.h"

#include <cstring>

#include "Platform.h"

XString GameDir;

namespace {

const char* openModeFor(char mode) {
    switch (mode) {
    case kOpenInPlace: return "rb+";
    case kOpenOverwrite: return "wb";
    default: return "rb";
    }
}

// `dir`, one backslash and the name, measured first and built in one block.
XString pathIn(const char* dir, const char* name) {
    std::size_t dirLength = std::strlen(dir);
    std::size_t nameLength = std::strlen(name);
    XString path;
    // For "C:\G" and "gen.hst" this asks for 4 + 1 + 7 = 12 characters; the terminator goes to
    // index 12, so the buffer needs room for one more.
    char* out = path.resizedBuffer(static_cast<int>(dirLength + 1 + nameLength));
    std::memcpy(out, dir, dirLength);
    out[dirLength] = '\\';
    std::memcpy(out + dirLength + 1, name, nameLength);
    out[dirLength + 1 + nameLength] = '\0';
    return path;
}

}  // namespace

XString gameFilePath(const XString& name) { return pathIn(GameDir, name); }

XString gameFilePathIn(const char* dir, const char* name) { return pathIn(dir ? dir : "", name ? name : ""); }

std::FILE* openGameFile(const char* name, bool fallback, char mode) {
    if (!name) name = "";
    std::FILE* stream = platform::openStream(pathIn(GameDir, name), openModeFor(mode));
    // Testing the mode keeps a failed write from landing in the working directory.
    if (!stream && fallback && mode == kOpenRead) stream = platform::openStream(name, "rb");
    return stream;
}

bool gameFileOpensForUpdate(const char* name, std::int64_t* length) {
    // "rb+" neither creates nor empties a file, so probing a missing one leaves it missing.
    std::FILE* stream = openGameFile(name, false, kOpenInPlace);
    if (!stream) return false;
    if (length) *length = platform::fileLength(stream);
    // Nothing was written: a close that changes nothing, like a reader's.
    platform::closeReadStream(stream);
    return true;
}

std::FILE* openGameFile(XString name, bool fallback, char mode) {
    // The cast selects the other overload; passing the XString itself would call this function
    // again without end.
    return openGameFile(static_cast<const char*>(name), fallback, mode);
}
