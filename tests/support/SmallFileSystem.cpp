/*
 * On Linux, mounts a size-limited tmpfs over a folder and takes it away with the object; elsewhere
 * nothing is mounted and mounted_ stays false.
 */
#include "SmallFileSystem.h"

#include <filesystem>
#include <system_error>

#if defined(__linux__)
#include <sys/mount.h>
#endif

SmallFileSystem::SmallFileSystem(const std::string& path, long bytes) : path_(path) {
#if defined(__linux__)
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
#else
    (void)bytes;
#endif
}

SmallFileSystem::~SmallFileSystem() {
#if defined(__linux__)
    // MNT_DETACH removes the mount from the folder at once, even while files on it are open.
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
#endif
}

long freeSpaceAt(const std::string& path) {
    std::error_code error;
    std::filesystem::space_info space = std::filesystem::space(path, error);
    return error ? -1 : static_cast<long>(space.available);
}
