#pragma once
// One line of a settings file at a time.

#include <cstdio>

// Reads the next line of a text stream into `buffer`, at most size - 1
// characters, and zero-terminates it. A line ends with LF or CR LF; the line
// end is consumed and never stored, whatever the platform. A longer line is
// left to the following calls, piece by piece; a line end directly after a
// full piece still belongs to that piece, so a line of exactly size - 1
// characters is one line. A last line without a line end counts as a line.
// Returns the number of characters stored (zero bytes in the line included),
// or -1 at the end of the stream, after a read error, or when size < 2.
int readSettingsLine(std::FILE* stream, char* buffer, int size);
