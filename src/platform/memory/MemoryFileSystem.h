#pragma once
// The file system of the in-memory platform build (drask_platform_memory,
// PlatformMemory.cpp), as the test programs and fuzz targets that link it
// see it from outside the seam: they lay out folders and files in it, read
// what a run left there, and stop a program as a kill would. Every
// call of Platform.h works on these files and on no real one, with the
// fault plan's hooks called as on the real systems.
//
// Paths are native (as nativePath gives them) and, when relative, taken from
// the working folder of the memory system, which is its own: the process's
// real working directory plays no part.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace memory {

// Everything goes: the memory system holds the root folder alone, with
// `workingFolder` (an absolute path, made with every folder on its way) as
// its working folder, no limit on the room of its disk, and no lock held.
void reset(const std::string& workingFolder = "/");
// Absolute, without "." or ".." steps.
std::string workingFolder();
// False when the folder is not there.
bool changeWorkingFolder(const std::string& path);

// Every folder on the way is made; false when a file is in the way.
bool makeFolders(const std::string& path);
// The file is made or emptied and filled; its folder must be there.
bool putFile(const std::string& path, const std::string& bytes);
// Through links; false when no file is there.
bool getFile(const std::string& path, std::string& bytes);
// A symbolic link at `link` to `target`, taken as the system takes one (a
// relative target from the link's folder); false when something is there.
bool makeLink(const std::string& target, const std::string& link);
// A file, a link or an empty folder; false when there is none.
bool removePath(const std::string& path);
// The absolute paths of the files, folders and links in the folder itself,
// sorted.
std::vector<std::string> entriesOf(const std::string& folder);

// A program run inside the test's process as if it were a process of its
// own (tests/support's in-process programs): started, stopped as a kill
// stops it (the fault plan's stop: from then on nothing it does reaches a
// file, and what its streams still buffer is lost), and ended, when every
// lock it held is released as the system releases a dead process's locks.
void startProcess();
void stopProcess();
bool processStopped();
void endProcess();

// The room the system says is left: from here on it is `freeBytes` less
// what the files hold beyond what they held at this call, and a write that
// would need more fails as on a full disk. kNoLimit: no such limit.
constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};
void limitFreeRoom(std::uint64_t freeBytes);

}  // namespace memory
}  // namespace platform
