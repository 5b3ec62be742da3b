// The settings reader and writer on any bytes in place of Drask.ini. The
// first byte picks the section, key and value asked for; the rest is the
// file. A value written must be the value read back.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "ProfileFile.h"

namespace {

const char* const kSections[] = {"Drask 0.50", "drask 0.50", "", "A"};
const char* const kKeys[] = {"CrewRes", "crewres", "K", "x y"};
const char* const kValues[] = {"123", "", "-5", "a b c"};
constexpr const char* kFile = "Drask.ini";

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

    int written = writeProfileString(section, key, value, kFile);
    if (written > 0) {
        char back[kProfileLineSize];
        int n = readProfileString(section, key, "\x01missing", back, sizeof back, kFile);
        if (n != written || std::strcmp(back, value) != 0) std::abort();
    }
    return 0;
}
