// docs/file-formats.md against the code: every table of fields is compared
// with the record's field list as the reader and the writer walk it, the
// message example is what sendMessage writes, the history's grammar holds
// for the lines historyLine makes, and the settings lines read as the table
// says. A change of a layout that the document does not follow fails here.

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

// ---- The message example is what Drask's own writer does ----

// "NAME  HH HH ..." lines: each file's bytes.
std::map<std::string, Bytes> hexFiles(const std::vector<std::string>& block) {
    std::map<std::string, Bytes> files;
    for (const std::string& line : block) {
        std::istringstream in(line);
        std::string name, byte;
        in >> name;
        Bytes& bytes = files[name];
        while (in >> byte) bytes.push_back(static_cast<std::uint8_t>(std::strtoul(byte.c_str(), nullptr, 16)));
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

}  // namespace
