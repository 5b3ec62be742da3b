#pragma once
// One line of a settings file at a time: read in pieces, as the reader takes
// them, or whole, as the writer copies them.

#include <cstddef>
#include <cstdio>
#include <vector>

// Reads the next line of a text stream into `buffer`, at most size - 1
// characters, and zero-terminates it. A line ends with LF or CR LF; the line
// end is consumed and never stored, whatever the platform. A longer line is
// left to the following calls, piece by piece; a line end directly after a
// full piece still belongs to that piece, so a line of exactly size - 1
// characters is one line. A last line without a line end counts as a line.
// Returns the number of characters stored (zero bytes in the line included),
// or -1 at the end of the stream, after a read error, or when size < 2.
int readSettingsLine(std::FILE* stream, char* buffer, int size);

enum class LineEnd { kNone, kLf, kCrLf };

// A line of a settings file whole, whatever its length: where its text
// starts in the file's bytes, how long it is, and the line end after it.
struct WholeLine {
    std::size_t start = 0;
    std::size_t length = 0;
    LineEnd end = LineEnd::kNone;
};

// The lines of a settings file's bytes: the lines readSettingsLine reads,
// uncut. A lone CR is text; only the last line can lack a line end.
std::vector<WholeLine> wholeLinesOf(const unsigned char* bytes, std::size_t size);

// How many pieces readSettingsLine, reading through a buffer of `size`
// bytes, makes of a line of `length` characters (an empty line is one).
std::size_t piecesOfLine(std::size_t length, int size);

// The bytes of a line end.
const char* lineEndText(LineEnd end);
