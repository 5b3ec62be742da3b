#pragma once
// What the test suites share: scratch folders, whole files as bytes, byte
// comparisons that name the first differing offset, and running a program as
// a process with its console captured.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary directory, removed with all it
// holds when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative name.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets the working directory for the object's life and restores it after.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::string previous_;
};

bool fileExists(const std::string& path);
Bytes readBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);
std::string readTextFile(const std::string& path);
void writeTextFile(const std::string& path, const std::string& text);
void makeDirectory(const std::string& path);
// A symbolic link at `link` to `target` (for example /dev/full, where every
// write fails when it is flushed).
void makeSymlink(const std::string& target, const std::string& link);

// Little-endian pieces for building fixtures.
void appendUInt16(Bytes& bytes, std::uint16_t value);
void appendUInt32(Bytes& bytes, std::uint32_t value);
void putUInt16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void putUInt32(Bytes& bytes, std::size_t offset, std::uint32_t value);
std::uint16_t getUInt16(const Bytes& bytes, std::size_t offset);
std::uint32_t getUInt32(const Bytes& bytes, std::size_t offset);
// The bytes of a text, without a terminator.
Bytes bytesOf(const std::string& text);

// Success when the two byte strings are equal; otherwise a message naming
// the first differing offset and, when `fieldAt` is given, the field there.
::testing::AssertionResult sameBytes(const Bytes& expected, const Bytes& actual,
                                     std::string (*fieldAt)(std::size_t offset) = nullptr);

struct ProcessResult {
    int status = -1;     // exit status, or 128 + signal number
    std::string output;  // everything written to standard output
};

// Runs `program` with `arguments` in the working directory `cwd`, standard
// input empty, standard output captured.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& cwd);

// The drask executable of this build.
std::string draskExecutable();
// The drasktool executable of this build; empty when the build has none.
std::string drasktoolExecutable();
