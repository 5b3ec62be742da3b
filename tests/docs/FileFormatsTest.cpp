// docs/file-formats.md against the code: every table of fields is compared
// with the record's field list as the reader and the writer walk it, the
// message examples are what sendMessage and deleteMessage write, the turn
// sums are what a run's journal keeps, the crew moves are what whole runs
// do, the history's grammar holds for the lines historyLine makes, and the
// settings lines and files read as the tables say. A change of a layout or a
// rule that the document does not follow fails here.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FieldCodec.h"
#include "GameDirScope.h"
#include "GameFixture.h"
#include "HullSpecFile.h"
#include "JournalFormat.h"
#include "OutgoingMessages.h"
#include "RunConfiguration.h"
#include "RunHistory.h"
#include "ShipFile.h"
#include "TestSupport.h"

namespace {

using Cells = std::vector<std::string>;

const std::string& documentText() {
    static const std::string text = [] {
        std::ifstream in(DRASK_FILE_FORMATS_DOCUMENT, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }();
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string trimmed(const std::string& s) {
    std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A cell without the code quotes around it.
std::string plain(const std::string& cell) {
    std::string s = trimmed(cell);
    if (s.size() >= 2 && s.front() == '`' && s.back() == '`') s = s.substr(1, s.size() - 2);
    return s;
}

// The lines after the marker "<!-- KIND: NAME -->", up to the first blank one.
std::vector<std::string> markedLines(const std::string& kind, const std::string& name) {
    std::vector<std::string> all = lines(documentText());
    const std::string marker = "<!-- " + kind + ": " + name + " -->";
    std::vector<std::string> out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] != marker) continue;
        for (std::size_t j = i + 1; j < all.size() && !all[j].empty(); ++j) out.push_back(all[j]);
        return out;
    }
    ADD_FAILURE() << "docs/file-formats.md has no " << marker;
    return out;
}

// The rows of the table after "<!-- table: NAME -->", header and rule left out.
std::vector<Cells> table(const std::string& name) {
    std::vector<Cells> rows;
    std::vector<std::string> found = markedLines("table", name);
    for (std::size_t i = 2; i < found.size(); ++i) {
        const std::string& line = found[i];
        if (line.size() < 2 || line.front() != '|' || line.back() != '|') break;
        Cells cells;
        std::istringstream in(line.substr(1, line.size() - 2));
        for (std::string cell; std::getline(in, cell, '|');) cells.push_back(plain(cell));
        rows.push_back(cells);
    }
    EXPECT_FALSE(rows.empty()) << "the table " << name << " has no rows";
    return rows;
}

// The lines of the fenced block after "<!-- example: NAME -->".
std::vector<std::string> example(const std::string& name) {
    std::vector<std::string> found = markedLines("example", name);
    std::vector<std::string> out;
    if (found.empty() || found.front().rfind("```", 0) != 0) {
        ADD_FAILURE() << "the example " << name << " is no fenced block";
        return out;
    }
    for (std::size_t i = 1; i < found.size() && found[i].rfind("```", 0) != 0; ++i) out.push_back(found[i]);
    return out;
}

// ---- Tables of fields against the field lists ----

struct Field {
    std::size_t offset;
    std::size_t width;
    std::string encoding;
    const void* member;  // what the field list names; null for a row of the document
};

// Walks a field list and notes each field where the file holds it.
class FieldRecorder {
public:
    void i16(const std::int16_t& v) { add(2, "i16", &v); }
    void u16(const std::uint16_t& v) { add(2, "u16", &v); }
    void i32(const std::int32_t& v) { add(4, "i32", &v); }
    void u32(const std::uint32_t& v) { add(4, "u32", &v); }
    void text(const XString& s, int length) { add(static_cast<std::size_t>(length), "text", &s); }
    void encodedText(const XString& s, int length) { add(static_cast<std::size_t>(length), "encoded", &s); }

    const std::vector<Field>& fields() const { return fields_; }
    std::size_t width() const { return next_; }

private:
    void add(std::size_t width, const char* encoding, const void* member) {
        fields_.push_back(Field{next_, width, encoding, member});
        next_ += width;
    }

    std::vector<Field> fields_;
    std::size_t next_ = 0;
};

template <class Record, class Layout>
FieldRecorder recorded(Record& record, Layout layout) {
    FieldRecorder recorder;
    layout(recorder, record);
    return recorder;
}

std::size_t number(const std::string& cell) {
    char* end = nullptr;
    unsigned long value = std::strtoul(cell.c_str(), &end, 10);
    EXPECT_TRUE(!cell.empty() && *end == '\0') << "'" << cell << "' is no number";
    return value;
}

// A document's table of a record's fields, one field per element: a row
// "N × X" stands for N fields of X, each a Nth of the row's width.
std::vector<Field> documentedFields(const std::vector<Cells>& rows) {
    std::vector<Field> fields;
    for (const Cells& row : rows) {
        if (row.size() < 3) {
            ADD_FAILURE() << "a row of " << row.size() << " cells";
            continue;
        }
        std::size_t offset = number(row[0]);
        std::size_t width = number(row[1]);
        std::smatch run;
        std::size_t count = 1;
        std::string encoding = row[2];
        if (std::regex_match(row[2], run, std::regex("([0-9]+) × (.+)"))) {
            count = number(run[1]);
            encoding = run[2];
        }
        EXPECT_EQ(width % count, 0u) << "the row at offset " << offset << " does not divide into " << count;
        for (std::size_t k = 0; k < count; ++k)
            fields.push_back(Field{offset + k * (width / count), width / count, encoding, nullptr});
    }
    return fields;
}

// The table against the field list, field by field, and each named row
// against the member the field list reads there.
void expectTableIsFieldList(const std::string& name, const FieldRecorder& list,
                            const std::map<std::string, const void*>& members) {
    SCOPED_TRACE("docs/file-formats.md, table " + name);
    std::vector<Cells> rows = table(name);
    std::vector<Field> shown = documentedFields(rows);
    const std::vector<Field>& actual = list.fields();
    ASSERT_EQ(shown.size(), actual.size()) << "fields in the document, and in the field list";
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("field " + std::to_string(i + 1) + ", at offset " + std::to_string(actual[i].offset));
        EXPECT_EQ(shown[i].offset, actual[i].offset);
        EXPECT_EQ(shown[i].width, actual[i].width);
        EXPECT_EQ(shown[i].encoding, actual[i].encoding);
    }
    for (const Cells& row : rows) {
        if (row.size() < 4 || row[3].empty()) continue;
        auto member = members.find(row[3]);
        if (member == members.end()) {
            ADD_FAILURE() << "the document names a field " << row[3] << " that the test does not know";
            continue;
        }
        std::size_t at = static_cast<std::size_t>(-1);
        for (const Field& f : actual)
            if (f.member == member->second) at = f.offset;
        EXPECT_EQ(number(row[0]), at) << "where the field list has " << row[3];
    }
}

TEST(FileFormatsDocument, RecordTablesAreTheFieldLists) {
    SHIPDATA ship;
    expectTableIsFieldList("ship record", recorded(ship, shipFields<FieldRecorder, SHIPDATA>),
                           {{"owner", &ship.owner},
                            {"code", &ship.code},
                            {"x", &ship.x},
                            {"y", &ship.y},
                            {"hull", &ship.hull},
                            {"crew", &ship.crew},
                            {"name", &ship.text45}});
    HULLSPEC hull;
    expectTableIsFieldList("hull record", recorded(hull, hullFields<FieldRecorder, HULLSPEC>),
                           {{"name", &hull.name}, {"crew", &hull.crew}});
    MessageEntryShape entry{};
    expectTableIsFieldList("messpnt.tmp entry",
                           recorded(entry, messageEntryFields<FieldRecorder, MessageEntryShape>),
                           {{"player", &entry.player}, {"offset", &entry.offset}, {"length", &entry.length}});
    JournalPrefix prefix{};
    FieldRecorder prefixList = recorded(prefix, journalPrefixFields<FieldRecorder, JournalPrefix>);
    EXPECT_EQ(prefixList.width(), kFrozenPrefixSize);
    expectTableIsFieldList("Drask.jnl prefix", prefixList,
                           {{"magic", &prefix.magic},
                            {"version", &prefix.version},
                            {"journalLength", &prefix.journalLength},
                            {"turnLength", &prefix.turnLength},
                            {"turnChecksum", &prefix.turnChecksum}});
}

TEST(FileFormatsDocument, FileTablesHoldTheRecordsWhereTheCodeDoes) {
    SHIPDATA ship;
    std::size_t record = recorded(ship, shipFields<FieldRecorder, SHIPDATA>).width();
    MessageEntryShape entry{};
    std::size_t entryWidth = recorded(entry, messageEntryFields<FieldRecorder, MessageEntryShape>).width();
    struct Case {
        const char* table;
        std::vector<Cells> rows;  // offset, width, encoding of each row, as the code has them
    } cases[] = {
        {"ship.hst",
         {{"0", std::to_string(kShipFileHeaderSize), "bytes"},
          {std::to_string(kShipFileHeaderSize), std::to_string(kShipCount * record),
           std::to_string(kShipCount) + " × ship record"}}},
        {"messpnt.tmp",
         {{"0", std::to_string(kMessageCountSize), "u16"},
          {std::to_string(messageEntryOffset(1)), std::to_string(entryWidth) + " × count", "count × entry"}}},
    };
    EXPECT_EQ(static_cast<long>(kShipFileHeaderSize + kShipCount * record), kShipFileSize);
    EXPECT_EQ(messageEntryOffset(2) - messageEntryOffset(1), static_cast<long>(entryWidth));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("docs/file-formats.md, table ") + c.table);
        std::vector<Cells> rows = table(c.table);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t k = 0; k < c.rows[r].size(); ++k) EXPECT_EQ(rows[r].at(k), c.rows[r][k]);
    }
}

TEST(FileFormatsDocument, JournalMagicIsTheBytesShown) {
    std::string magic;
    for (int k = 0; k < 4; ++k) magic += static_cast<char>((kJournalMagic >> (8 * k)) & 0xFF);
    bool shown = false;
    for (const Cells& row : table("Drask.jnl prefix")) {
        if (row.at(3) != "magic") continue;
        shown = true;
        EXPECT_NE(row.at(4).find("`" + magic + "`"), std::string::npos) << row.at(4);
    }
    EXPECT_TRUE(shown) << "the prefix's table has no row for the magic";
}

// The bytes "HH HH ..." that `in` holds from where it stands.
void appendHexBytes(std::istream& in, Bytes& bytes) {
    for (std::string byte; in >> byte;)
        bytes.push_back(static_cast<std::uint8_t>(std::strtoul(byte.c_str(), nullptr, 16)));
}

// "01 00 ..." as bytes; "(none: ...)" as no bytes.
Bytes hexBytes(const std::string& cell) {
    Bytes bytes;
    if (cell.rfind("(none", 0) == 0) return bytes;
    std::istringstream in(cell);
    appendHexBytes(in, bytes);
    return bytes;
}

// Each turn sum is TurnPrefixSum's, and what a run's journal keeps in its
// prefix for a gen.hst of those bytes, beside its length.
TEST(FileFormatsDocument, TurnSumsAreWhatARunsJournalKeeps) {
    for (const Cells& row : table("turn sums")) {
        SCOPED_TRACE(row.at(0));
        Bytes turn = hexBytes(row.at(0));
        std::uint32_t shown = static_cast<std::uint32_t>(std::strtoul(row.at(1).c_str(), nullptr, 16));
        TurnPrefixSum sum;
        sum.add(turn.data(), turn.size());
        EXPECT_EQ(sum.value(), shown);

        GameFixture game;
        game.writeGame({{1, 3, "con", 1, 1, 1, 10}}, {250});
        writeBytes(game.gameFile("gen.hst"), turn);
        ASSERT_EQ(game.runDrask().status, 0);
        Bytes journal = readBytes(game.gameFile("Drask.jnl"));
        ASSERT_GE(journal.size(), kFrozenPrefixSize);
        EXPECT_EQ(getUInt32(journal, 10), turn.size());
        EXPECT_EQ(getUInt32(journal, 14), shown);
    }
}

TEST(FileFormatsDocument, JournalVersionsListThisOneFirst) {
    std::vector<Cells> rows = table("Drask.jnl versions");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().at(0), std::to_string(kJournalVersion));
}

// An empty Drask.jnl, as a run killed just after creating it leaves, is set
// aside as Drask.jnl.old in place of an older one, and the turn is worked.
TEST(FileFormatsDocument, AnEmptyJournalIsSetAside) {
    GameFixture game;
    game.writeGame({{1, 3, "con", 1, 1, 1, 10}}, {250});
    writeBytes(game.gameFile("Drask.jnl"), {});
    writeBytes(game.gameFile("Drask.jnl.old"), bytesOf("older"));
    ASSERT_EQ(game.runDrask().status, 0);
    EXPECT_TRUE(readBytes(game.gameFile("Drask.jnl.old")).empty());
    EXPECT_GE(readBytes(game.gameFile("Drask.jnl")).size(), kFrozenPrefixSize);
    EXPECT_EQ(messagesIn(readBytes(game.gameFile("mess.tmp")), readBytes(game.gameFile("messpnt.tmp"))).size(), 1u);
}

// The journal's length of a run on `ships` (hull 1 of 250, reserve 80).
std::size_t journalLengthOfRun(const std::vector<FixtureShip>& ships) {
    GameFixture game;
    game.writeGame(ships, {250});
    game.writeCrewReserve(80);
    EXPECT_EQ(game.runDrask().status, 0);
    return readBytes(game.gameFile("Drask.jnl")).size();
}

// The figure before `words` in the document, its thousands' commas dropped.
std::string figureBefore(const std::string& words) {
    std::smatch figure;
    if (!std::regex_search(documentText(), figure, std::regex("([0-9][0-9,.]*)\\s+" + words))) {
        ADD_FAILURE() << "the document gives no figure before \"" << words << "\"";
        return "";
    }
    std::string digits = figure[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return digits;
}

// The journal's lengths the document gives: 250 requests served by one donor
// each, and 250 requests that each name all 250 donors (at their reserve).
TEST(FileFormatsDocument, JournalLengthsAreAsShown) {
    std::vector<FixtureShip> oneDonorEach, everyDonor;
    for (int k = 0; k < 250; ++k) {
        std::uint16_t x = static_cast<std::uint16_t>(k);
        oneDonorEach.push_back({2 * k + 1, 1, "lcr", x, 7, 1, 100});
        oneDonorEach.push_back({2 * k + 2, 1, "uce", x, 7, 1, 300});
        everyDonor.push_back({2 * k + 1, 1, "lcr", 7, 7, 1, 10});
        everyDonor.push_back({2 * k + 2, 1, "uce", 7, 7, 1, 80});
    }
    std::string bytes = figureBefore("bytes where 250 requests are served by one donor each");
    EXPECT_EQ(journalLengthOfRun(oneDonorEach), std::strtoul(bytes.c_str(), nullptr, 10));
    std::string megabytes = figureBefore("MB where each of\\s+250 requests names every one of 250 donors");
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.1f", static_cast<double>(journalLengthOfRun(everyDonor)) / 1e6);
    EXPECT_EQ(megabytes, shown);
}

// ---- How crew moves: each row a whole run ----

std::vector<long> numbersIn(const std::string& cell) {
    std::vector<long> numbers;
    static const std::regex one("-?[0-9]+");
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), one); it != std::sregex_iterator(); ++it)
        numbers.push_back(std::strtol(it->str().c_str(), nullptr, 10));
    return numbers;
}

// What each donor gave, from the report's lines "Ship ID#D give A of crew to ship ID#R".
std::vector<long> amountsGiven(const std::string& report) {
    std::vector<long> amounts;
    static const std::regex line("Ship ID#[0-9]+ give (-?[0-9]+) of crew to ship ID#1\r");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), line); it != std::sregex_iterator(); ++it)
        amounts.push_back(std::strtol((*it)[1].str().c_str(), nullptr, 10));
    return amounts;
}

// One row of the table as a whole run: ship 1 asks, the donors follow it.
void expectCrewMoveRow(const Cells& row) {
    ASSERT_EQ(row.size(), 7u);
    std::string trace;
    for (const std::string& cell : row) trace += cell + " | ";
    SCOPED_TRACE(trace);
    const std::uint16_t owner = static_cast<std::uint16_t>(number(row[0]));
    const long reserve = std::strtol(row[1].c_str(), nullptr, 10);
    const std::uint16_t complement = static_cast<std::uint16_t>(number(row[2]));
    std::vector<FixtureShip> ships = {{1, owner, "lcr", 10, 20, 1, static_cast<std::uint16_t>(number(row[3]))}};
    static const std::regex donor("`?(u[a-z0-9]+)`? ([0-9]+)");
    for (auto it = std::sregex_iterator(row[4].begin(), row[4].end(), donor); it != std::sregex_iterator(); ++it)
        ships.push_back({static_cast<int>(ships.size()) + 1, owner, (*it)[1].str(), 10, 20, 1,
                         static_cast<std::uint16_t>(number((*it)[2].str()))});
    std::vector<long> after = numbersIn(row[5]);
    ASSERT_EQ(after.size(), ships.size());

    GameFixture game;
    game.writeGame(ships, {complement});
    game.writeCrewReserve(static_cast<int>(reserve));
    ASSERT_EQ(game.runDrask().status, 0);
    Bytes shipFile = readBytes(game.gameFile("ship.hst"));
    long before = 0, now = 0;
    for (std::size_t k = 0; k < ships.size(); ++k) {
        before += ships[k].crew;
        now += shipCrewIn(shipFile, ships[k].number);
        EXPECT_EQ(shipCrewIn(shipFile, ships[k].number), after[k]) << "ship " << ships[k].number;
    }
    EXPECT_EQ(now, before) << "crew made or lost";
    std::vector<FixtureMessage> reports =
        messagesIn(readBytes(game.gameFile("mess.tmp")), readBytes(game.gameFile("messpnt.tmp")));
    if (row[6] == "none") {
        EXPECT_TRUE(reports.empty());
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].player, owner);
    EXPECT_EQ(amountsGiven(reports[0].text), numbersIn(row[6]));
}

TEST(FileFormatsDocument, CrewMovesAsTheTableShows) {
    for (const Cells& row : table("crew moves")) expectCrewMoveRow(row);
}

// A ship of a hull whose record is not wholly inside hullspec.dat asks for
// nothing, and the run ends with 0: an empty file, one that holds hull 1
// alone, and one that cuts hull 2's record after its crew.
TEST(FileFormatsDocument, AShortHullFileHoldsOnlyItsWholeRecords) {
    struct Case {
        std::size_t length;
        std::uint16_t crewOf1After;  // ship 1, hull 1, asks; ship 3, hull 2, asks too
    } cases[] = {{0, 100}, {60, 250}, {119, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        GameFixture game;
        game.writeGame({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 1000}, {3, 3, "lcr", 10, 20, 2, 100}},
                       {250, 300});
        game.writeCrewReserve(80);
        Bytes hulls = readBytes(game.gameFile("hullspec.dat"));
        hulls.resize(c.length);
        writeBytes(game.gameFile("hullspec.dat"), hulls);
        ASSERT_EQ(game.runDrask().status, 0);
        Bytes shipFile = readBytes(game.gameFile("ship.hst"));
        EXPECT_EQ(shipCrewIn(shipFile, 1), c.crewOf1After);
        EXPECT_EQ(shipCrewIn(shipFile, 3), 100);
    }
}

// ---- The message example is what Drask's own writer does ----

// "NAME  HH HH ..." lines: each file's bytes.
std::map<std::string, Bytes> hexFiles(const std::vector<std::string>& block) {
    std::map<std::string, Bytes> files;
    for (const std::string& line : block) {
        std::istringstream in(line);
        std::string name;
        in >> name;
        appendHexBytes(in, files[name]);
    }
    return files;
}

TEST(FileFormatsDocument, AddingAMessageAsShownIsWhatSendMessageWrites) {
    std::map<std::string, Bytes> before = hexFiles(example("messages before"));
    std::map<std::string, Bytes> after = hexFiles(example("messages after"));
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    TempDir game;
    for (const auto& file : before) writeBytes(game.file(file.first), file.second);
    GameDirScope scope(game.path());
    // The message the document says it adds: "Go" and a line break, for player 5.
    OUTMESS message;
    message.player = 5;
    message.text = "Go\r";
    ASSERT_TRUE(sendMessage(0, message));
    for (const auto& file : after) {
        SCOPED_TRACE(file.first);
        EXPECT_TRUE(sameBytes(file.second, readBytes(game.file(file.first))));
    }
}

TEST(FileFormatsDocument, DeletingMessagesAsShownIsWhatDeleteMessageWrites) {
    const std::vector<std::string> steps = {"delete before", "delete first", "delete last"};
    std::vector<Bytes> pointers;
    for (const std::string& step : steps) {
        std::map<std::string, Bytes> files = hexFiles(example(step));
        ASSERT_EQ(files.count("messpnt.tmp"), 1u) << step;
        pointers.push_back(files["messpnt.tmp"]);
    }
    TempDir game;
    writeBytes(game.file("messpnt.tmp"), pointers[0]);
    writeBytes(game.file("mess.tmp"), bytesOf("abc"));
    GameDirScope scope(game.path());
    // The first of three, then the last of the two left.
    ASSERT_TRUE(deleteMessage(1));
    EXPECT_TRUE(sameBytes(pointers[1], readBytes(game.file("messpnt.tmp"))));
    ASSERT_TRUE(deleteMessage(2));
    EXPECT_TRUE(sameBytes(pointers[2], readBytes(game.file("messpnt.tmp"))));
    EXPECT_TRUE(sameBytes(bytesOf("abc"), readBytes(game.file("mess.tmp"))));
}

// ---- Drask.history ----

// A line read as the document tells a reader to: the time, key=value fields,
// then the game from the first " game=" to the line's end.
struct HistoryLine {
    bool wellFormed = false;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string game;
};

HistoryLine readHistoryLine(const std::string& line) {
    HistoryLine read;
    static const std::regex time("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
    static const std::regex field("([a-z0-9-]+)=([\\x21-\\x7E]+)");
    std::size_t game = line.find(" game=");
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1 || game == std::string::npos)
        return read;
    std::istringstream head(line.substr(0, game));
    std::string word;
    if (!(head >> word) || !std::regex_match(word, time)) return read;
    std::string rest = line.substr(word.size(), game - word.size());
    // One space before each field, none more.
    if (rest.empty() || rest.front() != ' ' || rest.back() == ' ' || rest.find("  ") != std::string::npos) return read;
    while (head >> word) {
        std::smatch kv;
        if (!std::regex_match(word, kv, field)) return read;
        read.fields.emplace_back(kv[1], kv[2]);
    }
    read.game = line.substr(game + 6, line.size() - game - 7);
    for (unsigned char c : read.game)
        if (c < 0x20 || c == 0x7F) return read;
    read.wellFormed = !read.fields.empty();
    return read;
}

std::vector<std::string> documentedHistoryKeys() {
    std::vector<std::string> keys;
    for (const Cells& row : table("Drask.history fields")) keys.push_back(row.at(0));
    return keys;
}

std::vector<std::string> keysOf(const HistoryLine& line) {
    std::vector<std::string> keys;
    for (const auto& f : line.fields) keys.push_back(f.first);
    return keys;
}

TEST(FileFormatsDocument, HistoryLinesFollowTheGrammarWithTheFieldsListed) {
    const std::vector<std::string> keys = documentedHistoryKeys();
    struct Case {
        int status;
        const char* game;  // as given
        const char* read;  // as a reader of the line finds it
    } cases[] = {
        {0, "games/alpha", "games/alpha"},
        {74, "my games/alpha beta", "my games/alpha beta"},
        {1, "a\tb\x7F" "c", "a?b?c"},
        {0, "x game=y", "x game=y"},
        {1, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        RunSummary summary;
        summary.time = 1798225805;
        summary.status = c.status;
        summary.found = "none";
        summary.game = c.game;
        std::string line = static_cast<const char*>(historyLine(summary));
        HistoryLine read = readHistoryLine(line);
        ASSERT_TRUE(read.wellFormed) << line;
        EXPECT_EQ(keysOf(read), keys) << line;
        EXPECT_EQ(read.fields.at(0).second, std::to_string(c.status));
        EXPECT_EQ(read.game, c.read);
    }
    // dir= as the table says: every byte outside %x21-7E, and "%", escaped.
    RunSummary summary;
    summary.time = 1798225805;
    summary.resolvedGame = "/srv/caf\xC3\xA9 100%";
    HistoryLine withDir = readHistoryLine(static_cast<const char*>(historyLine(summary)));
    ASSERT_TRUE(withDir.wellFormed);
    std::map<std::string, std::string> fields(withDir.fields.begin(), withDir.fields.end());
    EXPECT_EQ(fields["dir"], "/srv/caf%C3%A9%20100%25");

    std::vector<std::string> shown = example("history line");
    ASSERT_EQ(shown.size(), 1u);
    HistoryLine read = readHistoryLine(shown[0] + "\n");
    EXPECT_TRUE(read.wellFormed) << shown[0];
    EXPECT_EQ(keysOf(read), keys);
}

// ---- Drask.ini ----

TEST(FileFormatsDocument, SettingsReadAsTheDocumentSays) {
    std::vector<std::string> shown = example("Drask.ini");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::string("[") + kSettingsSection + "]");
    EXPECT_EQ(shown[1].substr(0, shown[1].find('=')), kCrewReserveKey);
    TempDir folder;
    const std::string file = folder.file("Drask.ini");
    writeTextFile(file, shown[0] + "\n" + shown[1] + "\n");
    EXPECT_TRUE(lookUpCrewReserve(file.c_str()).fromSettings);

    for (const Cells& row : table("CrewRes lines")) {
        SCOPED_TRACE(row.at(0));
        std::string line = row.at(0) == "(none)" ? "" : row.at(0) + "\n";
        writeTextFile(file, std::string("[") + kSettingsSection + "]\n" + line);
        long expected = std::strtol(row.at(1).c_str(), nullptr, 10);
        EXPECT_EQ(lookUpCrewReserve(file.c_str()).crewReserve, expected);
    }
}

// A file as the table writes it: \n, \r and \xHH for bytes, "(N × c)" for N
// bytes c, every other character as itself.
std::string fileFromCell(const std::string& cell) {
    std::string bytes;
    static const std::regex run("^\\(([0-9]+) × (.)\\)");
    for (std::size_t i = 0; i < cell.size();) {
        std::smatch repeat;
        std::string rest = cell.substr(i);
        if (cell[i] == '\\' && i + 1 < cell.size() && (cell[i + 1] == 'n' || cell[i + 1] == 'r')) {
            bytes += cell[i + 1] == 'n' ? '\n' : '\r';
            i += 2;
        } else if (cell.compare(i, 2, "\\x") == 0 && i + 4 <= cell.size()) {
            bytes += static_cast<char>(std::strtoul(cell.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 4;
        } else if (std::regex_search(rest, repeat, run)) {
            bytes += std::string(number(repeat[1]), repeat[2].str()[0]);
            i += static_cast<std::size_t>(repeat.length(0));
        } else {
            bytes += cell[i++];
        }
    }
    return bytes;
}

TEST(FileFormatsDocument, SettingsFilesReadAsTheDocumentSays) {
    TempDir folder;
    const std::string file = folder.file("Drask.ini");
    for (const Cells& row : table("Drask.ini files")) {
        SCOPED_TRACE(row.at(0));
        std::string bytes = fileFromCell(row.at(0));
        writeBytes(file, Bytes(bytes.begin(), bytes.end()));
        EXPECT_EQ(lookUpCrewReserve(file.c_str()).crewReserve, std::strtol(row.at(1).c_str(), nullptr, 10));
    }
}

}  // namespace
