// Settings files: how lines are told apart, what the readers find in a given
// text, and how a rewrite changes the file or, when it fails, leaves it as it
// was.

#include "ProfileFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// The section, key and default that the whole-file reading tests share. The key has mixed case, so
// that table lines such as "crewres=60" can show that case is ignored.
const char* const kSection = "Drask 0.50";
const char* const kKey = "CrewRes";
// Handed to readProfileInt as its default, so a table row expecting kMissing says that the key was
// not found. A file that stores 9999 itself gives the same number: the result alone cannot tell
// the two apart, and the row for that case claims no more.
constexpr std::int16_t kMissing = 9999;

// The names in a folder, without "." and "..", for comparing with an expected list. A folder that
// cannot be opened gives an empty list, so a comparison with expected names fails instead of
// crashing.
std::vector<std::string> entriesOf(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorting makes the list comparable with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

// Compared with the folder's entries after a write. It fails both ways: when a temporary file
// stays behind, and when the settings file itself is gone.
const std::vector<std::string> kOnlyTheSettingsFile = {"Drask.ini"};

// ---- Line kinds ----

TEST(Lines, SectionHeaders) {
    struct Case {
        const char* line;
        const char* name;  // null: no header
    } cases[] = {
        {"[Drask 0.50]", "Drask 0.50"},
        {" \t[Drask 0.50]", "Drask 0.50"},
        {"[ Drask 0.50 ]", " Drask 0.50 "},
        {"[Drask 0.50] text after", "Drask 0.50"},
        {"[a]b]", "a"},
        {"[]", ""},
        {"[Drask 0.50", nullptr},
        {"x[Drask 0.50]", nullptr},
        {";[Drask 0.50]", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // No header can have the length -1, so a parse that succeeds without setting the length
        // cannot pass for the empty name of "[]", whose length is 0.
        int length = -1;
        const char* name = parseSectionHeader(c.line, &length);
        EXPECT_EQ(isSectionHeader(c.line), c.name != nullptr);
        if (!c.name) {
            EXPECT_EQ(name, nullptr);
            continue;
        }
        ASSERT_NE(name, nullptr);
        // The name is taken by pointer and length, not up to a terminator. For "[a]b]" the length
        // must be 1: the first closing bracket ends the name, and what follows is ignored.
        EXPECT_EQ(std::string(name, static_cast<std::size_t>(length)), c.name);
        EXPECT_NE(parseSectionHeader(c.line), nullptr) << "the length is optional";
    }
}

// Both lengths have to agree: "Drask 0.5" is the beginning of the wanted name and "Drask 0.500"
// goes on beyond it, so a comparison bounded by either length alone would accept one of them.
// Blanks count inside the brackets but not around them.
TEST(Lines, SectionNamesMatchOverTheirWholeLengthIgnoringCase) {
    struct Case {
        const char* line;
        const char* section;
        bool match;
    } cases[] = {
        {"[Drask 0.50]", "Drask 0.50", true},
        {"[DRASK 0.50]", "drask 0.50", true},
        {"  [Drask 0.50]  ", "Drask 0.50", true},
        {"[Drask 0.5]", "Drask 0.50", false},
        {"[Drask 0.500]", "Drask 0.50", false},
        {"[ Drask 0.50]", "Drask 0.50", false},
        {"[\xC9t\xC9]", "\xE9t\xE9", false},  // only A to Z are lowered
        {"Drask 0.50", "Drask 0.50", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(matchSection(c.line, c.section), c.match);
    }
}

// The key must fill the line from its first character to the first equals sign, with only case
// ignored. The value is all that follows, untrimmed: "CrewRes=a=b" gives "a=b", and "CREWRES= 80 "
// keeps both blanks. A blank on either side of the key makes it a different key.
TEST(Lines, KeysMatchFromColumnOneUpToTheFirstEquals) {
    struct Case {
        const char* line;
        const char* value;  // null: no match
    } cases[] = {
        {"CrewRes=80", "80"},
        {"crewres=80", "80"},
        {"CREWRES= 80 ", " 80 "},
        {"CrewRes=", ""},
        {"CrewRes=a=b", "a=b"},
        {"CrewRes =80", nullptr},
        {" CrewRes=80", nullptr},
        {"\tCrewRes=80", nullptr},
        {";CrewRes=80", nullptr},
        {"CrewRe=80", nullptr},
        {"CrewRess=80", nullptr},
        {"CrewRes", nullptr},
        {"=CrewRes", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const char* value = matchKey(c.line, kKey);
        if (!c.value) {
            EXPECT_EQ(value, nullptr);
            continue;
        }
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, c.value);
        // The result is a position in the caller's line and no copy, so it lasts only as long as
        // the line does. For "CrewRes=" it is the address of the terminator, which is how an empty
        // value differs from the null of no match.
        EXPECT_EQ(value, std::strchr(c.line, '=') + 1) << "points into the line";
    }
}

// White space outside the quotes goes only together with a pair. In the second row the outer
// blanks and the apostrophes are dropped while the blanks inside them and the double quotes stay;
// "  plain  " has no pair and keeps its blanks. Opening and closing quote must be the same
// character, and the last one closes: 'a'b' gives a'b.
TEST(Lines, QuotesStrippedOnlyWhenTheyPair) {
    struct Case {
        const char* value;
        const char* stripped;
    } cases[] = {
        {"\"word\"", "word"},
        {"  '  say \"hi\"  '   ", "  say \"hi\"  "},
        {"'a'b'", "a'b"},
        {"\"\"", ""},
        {"\"open", "\"open"},
        {"\"mixed'", "\"mixed'"},
        {"word \"q\"", "word \"q\""},
        {"  plain  ", "  plain  "},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // stripQuotes changes the text in place, so it gets a writable copy; writing to the string
        // literal in the table would be undefined behaviour.
        std::string buffer = c.value;
        char* result = stripQuotes(&buffer[0]);
        // The stripped text has to start where the buffer starts. A pointer moved past the opening
        // quote would hold the right text, but a caller that goes on using its own buffer would
        // see the wrong one.
        EXPECT_EQ(result, &buffer[0]);
        EXPECT_STREQ(result, c.stripped);
    }
}

// Four reads share one open stream, and each goes on where the one before stopped, so their order
// is part of the test. The first passes over the comment, the other key and the indented line, and
// returns 3 for the three characters of '4' with its apostrophes.
TEST(Lines, KeyValueStopsAtTheNextHeader) {
    TempDir dir;
    writeTextFile(dir.file("s.ini"), ";CrewRes=1\nOther=2\n CrewRes=3\nCrewRes='4'\n[Next]\nCrewRes=5\n");
    std::FILE* in = std::fopen(dir.file("s.ini").c_str(), "r");
    ASSERT_NE(in, nullptr);
    char out[8] = "xxxxxxx";
    EXPECT_EQ(readKeyValue(in, kKey, out, sizeof out, false), 3);
    EXPECT_STREQ(out, "'4'") << "no stripping without the flag";
    // Filled again so that the empty text expected next can only come from the call: a failed
    // search has to clear the buffer, not leave the previous value in it.
    std::strcpy(out, "xxxxxxx");
    EXPECT_EQ(readKeyValue(in, kKey, out, sizeof out, true), -1) << "the header ends the search";
    EXPECT_STREQ(out, "");
    // The search that just failed had to read the [Next] header to know where to stop. The stream
    // now stands behind that header, so the same call finds the key of the following section.
    EXPECT_EQ(readKeyValue(in, kKey, out, sizeof out, true), 1);
    EXPECT_STREQ(out, "5");
    EXPECT_EQ(readKeyValue(in, kKey, out, sizeof out, true), -1) << "the end of the file";
    std::fclose(in);
}

// findSection looks forward from the stream's position and does not rewind. The first call stops
// behind [A], where a=1 is read; the second reaches [a], since case is ignored, and b=2 is read
// there. The third has only the end of the file ahead and fails, although two matching headers lie
// behind it.
TEST(Lines, FindSectionTakesTheFirstMatchingHeader) {
    TempDir dir;
    writeTextFile(dir.file("s.ini"), "x=1\n[A]\na=1\n[a]\nb=2\n");
    std::FILE* in = std::fopen(dir.file("s.ini").c_str(), "r");
    ASSERT_NE(in, nullptr);
    char out[8];
    ASSERT_TRUE(findSection(in, "a"));
    EXPECT_EQ(readKeyValue(in, "a", out, sizeof out, true), 1);
    ASSERT_TRUE(findSection(in, "A")) << "the next one, further on";
    EXPECT_EQ(readKeyValue(in, "b", out, sizeof out, true), 1);
    EXPECT_FALSE(findSection(in, "A"));
    std::fclose(in);
}

// ---- Reading whole files ----

std::string lineOf(char c, std::size_t n) { return std::string(n, c); }

// The number is cut to its low 16 bits and taken as signed: 70000 - 65536 = 4464, 65535 becomes
// -1, and -32769 + 65536 = 32767. Leading white space and one sign are accepted, and reading stops
// at the first character that is no digit, so "+-5" and "- 5" give 0.
TEST(ReadProfileInt, NumbersReadAsA16BitAtoi) {
    struct Case {
        const char* text;
        std::int16_t value;
    } cases[] = {
        {"80", 80},         {" \t80", 80},       {"+7", 7},          {"-5", -5},
        {"12abc", 12},      {"abc", 0},          {"", 0},            {"- 5", 0},
        {"+-5", 0},         {"32767", 32767},    {"32768", -32768},  {"65535", -1},
        {"65536", 0},       {"70000", 4464},     {"-32768", -32768}, {"-32769", 32767},
        {"0009", 9},        {"9999", 9999},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeTextFile(dir.file("s.ini"), std::string("[S]\nK=") + c.text + "\n");
        // The default 1234 is the result of none of the rows. A 0 for "abc" or for an empty value
        // therefore comes from the key line: a key that is there without a number does not fall
        // back to the default.
        EXPECT_EQ(readProfileInt("S", "K", 1234, dir.file("s.ini").c_str()), c.value);
    }
}

// Each row is a whole settings file, read for the same section and key. The rows expecting
// kMissing fix where the search may look: only between the first matching header and the next
// header, so a key in a second section of the same name is not found.
TEST(ReadProfileInt, SettingsTextsAgainstTheValueRead) {
    // The long rows put the decisive text just behind 255 characters, where a reader taking lines
    // in pieces of a 256-byte buffer would begin a new piece. "Note=" and 250 letters make 255, so
    // the bracket after them is character 256; "CrewRes=" and 247 blanks also make 255, with the
    // digits right behind. The last numeric row has 298 zeros and "60", 300 digits that still read
    // as 60.
    struct Case {
        const char* name;
        std::string text;  // empty name: no file at all
        std::int16_t value;
    } cases[] = {
        {"plain", "[Drask 0.50]\nCrewRes=60\n", 60},
        {"other case", "[DRASK 0.50]\ncrewres=60\n", 60},
        {"blank after equals", "[Drask 0.50]\nCrewRes= 60\n", 60},
        {"blank before equals", "[Drask 0.50]\nCrewRes = 60\n", kMissing},
        {"blank before key", "[Drask 0.50]\n CrewRes=60\n", kMissing},
        {"blanks before the bracket", "  [Drask 0.50]\nCrewRes=60\n", 60},
        {"text after the bracket", "[Drask 0.50] ; main\nCrewRes=60\n", 60},
        {"blank inside the brackets", "[ Drask 0.50]\nCrewRes=60\n", kMissing},
        {"no closing bracket", "[Drask 0.50\nCrewRes=60\n", kMissing},
        {"comment in column 1", "[Drask 0.50]\n;CrewRes=5\nCrewRes=60\n", 60},
        {"semicolon after blanks", "[Drask 0.50]\n ;CrewRes=5\nCrewRes=60\n", 60},
        {"header commented out", ";[Drask 0.50]\nCrewRes=60\n", kMissing},
        {"quoted", "[Drask 0.50]\nCrewRes=\"60\"\n", 60},
        {"quoted with blanks", "[Drask 0.50]\nCrewRes= ' 60 ' \n", 60},
        {"empty value", "[Drask 0.50]\nCrewRes=\n", 0},
        {"non-numeric", "[Drask 0.50]\nCrewRes=many\n", 0},
        {"digits then letters", "[Drask 0.50]\nCrewRes=60crew\n", 60},
        {"the default stored", "[Drask 0.50]\nCrewRes=9999\n", kMissing},
        {"first key line wins", "[Drask 0.50]\nCrewRes=1\nCrewRes=2\n", 1},
        {"only in a second section of that name", "[Drask 0.50]\nx=1\n[Drask 0.50]\nCrewRes=60\n", kMissing},
        {"only before any header", "CrewRes=60\n[Drask 0.50]\nx=1\n", kMissing},
        {"only in another section", "[Other]\nCrewRes=60\n[Drask 0.50]\n", kMissing},
        {"after the next header", "[Drask 0.50]\n[Next]\nCrewRes=60\n", kMissing},
        {"no section", "CrewRes=60\n", kMissing},
        {"empty file", "", kMissing},
        {"CR LF lines", "[Drask 0.50]\r\nCrewRes=60\r\n", 60},
        {"CR LF, empty value", "[Drask 0.50]\r\nCrewRes=\r\n", 0},
        {"CR LF header, blank before equals", "[Drask 0.50]\r\nCrewRes =60\r\n", kMissing},
        {"no line end at the end", "[Drask 0.50]\nCrewRes=60", 60},
        // Windows' text mode ends a file at a Ctrl-Z: the file is read past it.
        {"a Ctrl-Z in another add-on's value", "[Peer Addon]\r\nNote=a\x1a" "b\r\n[Drask 0.50]\r\nCrewRes=60\r\n", 60},
        {"negative", "[Drask 0.50]\nCrewRes=-5\n", -5},
        {"wraps at 16 bits", "[Drask 0.50]\nCrewRes=65541\n", 5},
        {"wraps to negative", "[Drask 0.50]\nCrewRes=40000\n", -25536},
        // A line is read whole, however long: no text inside it is a header
        // or a key line of its own.
        {"a key line after 255 characters of a line", "[Drask 0.50]\n" + lineOf('x', 255) + "CrewRes=60\n",
         kMissing},
        {"a header after 255 characters of another add-on's value",
         "[Peer Addon]\nNote=" + lineOf('y', 250) + "[Drask 0.50]\n[Drask 0.50]\nCrewRes=60\n", 60},
        {"a header after 255 blanks is a header with blanks before it",
         lineOf(' ', 255) + "[Drask 0.50]\nCrewRes=60\n", 60},
        {"a value past column 255 read whole", "[Drask 0.50]\nCrewRes=" + lineOf(' ', 247) + "60\n", 60},
        {"a number of 300 digits read whole", "[Drask 0.50]\nCrewRes=" + lineOf('0', 298) + "60\n", 60},
        {"a long key line's later text no key", "[Drask 0.50]\nNote=" + lineOf('n', 300) + "CrewRes=5\n", kMissing},
        {"a 255-character line is one line",
         "[Drask 0.50]\n" + lineOf('x', 255) + "\nCrewRes=60\n", 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeTextFile(dir.file("Drask.ini"), c.text);
        EXPECT_EQ(readProfileInt(kSection, kKey, kMissing, dir.file("Drask.ini").c_str()), c.value);
    }
}

TEST(ReadProfileInt, MissingFileGivesTheDefault) {
    TempDir dir;
    // The fallbacks include the lowest 16-bit value, 0 and -1, so none of these may double as an
    // internal mark for "not found": whatever the caller passes must come back unchanged.
    for (std::int16_t fallback : {std::int16_t(9999), std::int16_t(-32768), std::int16_t(0), std::int16_t(-1)}) {
        SCOPED_TRACE(fallback);
        EXPECT_EQ(readProfileInt(kSection, kKey, fallback, dir.file("Drask.ini").c_str()), fallback);
    }
    // A folder under the settings file's name is there but holds no readable lines. That must end
    // in the default as well, not in an error or an endless read.
    makeDirectory(dir.file("folder.ini"));
    EXPECT_EQ(readProfileInt(kSection, kKey, 7, dir.file("folder.ini").c_str()), 7);
}

// The result is the number of characters stored, without the terminator, and `size` includes the
// terminator: with 5 bytes "abcdefgh" becomes "abcd" and 4. Quotes are stripped before the cut,
// since cutting "abcd" with its quotes to four characters first would leave an unpaired quote and
// three letters. A default is cut in the same way.
TEST(ReadProfileString, ValuesQuotesAndCuts) {
    struct Case {
        const char* name;
        std::string text;
        int size;
        std::string out;
        int result;
    } cases[] = {
        {"a word", "[S]\nName=Bob\n", 16, "Bob", 3},
        {"CR LF is no part of the value", "[S]\r\nName=Bob\r\n", 16, "Bob", 3},
        {"double quotes", "[S]\nName=\"Bob Smith\"\n", 16, "Bob Smith", 9},
        {"apostrophes around a double quote", "[S]\nName=  'say \"hi\"'   \n", 16, "say \"hi\"", 8},
        {"unpaired quote kept", "[S]\nName=\"Bob\n", 16, "\"Bob", 4},
        {"quotes after a letter kept", "[S]\nName=a \"b\"\n", 16, "a \"b\"", 5},
        {"blanks kept when unquoted", "[S]\nName=  Bob  \n", 16, "  Bob  ", 7},
        {"empty value is no default", "[S]\nName=\n", 16, "", 0},
        {"empty quotes", "[S]\nName=''\n", 16, "", 0},
        {"cut to the buffer", "[S]\nName=abcdefgh\n", 5, "abcd", 4},
        {"cut after stripping", "[S]\nName=\"abcd\"\n", 5, "abcd", 4},
        {"a buffer of one byte", "[S]\nName=abc\n", 1, "", 0},
        {"default when missing", "[S]\nOther=1\n", 16, "none", 4},
        {"default cut", "[T]\nName=1\n", 3, "no", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeTextFile(dir.file("s.ini"), c.text);
        // One byte more than the reader is told of. It holds '#', and finding it changed
        // afterwards would show a write past the end, for instance a terminator placed at index
        // `size` instead of `size` - 1.
        std::vector<char> out(static_cast<std::size_t>(c.size) + 1, '#');
        EXPECT_EQ(readProfileString("S", "Name", "none", out.data(), c.size, dir.file("s.ini").c_str()), c.result);
        EXPECT_EQ(std::string(out.data()), c.out);
        EXPECT_EQ(out[static_cast<std::size_t>(c.size)], '#') << "nothing written past the buffer";
    }
}

TEST(ReadProfileString, DefaultFillsTheRestWithZeros) {
    char out[8];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(readProfileString("S", "Name", "ab", out, sizeof out, "/nonexistent/s.ini"), 2);
    // Starts at 2, just behind "ab": the terminator and the five bytes after it must all be zero,
    // so nothing of the '#' filling remains in the buffer.
    for (std::size_t i = 2; i < sizeof out; ++i) EXPECT_EQ(out[i], '\0') << "byte " << i;
}

// ---- Writing ----

struct WriteCase {
    const char* name;
    // Tells a missing file from an empty one, which `before` cannot do because it is empty for
    // both. Both must end with the same new section and key.
    bool exists;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

// Keys are listed as written, blanks before the equals sign included, because that is the name
// under which the reader finds them. Repeats are recognised ignoring case and the first spelling
// stays: CrewRes=1 followed by crewres=2 lists CrewRes alone, whose line is also the one a read
// takes.
TEST(ReadProfileKeys, KeysOfTheFirstMatchingSection) {
    struct Case {
        const char* name;
        std::string text;
        bool found;
        std::vector<std::string> keys;
    } cases[] = {
        {"keys in file order", "[drask 0.50]\nCrewRes=80\nOther=1\n", true, {"CrewRes", "Other"}},
        {"only the section asked for", "[A]\nX=1\n[Drask 0.50]\nY=2\n[B]\nZ=3\n", true, {"Y"}},
        {"a later section of the same name is not read", "[Drask 0.50]\nY=2\n[Drask 0.50]\nZ=3\n", true, {"Y"}},
        {"comments, bare lines and empty keys name nothing", "[Drask 0.50]\n;C=1\nplain\n=5\n\nK=\n", true, {"K"}},
        {"a key comes once, as first written", "[Drask 0.50]\nCrewRes=1\ncrewres=2\n", true, {"CrewRes"}},
        {"blanks before the equals sign are part of the key", "[Drask 0.50]\nCrewRes = 80\n", true, {"CrewRes "}},
        {"a section without keys", "[Drask 0.50]\n[B]\nZ=3\n", true, {}},
        {"no such section", "[B]\nZ=3\n", false, {}},
    };
    TempDir dir;
    std::string file = dir.file("Drask.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeTextFile(file, c.text);
        // The list starts with an entry that is in no file. The call has to empty it even when it
        // returns false, as the row without the section expects an empty list too.
        std::vector<XString> keys{XString("stale")};
        EXPECT_EQ(readProfileKeys(kSection, file.c_str(), keys), c.found);
        std::vector<std::string> got(keys.begin(), keys.end());
        EXPECT_EQ(got, c.keys);
        // Every key listed is one that the reader then finds.
        for (const std::string& key : got) {
            char out[8];
            // A line end cannot be part of a value, so this default cannot be mistaken for one. An
            // empty value, as of "K=", still counts as found because it differs from the default.
            readProfileString(kSection, key.c_str(), "\n", out, sizeof out, file.c_str());
            EXPECT_STRNE(out, "\n") << key;
        }
    }
    std::vector<XString> keys;
    EXPECT_FALSE(readProfileKeys(kSection, dir.file("missing.ini").c_str(), keys));
    EXPECT_TRUE(keys.empty());
}

// What a rewrite of `before` must leave: lines as given, but in a file with
// no line end of its own to follow, the system's text line end.
std::string newFileLines(const std::string& before, const std::string& after) {
    // Without a line feed in `before`, as for a missing or an empty file, there is no line end to
    // copy, and the expected text is converted. "[S]\nz=1" has one after its header, so its
    // expected text stays as given.
    return before.find('\n') == std::string::npos ? textFileLines(after) : after;
}

// What the reader finds in a file: the value of every key of every section
// (the first section of each name, as the reader takes it), by section and
// key as written.
using ReaderView = std::map<std::pair<std::string, std::string>, std::string>;

// Two of these views, taken before and after a write, show whether the write changed what a reader
// finds. A section name that occurs twice is visited twice, but both visits read its first
// section, so the second only stores the same values again. A file that cannot be read gives an
// empty view.
ReaderView readerView(const std::string& file) {
    ReaderView view;
    std::vector<XString> sections;
    readProfileSections(file.c_str(), sections);
    for (const XString& section : sections) {
        std::vector<XString> keys;
        readProfileKeys(section, file.c_str(), keys);
        for (const XString& key : keys) {
            // A value that does not fit is cut alike in both views. Differences beyond the cut are
            // left to the comparison of the file's full text.
            char value[kProfileLineSize];
            readProfileString(section, key, "(missing)", value, sizeof value, file.c_str());
            view[{std::string(section), std::string(key)}] = value;
        }
    }
    return view;
}

// The rows fix where the key line goes. An existing key is replaced at its first line in the first
// matching section, and later ones stay. A missing key is added at the section's end, before the
// next header and behind any blank lines. A missing section is added at the end of the file.
TEST(WriteProfileString, RewritesWithTheKeySet) {
    const std::string x255 = lineOf('x', 255);
    const WriteCase cases[] = {
        {"missing file", false, "", "S", "K", "v", "[S]\nK=v\n"},
        {"empty file", true, "", "S", "K", "v", "[S]\nK=v\n"},
        {"missing section", true, "[A]\na=1\n", "S", "K", "v", "[A]\na=1\n[S]\nK=v\n"},
        {"missing key before the next header", true, "[S]\na=1\n[B]\nb=2\n", "S", "K", "v",
         "[S]\na=1\nK=v\n[B]\nb=2\n"},
        {"missing key at the end", true, "[S]\na=1\n", "S", "K", "v", "[S]\na=1\nK=v\n"},
        {"existing key replaced once", true, "[S]\nK=old\nk=older\n[B]\nK=kept\n", "S", "K", "v",
         "[S]\nK=v\nk=older\n[B]\nK=kept\n"},
        {"key of a later same-named section left", true, "[S]\na=1\n[S]\nK=old\n", "S", "K", "v",
         "[S]\na=1\nK=v\n[S]\nK=old\n"},
        {"section matched ignoring case", true, "[s]\nk=old\n", "S", "K", "v", "[s]\nK=v\n"},
        {"comments and near-keys copied", true, "[S]\n;K=c\n K=x\nK =y\nplain\n\n", "S", "K", "v",
         "[S]\n;K=c\n K=x\nK =y\nplain\n\nK=v\n"},
        {"lines before the section copied", true, "top\n;note\n[S]\n", "S", "K", "v", "top\n;note\n[S]\nK=v\n"},
        {"last line without a line end", true, "[S]\nz=1", "S", "K", "v", "[S]\nz=1\nK=v\n"},
        {"a 255-character line stays whole", true, "[S]\n" + x255 + "\n", "S", "K", "v",
         "[S]\n" + x255 + "\nK=v\n"},
        {"value with blanks and equals", true, "[S]\n", "S", "K", " a=b ", "[S]\nK= a=b \n"},
        {"empty value", true, "[S]\nK=old\n", "S", "K", "", "[S]\nK=\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The settings file is named without a folder here, so the replacement has to find its
        // place with no folder part in the path. Declared after `dir`, this object is destroyed
        // before it.
        WorkingDirectory here(dir.path());
        if (c.exists) writeTextFile("Drask.ini", c.before);
        // Success returns the length of the value, so the row with the empty value expects 0, the
        // same number that a refused or failed write returns. For that row only the file's
        // contents show that the write took place.
        EXPECT_EQ(writeProfileString(c.section, c.key, c.value, "Drask.ini"), static_cast<int>(std::strlen(c.value)));
        EXPECT_EQ(readTextFile("Drask.ini"), newFileLines(c.before, c.after));
        EXPECT_EQ(entriesOf(dir.path()), kOnlyTheSettingsFile) << "no temporary file left";
        char back[kProfileLineSize];
        readProfileString(c.section, c.key, "(missing)", back, sizeof back, "Drask.ini");
        // Holds because no value in the table stands in a pair of quotes: the reader would strip
        // them, and the text read back would differ from the text written.
        EXPECT_STREQ(back, c.value) << "reads back";
    }
}

// Lines are copied byte for byte, whatever their length and line ends; the
// new key line ends as the file's first line does. The reader then finds the
// new value, and every other key of every section as before.
TEST(WriteProfileString, KeepsEveryOtherLineAsItWas) {
    const std::string x255 = lineOf('x', 255);
    const std::string x300 = lineOf('x', 300);
    // The fillers again end at character 255: ";" with 254 letters, "K=" with 253, "[S]" with 252.
    // What follows them looks like a key or a header but belongs to the same line. In the row
    // whose last line ends with a lone CR, that line is closed with CR LF although the file uses
    // LF: a bare LF would turn the CR from text into part of the line end.
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"CR LF lines keep CR LF", "[S]\r\nK=old\r\nz=1\r\n", "[S]\r\nK=v\r\nz=1\r\n"},
        {"a section added to a CR LF file", "[A]\r\na=1\r\n", "[A]\r\na=1\r\n[S]\r\nK=v\r\n"},
        {"an unended last line gets the file's line end", "[S]\r\nz=1", "[S]\r\nz=1\r\nK=v\r\n"},
        {"an unended last line after the key stays so", "[S]\r\n[B]\r\nb=2", "[S]\r\nK=v\r\n[B]\r\nb=2"},
        {"an unended last line keeps the CR it ends with", "[S]\nz=1\r", "[S]\nz=1\r\r\nK=v\n"},
        {"mixed ends: each line keeps its own, the key takes the first", "[S]\r\na=1\nK=old\nz=1\r\n",
         "[S]\r\na=1\nK=v\r\nz=1\r\n"},
        {"mixed ends, LF first", "[S]\nK=old\r\nz=1\r\n", "[S]\nK=v\nz=1\r\n"},
        {"another add-on's long value", "[Other]\nPath=" + x300 + "\n[S]\nK=old\n",
         "[Other]\nPath=" + x300 + "\n[S]\nK=v\n"},
        {"a long comment, its tail no line of its own", "[S]\n;" + lineOf('c', 254) + "Z=1\nK=old\n",
         "[S]\n;" + lineOf('c', 254) + "Z=1\nK=v\n"},
        {"a long line before the next header", "[S]\n" + x300 + "\n[B]\n", "[S]\n" + x300 + "\nK=v\n[B]\n"},
        {"a long line ending the file", "[S]\n" + x300 + "\n", "[S]\n" + x300 + "\nK=v\n"},
        {"a long line of the key replaced whole", "[S]\nK=" + x300 + "\nz=1\n", "[S]\nK=v\nz=1\n"},
        {"the header in a long line's second piece", lineOf(' ', 255) + "[S]\nK=old\n",
         lineOf(' ', 255) + "[S]\nK=v\n"},
        {"the header in a long line's first piece", "[S]" + x300 + "\nK=old\n", "[S]" + x300 + "\nK=v\n"},
        {"a header after a long line's first 255 characters is none", "[S]\n" + x255 + "[B]\nb=1\n",
         "[S]\n" + x255 + "[B]\nb=1\nK=v\n"},
        {"a key after a long line's first 255 characters is none", "[S]\n" + x255 + "K=5\n",
         "[S]\n" + x255 + "K=5\nK=v\n"},
        {"the key's long line with a key later in it replaced whole", "[S]\nK=" + lineOf('v', 253) + "Z=1\n",
         "[S]\nK=v\n"},
        {"the key's long line with a header later in it replaced whole", "[S]\nK=" + lineOf('v', 253) + "[B]\n",
         "[S]\nK=v\n"},
        {"the section's header line with a header later in it", "[S]" + lineOf('x', 252) + "[B]\nK=5\n",
         "[S]" + lineOf('x', 252) + "[B]\nK=v\n"},
        {"a section named inside a key line is none", x255 + "[S]" + lineOf('x', 252) + "K=5\n",
         x255 + "[S]" + lineOf('x', 252) + "K=5\n[S]\nK=v\n"},
        {"a zero byte and a lone CR copied", std::string("[S]\na") + '\0' + "b\nc\rd\nK=old\n",
         std::string("[S]\na") + '\0' + "b\nc\rd\nK=v\n"},
        {"CR CR LF keeps both", "[S]\r\r\nK=old\n", "[S]\r\r\nK=v\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.file("Drask.ini");
        writeTextFile(file, c.before);
        // Taken from the old file before the write. Setting S/K in it, replaced or added, gives
        // the one difference allowed, so a lost or changed key of any other section fails the
        // comparison below.
        ReaderView expected = readerView(file);
        expected[{"S", "K"}] = "v";
        EXPECT_EQ(writeProfileString("S", "K", "v", file.c_str()), 1);
        // Compares the bytes, which the views cannot replace: comments, line ends and bare lines
        // do not show up in what the reader finds.
        EXPECT_EQ(readTextFile(file), c.after);
        EXPECT_EQ(readerView(file), expected);
        EXPECT_EQ(entriesOf(dir.path()), kOnlyTheSettingsFile);
    }
}

// The line for the key as written (white space around it) is replaced like
// the key's own line: whichever of the two comes first in the section.
TEST(ReplaceProfileKeyLine, ReplacesTheLineOfTheKeyAsWrittenOrOfTheKey) {
    // `writtenKey` only serves to find the line; the new line carries the plain key. With "K " the
    // line "K = 1" matches up to its equals sign and becomes "K=v". If both forms are present, the
    // earlier one is replaced and the other stays, so "K=1" before "K = 2" leaves "K = 2"
    // untouched.
    struct Case {
        const char* name;
        std::string before;
        const char* writtenKey;
        std::string after;
    } cases[] = {
        {"spaced line replaced", "[S]\nK = 1\nz=2\n", "K ", "[S]\nK=v\nz=2\n"},
        {"indented line replaced", "[S]\n  K=1\n", "  K", "[S]\nK=v\n"},
        {"the key's own line first", "[S]\nK=1\nK = 2\n", "K ", "[S]\nK=v\nK = 2\n"},
        {"the written line first", "[S]\nK = 2\nK=1\n", "K ", "[S]\nK=v\nK=1\n"},
        {"only in the section", "[A]\nK = 1\n[S]\n", "K ", "[A]\nK = 1\n[S]\nK=v\n"},
        {"neither there: added", "[S]\nz=2\n", "K ", "[S]\nz=2\nK=v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WorkingDirectory here(dir.path());
        writeTextFile("Drask.ini", c.before);
        EXPECT_EQ(replaceProfileKeyLine("S", c.writtenKey, "K", "v", "Drask.ini"), 1);
        EXPECT_EQ(readTextFile("Drask.ini"), c.after);
    }
    TempDir dir;
    WorkingDirectory here(dir.path());
    writeTextFile("Drask.ini", "[S]\nK = 1\n");
    // The spelling used for the search is checked like a key to be written: empty, with an equals
    // sign or with a line end it is refused with 0. None of them may fall through to adding a
    // line, which the unchanged text below confirms.
    for (const char* refused : {"", "K=", "K\n"}) EXPECT_EQ(replaceProfileKeyLine("S", refused, "K", "v", "Drask.ini"), 0);
    EXPECT_EQ(readTextFile("Drask.ini"), "[S]\nK = 1\n");
}

// Unlike the key list, the section list keeps repeats and includes the empty name of "[]". A name
// keeps the blanks inside its brackets, while a header behind a semicolon is a comment and is left
// out. A missing file returns false.
TEST(ReadProfileSections, EveryHeaderInFileOrder) {
    TempDir dir;
    WorkingDirectory here(dir.path());
    std::vector<XString> sections;
    EXPECT_FALSE(readProfileSections("Drask.ini", sections));
    writeTextFile("Drask.ini", "top=1\n[Drask 0.49]\nK=1\n  [ spaced ] tail\n;[comment]\n[]\n[Drask 0.49]\n");
    ASSERT_TRUE(readProfileSections("Drask.ini", sections));
    std::vector<std::string> names(sections.begin(), sections.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Drask 0.49", " spaced ", "", "Drask 0.49"}));
}

TEST(WriteProfileString, ReplacementLiesBesideTheSettingsFile) {
    TempDir dir;
    WorkingDirectory here(dir.path());
    makeDirectory("sub");
    writeTextFile("sub/Drask.ini", "[S]\nK=1\n");
    // The backslash must count as a folder separator on each system the test runs on. Taken as an
    // ordinary character, it would name a file in the working folder and leave the one in "sub" as
    // it was.
    EXPECT_EQ(writeProfileString("S", "K", "22", "sub\\Drask.ini"), 2);
    EXPECT_EQ(readTextFile("sub/Drask.ini"), "[S]\nK=22\n");
    EXPECT_EQ(entriesOf("sub"), kOnlyTheSettingsFile);
    // The working folder must hold nothing but "sub": neither a replacement left in the wrong
    // folder nor a file whose name contains the backslash.
    EXPECT_EQ(entriesOf("."), std::vector<std::string>{"sub"});
}

// Each refused text would change the meaning of the lines written. The key "K=x" would be read
// back as key K with the value "x=v"; the value "1\n[Other]" would start a new section and take
// the lines after it out of S. The check must come before any change, so the result is 0 and the
// old text stays.
TEST(WriteProfileString, NamesThatWouldBreakTheLinesAreRefused) {
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"no key", "S", nullptr, "v"},
        {"empty key", "S", "", "v"},
        {"no section", nullptr, "K", "v"},
        {"no value", "S", "K", nullptr},
        {"equals in the key", "S", "K=x", "v"},
        {"line end in the key", "S", "K\nx", "v"},
        {"bracket in the section", "S]x", "K", "v"},
        {"line end in the section", "S\n[T", "K", "v"},
        {"line end in the value", "S", "K", "1\n[Other]"},
        {"CR in the value", "S", "K", "1\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string before = "[S]\nK=old\n";
        writeTextFile(dir.file("Drask.ini"), before);
        EXPECT_EQ(writeProfileString(c.section, c.key, c.value, dir.file("Drask.ini").c_str()), 0);
        EXPECT_EQ(readTextFile(dir.file("Drask.ini")), before);
        EXPECT_EQ(entriesOf(dir.path()), kOnlyTheSettingsFile);
    }
}

// A settings file big enough that its copy cannot fit under a small
// file-size limit.
std::string bigSettings() {
    // With 60 filler lines the text comes to 1,868 characters. The key to change is in the last
    // line, so all the others have to be copied before it, and the copy passes the 512-byte limit
    // long before its end.
    std::string text = "[Other]\n";
    for (int i = 0; i < 60; ++i) text += "key" + std::to_string(i) + "=some value worth keeping\n";
    return text + "[S]\nK=old\n";
}

TEST(WriteProfileString, AFailedCopyLeavesTheOldFile) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    TempDir dir;
    const std::string path = dir.file("Drask.ini");
    writeTextFile(path, bigSettings());
    const Bytes before = readBytes(path);
    const long limit = 512;
    // Checks the test's own premise: if the old file fitted under the limit, the copy could
    // succeed and the test would show nothing about failures.
    ASSERT_GT(before.size(), static_cast<std::size_t>(limit));
    // The size limit holds for a whole process, so it is set in a child and cannot disturb later
    // tests. The child's result separates three outcomes: 100 when the limit could not be set, 3
    // when the write claims success for "new", and 0 for the failure expected.
    int status = runInChild([&] {
        if (!limitFileSize(limit)) return 100;
        return writeProfileString("S", "K", "new", path.c_str());
    });
    EXPECT_EQ(status, 0) << "a copy cut short by the size limit is a failure";
    EXPECT_TRUE(sameBytes(before, readBytes(path)));
    EXPECT_EQ(entriesOf(dir.path()), kOnlyTheSettingsFile);
}

// A folder in the file's place is something that exists but cannot be read as a file. The write
// must not treat it like a missing file, for which it would start a new one; the entry inside
// shows that the folder was neither emptied nor replaced.
TEST(WriteProfileString, AnOldFileThatCannotBeReadIsKept) {
    TempDir dir;
    makeDirectory(dir.file("Drask.ini"));
    writeTextFile(dir.file("Drask.ini/inside"), "kept");
    EXPECT_EQ(writeProfileString("S", "K", "v", dir.file("Drask.ini").c_str()), 0);
    EXPECT_EQ(readTextFile(dir.file("Drask.ini/inside")), "kept");
    EXPECT_EQ(entriesOf(dir.path()), kOnlyTheSettingsFile);

    // Through a link the read fails the same way, while a rename onto the
    // link's name would go through.
    if (platformHasPosixFiles()) {
        makeSymlink(dir.file("Drask.ini"), dir.file("linked.ini"));
        EXPECT_EQ(writeProfileString("S", "K", "v", dir.file("linked.ini").c_str()), 0);
        EXPECT_TRUE(isSymbolicLink(dir.file("linked.ini"))) << "the link is still there";
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"Drask.ini", "linked.ini"}));
    }

    // A missing settings file is created, but a missing folder is not: the write fails with 0 and
    // makes no folder on the way.
    EXPECT_EQ(writeProfileString("S", "K", "v", dir.file("missing/Drask.ini").c_str()), 0);
    EXPECT_FALSE(fileExists(dir.file("missing")));
}

// Run as an unprivileged user in a folder of the given mode, against a
// settings file of root's or the user's own.
TEST(WriteProfileString, PermissionsOfFolderAndFileAsAPlainUser) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    // Each row allows all steps but one. With folder mode 0755 no new file can be made beside the
    // old one. With 0777 a replacement could be renamed into place, so only the failed read
    // protects the old lines. In a sticky folder a user may rename over a file only if he owns the
    // file or the folder, so the last two rows differ just in the owner. The 3 is the length of
    // "new".
    struct Case {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
        bool ownFile;
        int result;
    } cases[] = {
        {"folder not writable: no replacement can be made", 0755, 0644, false, 0},
        {"file not readable: never replaced by a copy without its lines", 0777, 0600, false, 0},
        {"sticky folder: the rename onto root's file is refused", 01777, 0644, false, 0},
        {"sticky folder, own file: the rewrite goes through", 01777, 0644, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir(TempDir::Reach::kAnyUser);
        const std::string folder = dir.file("settings");
        const std::string path = folder + "/Drask.ini";
        makeDirectory(folder);
        // Set explicitly because the mode of a newly made folder is reduced by the process's
        // umask, while chmod sets exactly the bits given, the sticky bit included.
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        writeTextFile(path, "[S]\nK=old\n");
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        if (c.ownFile) {
            ASSERT_TRUE(giveToUnprivilegedUser(path));
        }
        // Read by the test's own process, before the child gives up its rights: in the row with
        // mode 0600 the plain user could not read the file for the comparison.
        const Bytes before = readBytes(path);

        // Giving up root's rights is meant to last for the process that does it, so it happens in
        // a child, and the parent keeps the rights it needs to check and remove the folder.
        int status = runInChild([&] {
            if (!becomeUnprivilegedUser()) return 100;
            return writeProfileString("S", "K", "new", path.c_str());
        });
        // Without this check a child that stayed root would only show up as a wrong result; 100 is
        // none of the results in the table, so the cause is named.
        ASSERT_NE(status, 100) << "could not drop root";
        EXPECT_EQ(status, c.result);
        if (c.result == 0) {
            EXPECT_TRUE(sameBytes(before, readBytes(path)));
        } else {
            EXPECT_EQ(readTextFile(path), "[S]\nK=new\n");
        }
        // Holds for the refused rows too. In the sticky folder the replacement can be made and
        // only its rename fails, so this is where a temporary file would be left if it were not
        // removed again.
        EXPECT_EQ(entriesOf(folder), kOnlyTheSettingsFile);
    }
}

}  // namespace
