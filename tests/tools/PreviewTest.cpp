// drasktool preview against real runs: on the demo game and on random games,
// the writes and reports it predicts are the files a run of drask then
// leaves, and the preview itself changes nothing.

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "GameMaker.h"
#include "ToolProcess.h"

namespace {

using Json = nlohmann::ordered_json;

struct GameFiles {
    Bytes ships, text, pointers;
};

GameFiles readGameFiles(const std::string& gameDir) {
    return {readBytes(gameDir + "/ship.hst"), readBytes(gameDir + "/mess.tmp"), readBytes(gameDir + "/messpnt.tmp")};
}

// What the preview says the files will hold after the run.
GameFiles predictedFiles(const Json& preview, const Bytes& shipsBefore) {
    GameFiles files{shipsBefore, {}, {}};
    for (const Json& w : preview["finalCrews"]) setShipCrewIn(files.ships, w["ship"], w["crewAfter"]);
    std::vector<FixtureMessage> reports;
    for (const Json& r : preview["reports"]) reports.push_back({r["player"], r["text"]});
    files.text = messageTextBytes(reports);
    files.pointers = messagePointerBytes(reports);
    return files;
}

struct Predicted {
    std::size_t writes = 0;
    std::size_t reports = 0;
};

// Writes the game in a scratch folder, previews it, runs drask on it (both
// in the game directory, where the game maker puts Drask.ini) and compares.
Predicted expectPreviewIsTheRun(const GameDescription& description) {
    TempDir work;
    std::string gameDir = work.file("game");
    makeDirectory(gameDir);
    std::string error;
    EXPECT_TRUE(writeGame(description, gameDir, error)) << error;
    GameFiles before = readGameFiles(gameDir);

    Json preview = runToolJson({"preview", "."}, gameDir);
    GameFiles untouched = readGameFiles(gameDir);
    EXPECT_TRUE(sameBytes(before.ships, untouched.ships, shipFieldAt)) << "the preview wrote ship.hst";
    EXPECT_TRUE(sameBytes(before.text, untouched.text)) << "the preview wrote mess.tmp";
    EXPECT_TRUE(sameBytes(before.pointers, untouched.pointers)) << "the preview wrote messpnt.tmp";
    EXPECT_FALSE(fileExists(gameDir + "/Drask.log"));

    ProcessResult run = runProgram(draskExecutable(), {"."}, gameDir);
    EXPECT_EQ(run.status, 0);
    std::uint16_t shown = static_cast<std::uint16_t>(preview["crewReserve"].get<int>());
    EXPECT_NE(run.output.find("CrewRes used: " + std::to_string(shown) + " \n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("INI file not found!!\n") == std::string::npos,
              preview["reserveFromSettings"].get<bool>());

    // A script compares a report told before the run with the message the
    // run then sent: the same text, byte for byte.
    Json sent = runToolJson({"messages", "."}, gameDir);
    EXPECT_EQ(sent["messagesInFiles"], preview["reports"].size());
    for (std::size_t r = 0; r < preview["reports"].size() && r < sent["messages"].size(); ++r) {
        EXPECT_EQ(sent["messages"][r]["text"], preview["reports"][r]["text"]) << "report " << r + 1;
        EXPECT_EQ(sent["messages"][r]["lines"], preview["reports"][r]["lines"]) << "report " << r + 1;
    }

    GameFiles expected = predictedFiles(preview, before.ships);
    GameFiles after = readGameFiles(gameDir);
    EXPECT_TRUE(sameBytes(expected.ships, after.ships, shipFieldAt));
    EXPECT_TRUE(sameBytes(expected.text, after.text)) << "mess.tmp";
    EXPECT_TRUE(sameBytes(expected.pointers, after.pointers)) << "messpnt.tmp";
    return {preview["writes"].size(), preview["reports"].size()};
}

int pick(std::mt19937& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// A game with few players at few places, so that requests and donors meet:
// every order code, in exact and other cases, hulls without a record, crews
// around the reserve and near the 16-bit limits, reserves from none to
// negative.
GameDescription randomGame(unsigned seed) {
    std::mt19937 rng(seed);
    GameDescription game;
    int hulls = pick(rng, 1, 6);
    for (int h = 1; h <= hulls; ++h)
        game.hulls.push_back({h, "Hull " + std::to_string(h), static_cast<std::uint16_t>(pick(rng, 0, 400))});
    const int reserves[] = {0, 20, 80, 150, 9999, -30};
    game.hasCrewReserve = pick(rng, 0, 4) != 0;
    game.crewReserve = reserves[pick(rng, 0, 5)];

    const char* codes[] = {"lcr", "lcr", "lcr", "uce", "uc1", "uc5", "uc9", "uce", "con", "CoN", "LCR", "uC5", "xyz", ""};
    const std::uint16_t places[][2] = {{100, 100}, {100, 101}, {2000, 2000}, {65535, 0}};
    std::vector<int> numbers(500);
    for (int n = 1; n <= 500; ++n) numbers[static_cast<std::size_t>(n - 1)] = n;
    std::shuffle(numbers.begin(), numbers.end(), rng);
    numbers.resize(static_cast<std::size_t>(pick(rng, 20, 150)));
    if (seed % 2) numbers.push_back(500);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (int n : numbers) {
        ShipLine ship;
        ship.number = n;
        ship.owner = static_cast<std::uint16_t>(pick(rng, 0, 3));
        ship.code = codes[pick(rng, 0, static_cast<int>(std::size(codes)) - 1)];
        const std::uint16_t* place = places[pick(rng, 0, 3)];
        ship.x = place[0];
        ship.y = place[1];
        int hull = pick(rng, 0, hulls + 1);
        ship.hull = static_cast<std::uint16_t>(pick(rng, 0, 9) == 0 ? 121 : hull);
        ship.crew = static_cast<std::uint16_t>(pick(rng, 0, 19) == 0 ? pick(rng, 65000, 65535) : pick(rng, 0, 400));
        ship.name = "Ship " + std::to_string(n);
        game.ships.push_back(ship);
    }
    return game;
}

TEST(Preview, TheDemoGame) {
    std::ifstream in(DRASK_DEMO_DESCRIPTION);
    GameDescription demo;
    std::string error;
    ASSERT_TRUE(parseGameDescription(in, demo, error)) << error;
    Predicted predicted = expectPreviewIsTheRun(demo);
    EXPECT_GT(predicted.writes, 0u);
    EXPECT_GT(predicted.reports, 0u);
}

TEST(Preview, RandomGames) {
    Predicted total;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Predicted predicted = expectPreviewIsTheRun(randomGame(seed));
        total.writes += predicted.writes;
        total.reports += predicted.reports;
    }
    // The games must give the pass work to do, or the comparisons prove little.
    EXPECT_GT(total.writes, 50u);
    EXPECT_GT(total.reports, 20u);
}

TEST(Preview, HumanOutputAndTheSettingsFileAsked) {
    GameFixture game;
    game.writeGame({{3, 3, "uc1", 1200, 1500, 1, 200}, {7, 3, "lcr", 1200, 1500, 1, 100}, {9, 5, "con", 0, 0, 1, 0}},
                   {250});
    writeTextFile(game.work.file("other.ini"), "[Drask 0.50]\nCrewRes=195\n");
    ToolRun run = runTool({"preview", "game", "--ini", "other.ini"}, game.work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Crew reserve: 195 (from other.ini)\n"
              "\n"
              "Ship records the next run would write: 2; 2 of them change a crew, in order:\n"
              "    ship   3 (player 3): crew 200 -> 195\n"
              "    ship   7 (player 3): crew 100 -> 105\n"
              "\n"
              "Reports the next run would send (2):\n"
              "    Report 1 for player 3:\n"
              "        -(z0000) Drask version 0.50 \n"
              "        \n"
              "        Ship ID#3 give 5 of crew to ship ID#7\n"
              "    Report 2 for player 5:\n"
              "        -(c0000) Drask version 0.50 active.\n"
              "        \n"
              "        As requested from ship ID#9Configurazione CrewRes : 195\n"
              "\n"
              "The next run would end with status 0.\n");

    ToolRun idle = runTool({"preview", "game", "--ini", "missing.ini"}, game.work.path());
    EXPECT_NE(idle.out.find("Crew reserve: 80 (built in: missing.ini gives none)\n"), std::string::npos) << idle.out;
    game.writeGame({{1, 2, "uce", 5, 5, 1, 300}}, {200});
    EXPECT_EQ(runTool({"preview", "game"}, game.work.path()).out,
              "Crew reserve: 80 (built in: Drask.ini gives none)\n"
              "The next run would write no ship and send no report.\n"
              "\n"
              "The next run would end with status 0.\n");
}

// A run that would stop before it looks at the journal has no work to show:
// the preview is its status and its line alone, with no empty line before.
TEST(Preview, ARunThatStopsBeforeItsWorkShowsItsEndAlone) {
    GameFixture game;
    game.writeGame({{7, 3, "lcr", 1200, 1500, 1, 100}}, {250});
    makeDirectory(game.work.file("Drask.log"));
    ToolRun run = runTool({"preview", "game"}, game.work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("The next run would end with status 1, saying:\n", 0), 0u) << run.out;
}

// A donor at the reserve is written with the crew it had: the human list
// counts every write and shows only those that change a crew; the JSON
// document keeps every write.
TEST(Preview, TheHumanListShowsOnlyTheWritesThatChangeACrew) {
    struct Case {
        const char* what;
        std::vector<FixtureShip> ships;
        std::string list;  // from its line to the empty line after it
        std::size_t writes;
    } cases[] = {
        {"one donor of two at the reserve",
         {{3, 3, "uce", 1200, 1500, 1, 80}, {5, 3, "uc1", 1200, 1500, 1, 200}, {7, 3, "lcr", 1200, 1500, 1, 100}},
         "Ship records the next run would write: 3; 2 of them change a crew, in order:\n"
         "    ship   5 (player 3): crew 200 -> 190\n"
         "    ship   7 (player 3): crew 100 -> 110\n\n",
         3},
        {"every donor at the reserve",
         {{3, 3, "uce", 1200, 1500, 1, 80}, {7, 3, "lcr", 1200, 1500, 1, 100}},
         "Ship records the next run would write: 2; none of them changes a crew.\n\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        game.writeGame(c.ships, {250});
        game.writeCrewReserve(80);
        ToolRun run = runTool({"preview", "game"}, game.work.path());
        EXPECT_EQ(run.status, 0) << run.err;
        std::size_t at = run.out.find("Ship records");
        ASSERT_NE(at, std::string::npos) << run.out;
        EXPECT_EQ(run.out.substr(at, run.out.find("\n\n", at) + 2 - at), c.list);
        EXPECT_EQ(runToolJson({"preview", "game"}, game.work.path())["writes"].size(), c.writes);
    }
}

}  // namespace
