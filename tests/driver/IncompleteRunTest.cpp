// Whole runs that cannot do all they were asked: each must say what it could
// not do, on the console and in the log, and end with its own status, while
// the host's files hold exactly what the run could do.

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace {

constexpr std::uint16_t kPlayer = 3;
constexpr int kReserve = 80;

// The worked example's request at ship 7 (three donors, one report) and a
// configuration request at ship 30: one report of each kind.
std::vector<FixtureShip> requestAndConfiguration(std::uint16_t requesterHull = 2) {
    return {
        {3, kPlayer, "uc1", 1200, 1500, 2, 200}, {7, kPlayer, "lcr", 1200, 1500, requesterHull, 100},
        {9, kPlayer, "uce", 1200, 1500, 2, 120}, {12, kPlayer, "uc5", 1200, 1500, 2, 300},
        {20, 4, "uce", 1200, 1500, 2, 500},      {30, 5, "con", 10, 10, 1, 50},
    };
}

const std::vector<std::pair<int, std::uint16_t>> kServedCrews = {{3, 190}, {9, 80}, {12, 250}, {7, 200}};

FixtureMessage configurationReport() {
    return {5, "-(c0000) Drask version 0.50 active.\r\rAs requested from ship ID#30Configurazione CrewRes : 80\r"};
}

constexpr const char* kUnprotected = "Could not write Drask.jnl: this run goes on unprotected against interruption.\n";

// The console of a complete run with `line` told right after ship n's Debug
// line (0: nowhere).
std::string consoleWith(int afterShip, const std::string& line) {
    std::string console = completeRunConsole(kReserve);
    if (afterShip == 0) return console;
    std::string debug = "Debug: " + std::to_string(afterShip) + "\n";
    std::size_t at = console.find(debug);
    return console.insert(at + debug.size(), line);
}

// Runs drask as the unprivileged user, so that permission bits hold: the
// executable is copied where that user may run it, and the working folder
// (the log's place) is left writable.
ProcessResult runUnprivileged(GameFixture& game) {
    std::string drask = game.work.file("drask");
    writeBytes(drask, readBytes(draskExecutable()));
    chmod(drask.c_str(), 0755);
    chmod(game.work.path().c_str(), 0777);
    chmod(game.work.file("Drask.ini").c_str(), 0644);
    return runProgram("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", drask, "game"},
                      game.work.path());
}

// Permissions for a run as the unprivileged user: the game folder and the
// message files writable by it, unless a case takes that away again.
void openToAll(GameFixture& game) {
    chmod(game.gameDir().c_str(), 0777);
    for (const char* name : {"ship.hst", "mess.tmp", "messpnt.tmp"}) chmod(game.gameFile(name).c_str(), 0666);
}

TEST(IncompleteRun, SaysWhatItCouldNotDoAndEndsWithItsOwnStatus) {
    struct Case {
        const char* name;
        bool unprivileged;
        std::function<void(GameFixture&)> damage;
        int status;
        int unprotectedAfter;  // ship whose Debug line the journal's failure follows; 0: none
        std::string endLines;  // told after the pass, on the console and in the log
        std::vector<std::pair<int, std::uint16_t>> crews;  // ships whose crew changed, and to what
        std::vector<FixtureMessage> reports;
        const char* missingFile;  // a message file the run must not create; null: none
    } cases[] = {
        {"the game folder and its files read-only", true,
         [](GameFixture& g) {
             for (const char* name : {"ship.hst", "mess.tmp", "messpnt.tmp"}) chmod(g.gameFile(name).c_str(), 0444);
             chmod(g.gameDir().c_str(), 0555);
         },
         74, 7,
         "3 ship records could not be written to ship.hst.\n"
         "1 report could not be added to mess.tmp and messpnt.tmp: mess.tmp cannot be opened for writing.\n",
         {}, {}, nullptr},
        {"ship.hst read-only", true, [](GameFixture& g) { chmod(g.gameFile("ship.hst").c_str(), 0444); }, 74, 0,
         "3 ship records could not be written to ship.hst.\n", {}, {configurationReport()}, nullptr},
        {"messpnt.tmp read-only", true, [](GameFixture& g) { chmod(g.gameFile("messpnt.tmp").c_str(), 0444); }, 74,
         0, "2 reports could not be added to mess.tmp and messpnt.tmp: messpnt.tmp cannot be opened for writing.\n",
         kServedCrews, {}, nullptr},
        {"mess.tmp missing", false, [](GameFixture& g) { std::remove(g.gameFile("mess.tmp").c_str()); }, 74, 0,
         "2 reports could not be added to mess.tmp and messpnt.tmp: mess.tmp is missing.\n", kServedCrews, {},
         "mess.tmp"},
        {"messpnt.tmp missing", false, [](GameFixture& g) { std::remove(g.gameFile("messpnt.tmp").c_str()); }, 74, 0,
         "2 reports could not be added to mess.tmp and messpnt.tmp: messpnt.tmp is missing.\n", kServedCrews, {},
         "messpnt.tmp"},
        {"no hull table anywhere", false, [](GameFixture& g) { std::remove(g.gameFile("hullspec.dat").c_str()); },
         74, 0,
         "1 crew request was not served: hullspec.dat is in neither the game directory nor the working "
         "directory.\n",
         {}, {configurationReport()}, nullptr},
        {"hull table unreadable", true, [](GameFixture& g) { chmod(g.gameFile("hullspec.dat").c_str(), 0); }, 74, 0,
         "1 crew request was not served: hullspec.dat could not be read.\n", {}, {configurationReport()}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unprivileged && !platformCanMakeWritesFail()) {
            std::printf("[ skipped  ] %s: needs a run as an unprivileged user\n", c.name);
            continue;
        }
        GameFixture game;
        game.writeGame(requestAndConfiguration(), {100, 250});
        game.writeCrewReserve(kReserve);
        Bytes shipsBefore = readBytes(game.gameFile("ship.hst"));
        if (c.unprivileged) openToAll(game);
        c.damage(game);

        ProcessResult r = c.unprivileged ? runUnprivileged(game) : game.runDrask();

        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, consoleWith(c.unprotectedAfter, kUnprotected) + c.endLines);
        EXPECT_EQ(readTextFile(game.work.file("Drask.log")),
                  completeRunLog(kReserve) + (c.unprotectedAfter ? kUnprotected : "") + c.endLines);
        Bytes ships = shipsBefore;
        for (const auto& change : c.crews) setShipCrewIn(ships, change.first, change.second);
        EXPECT_TRUE(sameBytes(ships, readBytes(game.gameFile("ship.hst")), shipFieldAt));
        for (const char* name : {"mess.tmp", "messpnt.tmp"}) {
            SCOPED_TRACE(name);
            bool texts = std::string(name) == "mess.tmp";
            if (c.missingFile && std::string(name) == c.missingFile) {
                EXPECT_FALSE(fileExists(game.gameFile(name)));
                continue;
            }
            Bytes expected = texts ? messageTextBytes(c.reports) : messagePointerBytes(c.reports);
            EXPECT_TRUE(sameBytes(expected, readBytes(game.gameFile(name))));
        }
    }
}

// A ship.hst that cannot be read ends the run before the pass with status 22,
// told on the console and in the log, and nothing in the game changes.
TEST(IncompleteRun, UnreadableShipFileEndsWithStatus22InTheLogToo) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    GameFixture game;
    game.writeGame(requestAndConfiguration(), {100, 250});
    game.writeCrewReserve(kReserve);
    openToAll(game);
    chmod(game.gameFile("ship.hst").c_str(), 0);
    Bytes shipsBefore = readBytes(game.gameFile("ship.hst"));

    ProcessResult r = runUnprivileged(game);

    EXPECT_EQ(r.status, 22);
    EXPECT_EQ(r.output, "Drask versione 0.50\nBy Quentarolo\n\nUsing game as game host directory\nCrewRes used: 80 \n"
                        "Failed to read ship data.\n");
    EXPECT_EQ(readTextFile(game.work.file("Drask.log")), completeRunLog(kReserve) + "Failed to read ship data.\n");
    EXPECT_TRUE(sameBytes(shipsBefore, readBytes(game.gameFile("ship.hst")), shipFieldAt));
    EXPECT_TRUE(sameBytes({}, readBytes(game.gameFile("mess.tmp"))));
    EXPECT_TRUE(sameBytes({0, 0}, readBytes(game.gameFile("messpnt.tmp"))));
}

// A hull number the table has no record for is the player's data, not a
// fault of the run: the request is left alone and the run ends as a good one.
TEST(IncompleteRun, HullNumberOutsideTheTableIsNoFailure) {
    for (std::uint16_t hull : {0, 121}) {
        SCOPED_TRACE(hull);
        GameFixture game;
        game.writeGame(requestAndConfiguration(hull), {100, 250});
        game.writeCrewReserve(kReserve);
        Bytes shipsBefore = readBytes(game.gameFile("ship.hst"));
        ProcessResult r = game.runDrask();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, completeRunConsole(kReserve));
        EXPECT_EQ(readTextFile(game.work.file("Drask.log")), completeRunLog(kReserve));
        EXPECT_TRUE(sameBytes(shipsBefore, readBytes(game.gameFile("ship.hst")), shipFieldAt));
        EXPECT_TRUE(sameBytes(messageTextBytes({configurationReport()}), readBytes(game.gameFile("mess.tmp"))));
    }
}

}  // namespace
