// A mess.tmp past 2 GiB, and one close to the 4 GiB its 32-bit offsets
// reach, on a sparse file that costs no disk: a run that fits appends its
// reports after the file's bytes as on a small file; one whose reports would
// pass the format's reach stops with 73 before it changes anything.

#include <cstdint>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "PlanPreCheck.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

#if !defined(_WIN32)
void writeRequestGame(GameFixture& game) {
    game.writeGame({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 300}}, {250});
    game.writeCrewReserve(80);
}

std::uint64_t lengthOfFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return static_cast<std::uint64_t>(static_cast<std::streamoff>(file.tellg()));
}

// The file's bytes from `from` to its end.
Bytes tailOf(const std::string& path, std::uint64_t from) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(from));
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct Entry {
    std::uint16_t player;
    std::uint32_t offset;
    std::uint16_t length;
};

std::vector<Entry> entriesOf(const Bytes& pointers) {
    std::vector<Entry> entries;
    std::size_t count = pointers.size() < 2 ? 0 : std::size_t(pointers[0] | pointers[1] << 8);
    for (std::size_t k = 0; k < count && 2 + 8 * (k + 1) <= pointers.size(); ++k) {
        const unsigned char* e = pointers.data() + 2 + 8 * k;
        entries.push_back({std::uint16_t(e[0] | e[1] << 8),
                           std::uint32_t(e[2]) | std::uint32_t(e[3]) << 8 | std::uint32_t(e[4]) << 16 |
                               std::uint32_t(e[5]) << 24,
                           std::uint16_t(e[6] | e[7] << 8)});
    }
    return entries;
}
#endif

TEST(LargeMessageFile, ReportsGoAfterTwoOrFourGibibytesOrTheRunStopsBeforeAnyChange) {
#if defined(_WIN32)
    GTEST_SKIP() << "a sparse file of gibibytes costs real disk under wine";
#else
    // The same run on an empty mess.tmp gives the reports' bytes and entries.
    GameFixture small;
    writeRequestGame(small);
    ProcessResult smallRun = small.runDrask();
    ASSERT_EQ(smallRun.status, 0);
    const Bytes reports = readBytes(small.gameFile("mess.tmp"));
    const std::vector<Entry> smallEntries = entriesOf(readBytes(small.gameFile("messpnt.tmp")));
    ASSERT_FALSE(reports.empty());
    const std::uint64_t growth = reports.size();

    struct Case {
        const char* name;
        std::uint64_t length;  // of mess.tmp before the run, all of it a gap no entry points into
        int status;
    } cases[] = {
        {"just under 2 GiB, the reports crossing it", (std::uint64_t{1} << 31) - 8, 0},
        {"the reports ending at the longest file the format points into", kLongestTextFile - growth, 0},
        {"one byte more than that", kLongestTextFile - growth + 1, 73},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture game;
        writeRequestGame(game);
        ASSERT_EQ(truncate(game.gameFile("mess.tmp").c_str(), static_cast<off_t>(c.length)), 0);
        const Bytes ships = readBytes(game.gameFile("ship.hst"));
        const Bytes pointers = readBytes(game.gameFile("messpnt.tmp"));
        ProcessResult run = game.runDrask();
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(run.output, smallRun.output);
            EXPECT_EQ(lengthOfFile(game.gameFile("mess.tmp")), c.length + growth);
            EXPECT_TRUE(sameBytes(reports, tailOf(game.gameFile("mess.tmp"), c.length)));
            std::vector<Entry> entries = entriesOf(readBytes(game.gameFile("messpnt.tmp")));
            ASSERT_EQ(entries.size(), smallEntries.size());
            for (std::size_t k = 0; k < entries.size(); ++k) {
                EXPECT_EQ(entries[k].player, smallEntries[k].player);
                EXPECT_EQ(entries[k].offset, smallEntries[k].offset + c.length) << "entry " << k + 1;
                EXPECT_EQ(entries[k].length, smallEntries[k].length);
            }
            EXPECT_EQ(shipCrewIn(readBytes(game.gameFile("ship.hst")), 1), 250);
            // The turn is done: the next run finds it so.
            EXPECT_EQ(game.runDrask().status, 0);
            EXPECT_EQ(lengthOfFile(game.gameFile("mess.tmp")), c.length + growth);
        } else {
            const std::string line = "mess.tmp in game is too long for this run's reports: " +
                                     std::to_string(c.length) + " bytes and " + std::to_string(growth) +
                                     " more would pass the 4294967294 a message file can hold; nothing done. Once "
                                     "the waiting messages are sent and mess.tmp is shorter, run Drask again.\n";
            ASSERT_GE(run.output.size(), line.size());
            EXPECT_EQ(run.output.substr(run.output.size() - line.size()), line);
            const std::string log = readTextFile(game.work.file("Drask.log"));
            EXPECT_EQ(log.substr(log.size() - line.size()), line);
            EXPECT_EQ(lengthOfFile(game.gameFile("mess.tmp")), c.length);
            EXPECT_TRUE(sameBytes(pointers, readBytes(game.gameFile("messpnt.tmp"))));
            EXPECT_TRUE(sameBytes(ships, readBytes(game.gameFile("ship.hst")), shipFieldAt));
            EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl")));
        }
    }
#endif
}

// A run whose first report cannot be appended past 2 GiB (a file-size limit
// right there) puts its work back, and the rollback reads of mess.tmp only
// what lies past its length before the run: the game is as before, and the
// next run works the turn.
TEST(LargeMessageFile, ARunThatFailsPastTwoGibibytesPutsItsWorkBack) {
#if defined(_WIN32)
    GTEST_SKIP() << "a sparse file of gibibytes costs real disk under wine";
#else
    GameFixture game;
    writeRequestGame(game);
    const std::uint64_t length = (std::uint64_t{1} << 31) - 8;
    ASSERT_EQ(truncate(game.gameFile("mess.tmp").c_str(), static_cast<off_t>(length)), 0);
    const Bytes ships = readBytes(game.gameFile("ship.hst"));
    const Bytes pointers = readBytes(game.gameFile("messpnt.tmp"));
    int status = runInChild([&] {
        if (!limitFileSize(static_cast<long>(length + 4))) return 100;
        return game.runDrask().status;
    });
    ASSERT_NE(status, 100) << "could not set the limit";
    EXPECT_EQ(status, 74);
    EXPECT_EQ(lengthOfFile(game.gameFile("mess.tmp")), length);
    EXPECT_TRUE(sameBytes(pointers, readBytes(game.gameFile("messpnt.tmp"))));
    EXPECT_TRUE(sameBytes(ships, readBytes(game.gameFile("ship.hst")), shipFieldAt));
    ProcessResult next = game.runDrask();
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(shipCrewIn(readBytes(game.gameFile("ship.hst")), 1), 250);
    EXPECT_GT(lengthOfFile(game.gameFile("mess.tmp")), length);
#endif
}

}  // namespace
