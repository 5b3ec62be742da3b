/*
 * Turns a list of recorded changes into one byte string and back. Saving builds the whole string
 * in memory before it opens the file; loading reads the whole file and lets one Reader walk it,
 * each call starting where the one before stopped. There is no header, count or end mark, so
 * loading must take the fields in exactly the order saving puts them.
 */
#include "RecordFile.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Each change: its kind, then path, to and bytes as a length and the bytes,
// and its offset; every number 8 bytes, little-endian.

namespace {

void putNumber(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putText(std::string& out, const std::string& text) {
    putNumber(out, text.size());
    out += text;
}

struct Reader {
    const std::string& in;
    std::size_t at = 0;

    std::uint64_t number() {
        if (in.size() - at < 8) throw std::runtime_error("the record file is cut short");
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
        at += 8;
        return value;
    }

    std::string text() {
        std::uint64_t size = number();
        // Compared with what is left, as at + size could wrap for a huge size; at never passes
        // in.size(), so the subtraction cannot.
        if (in.size() - at < size) throw std::runtime_error("the record file is cut short");
        std::string value = in.substr(at, size);
        at += size;
        return value;
    }
};

}  // namespace

bool saveRecord(const std::string& path, const std::vector<platform::RecordedChange>& record) {
    std::string out;
    for (const platform::RecordedChange& c : record) {
        putNumber(out, static_cast<std::uint64_t>(c.kind));
        putText(out, c.path);
        putText(out, c.to);
        putText(out, c.bytes);
        putNumber(out, static_cast<std::uint64_t>(c.offset));
    }
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // A file that did not open has already failed the stream; the flush brings out a write error
    // still waiting in the buffer.
    return static_cast<bool>(file.flush());
}

std::vector<platform::RecordedChange> loadRecord(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("no record file " + path);
    const std::string in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Reader reader{in};
    std::vector<platform::RecordedChange> record;
    // Ends only between changes: an empty file gives an empty list, while 3 stray bytes enter the
    // loop and make number() throw.
    while (reader.at < in.size()) {
        platform::RecordedChange c;
        c.kind = static_cast<platform::ChangeKind>(reader.number());
        c.path = reader.text();
        c.to = reader.text();
        c.bytes = reader.text();
        c.offset = static_cast<long>(reader.number());
        record.push_back(std::move(c));
    }
    return record;
}
