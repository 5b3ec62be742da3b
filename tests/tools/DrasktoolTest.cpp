// drasktool as a process on small game directories built in code: every
// subcommand's human and JSON output, its errors, and settings it sets as a
// real run of drask then reads them.

#include <algorithm>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "ToolProcess.h"

namespace {

using Json = nlohmann::ordered_json;

// A failed run: the status asked for, nothing on standard output, and one
// line on standard error naming the tool.
void expectOneLineError(const ToolRun& run, int status) {
    // These are EXPECTs and not ASSERTs, so a wrong status still lets the output be reported along
    // with it.
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("drasktool: ", 0), 0u) << run.err;
}

// The words of the first line of `text` whose first word is `first`.
std::vector<std::string> wordsOfLineFor(const std::string& text, const std::string& first) {
    // Splitting on white space makes the result independent of column widths, but an empty column
    // leaves no word at all. The whole first word is compared, so asking for "1" does not find a
    // line that starts with 1200.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        // The test for emptiness has to come first, as a blank line has no words[0].
        if (!words.empty() && words[0] == first) return words;
    }
    // No such line gives an empty list, which then fails the caller's comparison with the expected
    // words.
    return {};
}

// ---- Help and arguments ----

TEST(Drasktool, EverySubcommandHasHelp) {
    // An empty directory is enough: help has to work without a game or a settings file.
    TempDir work;
    // The empty list is drasktool itself, and the lists of two reach the subcommands nested under
    // config.
    std::vector<std::vector<std::string>> commands = {
        {},          {"ships"},   {"hulls"},          {"beams"},   {"torps"},  {"engines"},       {"truehull"},
        {"messages"}, {"preview"}, {"last"}, {"delete-message"}, {"config"}, {"config", "get"}, {"config", "set"},
    };
    // Taken by value because --help is appended to it below.
    for (std::vector<std::string> command : commands) {
        // Has to be read before --help is appended, or back() would give that option. For
        // {"config", "get"} the name looked for in the help is "get".
        std::string name = command.empty() ? "drasktool" : command.back();
        SCOPED_TRACE(name);
        command.push_back("--help");
        ToolRun run = runTool(command, work.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Usage:"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(name), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
    ToolRun top = runTool({"--help"}, work.path());
    for (const char* sub : {"ships", "hulls", "beams", "torps", "engines", "truehull", "messages", "delete-message",
                            "config", "preview", "last"})
        EXPECT_NE(top.out.find(sub), std::string::npos) << sub;
}

TEST(Drasktool, BadArgumentsGiveStatus2AndOneLine) {
    GameFixture game;
    game.writeGame({}, {});
    // Some cases sit just past a limit. Player 65536 is the first number that no longer fits 16
    // bits. A reserve of 40000 would fit 16 unsigned bits but not signed ones, which end at 32767,
    // and its key in lower case shows that the check ignores case. The last value would put a
    // section header on a line of its own in the settings file.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"no subcommand", {}},
        {"unknown subcommand", {"fleet", "game"}},
        {"missing game directory", {"ships"}},
        {"extra argument", {"ships", "game", "more"}},
        {"unknown option", {"ships", "game", "--every"}},
        {"row 0", {"truehull", "game", "0"}},
        {"row not a number", {"truehull", "game", "two"}},
        {"row missing", {"truehull", "game"}},
        {"negative player", {"messages", "game", "--player", "-1"}},
        {"player past 16 bits", {"messages", "game", "--player", "65536"}},
        {"message 0", {"delete-message", "game", "0"}},
        {"config without get or set", {"config"}},
        {"set without a value", {"config", "set", "CrewRes"}},
        {"crew reserve not a number", {"config", "set", "CrewRes", "many"}},
        {"crew reserve past 16 bits", {"config", "set", "crewres", "40000"}},
        {"crew reserve with a tail", {"config", "set", "CrewRes", "60 crew"}},
        {"empty key", {"config", "set", "", "1"}},
        {"key with an equals sign", {"config", "set", "a=b", "1"}},
        {"key that makes a comment", {"config", "set", ";a", "1"}},
        {"key that makes a header", {"config", "set", "[a]", "1"}},
        {"value with a line end", {"config", "set", "a", "1\n[Drask 0.50]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectOneLineError(runTool(c.arguments, game.work.path()), 2);
    }
    // The refused config set calls above must fail before they write, so none of them may have
    // created the file.
    EXPECT_FALSE(fileExists(game.work.file("Drask.ini")));
}

// Status 1 is for a command line that is well formed but whose files, records or keys cannot be
// had. Status 2 stays reserved for the command line itself.
TEST(Drasktool, UnreadableFilesGiveStatus1AndOneLine) {
    GameFixture game;
    game.writeGame({{1, 2, "lcr", 5, 5, 1, 10}}, {100});
    // This folder holds gen.hst and nothing else, so a command pointed at it gets past the choice
    // of directory and fails on the file it wants.
    makeDirectory(game.work.file("bare"));
    writeTextFile(game.work.file("bare/gen.hst"), "");
    // A row is 20 words of 16 bits, that is 40 bytes, so the file holds three rows and row 4 is
    // the first one past its end.
    writeBytes(game.gameFile("truehull.dat"), Bytes(3 * 40, 0));
    // Folders open like files on some systems and then read as nothing.
    makeDirectory(game.work.file("folders"));
    writeTextFile(game.work.file("folders/gen.hst"), "");
    makeDirectory(game.work.file("folders/ship.hst"));
    makeDirectory(game.work.file("folders/hullspec.dat"));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"no such directory", {"ships", "nowhere"}},
        {"a folder without gen.hst", {"hulls", "."}},
        {"no ship file", {"ships", "bare"}},
        {"no hull file", {"hulls", "bare"}},
        {"no beam file", {"beams", "game"}},
        {"no torpedo file", {"torps", "game"}},
        {"no engine file", {"engines", "game"}},
        {"no truehull file", {"truehull", "bare", "1"}},
        {"row past the file", {"truehull", "game", "4"}},
        {"no message files", {"messages", "bare"}},
        {"no such message", {"delete-message", "game", "1"}},
        {"delete without message files", {"delete-message", "bare", "1"}},
        {"no settings file", {"config", "get"}},
        {"no settings file for a key", {"config", "--ini", "other.ini", "get", "CrewRes"}},
        {"a folder for a ship file", {"ships", "folders"}},
        {"a folder for a hull file", {"hulls", "folders"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectOneLineError(runTool(c.arguments, game.work.path()), 1);
    }
    // Written only after the loop, because the case without a settings file needs Drask.ini to be
    // absent. The section now exists but lacks the key, which is an error as well.
    game.writeSettings("[Drask 0.50]\nOther=1\n");
    expectOneLineError(runTool({"config", "get", "CrewRes"}, game.work.path()), 1);
    // A settings file that cannot be replaced: the folder it would lie in is a file.
    expectOneLineError(runTool({"config", "--ini", "Drask.ini/x.ini", "set", "CrewRes", "5"}, game.work.path()), 1);
}

// ---- Ships ----

TEST(Drasktool, ShipsInUseWithTheirComplement) {
    GameFixture game;
    // The columns are number, owner, code, x, y, hull and crew. The values reach for the edges:
    // 500 is the last ship slot, 65535 the largest 16-bit number, 120 the last hull and 121 one
    // past it, while hull 0 and an empty code stand for fields not filled in.
    std::vector<FixtureShip> ships = {
        {1, 3, "lcr", 1200, 1500, 2, 100}, {7, 4, "uc5", 10, 20, 0, 5},
        {42, 3, "", 1, 2, 121, 65535},     {500, 9, "con", 65535, 0, 120, 0},
    };
    // These are the complements of hulls 1 and 2, so ship 1 with hull 2 must show 250.
    game.writeGame(ships, {100, 250});
    std::vector<std::uint16_t> complements = {250, 0, 0, 0};  // hull 120 has 0; hulls 0 and 121 none
    // A complement of 0 is not the same as none: ship 500 has hull 120, which exists and records
    // 0, so JSON gives 0 there. Ships 7 and 42 have no such hull and give null, and their zeros in
    // the list above are not compared.
    std::vector<bool> hasComplement = {true, false, false, true};

    Json doc = runToolJson({"ships", "game"}, game.work.path());
    EXPECT_EQ(doc["allSlots"], false);
    EXPECT_EQ(doc["recordsInFile"], 500);
    // An ASSERT, since the loop indexes the array by the position of the expected ship.
    ASSERT_EQ(doc["ships"].size(), ships.size());
    for (std::size_t i = 0; i < ships.size(); ++i) {
        SCOPED_TRACE(ships[i].number);
        const Json& s = doc["ships"][i];
        EXPECT_EQ(s["number"], ships[i].number);
        EXPECT_EQ(s["owner"], ships[i].owner);
        EXPECT_EQ(s["code"], ships[i].code);
        EXPECT_EQ(s["x"], ships[i].x);
        EXPECT_EQ(s["y"], ships[i].y);
        EXPECT_EQ(s["hull"], ships[i].hull);
        EXPECT_EQ(s["crew"], ships[i].crew);
        if (hasComplement[i])
            EXPECT_EQ(s["complement"], complements[i]);
        else
            EXPECT_TRUE(s["complement"].is_null());
    }

    ToolRun human = runTool({"ships", "game"}, game.work.path());
    EXPECT_EQ(human.status, 0);
    // The table takes two lines more than it has ships.
    EXPECT_EQ(lineCount(human.out), 2 + static_cast<int>(ships.size()));
    EXPECT_NE(human.out.find("4 ship(s) in use"), std::string::npos) << human.out;
    EXPECT_EQ(wordsOfLineFor(human.out, "1"),
              (std::vector<std::string>{"1", "3", "lcr", "1200", "1500", "2", "100", "250"}));
    // Seven words instead of eight: the empty code leaves no word behind, and the missing
    // complement is shown as a dash.
    EXPECT_EQ(wordsOfLineFor(human.out, "42"),
              (std::vector<std::string>{"42", "3", "1", "2", "121", "65535", "-"}));

    Json all = runToolJson({"ships", "game", "--all"}, game.work.path());
    EXPECT_EQ(all["allSlots"], true);
    // With --all the list has one entry for each slot, so a ship's index is its number less one:
    // index 1 is the unused ship 2 with owner 0, and index 6 is ship 7.
    ASSERT_EQ(all["ships"].size(), 500u);
    EXPECT_EQ(all["ships"][1]["owner"], 0);
    EXPECT_EQ(all["ships"][6]["code"], "uc5");

    EXPECT_EQ(runTool({"ships", "game"}, game.work.path()).err, "");

    // Without a hull file the ships are still shown, without complements,
    // and a warning says why.
    std::remove(game.gameFile("hullspec.dat").c_str());
    // The hull file is gone by now, so even ship 1, which had 250 above, must turn to null.
    Json noHulls = runToolJson({"ships", "game"}, game.work.path());
    for (const Json& s : noHulls["ships"]) EXPECT_TRUE(s["complement"].is_null());
    // Only a warning: the status stays 0, and the text names both places that were searched.
    // preview gets the same warning without the part about complements, as it shows none.
    ToolRun withoutHulls = runTool({"ships", "game"}, game.work.path());
    EXPECT_EQ(withoutHulls.status, 0);
    EXPECT_EQ(withoutHulls.err,
              "drasktool: warning: cannot read hullspec.dat in game nor in the working directory: no complement is "
              "shown, and drask would serve no crew request\n");
    EXPECT_EQ(runTool({"preview", "game"}, game.work.path()).err,
              "drasktool: warning: cannot read hullspec.dat in game nor in the working directory: drask would serve "
              "no crew request\n");
}

TEST(Drasktool, AShortShipFileShowsItsCompleteRecordsAndWarns) {
    GameFixture game;
    game.writeGame({{1, 3, "lcr", 1, 1, 1, 10}, {3, 3, "uce", 1, 1, 1, 10}, {4, 3, "uce", 1, 1, 1, 10}}, {100});
    Bytes ships = readBytes(game.gameFile("ship.hst"));
    // Keeps ships 1 to 3 whole and 50 bytes of ship 4. The unused ship 2 still counts as a
    // complete record, so recordsInFile is 3 while just two ships, 1 and 3, are listed.
    ships.resize(fixtureShipOffset(4) + 50);  // ship 4 cut in its middle
    writeBytes(game.gameFile("ship.hst"), ships);
    ToolRun run = runTool({"ships", "game", "--json"}, game.work.path());
    EXPECT_EQ(run.status, 0);
    Json doc = Json::parse(run.out);
    EXPECT_EQ(doc["recordsInFile"], 3);
    ASSERT_EQ(doc["ships"].size(), 2u);
    EXPECT_EQ(doc["ships"][1]["number"], 3);
    EXPECT_NE(run.err.find("3 of 500"), std::string::npos) << run.err;
}

// ---- Specification tables ----

struct TableShape {
    const char* command;
    const char* file;
    // Bytes the name takes in the file, padded with blanks.
    int nameLength;
    // Number of 16-bit fields that follow the name.
    int words;
    // Number of 32-bit fields after the words, 0 for the tables without any. An engine record is
    // thus 20 + 5 * 2 + 9 * 4 = 66 bytes.
    int dwords;
    // Records in a complete file. Fewer in the file bring a warning such as "3 of 10".
    int count;
    std::vector<std::string> someKeys;  // names the output must use, in order
};

// Word i of record n holds n * 100 + i, dword i holds n * 100000 + i, and the
// name is "Name n" (record 2's name carries a control byte and a byte above
// 127).
std::string fixtureName(int n) { return n == 2 ? std::string("Na\x01me \xE9") : "Name " + std::to_string(n); }

// Builds the first `records` records of a table as the file stores them: name, words, dwords, with
// nothing between. The values tell where they came from: 12015 is word 15 of record 120 and 900009
// is dword 9 of record 9. Words stay within 16 bits, while every dword exceeds them, so a dword
// cut to 16 bits would show.
Bytes tableBytes(const TableShape& shape, int records) {
    Bytes bytes;
    for (int n = 1; n <= records; ++n) {
        std::string name = fixtureName(n);
        // Fills the name up to its fixed width. A longer name would be cut here, but the fixture
        // names are far shorter.
        name.resize(static_cast<std::size_t>(shape.nameLength), ' ');
        Bytes nameBytes = bytesOf(name);
        bytes.insert(bytes.end(), nameBytes.begin(), nameBytes.end());
        for (int i = 1; i <= shape.words; ++i) appendUInt16(bytes, static_cast<std::uint16_t>(n * 100 + i));
        for (int i = 1; i <= shape.dwords; ++i) appendUInt32(bytes, static_cast<std::uint32_t>(n * 100000 + i));
    }
    return bytes;
}

// Later tests take beams as kTables[1] and torps as kTables[2], so keep the order or change those
// indexes too. In the hull table one word has a name of its own: "crew" stands between word06 and
// word08.
const TableShape kTables[] = {
    {"hulls", "hullspec.dat", 30, 15, 0, 120, {"number", "name", "word01", "word06", "crew", "word08", "word15"}},
    {"beams", "beamspec.dat", 20, 8, 0, 10, {"number", "name", "word01", "word08"}},
    {"torps", "torpspec.dat", 20, 9, 0, 10, {"number", "name", "word01", "word09"}},
    {"engines", "engspec.dat", 20, 5, 9, 9, {"number", "name", "word01", "word05", "dwords1", "dwords9"}},
};

TEST(Drasktool, TablesShowEveryFieldInFileOrder) {
    for (const TableShape& shape : kTables) {
        SCOPED_TRACE(shape.command);
        GameFixture game;
        game.writeGame({}, {});
        writeBytes(game.gameFile(shape.file), tableBytes(shape, shape.count));
        Json doc = runToolJson({shape.command, "game"}, game.work.path());
        EXPECT_EQ(doc["file"], shape.file);
        ASSERT_EQ(doc["records"].size(), static_cast<std::size_t>(shape.count));
        for (int n = 1; n <= shape.count; ++n) {
            const Json& record = doc["records"][n - 1];
            // Two more than the fields of the shape, for number and name: an engine record has 2 +
            // 5 + 9 = 16 members.
            ASSERT_EQ(record.size(), static_cast<std::size_t>(2 + shape.words + shape.dwords));
            // The values are collected by position, which works because ordered_json keeps members
            // in the order they were written. Word i is then at 1 + i and dword i at 1 + words +
            // i, so the first dword of an engine is at index 7.
            std::vector<Json> values;
            for (const auto& item : record.items()) values.push_back(item.value());
            EXPECT_EQ(values[0], n);
            // The blanks that pad the name must be gone from the output. JSON is UTF-8, so the
            // byte E9, read as Latin-1, comes out as the two bytes C3 A9, and the control byte
            // survives parsing unchanged.
            EXPECT_EQ(values[1], n == 2 ? "Na\x01me \xC3\xA9" : fixtureName(n));
            for (int i = 1; i <= shape.words; ++i) EXPECT_EQ(values[1 + i], n * 100 + i) << "word " << i;
            for (int i = 1; i <= shape.dwords; ++i)
                EXPECT_EQ(values[1 + shape.words + i], n * 100000 + i) << "dword " << i;
        }
        std::vector<std::string> keys;
        for (const auto& item : doc["records"][0].items()) keys.push_back(item.key());
        // Each search starts where the previous key was found, so a key that stands earlier than
        // it should is not found and the test fails.
        std::size_t at = 0;
        for (const std::string& key : shape.someKeys) {
            auto found = std::find(keys.begin() + static_cast<long>(at), keys.end(), key);
            ASSERT_NE(found, keys.end()) << key;
            at = static_cast<std::size_t>(found - keys.begin());
        }

        ToolRun human = runTool({shape.command, "game"}, game.work.path());
        EXPECT_EQ(human.status, 0);
        EXPECT_EQ(lineCount(human.out), 2 + shape.count);
        EXPECT_NE(human.out.find("Na\\x01me \\xE9"), std::string::npos) << "control bytes are shown escaped";
        // The raw control byte must not reach a terminal beside its escaped form.
        EXPECT_EQ(human.out.find('\x01'), std::string::npos);
        // This is the last word of the last record, 12015 for hulls and 1008 for beams, which
        // shows that the table is printed to its end.
        EXPECT_NE(human.out.find(std::to_string(shape.count * 100 + shape.words)), std::string::npos);
    }
}

TEST(Drasktool, AShortTableShowsItsCompleteRecordsAndWarns) {
    const TableShape& beams = kTables[1];
    GameFixture game;
    game.writeGame({}, {});
    Bytes bytes = tableBytes(beams, 4);
    // Four beam records of 20 + 8 * 2 = 36 bytes make 144. Without the last byte the fourth is
    // incomplete, and three must be shown.
    bytes.resize(bytes.size() - 1);
    writeBytes(game.gameFile(beams.file), bytes);
    ToolRun run = runTool({"beams", "game", "--json"}, game.work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Json::parse(run.out)["records"].size(), 3u);
    EXPECT_NE(run.err.find("3 of 10"), std::string::npos) << run.err;
}

TEST(Drasktool, TablesFromTheWorkingDirectoryWhenTheGameHasNone) {
    const TableShape& torps = kTables[2];
    GameFixture game;
    game.writeGame({}, {});
    // The file goes into the working directory and not into the game, so the records can be found
    // only by looking there second.
    writeBytes(game.work.file(torps.file), tableBytes(torps, torps.count));
    Json doc = runToolJson({"torps", "game"}, game.work.path());
    EXPECT_EQ(doc["records"].size(), 10u);
}

TEST(Drasktool, TrueHullRows) {
    GameFixture game;
    game.writeGame({}, {});
    // Entry j of row r holds r * 1000 + j, so the last entry of row 3 is 3020 and a value names
    // the row and place it was read from.
    Bytes rows;
    for (int r = 1; r <= 3; ++r)
        for (int j = 1; j <= 20; ++j) appendUInt16(rows, static_cast<std::uint16_t>(r * 1000 + j));
    writeBytes(game.gameFile("truehull.dat"), rows);
    // The first and the last row: counting rows from 0 would give 2001 for the first entry of row
    // 1 and run past the file for row 3.
    for (int row : {1, 3}) {
        SCOPED_TRACE(row);
        Json doc = runToolJson({"truehull", "game", std::to_string(row)}, game.work.path());
        EXPECT_EQ(doc["row"], row);
        ASSERT_EQ(doc["hulls"].size(), 20u);
        for (int j = 1; j <= 20; ++j) EXPECT_EQ(doc["hulls"][j - 1], row * 1000 + j);
        ToolRun human = runTool({"truehull", "game", std::to_string(row)}, game.work.path());
        // Twenty entries and two lines above them.
        EXPECT_EQ(lineCount(human.out), 22);
        EXPECT_NE(human.out.find("   20  " + std::to_string(row * 1000 + 20) + "\n"), std::string::npos)
            << human.out;
    }
}

// ---- Messages ----

const std::vector<FixtureMessage> kMessages = {
    {3, "-(z0000) Drask version 0.50 \r\rShip ID#3 give 10 of crew to ship ID#7\r"},
    {4, "Hello\rworld"},
    {3, "Third\r\rone"},
};

// Both files have to come from the same list: the pointer file says for whom, where and how long
// each message is, and the text file holds the text it points at.
void writeMessages(GameFixture& game, const std::vector<FixtureMessage>& messages) {
    writeBytes(game.gameFile("mess.tmp"), messageTextBytes(messages));
    writeBytes(game.gameFile("messpnt.tmp"), messagePointerBytes(messages));
}

TEST(Drasktool, MessagesAllAndForOnePlayer) {
    GameFixture game;
    game.writeGame({}, {});
    writeMessages(game, kMessages);
    // A message keeps its number when others are filtered out: for player 3 the answer is 1 and 3,
    // not 1 and 2, so the number can be handed to delete-message. A player without messages gets
    // an empty list and no error.
    struct Case {
        std::vector<std::string> arguments;
        std::vector<int> numbers;
    } cases[] = {
        {{"messages", "game"}, {1, 2, 3}},
        {{"messages", "game", "--player", "3"}, {1, 3}},
        {{"messages", "game", "--player", "9"}, {}},
    };
    // A carriage return ends a line. Two in a row give an empty line between them, but one at the
    // very end, as in the first message, adds no empty line after it. Blanks at the end of a line
    // stay.
    std::vector<std::vector<std::string>> lines = {
        {"-(z0000) Drask version 0.50 ", "", "Ship ID#3 give 10 of crew to ship ID#7"},
        {"Hello", "world"},
        {"Third", "", "one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        Json doc = runToolJson(c.arguments, game.work.path());
        EXPECT_EQ(doc["messagesInFiles"], 3);
        ASSERT_EQ(doc["messages"].size(), c.numbers.size());
        // Offsets count from 1, and the texts lie end to end. The first message has 69 bytes, so
        // the second starts at 70, and with its 11 bytes the third starts at 81.
        std::uint32_t offset = 1;
        std::vector<std::uint32_t> offsets;
        for (const FixtureMessage& m : kMessages) {
            offsets.push_back(offset);
            offset += static_cast<std::uint32_t>(m.text.size());
        }
        for (std::size_t i = 0; i < c.numbers.size(); ++i) {
            // Two indexes are in play: i counts the messages shown and k those stored. For player
            // 3 the second one shown is message 3, so k is 2.
            std::size_t k = static_cast<std::size_t>(c.numbers[i]) - 1;
            const Json& m = doc["messages"][i];
            EXPECT_EQ(m["number"], c.numbers[i]);
            EXPECT_EQ(m["player"], kMessages[k].player);
            EXPECT_EQ(m["offset"], offsets[k]);
            EXPECT_EQ(m["length"], kMessages[k].text.size());
            EXPECT_EQ(m["text"], kMessages[k].text) << "every byte the player gets, its last line end too";
            EXPECT_EQ(m["lines"], lines[k]);
        }
        ToolRun human = runTool(c.arguments, game.work.path());
        for (int n : c.numbers)
            EXPECT_NE(human.out.find("Message " + std::to_string(n) + " for player"), std::string::npos);
    }
    ToolRun human = runTool({"messages", "game"}, game.work.path());
    EXPECT_NE(human.out.find("\n    Ship ID#3 give 10 of crew to ship ID#7\n"), std::string::npos) << human.out;
    // For people the carriage returns are turned into line breaks, since a raw one would send a
    // terminal back to the start of the line.
    EXPECT_EQ(human.out.find('\r'), std::string::npos);
}

// A message is given byte for byte as it is stored: a byte 0 is a byte 0
// (\x00 for people, U+0000 in JSON), never a blank, nor the text's end.
TEST(Drasktool, MessagesGiveEveryStoredByteAsItIs) {
    GameFixture game;
    game.writeGame({}, {});
    // The length is given because the literal holds a zero byte, at which the plain constructor
    // would stop. The literal is split before C because C is a hex digit and would otherwise be
    // read as part of the \x7f escape.
    const std::string text("A\0B\r\x7f" "C", 6);
    writeMessages(game, {{2, text}});
    // The text's byte 0 lies in the file as 0x0D, the value of a carriage return. The tool must
    // therefore decode before it splits lines, or it would break this text between A and B.
    ASSERT_EQ(readBytes(game.gameFile("mess.tmp"))[1], 0x0D) << "stored as the player's client reads it";
    Json doc = runToolJson({"messages", "game"}, game.work.path());
    ASSERT_EQ(doc["messages"].size(), 1u);
    EXPECT_EQ(doc["messages"][0]["text"], text);
    EXPECT_EQ(doc["messages"][0]["lines"], (std::vector<std::string>{std::string("A\0B", 3), "\x7f" "C"}));
    ToolRun human = runTool({"messages", "game"}, game.work.path());
    EXPECT_NE(human.out.find("\n    A\\x00B\n    \\x7FC\n"), std::string::npos) << human.out;
}

TEST(Drasktool, DeleteMessageMovesTheLastIntoItsPlace) {
    // The stored messages are for players 3, 4 and 3. Deleting message 1 moves message 3 into its
    // place, and deleting message 3 simply drops the last. Both leave players 3 and 4 in that
    // order, so the "moved" member is what tells the two apart.
    struct Case {
        int deleted;
        std::vector<std::uint16_t> playersLeft;  // in number order
        bool moved;
    } cases[] = {
        {1, {3, 4}, true},
        {3, {3, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        GameFixture game;
        game.writeGame({}, {});
        writeMessages(game, kMessages);
        Bytes textBefore = readBytes(game.gameFile("mess.tmp"));
        Json doc = runToolJson({"delete-message", "game", std::to_string(c.deleted)}, game.work.path());
        EXPECT_EQ(doc["deleted"], c.deleted);
        EXPECT_EQ(doc["countBefore"], 3);
        EXPECT_EQ(doc["countAfter"], 2);
        if (c.moved)
            EXPECT_EQ(doc["moved"], 3);
        else
            EXPECT_TRUE(doc["moved"].is_null());
        Json left = runToolJson({"messages", "game"}, game.work.path());
        ASSERT_EQ(left["messages"].size(), c.playersLeft.size());
        for (std::size_t i = 0; i < c.playersLeft.size(); ++i)
            EXPECT_EQ(left["messages"][i]["player"], c.playersLeft[i]);
        // A deletion works on the pointer file alone. The text file must stay the same byte for
        // byte, or the offsets of the messages that remain could go wrong.
        EXPECT_TRUE(sameBytes(textBefore, readBytes(game.gameFile("mess.tmp"))));
    }
    GameFixture game;
    game.writeGame({}, {});
    writeMessages(game, kMessages);
    ToolRun human = runTool({"delete-message", "game", "2"}, game.work.path());
    EXPECT_EQ(human.out, "Deleted message 2 of 3. Message 3 is now message 2. 2 message(s) left.\n");
    // Two messages are left after the deletion above, so number 3, valid a moment ago, is now an
    // error.
    expectOneLineError(runTool({"delete-message", "game", "3"}, game.work.path()), 1);
}

// ---- Settings ----

TEST(Drasktool, ConfigSetThenGet) {
    GameFixture game;
    const std::string cwd = game.work.path();
    // A missing file is created with the section.
    ToolRun set = runTool({"config", "set", "CrewRes", "60"}, cwd);
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "Set CrewRes=60 in Drask.ini\n");
    EXPECT_EQ(readTextFile(game.work.file("Drask.ini")), "[Drask 0.50]\nCrewRes=60\n");
    EXPECT_EQ(runTool({"config", "get", "CrewRes"}, cwd).out, "60\n");
    // Keys are matched without regard to case.
    EXPECT_EQ(runTool({"config", "get", "crewres"}, cwd).out, "60\n");

    // The cases run in this order on one file and build on each other, and the listing below
    // depends on it. Quotes around a value are taken off when it is read, while blanks inside or
    // around an unquoted value are kept. An empty value is a setting too.
    struct Case {
        const char* key;
        const char* value;
        const char* readBack;
    } cases[] = {
        {"CrewRes", "45", "45"},        {"Name", "\"the fleet\"", "the fleet"}, {"Empty", "", ""},
        {"CrewRes", "-3", "-3"},        {"Spaced", "  two words ", "  two words "},
    };
    std::string longest(1000, 'v');  // a line is read whole, however long
    // Goes into a file of its own so that key L does not turn up in the listing of Drask.ini
    // below.
    EXPECT_EQ(runToolJson({"config", "--ini", "long.ini", "set", "L", longest}, cwd)["value"], longest);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Json stored = runToolJson({"config", "set", c.key, c.value}, cwd);
        EXPECT_EQ(stored["key"], c.key);
        // config set reports the value as a later read will give it, so "the fleet" comes back
        // without its quotes.
        EXPECT_EQ(stored["value"], c.readBack);
        Json got = runToolJson({"config", "get", c.key}, cwd);
        EXPECT_EQ(got["file"], "Drask.ini");
        EXPECT_EQ(got["section"], "Drask 0.50");
        EXPECT_EQ(got["value"], c.readBack);
    }
    Json all = runToolJson({"config", "get"}, cwd);
    std::vector<std::pair<std::string, std::string>> settings;
    for (const Json& s : all["settings"]) settings.emplace_back(s["key"], s["value"]);
    // Four settings from five cases: setting CrewRes again replaced 45 by -3 on its own line, so
    // it is still first and appears once.
    EXPECT_EQ(settings, (std::vector<std::pair<std::string, std::string>>{
                            {"CrewRes", "-3"}, {"Name", "the fleet"}, {"Empty", ""}, {"Spaced", "  two words "}}));
    ToolRun human = runTool({"config", "get"}, cwd);
    EXPECT_EQ(human.out,
              "[Drask 0.50] in Drask.ini: 4 key(s)\n    CrewRes=-3\n    Name=the fleet\n    Empty=\n"
              "    Spaced=  two words \n");

    // Other files through --ini; the working directory's file stays as it was.
    std::string before = readTextFile(game.work.file("Drask.ini"));
    EXPECT_EQ(runTool({"config", "--ini", "other.ini", "set", "CrewRes", "7"}, cwd).status, 0);
    EXPECT_EQ(runTool({"config", "--ini", "other.ini", "get", "CrewRes"}, cwd).out, "7\n");
    EXPECT_EQ(readTextFile(game.work.file("Drask.ini")), before);
}

// Lines that look meant for drask but that it does not read: config and
// preview each tell of them in one warning line saying how to write them,
// and config set replaces such a line instead of adding a second one.
const std::string kPeerLongLine =
    "[Peer Addon]\nNote=" + std::string(250, 'y') + "[Drask 0.50]\n[Drask 0.50]\nCrewRes=60\n";

// Each case sets up one Drask.ini, runs one command and compares what it says and what the file
// holds afterwards. In kPeerLongLine, "Note=" and 250 letters make 255 characters before a header
// text on the same line. A reader that cut lines into pieces of 255 would take that text for a
// real header.
TEST(Drasktool, ConfigAndPreviewTellOfLinesTheRunDoesNotRead) {
    const std::string spacedLine =
        "drasktool: warning: Drask.ini: drask does not read the line \"CrewRes = 60\" (no white space may stand "
        "around the key): write it as CrewRes=60\n";
    // The advice depends on whether the current section exists too. Alone, the old one can just be
    // renamed, but beside [Drask 0.50] a rename would give two sections of one name, so the text
    // below says to move the keys instead. config set creates the new section, so after it the
    // second wording applies even where the old section stood alone.
    const std::string oldSectionAlone =
        "drasktool: warning: Drask.ini: drask 0.50 does not read section [Drask 0.49]: rename it [Drask 0.50]\n";
    const std::string oldSectionBeside =
        "drasktool: warning: Drask.ini: drask 0.50 does not read section [Drask 0.49], only [Drask 0.50]: move the "
        "keys it needs there\n";
    struct Case {
        const char* name;
        std::string settings;
        std::vector<std::string> arguments;
        int status;
        // A prefix is enough here because preview prints more after the reserve. Where no line
        // gives a CrewRes that is read, the reserve it shows is 80.
        std::string outStart;   // what standard output begins with
        // All of standard error, so an empty text also means that no warning may appear, as for
        // sections without a version number.
        std::string err;
        std::string fileAfter;  // empty: as it was
    } cases[] = {
        {"a spaced key is no setting", "[Drask 0.50]\nCrewRes = 60\nOther=1\n", {"config", "get"}, 0,
         "[Drask 0.50] in Drask.ini: 1 key(s)\n    Other=1\n", spacedLine, ""},
        {"a spaced key asked for", "[Drask 0.50]\nCrewRes = 60\n", {"config", "get", "CrewRes"}, 1, "",
         spacedLine + "drasktool: no key CrewRes in section [Drask 0.50] of Drask.ini\n", ""},
        {"an indented key", "[Drask 0.50]\n  CrewRes=60\n", {"config", "get"}, 0,
         "[Drask 0.50] in Drask.ini: 0 key(s)\n",
         "drasktool: warning: Drask.ini: drask does not read the line \"  CrewRes=60\" (no white space may stand "
         "around the key): write it as CrewRes=60\n",
         ""},
        {"set replaces the spaced line", "[Drask 0.50]\nCrewRes = 60\nOther=1\n", {"config", "set", "CrewRes", "70"},
         0, "Set CrewRes=70 in Drask.ini\n", "", "[Drask 0.50]\nCrewRes=70\nOther=1\n"},
        {"set replaces it in any case", "[Drask 0.50]\ncrewres =60\n", {"config", "set", "CrewRes", "70"}, 0,
         "Set CrewRes=70 in Drask.ini\n", "", "[Drask 0.50]\nCrewRes=70\n"},
        {"a value after spaces is read", "[Drask 0.50]\nCrewRes= 60\n", {"config", "get", "CrewRes"}, 0, " 60\n", "",
         ""},
        {"the old version's section alone", "[Drask 0.49]\nCrewRes=60\n", {"config", "get"}, 0,
         "[Drask 0.50] in Drask.ini: 0 key(s)\n", oldSectionAlone, ""},
        {"the old version's section beside the new", "[Drask 0.49]\nCrewRes=60\n[Drask 0.50]\nCrewRes=70\n",
         {"config", "get", "CrewRes"}, 0, "70\n", oldSectionBeside, ""},
        {"set tells of the old section that stays", "[Drask 0.49]\nCrewRes=60\n", {"config", "set", "CrewRes", "70"},
         0, "Set CrewRes=70 in Drask.ini\n", oldSectionBeside, "[Drask 0.49]\nCrewRes=60\n[Drask 0.50]\nCrewRes=70\n"},
        {"preview tells of the old section", "[Drask 0.49]\nCrewRes=60\n", {"preview", "game"}, 0,
         "Crew reserve: 80 ", oldSectionAlone, ""},
        {"preview tells of a spaced key", "[Drask 0.50]\nCrewRes = 60\n", {"preview", "game"}, 0, "Crew reserve: 80 ",
         spacedLine, ""},
        {"no version is no other version", "[Drask]\nA=1\n[Drask tools]\nB=2\n[drask 0.50]\nCrewRes=70\n",
         {"config", "get", "CrewRes"}, 0, "70\n", "", ""},
        // Another add-on's long line holds no header of its own, for the run
        // and for config alike.
        {"a header after 255 characters of another line is none", kPeerLongLine, {"config", "get", "CrewRes"}, 0,
         "60\n", "", ""},
        {"preview reads past it as the run does", kPeerLongLine, {"preview", "game"}, 0, "Crew reserve: 60 ", "", ""},
        {"a value after 300 blanks is read whole", "[Drask 0.50]\nCrewRes=" + std::string(300, ' ') + "60\n",
         {"preview", "game"}, 0, "Crew reserve: 60 ", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture game;
        game.writeGame({}, {});
        game.writeSettings(c.settings);
        ToolRun run = runTool(c.arguments, game.work.path());
        EXPECT_EQ(run.status, c.status);
        // substr stops at the end of a shorter output, so that case fails with the output shown
        // and does not throw.
        EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart) << run.out;
        EXPECT_EQ(run.err, c.err);
        // Commands that just read must leave the file as it was, even when they warn about a line
        // in it.
        EXPECT_EQ(readTextFile(game.work.file("Drask.ini")),
                  c.fileAfter.empty() ? c.settings : c.fileAfter);
    }
}

TEST(Drasktool, ConfigSetNotesReservesTheRunTreatsSpecially) {
    TempDir work;
    // Both values are accepted and stored with status 0, but a note on standard error tells the
    // user about them. 100 below is an ordinary reserve and must pass in silence.
    for (const char* value : {"9999", "-1"}) {
        SCOPED_TRACE(value);
        ToolRun run = runTool({"config", "set", "CrewRes", value}, work.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(lineCount(run.err), 1);
        EXPECT_NE(run.err.find("note"), std::string::npos) << run.err;
    }
    EXPECT_EQ(runTool({"config", "set", "CrewRes", "100"}, work.path()).err, "");
}

TEST(Drasktool, ConfigSetReachesTheRun) {
    // A line the run reads, and one it does not read until config set mends it.
    for (const char* line : {"CrewRes=80", "CrewRes = 80"}) {
        // None of these is 80, the value the line starts with, so a change that does not reach the
        // run shows in its output.
        for (int reserve : {0, 60, 150}) {
            SCOPED_TRACE(std::string(line) + ", " + std::to_string(reserve));
            GameFixture game;
            game.writeGame({}, {});
            // The CrewRes under [Other] is a decoy: a config set that changed the first CrewRes it
            // met, whatever the section, would leave the run without the new reserve.
            game.writeSettings("; the host's notes\n[Other]\nCrewRes=1\n[Drask 0.50]\n" + std::string(line) + "\n");
            // An ASSERT, because the run below proves nothing unless the setting was made.
            ASSERT_EQ(runTool({"config", "set", "CrewRes", std::to_string(reserve)}, game.work.path()).status, 0);
            ProcessResult run = game.runDrask();
            EXPECT_EQ(run.status, 0);
            // Console and log are both built from the reserve just set, so the value has to pass
            // from config set through Drask.ini into drask itself.
            EXPECT_EQ(run.output, completeRunConsole(reserve));
            EXPECT_EQ(readTextFile(game.work.file("Drask.log")), completeRunLog(reserve));
        }
    }
}

}  // namespace
