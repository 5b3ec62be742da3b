// drask-floor GAMEDIR: the least a run must do (read ship.hst whole and print
// one line per ship); the benchmark's yardstick.

#include <cstdio>

#include "GameFile.h"
#include "ShipFile.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    GameDir = argv[1];
    SHIPDATA* ships = loadShips();
    if (!ships) return 1;
    for (int n = 1; n <= kShipCount; ++n) std::printf("Debug: %u\n", static_cast<unsigned>(n));
    delete[] ships;
    return 0;
}
