#pragma once
// Small game directories built byte by byte at the host's offsets, without
// going through Drask's own record code, so that whole runs can be compared
// with what the host would hold.

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"

// The offsets of the ship record fields that Drask reads or changes.
constexpr std::size_t kFixtureShipRecord = 107;
constexpr std::size_t kFixtureShipOwner = 2;
constexpr std::size_t kFixtureShipCode = 4;
constexpr std::size_t kFixtureShipX = 13;
constexpr std::size_t kFixtureShipY = 15;
constexpr std::size_t kFixtureShipHull = 19;
constexpr std::size_t kFixtureShipCrew = 41;
constexpr std::size_t kFixtureShipName = 45;
constexpr std::size_t kFixtureHullRecord = 60;
constexpr std::size_t kFixtureHullCrew = 42;

struct FixtureShip {
    int number;
    std::uint16_t owner;
    std::string code;  // up to three bytes
    std::uint16_t x, y, hull, crew;
};

// Byte offset of ship n's record.
std::size_t fixtureShipOffset(int n);

// A complete ship file: the listed ships, every other slot with owner 0 and
// no code, and every byte no listed field covers set to a filler pattern
// (odd filler after a short code included), so that unchanged records can be
// checked byte for byte.
Bytes shipFileBytes(const std::vector<FixtureShip>& ships);
// Where a byte offset of a ship file lies ("header", "ship 7, byte 41"), for
// sameBytes' message.
std::string shipFieldAt(std::size_t offset);
// The crew of ship n as stored in a ship file.
std::uint16_t shipCrewIn(const Bytes& shipFile, int n);
void setShipCrewIn(Bytes& shipFile, int n, std::uint16_t crew);

// 120 hull records; `crews` gives hull n's complement at index n - 1, hulls
// beyond it get 0.
Bytes hullFileBytes(const std::vector<std::uint16_t>& crews);

struct FixtureMessage {
    std::uint16_t player;
    std::string text;  // plain, with "\r" line breaks
};

// The texts of a transfer report as the players' inbox must show them.
std::string transferHeaderText();
std::string transferLineText(int donor, int amount, int requester);

// The two message files holding `messages` in order, texts back to back.
Bytes messageTextBytes(const std::vector<FixtureMessage>& messages);
Bytes messagePointerBytes(const std::vector<FixtureMessage>& messages);

// The messages the two files hold, in order, as a player's inbox reads them:
// each entry's player and decoded text.
std::vector<FixtureMessage> messagesIn(const Bytes& texts, const Bytes& pointers);
bool operator==(const FixtureMessage& a, const FixtureMessage& b);

// A game directory in a fresh scratch folder: `work` is the working folder
// (where Drask.ini and Drask.log live), `work/game` the game directory.
class GameFixture {
public:
    explicit GameFixture(TempDir::Reach reach = TempDir::Reach::kOwner);
    std::string gameDir() const { return work.file("game"); }
    std::string gameFile(const std::string& name) const { return work.file("game/" + name); }
    // gen.hst, ship.hst, hullspec.dat and empty message files.
    void writeGame(const std::vector<FixtureShip>& ships, const std::vector<std::uint16_t>& hullCrews);
    void writeSettings(const std::string& text) { writeTextFile(work.file("Drask.ini"), text); }
    void writeCrewReserve(int reserve);
    ProcessResult runDrask() const { return runProgram(draskExecutable(), {"game"}, work.path()); }

    TempDir work;
};

// The console of a complete run: banner, directory line, the configuration
// lines for `reserve` read from a settings file, and one Debug line per ship.
std::string completeRunConsole(int reserve);
std::string completeRunLog(int reserve);

// Cuts the journal at `path` back to its journal length, as a run stopped
// just before its mark leaves it (and as undo does before its first write);
// false when there is no journal there.
bool unmarkJournalAt(const std::string& path);

