#pragma once
// A file system of its own, small enough to fill, for runs on a disk that is
// full for real.

#include <string>

// A memory file system of `bytes` mounted on the empty folder `path` for the
// object's life. Only where the machine lets the test process mount one
// (root on Linux, outside containers that forbid it); mounted() says so.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& path, long bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

// The bytes that can still be written on the file system that holds `path`,
// or -1 when that cannot be told.
long freeSpaceAt(const std::string& path);
