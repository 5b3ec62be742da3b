// The test support's files on the platform seam's in-memory system, for the
// test programs that link drask_platform_memory (drask_add_tests ... MEMORY):
// scratch folders, the working folder and whole files are the memory
// system's, so that a test lays out, runs and checks a game without a system
// call for its files. Everything else of the support is as in TestSupport.cpp.

#include <stdexcept>

#include "MemoryFileSystem.h"
#include "Platform.h"
#include "TestSupport.h"

namespace {

void removeTree(const std::string& path) {
    for (const std::string& entry : platform::memory::entriesOf(path)) removeTree(entry);
    platform::memory::removePath(path);
}

}  // namespace

TempDir::TempDir(Reach) {
    static unsigned serial = 0;
    path_ = "/tmp/drask-test-" + std::to_string(++serial);
    if (!platform::memory::makeFolders(path_)) throw std::runtime_error("cannot make " + path_);
}

TempDir::~TempDir() { removeTree(path_); }

WorkingDirectory::WorkingDirectory(const std::string& path) : previous_(platform::memory::workingFolder()) {
    if (!platform::memory::changeWorkingFolder(path)) throw std::runtime_error("no folder " + path);
}

WorkingDirectory::~WorkingDirectory() { platform::memory::changeWorkingFolder(previous_); }

bool fileExists(const std::string& path) { return platform::pathExists(path.c_str()); }

std::FILE* scratchStream() {
    static TempDir folder;
    static unsigned serial = 0;
    std::string path = folder.file("stream-" + std::to_string(++serial));
    std::FILE* stream = platform::openStream(path.c_str(), "w+b");
    if (!stream) throw std::runtime_error("cannot create " + path);
    return stream;
}

Bytes readBytes(const std::string& path) {
    std::string bytes;
    if (!platform::memory::getFile(path, bytes)) throw std::runtime_error("cannot read " + path);
    return Bytes(bytes.begin(), bytes.end());
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    if (!platform::memory::putFile(path, std::string(bytes.begin(), bytes.end())))
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& entry : platform::memory::entriesOf(folder)) names.push_back(entry.substr(entry.rfind('/') + 1));
    return names;
}

void makeDirectory(const std::string& path) {
    if (!platform::memory::makeFolders(path)) throw std::runtime_error("cannot make " + path);
}

void makeSymlink(const std::string& target, const std::string& link) {
    if (!platform::memory::makeLink(target, link)) throw std::runtime_error("cannot link " + link);
}

bool isSymbolicLink(const std::string& path) {
    return platform::pathKind(path.c_str()) == platform::PathKind::kDanglingLink ||
           static_cast<const char*>(platform::linkTarget(path.c_str())) != path;
}

bool setFileLength(const std::string& path, std::int64_t length) {
    std::string bytes;
    if (!platform::memory::getFile(path, bytes) || length < 0) return false;
    bytes.resize(static_cast<std::size_t>(length), '\0');
    return platform::memory::putFile(path, bytes);
}

std::int64_t fileLength(const std::string& path) {
    std::string bytes;
    return platform::memory::getFile(path, bytes) ? static_cast<std::int64_t>(bytes.size()) : -1;
}
