#pragma once
// Keys of INI-style settings files: "[name]" header lines, then "key=value"
// lines. Every call opens the file, scans it once and closes it. The reader
// judges each line whole, however long, as the writer copies it, so that no
// text inside a line is taken for a header or a key. Names compare without regard to case for A to Z only; a key matches
// only from column 1 with "=" right after it ("CrewRes = 80" names none).

#include <cstdint>
#include <cstdio>
#include <vector>

#include "XString.h"

// A buffer for readProfileString that holds any value of up to 255
// characters.
constexpr int kProfileLineSize = 256;

// The value of `key` in the first section named `section`, quotes stripped,
// cut to size - 1 characters and zero-terminated; returns its length. A
// missing file, section or key gives `defaultText`, cut the same way; an
// empty value gives 0, not the default.
int readProfileString(const char* section, const char* key, const char* defaultText, char* out, int size,
                      const char* file);

// The value as readProfileString finds it, whole however long; false, with
// `value` empty, when the file, the section or the key is missing.
bool readProfileValue(const char* section, const char* key, const char* file, XString& value);

// The whole value as profileNumber reads it, or `defaultValue` when missing.
std::int16_t readProfileInt(const char* section, const char* key, std::int16_t defaultValue, const char* file);

// Sets `key` in the first section named `section`: the key's line is
// replaced, a missing key goes last in its section, a missing section (or
// file) at the end. Every other line is copied byte for byte, whatever its
// length and line end; new lines end as the file's first line does (the
// system's way in a file without line ends). The new text replaces the file
// by one durable rename. Returns the length of `value`, or 0 with the file
// untouched when it cannot be read, the new text cannot be written, a name
// would break its line (a line end, "=" in the key, "]" in the section).
// Also 0, with the new text in place, when the folder cannot be synced after
// the rename.
int writeProfileString(const char* section, const char* key, const char* value, const char* file);

// As writeProfileString, but the first line of the section for `writtenKey`
// (a key as written, such as "CrewRes " from "CrewRes = 80", which no reader
// takes for "CrewRes") counts as the key's line too: it is mended rather than
// followed by a second line.
int replaceProfileKeyLine(const char* section, const char* writtenKey, const char* key, const char* value,
                          const char* file);

// Every section name, in file order; false when the file cannot be opened.
bool readProfileSections(const char* file, std::vector<XString>& sections);

// The keys of the first section named `section` as written before their "=",
// in file order, each once (where readProfileString finds it). False when the
// file or the section is missing.
bool readProfileKeys(const char* section, const char* file, std::vector<XString>& keys);

// ---- The line-level pieces ----

// The name of a header line: after any leading white space a "[", the name,
// then the first "]" (not zero-terminated; its length to `nameLength`). Null
// when the line is no header.
const char* parseSectionHeader(const char* line, int* nameLength = nullptr);

bool isSectionHeader(const char* line);

bool matchSection(const char* line, const char* section);

// Reads lines until a header for `section`; false at the end of the stream.
bool findSection(std::FILE* in, const char* section);

// The value (just after the first "=") of a line for `key`; null for a
// comment (";" in column 1), a line without "=", or another key.
const char* matchKey(const char* line, const char* key);
char* matchKey(char* line, const char* key);

// When the first character after leading white space is a quote (" or ') that
// occurs again later, the value becomes the text between the first and the
// last of them, in place; otherwise it stays exactly as it was.
char* stripQuotes(char* value);

// After a header: the value of the first line for `key`, as readProfileString
// cuts it (quotes stripped only with `strip`), and its length; -1, with `out`
// empty, when a header or the end of the stream comes first.
int readKeyValue(std::FILE* in, const char* key, char* out, int size, bool strip);

// Writes key, "=", value and `lineEnd`. Without one, the line end of a text
// stream: "\n", which a stream opened in text mode writes as the system's.
bool writeKeyLine(std::FILE* out, const char* key, const char* value, const char* lineEnd = "\n");

// The text as atoi reads it with a 16-bit int: leading white space, one
// optional sign, digits up to the first non-digit (none gives 0), wrapping at
// 16 bits. drasktool tells a host what a run makes of a setting through it.
std::int16_t profileNumber(const char* text);
