#pragma once
// Each operating system's own calls under the shared operations of
// PlatformShared.cpp (openStream, removeFile, syncFile,
// closeStreamDurably, syncDirectory, diskSpaceOf),
// which count them under the fault plan and tell its recorder about them.
// Internal to the platform module.

#include <cstdio>

#include "Platform.h"

namespace platform {

std::FILE* openSystemStream(const char* path, const char* mode, std::int64_t* length);
bool syncSystemFile(const char* path);
// The file under an open stream, its buffer already flushed.
bool syncSystemStream(std::FILE* stream);
bool syncSystemDirectory(const char* path);
// std::remove of a native path: a file, a link or an empty folder.
bool removeSystemFile(const char* native);
DiskSpace systemDiskSpace(const char* folder);

}  // namespace platform
