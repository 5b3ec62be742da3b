#pragma once
// The platform seam: how a path typed in the host's conventions becomes a
// native one, and every stream operation that can fail on the way to the
// disk. Nothing else in Drask opens, writes or closes a file by itself, so
// porting and fault injection each touch this module only.

#include <cstddef>
#include <cstdio>

#include "XString.h"

namespace platform {

// The native form of a path. Backslashes and "/" both separate directories;
// drive letters are left as typed. A path that begins with a backslash names
// the root of the current drive, which on a system without drives is the
// current working directory.
XString nativePath(const char* path);

// fopen of nativePath(path); null when the file cannot be opened.
std::FILE* openStream(const char* path, const char* mode);

// One byte; false when it could not be written.
bool putByte(std::FILE* stream, unsigned char byte);

// A block of `size` bytes; true only when all of them were written. A block
// of no bytes is written trivially.
bool writeBlock(std::FILE* stream, const void* bytes, std::size_t size);

// Hands what was written so far to the file; true only when every earlier
// write and the flush succeeded. Lets a caller make sure one part of an
// update reached the file before it writes the part that depends on it.
bool flushStream(std::FILE* stream);

// The length in bytes of the file behind an open stream, or -1 when it cannot
// be told. The stream's position is kept.
long streamLength(std::FILE* stream);

// Flushes and closes the stream; true only when every earlier write, the
// flush and the close succeeded. The stream is closed in every case.
bool closeStream(std::FILE* stream);

}  // namespace platform
