#pragma once
// Writes whole game directories from a short description: the demo game, the
// benchmark's games. Ships and hulls not described are empty slots.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct ShipLine {
    int number = 0;
    std::uint16_t owner = 0;
    std::string code;
    std::uint16_t x = 0, y = 0, hull = 0, crew = 0;
    std::string name;
};

struct HullLine {
    int number = 0;
    std::string name;
    std::uint16_t crew = 0;
};

struct GameDescription {
    std::vector<HullLine> hulls;
    std::vector<ShipLine> ships;
    // The crew reserve for Drask.ini; none when negative and not given.
    bool hasCrewReserve = false;
    int crewReserve = 0;
    // The turn, which gen.hst holds as a 16-bit number; without it gen.hst
    // is empty, and every game made looks like the same turn to Drask.
    bool hasTurn = false;
    std::uint16_t turn = 0;
};

// Reads the description format (one item a line, "#" starts a comment):
//   reserve 60
//   turn 1
//   hull 1 crew 150 name Light Freighter
//   ship 7 owner 3 at 1200 1500 hull 1 crew 100 code lcr name Hope
// False, with a message naming the line, when a line cannot be read.
bool parseGameDescription(std::istream& in, GameDescription& game, std::string& error);

// Writes gen.hst, ship.hst, hullspec.dat, empty mess.tmp and messpnt.tmp and,
// with a reserve, Drask.ini into `directory`, which must exist. False with a
// message when a file cannot be written.
bool writeGame(const GameDescription& game, const std::string& directory, std::string& error);
