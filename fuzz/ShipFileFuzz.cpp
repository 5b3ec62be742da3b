// The ship file reader and writer on any bytes in place of ship.hst.

#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "GameFile.h"
#include "ShipFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GameDir = fuzz::scratchFolder().c_str();
    fuzz::writeFile(fuzz::scratchFile("ship.hst"), data, size);

    std::unique_ptr<SHIPDATA[]> ships(loadShips());
    if (!ships) std::abort();  // the file is there: the table must load, whatever it holds
    // Numbers at and beyond both ends of the table, and records written back
    // into whatever the file holds.
    for (std::int16_t n : {std::int16_t{-1}, std::int16_t{0}, std::int16_t{1}, std::int16_t{250},
                           std::int16_t{kShipCount}, std::int16_t{kShipCount + 1}}) {
        std::unique_ptr<SHIPDATA> ship(getShip(n));
        if (ship && (n < 1 || n > kShipCount)) std::abort();
        bool written = writeShip(n, ships[n >= 1 && n <= kShipCount ? n : 1]);
        if (written && (n < 1 || n > kShipCount)) std::abort();
    }
    return 0;
}
