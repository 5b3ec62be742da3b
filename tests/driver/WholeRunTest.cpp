// Whole runs of drask as a process on small game directories, compared byte
// for byte with what the host's files must hold afterwards.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace {

// Owner of four of the five ships in workedExample; the fifth belongs to player 4, so every
// expected transfer and the one report in WorkedExamples concern this player.
constexpr std::uint16_t kPlayer = 3;

// A player's transfers go into a single message: header() once, then one line() for each gift in
// the order the gifts are made. The expected texts below are built the same way, so a changed
// order of donors shows up as a byte difference.
std::string header() { return transferHeaderText(); }
std::string line(int donor, int amount, int requester) { return transferLineText(donor, amount, requester); }

// Ships 3, 7, 9 and 12 share a place, an owner and a hull, and only ship 7 asks. Ship 20 stands at
// the same place with 500 crew to spare but has another owner, so its crew must stay as it is. The
// code of ship 3 is left open because it decides how much that ship gives.
std::vector<FixtureShip> workedExample(const char* ship3Code) {
    return {
        {3, kPlayer, ship3Code, 1200, 1500, 2, 200}, {7, kPlayer, "lcr", 1200, 1500, 2, 100},
        {9, kPlayer, "uce", 1200, 1500, 2, 120},     {12, kPlayer, "uc5", 1200, 1500, 2, 300},
        {20, 4, "uce", 1200, 1500, 2, 500},
    };
}

// Everything a run leaves behind.
struct RunOutcome {
    ProcessResult process;
    // The contents of ship.hst, mess.tmp and messpnt.tmp after the run, in that order.
    Bytes ships, text, pointers;
    // Read from the working directory rather than the game directory, so the log plays no part in
    // the comparison of folder names.
    std::string log;
    std::vector<std::string> folderBefore, gameFolder;  // the names in it before and after, sorted
};

// Directory iteration has no specified order, so the names are sorted to make two listings
// comparable. Subdirectories are named but not entered.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The first listing has to be taken before the process starts, since expectRun works out from it
// which files the run added. Everything else is read once the process has ended.
RunOutcome runOn(GameFixture& game) {
    RunOutcome out;
    out.folderBefore = namesIn(game.gameDir());
    out.process = game.runDrask();
    out.gameFolder = namesIn(game.gameDir());
    out.ships = readBytes(game.gameFile("ship.hst"));
    out.text = readBytes(game.gameFile("mess.tmp"));
    out.pointers = readBytes(game.gameFile("messpnt.tmp"));
    out.log = readTextFile(game.work.file("Drask.log"));
    return out;
}

// A default-constructed value stands for a run that changes nothing: no crew differs, no player is
// told anything, and no journal is expected.
struct ExpectedRun {
    std::vector<std::pair<int, std::uint16_t>> crews;  // ships whose crew changed, and to what
    // Listed in the order they stand in the message files; both the text bytes and the pointer
    // bytes are computed from this one list.
    std::vector<FixtureMessage> reports;
};

// The expected ship file is the old one with only the listed crews patched in, so a stray write to
// any other byte fails the comparison too. The reserve is passed as configured, even when
// negative, because the console and log expectations are built from it.
void expectRun(const RunOutcome& out, const Bytes& shipsBefore, const ExpectedRun& expected, int reserve) {
    Bytes ships = shipsBefore;
    for (const auto& change : expected.crews) setShipCrewIn(ships, change.first, change.second);
    EXPECT_EQ(out.process.status, 0);
    EXPECT_EQ(out.process.output, completeRunConsole(reserve));
    EXPECT_EQ(out.log, completeRunLog(reserve));
    EXPECT_TRUE(sameBytes(ships, out.ships, shipFieldAt));
    EXPECT_TRUE(sameBytes(messageTextBytes(expected.reports), out.text));
    EXPECT_TRUE(sameBytes(messagePointerBytes(expected.reports), out.pointers));
    // A run that changed the game leaves its journal, marked complete, so
    // that running it again does nothing; one that changed nothing leaves
    // none.
    std::vector<std::string> folder = out.folderBefore;
    // A report alone is enough to expect the journal. A gift of 0 leaves all crews equal but is
    // still reported, and so still counts as a change. The name is appended at the end, hence the
    // sort that follows.
    if (!expected.crews.empty() || !expected.reports.empty()) folder.push_back("Drask.jnl");
    std::sort(folder.begin(), folder.end());
    EXPECT_EQ(out.gameFolder, folder);
}

// Ship 7 has 100 of 250 and needs 150. As uc1, ship 3 gives 10, ship 9 gives the 40 it has above
// the reserve of 80, and ship 12, a uc5, gives 50, which leaves ship 7 at 200. As uce, ship 3
// gives 120, ship 9 gives only the 30 still needed, and ship 12 is not drawn on.
TEST(WholeRun, WorkedExamples) {
    struct Case {
        const char* ship3Code;
        ExpectedRun expected;
    } cases[] = {
        {"uc1",
         {{{3, 190}, {9, 80}, {12, 250}, {7, 200}},
          {{kPlayer, header() + line(3, 10, 7) + line(9, 40, 7) + line(12, 50, 7)}}}},
        {"uce", {{{3, 80}, {9, 90}, {7, 250}}, {{kPlayer, header() + line(3, 120, 7) + line(9, 30, 7)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ship3Code);
        GameFixture game;
        game.writeGame(workedExample(c.ship3Code), {100, 250});
        game.writeCrewReserve(80);
        // Must be read before runOn, which lets the process rewrite this file.
        Bytes before = readBytes(game.gameFile("ship.hst"));
        expectRun(runOn(game), before, c.expected, 80);
    }
}

// In the first game ship 4 needs 190 but gets 90, the most a uc9 gives here. Ship 3 gets nothing
// because "Lcr" is not taken as a request, whereas "CoN" does work as a configuration, and ship 5
// is one step away in x.
TEST(WholeRun, SmallGames) {
    struct Case {
        const char* name;
        std::vector<FixtureShip> ships;
        std::vector<std::uint16_t> hullCrews;
        int reserve;
        ExpectedRun expected;
    } cases[] = {
        {"a configuration and transfers share the message files",
         {{1, 5, "CoN", 10, 10, 1, 50},
          {2, 6, "uc9", 40, 40, 1, 300},
          {3, 6, "Lcr", 40, 40, 1, 10},
          {4, 6, "lcr", 40, 40, 1, 10},
          {5, 6, "uce", 41, 40, 1, 300}},
         {200},
         60,
         {{{2, 210}, {4, 100}},
          {{5, "-(c0000) Drask version 0.50 active.\r\rAs requested from ship ID#1"
               "Configurazione CrewRes : 60\r"},
           {6, header() + line(2, 90, 4)}}}},
        // Donors with no request beside them, a full requester, a request without donors.
        {"nothing to do leaves every file as it was",
         {{1, 2, "uce", 5, 5, 1, 300},
          {2, 2, "lcr", 9, 9, 1, 200},
          {3, 2, "uc5", 9, 9, 1, 300},
          {4, 2, "lcr", 7, 7, 1, 10}},
         {200},
         80,
         {}},
        // A slot of owner 0 holds no ship, whatever its code says.
        {"empty slots neither ask, nor give, nor are told",
         {{1, 0, "lcr", 10, 10, 1, 100}, {2, 0, "uce", 10, 10, 1, 200}, {3, 0, "con", 10, 10, 1, 0}},
         {250},
         80,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture game;
        game.writeGame(c.ships, c.hullCrews);
        game.writeCrewReserve(c.reserve);
        Bytes before = readBytes(game.gameFile("ship.hst"));
        expectRun(runOn(game), before, c.expected, c.reserve);
    }
}

// Sums all 500 slots. Even with 65535 in each the total is 32767500, which fits an unsigned long.
unsigned long crewOnBoard(const Bytes& shipFile) {
    unsigned long crew = 0;
    for (int n = 1; n <= 500; ++n) crew += shipCrewIn(shipFile, n);
    return crew;
}

// Crews, complements and reserves at the edges of their fields: crew is
// moved, never made or lost, and the bytes are exactly the expected ones.
// The rows whose values all lie below 32768 are every real game's, where
// drask has always left these bytes.
TEST(WholeRun, CrewArithmeticAtTheEdges) {
    // The mixed row: ship 2, a uc5, gives 50 of its 65535, ship 3 gives 32768 - 80 = 32688, and
    // the requester ends at 32738, 30 short of its complement. Rows with a requester above its
    // complement must do nothing; read as signed, 65535 would be -1 and look like a shortage.
    struct Case {
        const char* name;
        std::uint16_t complement;
        std::vector<FixtureShip> ships;  // ship 1 asks; the others give, in ship order
        int reserve;
        ExpectedRun expected;
    } cases[] = {
        {"32767 given at a reserve of 0", 32767,
         {{1, 2, "lcr", 10, 10, 1, 0}, {2, 2, "uce", 10, 10, 1, 32767}}, 0,
         {{{2, 0}, {1, 32767}}, {{2, header() + line(2, 32767, 1)}}}},
        {"a donor at a reserve of 32767 gives 0", 32767,
         {{1, 2, "lcr", 10, 10, 1, 0}, {2, 2, "uce", 10, 10, 1, 32767}}, 32767,
         {{{2, 32767}, {1, 0}}, {{2, header() + line(2, 0, 1)}}}},
        {"a requester at its complement of 32767", 32767,
         {{1, 2, "lcr", 10, 10, 1, 32767}, {2, 2, "uce", 10, 10, 1, 100}}, 0, {}},
        {"a complement of 0", 0, {{1, 2, "lcr", 10, 10, 1, 0}, {2, 2, "uce", 10, 10, 1, 32767}}, 80, {}},
        {"a negative reserve counts as 0", 32767,
         {{1, 2, "lcr", 10, 10, 1, 1}, {2, 2, "uce", 10, 10, 1, 32767}, {3, 2, "uc5", 10, 10, 1, 32767}}, -1,
         {{{2, 1}, {1, 32767}}, {{2, header() + line(2, 32766, 1)}}}},
        {"a donor of 0 at the lowest reserve", 32767,
         {{1, 2, "lcr", 10, 10, 1, 0}, {2, 2, "uce", 10, 10, 1, 0}}, -32768,
         {{{2, 0}, {1, 0}}, {{2, header() + line(2, 0, 1)}}}},
        {"65535 given whole", 65535, {{1, 2, "lcr", 10, 10, 1, 0}, {2, 2, "uce", 10, 10, 1, 65535}}, 0,
         {{{2, 0}, {1, 65535}}, {{2, header() + line(2, 65535, 1)}}}},
        {"a requester at 32768 filled to 65535", 65535,
         {{1, 2, "lcr", 10, 10, 1, 32768}, {2, 2, "uce", 10, 10, 1, 65535}}, 32767,
         {{{2, 32768}, {1, 65535}}, {{2, header() + line(2, 32767, 1)}}}},
        {"a complement of 32768 from a capped and a whole donor", 32768,
         {{1, 2, "lcr", 10, 10, 1, 0}, {2, 2, "uc5", 10, 10, 1, 65535}, {3, 2, "uce", 10, 10, 1, 32768}}, 80,
         {{{2, 65485}, {3, 80}, {1, 32738}}, {{2, header() + line(2, 50, 1) + line(3, 32688, 1)}}}},
        {"two donors of 65535 above a reserve of 32767", 65535,
         {{1, 2, "lcr", 10, 10, 1, 0}, {2, 2, "uce", 10, 10, 1, 65535}, {3, 2, "uce", 10, 10, 1, 65535}}, 32767,
         {{{2, 32767}, {3, 32768}, {1, 65535}},
          {{2, header() + line(2, 32768, 1) + line(3, 32767, 1)}}}},
        {"a donor of 32768 at a negative reserve", 65535,
         {{1, 2, "lcr", 10, 10, 1, 0}, {2, 2, "uce", 10, 10, 1, 32768}}, -5,
         {{{2, 0}, {1, 32768}}, {{2, header() + line(2, 32768, 1)}}}},
        {"a requester of 65535 above its complement of 250", 250,
         {{1, 2, "lcr", 10, 10, 1, 65535}, {2, 2, "uce", 10, 10, 1, 500}}, 80, {}},
        {"a requester of 32768 above a complement of 0", 0,
         {{1, 2, "lcr", 10, 10, 1, 32768}, {2, 2, "uce", 10, 10, 1, 65535}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture game;
        game.writeGame(c.ships, {c.complement});
        game.writeCrewReserve(c.reserve);
        Bytes before = readBytes(game.gameFile("ship.hst"));
        RunOutcome out = runOn(game);
        // Checked apart from expectRun because it does not rely on the table: a row whose expected
        // crews did not add up would fail here even if the program agreed with it.
        EXPECT_EQ(crewOnBoard(out.ships), crewOnBoard(before));
        expectRun(out, before, c.expected, c.reserve);
    }
}

// The directory holds an empty gen.hst and no ship.hst. The reserve is still reported and the log
// holds all that a complete run logs, with the failure as one further line, so the configuration
// is done before the ships are read.
TEST(WholeRun, MissingShipFileEndsWithStatus22AfterTheConfiguration) {
    GameFixture game;
    writeTextFile(game.gameFile("gen.hst"), "");
    game.writeCrewReserve(80);
    ProcessResult r = game.runDrask();
    EXPECT_EQ(r.status, 22);
    EXPECT_EQ(r.output,
              "Drask versione 0.50\nBy Quentarolo\n\nUsing game as game host directory\nCrewRes used: 80 \n"
              "Failed to read ship data.\n");
    EXPECT_EQ(readTextFile(game.work.file("Drask.log")), completeRunLog(80) + "Failed to read ship data.\n");
}

}  // namespace
