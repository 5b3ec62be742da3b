#pragma once
// Keys of INI-style settings files: section header lines ("[name]") followed
// by key lines ("key=value"). Every call opens the file, scans it once from
// the start and closes it; nothing is kept between calls.
//
// Lines are read through a 256-byte buffer, so a line longer than 255
// characters is handled as several lines. Names compare without regard to
// case for A to Z only. A key matches only from column 1 and only when "="
// follows it directly: "CrewRes = 80" names no key "CrewRes".

#include <cstdint>
#include <cstdio>
#include <vector>

#include "XString.h"

// The line buffer every scan reads through, and the longest piece it holds.
constexpr int kProfileLineSize = 256;
constexpr int kProfileLinePiece = kProfileLineSize - 1;

// File-level operations. The file name is used as given, relative to the
// working directory.

// Copies the value of `key` in the first section named `section` into `out`
// (at most size - 1 characters, quotes stripped, always zero-terminated) and
// returns the number of characters copied. When the file, the section or the
// key is missing, `out` gets `defaultText` instead (cut the same way) and its
// length is returned. An empty value gives 0, not the default.
int readProfileString(const char* section, const char* key, const char* defaultText, char* out, int size,
                      const char* file);

// The value of `key` as a 16-bit number (see profileNumber), or
// `defaultValue` when the file, the section or the key is missing.
std::int16_t readProfileInt(const char* section, const char* key, std::int16_t defaultValue, const char* file);

// Rewrites `file` with `key` set to `value` in the first section named
// `section`: an existing key line is replaced, a missing key is added as the
// last line of its section, a missing section (or file) is added at the end.
// The new text is written to a fresh file beside `file` and put in its place
// by one rename, so `file` always names either the old or the new text.
// Returns the length of `value`, or 0 with `file` untouched when the file
// cannot be read, the new text cannot be written in full, or the rename
// fails; also 0 when a name is missing or would break the line structure
// (a line end in any of them, "=" in the key, "]" in the section).
int writeProfileString(const char* section, const char* key, const char* value, const char* file);

// As writeProfileString, but the key's old line may also be a line for
// `writtenKey`, a key as written in the file (for example "CrewRes ", from
// the line "CrewRes = 80", which names no key "CrewRes"): the first line of
// the section for either is replaced by key=value, so that a line no reader
// takes for the key is mended instead of being followed by a second one.
int replaceProfileKeyLine(const char* section, const char* writtenKey, const char* key, const char* value,
                          const char* file);

// The names of every section header of `file`, in file order, as written
// between "[" and "]". False, with `sections` empty, when the file cannot be
// opened.
bool readProfileSections(const char* file, std::vector<XString>& sections);

// The keys of the first section named `section`, in file order, as written
// before their "=". A key given again further down (in any case) is listed
// once, where readProfileString finds it; comments, lines without "=" and
// lines with nothing before the "=" name no key. False, with `keys` empty,
// when the file cannot be opened or holds no such section.
bool readProfileKeys(const char* section, const char* file, std::vector<XString>& keys);

// Line-level pieces the file operations are made of.

// The section name of a header line: after any leading white space a "[",
// and a "]" somewhere after it; the name is what lies strictly between the
// "[" and the first "]" (not zero-terminated; its length goes to
// `nameLength` when given). Null when the line is no header.
const char* parseSectionHeader(const char* line, int* nameLength = nullptr);

bool isSectionHeader(const char* line);

// True for a header whose name has the length of `section` and equals it
// without regard to case.
bool matchSection(const char* line, const char* section);

// Reads lines until a header matching `section`; true when one was read,
// false at the end of the stream.
bool findSection(std::FILE* in, const char* section);

// The value of a key line for `key`: the text just after the first "=" when
// everything before it, from column 1, is `key` without regard to case. Null
// for a comment (";" in column 1), a line without "=", or another key.
const char* matchKey(const char* line, const char* key);
char* matchKey(char* line, const char* key);

// Strips one pair of quotes in place: when the first character after leading
// white space is a double quote or an apostrophe and the same character
// occurs again later, the value becomes the text strictly between the first
// and the last of them. Otherwise the value stays exactly as it was.
char* stripQuotes(char* value);

// Reads the lines after a section header: skips comments and other lines and
// copies the value of the first key line for `key` into `out` (at most
// size - 1 characters, quotes stripped when `strip` is set) and returns the
// number copied. -1 when a header or the end of the stream comes first; `out`
// is empty then.
int readKeyValue(std::FILE* in, const char* key, char* out, int size, bool strip);

// Writes the line key=value and `lineEnd`; false when the write failed.
bool writeKeyLine(std::FILE* out, const char* key, const char* value, const char* lineEnd);

// The text read as a number the way atoi does with a 16-bit int: leading
// white space skipped, one optional sign, decimal digits up to the first
// non-digit (none gives 0), the arithmetic wrapping at 16 bits. drasktool
// tells a host what a run makes of a setting through it.
std::int16_t profileNumber(const char* text);
