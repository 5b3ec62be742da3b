#pragma once
// Each operating system's own calls under the shared operations of
// PlatformShared.cpp, which count them under the fault plan and tell its
// recorder about them. Internal to the platform module.

#include <cstdio>

#include "Platform.h"

namespace platform {

// The system's own opening of a stream, as openStream describes it.
std::FILE* openSystemStream(const char* path, const char* mode, long* length);
// The system's own syncs, as syncFile and syncDirectory describe them.
bool syncSystemFile(const char* path);
bool syncSystemDirectory(const char* path);
// The system's own query of a disk's room, as diskSpaceOf describes it.
DiskSpace systemDiskSpace(const char* folder);

}  // namespace platform
