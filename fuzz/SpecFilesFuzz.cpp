// The hull and component specification readers on any bytes in place of
// their files. The first byte chooses the file, the next ones the records
// asked for; the rest is the file.

#include <cstdint>
#include <memory>

#include "ComponentSpecFiles.h"
#include "FuzzSupport.h"
#include "GameFile.h"
#include "HullSpecFile.h"

namespace {

// The index is the case number in both switches below, and the seeds' selector byte counts on the
// same order.
const char* const kFiles[] = {"hullspec.dat", "beamspec.dat", "torpspec.dat", "engspec.dat", "truehull.dat"};
constexpr int kFileCount = sizeof kFiles / sizeof kFiles[0];

// Takes over the record a reader returns and frees it; null is fine. The contents are not checked,
// as the read itself is the test.
template <class Record>
void readOne(Record* record) {
    delete record;
}

// For readers that return an array, which needs delete[].
template <class Record>
void readAll(Record* records) {
    delete[] records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GameDir = fuzz::scratchFolder().c_str();
    fuzz::InputReader input(data, size);
    int file = input.byte() % kFileCount;
    // The cast lets the input ask for negative numbers: 0xFFFF becomes -1.
    std::int16_t number = static_cast<std::int16_t>(input.u16());
    std::int16_t row = static_cast<std::int16_t>(input.u16());
    const std::uint8_t* bytes = nullptr;
    std::size_t length = input.rest(bytes);
    // All five go, so that no file from an earlier input is left beside the one written next.
    for (const char* name : kFiles) fuzz::removeFile(fuzz::scratchFile(name));
    fuzz::writeFile(fuzz::scratchFile(kFiles[file]), bytes, length);

    // The fixed numbers are tried on every input, whatever number it names.
    for (std::int16_t n : {number, std::int16_t{0}, std::int16_t{1}, std::int16_t{120}, std::int16_t{121}}) {
        switch (file) {
        case 0: readOne(getHullSpec(n)); break;
        case 1: readOne(getBeamSpec(n)); break;
        case 2: readOne(getTorpSpec(n)); break;
        case 3: readOne(getEngSpec(n)); break;
        default:
            delete getTrueHull(n, row);
            delete[] getTrueHullRow(n);
            break;
        }
    }
    // The true hull file has no whole-file reader called here; its rows were read above.
    switch (file) {
    case 0: readAll(loadAllHullSpecs()); break;
    case 1: readAll(loadAllBeamSpecs()); break;
    case 2: readAll(loadAllTorpSpecs()); break;
    case 3: readAll(loadAllEngSpecs()); break;
    default: break;
    }
    return 0;
}
