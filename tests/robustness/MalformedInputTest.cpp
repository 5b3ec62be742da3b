// Whole runs of drask as a process on game directories whose files are cut
// short, counted wrong or filled with garbage, and on game directories typed
// in unusual ways. Whatever the input, no crew may be created or destroyed,
// no file may grow, and the message files must stay readable.

#include <functional>

#include <gtest/gtest.h>

#include "GameFile.h"
#include "RobustRun.h"
#include "ShipFile.h"

namespace {

constexpr std::size_t recordsInFile(std::size_t length) { return length < 2 ? 0 : (length - 2) / kFixtureShipRecord; }

long crewOfCompleteRecords(const Bytes& ships) {
    long sum = 0;
    for (std::size_t n = 1; n <= recordsInFile(ships.size()) && n <= 500; ++n)
        sum += shipCrewIn(ships, static_cast<int>(n));
    return sum;
}

std::string consoleLine(const std::string& console, const std::string& start) {
    std::size_t at = console.find(start);
    return at == std::string::npos ? "" : console.substr(at, console.find('\n', at) - at);
}

void cutShipFile(RepresentativeGame& game, std::size_t length) {
    Bytes ships = readBytes(game.fixture.gameFile("ship.hst"));
    ships.resize(length);
    writeBytes(game.fixture.gameFile("ship.hst"), ships);
}

void cutHullFile(RepresentativeGame& game, std::size_t length) {
    Bytes hulls = readBytes(game.fixture.gameFile("hullspec.dat"));
    hulls.resize(length);
    writeBytes(game.fixture.gameFile("hullspec.dat"), hulls);
}

Bytes garbage(std::size_t n) {
    Bytes bytes(n);
    std::uint32_t state = 12345;
    for (std::uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

void writeSettingsBytes(RepresentativeGame& game, const Bytes& bytes) {
    writeBytes(game.fixture.work.file("Drask.ini"), bytes);
}

TEST(MalformedInput, WholeRunsKeepCrewAndFilesWhole) {
    constexpr int kAll = -1;  // the three reports of the intact game
    struct Case {
        const char* name;
        std::function<void(RepresentativeGame&)> damage;
        int reportsAdded;          // kAll: as the intact game; otherwise that many
        bool shipsUnchanged;       // no record may be written at all
        const char* reserveShown;  // the console's crew reserve line
        int status = 0;            // 74: a record or a report could not be written; the run says so and puts
                                   // back all it did
    } cases[] = {
        {"ship file of zero bytes", [](RepresentativeGame& g) { cutShipFile(g, 0); }, 0, true, "80"},
        {"ship file of its header only", [](RepresentativeGame& g) { cutShipFile(g, 2); }, 0, true, "80"},
        // The requester's crew and name lie past the end: it must not take
        // crew it has no field for. Its crew reads as the end-of-file value,
        // above any complement, so it asks for nothing.
        {"ship file cut inside the requester's record",
         [](RepresentativeGame& g) { cutShipFile(g, fixtureShipOffset(7) + kFixtureShipCrew); }, 0, true, "80"},
        {"ship file cut inside a donor's record",
         [](RepresentativeGame& g) { cutShipFile(g, fixtureShipOffset(12) + kFixtureShipCrew + 1); }, 0, true, "80",
         74},
        {"ship file cut after the first request's ships",
         [](RepresentativeGame& g) { cutShipFile(g, fixtureShipOffset(13)); }, 1, false, "80"},
        {"hull file of zero bytes", [](RepresentativeGame& g) { cutHullFile(g, 0); }, 1, true, "80"},
        {"hull file of one record", [](RepresentativeGame& g) { cutHullFile(g, kFixtureHullRecord); }, 2, false, "80"},
        {"hull file cut inside hull 2's crew",
         [](RepresentativeGame& g) { cutHullFile(g, kFixtureHullRecord + kFixtureHullCrew + 1); }, 2, false, "80"},
        {"settings of binary garbage", [](RepresentativeGame& g) { writeSettingsBytes(g, garbage(4096)); }, kAll, false,
         "80"},
        {"settings with garbage around the key",
         [](RepresentativeGame& g) {
             Bytes text = bytesOf("[Drask 0.50]\n");
             Bytes junk = garbage(3000);
             for (std::uint8_t& b : junk)
                 if (b == '\n' || b == '\r' || b == '[') b = 'x';
             text.insert(text.end(), junk.begin(), junk.end());
             Bytes key = bytesOf("\nCrewRes=60\n");
             text.insert(text.end(), key.begin(), key.end());
             writeSettingsBytes(g, text);
         },
         kAll, false, "60"},
        {"settings with lines of 10,000 characters",
         [](RepresentativeGame& g) {
             g.fixture.writeSettings(std::string(10000, '[') + "\n[Drask 0.50]\n" + std::string(10000, 'C') +
                                     "\nCrewRes=60\n" + std::string(10000, ';') + "\n");
         },
         kAll, false, "60"},
        {"a key of 10,000 characters",
         [](RepresentativeGame& g) {
             g.fixture.writeSettings("[Drask 0.50]\nCrewRes=" + std::string(10000, '7') + "\n");
         },
         kAll, false, nullptr},
        // A pointer file whose count runs far past its entries is damaged:
        // sends are refused, and the crew that moved is put back.
        {"message count far beyond the pointer file",
         [](RepresentativeGame& g) {
             Bytes pointers = readBytes(g.fixture.gameFile("messpnt.tmp"));
             putUInt16(pointers, 0, 60000);
             writeBytes(g.fixture.gameFile("messpnt.tmp"), pointers);
         },
         0, true, "80", 74},
        {"message entries pointing far beyond mess.tmp",
         [](RepresentativeGame& g) {
             Bytes pointers = readBytes(g.fixture.gameFile("messpnt.tmp"));
             putUInt32(pointers, 2 + 2, 0x7FFFFFF0u);
             putUInt16(pointers, 2 + 8 + 6, 0xFFFF);
             writeBytes(g.fixture.gameFile("messpnt.tmp"), pointers);
         },
         kAll, false, "80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepresentativeGame game;
        c.damage(game);
        const Input before = inputOf(game);
        ProcessResult run = game.fixture.runDrask();
        const Input after = inputOf(game);

        EXPECT_EQ(run.status, c.status);
        if (c.reserveShown) {
            EXPECT_EQ(consoleLine(run.output, "CrewRes used: "), std::string("CrewRes used: ") + c.reserveShown + " ");
        }
        ASSERT_EQ(after.ships.size(), before.ships.size());
        EXPECT_EQ(crewOfCompleteRecords(after.ships), crewOfCompleteRecords(before.ships));
        if (c.shipsUnchanged) {
            EXPECT_TRUE(sameBytes(before.ships, after.ships));
        }

        // What was there stays, and the count grows by the reports sent.
        ASSERT_GE(after.texts.size(), before.texts.size());
        EXPECT_TRUE(sameBytes(before.texts, Bytes(after.texts.begin(), after.texts.begin() + before.texts.size())));
        int added = getUInt16(after.pointers, 0) - getUInt16(before.pointers, 0);
        EXPECT_EQ(added, c.reportsAdded == kAll ? 3 : c.reportsAdded);
        if (added == 0) {
            EXPECT_TRUE(sameBytes(before.pointers, after.pointers));
        }
    }
}

// Records past the end of a short ship file were read as end-of-file values;
// writing one back would invent a ship and grow the file.
TEST(MalformedInput, ShortShipFileTakesOnlyRecordsItHolds) {
    TempDir folder;
    GameDir = folder.path().c_str();
    const Bytes file = shipFileBytes({{1, 3, "lcr", 5, 5, 1, 40}, {2, 3, "uce", 5, 5, 1, 90}});
    struct Case {
        std::size_t length;
        std::int16_t ship;
        bool written;
    } cases[] = {
        {fixtureShipOffset(3), 2, true},
        {fixtureShipOffset(3) - 1, 2, false},
        {fixtureShipOffset(2) + kFixtureShipCrew, 2, false},
        {0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("file of " + std::to_string(c.length) + " bytes, ship " + std::to_string(c.ship));
        Bytes shortFile(file.begin(), file.begin() + static_cast<long>(c.length));
        writeBytes(folder.file("ship.hst"), shortFile);
        std::unique_ptr<SHIPDATA[]> ships(loadShips());
        ASSERT_NE(ships, nullptr);
        ships[c.ship].crew = 7;
        EXPECT_EQ(writeShip(c.ship, ships[c.ship]), c.written);
        Bytes expected = shortFile;
        if (c.written) setShipCrewIn(expected, c.ship, 7);
        EXPECT_TRUE(sameBytes(expected, readBytes(folder.file("ship.hst"))));
    }
    GameDir.clear();
}

TEST(MalformedInput, GameDirectoryTypedInOtherWays) {
    struct Case {
        const char* name;
        const char* folder;    // the game's folder, under the working folder
        std::string argument;  // as typed; "@" stands for the working folder's own name
    } cases[] = {
        {"with spaces", "my game", "my game"},
        {"with spaces and a trailing separator", "my game", "my game/"},
        {"relative from a subfolder", "games/one", "./games/../games/one"},
        {"relative through the parent", "my game", "../@/my game"},
        {"backslashes and spaces", "old games/my game", "old games\\my game\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Where the working folder is the root of a drive of its own, nothing lies above it.
        if (platformHasDriveLetters() && c.argument.find('@') != std::string::npos) continue;
        RepresentativeGame game;
        const std::string folder = game.fixture.work.file(c.folder);
        std::string parent = folder.substr(0, folder.rfind('/'));
        if (!fileExists(parent)) makeDirectory(parent);
        ASSERT_EQ(std::rename(game.fixture.gameDir().c_str(), folder.c_str()), 0);
        std::string argument = c.argument;
        std::size_t at = argument.find('@');
        if (at != std::string::npos) {
            const std::string& work = game.fixture.work.path();
            argument.replace(at, 1, work.substr(work.rfind('/') + 1));
        }

        ProcessResult run = runProgram(draskExecutable(), {argument}, game.fixture.work.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("Using " + argument + " as game host directory\n"), std::string::npos);
        Bytes pointers = readBytes(folder + "/messpnt.tmp");
        EXPECT_EQ(getUInt16(pointers, 0), 2 + 3) << "the three reports reach the game's own files";
        EXPECT_NE(readBytes(folder + "/ship.hst"), game.shipsBefore) << "the crew moved in the game's own file";
    }
}

}  // namespace
