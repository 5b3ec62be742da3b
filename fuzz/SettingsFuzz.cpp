// The settings reader and writer on any bytes in place of Drask.ini. The
// first byte picks the section, key and value asked for; the rest is the
// file. A value written must be the value read back, every other key must
// read as before, and a refused write must leave the file as it was.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "ProfileFile.h"

namespace {

const char* const kSections[] = {"Drask 0.50", "drask 0.50", "", "A"};
const char* const kKeys[] = {"CrewRes", "crewres", "K", "x y"};
const char* const kValues[] = {"123", "", "-5", "a b c"};
constexpr const char* kFile = "Drask.ini";

// The value the reader finds, whole, for every key of every section, but
// those of the key the write sets.
using ReaderView = std::map<std::pair<std::string, std::string>, std::string>;

ReaderView otherKeys(const char* section, const char* key) {
    ReaderView view;
    std::vector<XString> sections;
    readProfileSections(kFile, sections);
    for (const XString& name : sections) {
        std::vector<XString> keys;
        readProfileKeys(name, kFile, keys);
        for (const XString& k : keys) {
            if (equalsNoCase(name, section) && equalsNoCase(k, key)) continue;
            XString value;
            readProfileValue(name, k, kFile, value);
            view[{std::string(name, static_cast<std::size_t>(name.length())),
                  std::string(k, static_cast<std::size_t>(k.length()))}] = std::string(value);
        }
    }
    return view;
}

std::string fileBytes() {
    std::vector<std::uint8_t> bytes = fuzz::readFile(kFile);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::scratchFolder();
    fuzz::InputReader input(data, size);
    std::uint8_t pick = input.byte();
    const char* section = kSections[pick & 3];
    const char* key = kKeys[(pick >> 2) & 3];
    const char* value = kValues[(pick >> 4) & 3];
    const std::uint8_t* bytes = nullptr;
    std::size_t length = input.rest(bytes);
    fuzz::writeFile(kFile, bytes, length);

    for (int outSize : {1, 2, 8, kProfileLineSize, kProfileLineSize + 40}) {
        char out[kProfileLineSize + 40];
        std::memset(out, 'z', sizeof out);
        int n = readProfileString(section, key, "default", out, outSize, kFile);
        if (n < 0 || n >= outSize || out[n] != '\0') std::abort();
    }
    readProfileInt(section, key, 9999, kFile);

    const ReaderView before = otherKeys(section, key);
    const std::string bytesBefore = fileBytes();
    int written = writeProfileString(section, key, value, kFile);
    if (written > 0 && otherKeys(section, key) != before) std::abort();
    if (written == 0 && *value && fileBytes() != bytesBefore) std::abort();
    if (written > 0) {
        char back[kProfileLineSize];
        int n = readProfileString(section, key, "\x01missing", back, sizeof back, kFile);
        if (n != written || std::strcmp(back, value) != 0) std::abort();
    }
    return 0;
}
