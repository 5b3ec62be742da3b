#pragma once
// The game directory and how the host's files in it are opened.

#include <cstdint>
#include <cstdio>

#include "XString.h"

// The game directory as typed on the command line; empty until start-up sets
// it, never changed afterwards.
extern XString GameDir;

// The host's game file: its presence marks a game directory, and its bytes
// change with every turn the host makes.
constexpr const char* kGameFileName = "gen.hst";

// The mode letters of openGameFile.
constexpr char kOpenRead = 'r';        // "rb": an existing file
constexpr char kOpenInPlace = 'w';     // "rb+": an existing file in place, never created
constexpr char kOpenOverwrite = 'o';   // "wb": created or emptied

// GameDir, one backslash and the name, with nothing normalised: an empty
// GameDir gives "\name", a trailing backslash a doubled one.
XString gameFilePath(const XString& name);
// The same path for the game directory `dir`, before GameDir is set.
XString gameFilePathIn(const char* dir, const char* name);

// Opens a host file in the game directory. With `fallback` set and mode 'r',
// a failed open is retried with the plain name in the working directory. Any
// other letter opens like 'r' without the fallback. Null when it cannot be
// opened; nothing is reported.
std::FILE* openGameFile(XString name, bool fallback, char mode);
std::FILE* openGameFile(const char* name, bool fallback, char mode);

// Opens a host file of the game directory for update and closes it at once,
// writing nothing: whether a write could open it. With `length`, also its
// length.
bool gameFileOpensForUpdate(const char* name, std::int64_t* length = nullptr);
