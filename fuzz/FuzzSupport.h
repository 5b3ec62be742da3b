#pragma once
// What the fuzz targets share: a private scratch folder to hold the files an
// input becomes, and taking an input apart into pieces.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

// A fresh folder under the temporary directory, made once per process; the
// targets run from it so that relative names (Drask.ini, Drask.log) land
// there too.
inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/drask-fuzz-XXXXXX";
        if (!mkdtemp(&pattern[0])) std::abort();
        if (chdir(pattern.c_str()) != 0) std::abort();
        return pattern;
    }();
    return folder;
}

inline std::string scratchFile(const std::string& name) { return scratchFolder() + "/" + name; }

inline void writeFile(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    if (size && std::fwrite(bytes, 1, size, out) != size) std::abort();
    if (std::fclose(out) != 0) std::abort();
}

inline void removeFile(const std::string& path) { std::remove(path.c_str()); }

// A file's bytes, read in one block; empty when it cannot be read.
inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return bytes;
    long length = std::fseek(in, 0, SEEK_END) == 0 ? std::ftell(in) : -1;
    if (length > 0 && std::fseek(in, 0, SEEK_SET) == 0) {
        bytes.resize(static_cast<std::size_t>(length));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    }
    std::fclose(in);
    return bytes;
}

// Reads an input front to back; past its end every read gives zeros.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() {
        std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }
    // The next `n` bytes, or as many as are left.
    std::size_t take(std::size_t n, const std::uint8_t*& bytes) {
        std::size_t left = size_ - at_;
        if (n > left) n = left;
        bytes = data_ + at_;
        at_ += n;
        return n;
    }
    std::size_t rest(const std::uint8_t*& bytes) { return take(size_ - at_, bytes); }
    bool atEnd() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace fuzz
