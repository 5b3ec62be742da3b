#pragma once
// One line of a settings file at a time: read in pieces, as the reader takes
// them, or whole, as the writer copies them.

#include <cstddef>
#include <cstdio>
#include <vector>

// The next line, or its next piece of at most size - 1 characters, into
// `buffer`, zero-terminated; a line end right after a full piece belongs to
// that piece. A line ends with LF or CR LF, never stored; a last line needs
// none. Returns the characters stored (zero bytes included), or -1 at the
// end of the stream, after a read error, or when size < 2.
int readSettingsLine(std::FILE* stream, char* buffer, int size);

enum class LineEnd { kNone, kLf, kCrLf };

// A line whole: its text's place in the file's bytes, and its line end.
struct WholeLine {
    std::size_t start = 0;
    std::size_t length = 0;
    LineEnd end = LineEnd::kNone;
};

// The lines readSettingsLine reads, uncut. A lone CR is text; only the last
// line can lack a line end.
std::vector<WholeLine> wholeLinesOf(const unsigned char* bytes, std::size_t size);

// The pieces readSettingsLine, through a buffer of `size` bytes, makes of a
// line of `length` characters (an empty line is one).
std::size_t piecesOfLine(std::size_t length, int size);

const char* lineEndText(LineEnd end);
