/*
 * Checks how settings text is cut into lines, both by the stream reader and by the function that
 * works on a file's bytes. One table of cases holds a single expected list for both, so the two
 * cannot come to disagree unnoticed. Further tests pin the kind of end reported with each line,
 * and what the reader does with no stream or a failing one.
 */
#include "SettingsLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform.h"
#include "TestSupport.h"

namespace {

// Every line the reader gives for a file holding `text`.
std::vector<std::string> linesOf(const std::string& text) {
    TempDir dir;
    writeTextFile(dir.file("lines.txt"), text);
    std::FILE* f = platform::openStream(dir.file("lines.txt").c_str(), "r");
    EXPECT_NE(f, nullptr);
    std::vector<std::string> lines;
    // An ASSERT cannot be used in a function that returns a value, so the failed open is recorded
    // above and left here by hand.
    if (!f) return lines;
    SettingsLineReader reader;
    while (reader.next(f)) {
        EXPECT_EQ(reader.text()[reader.length()], '\0') << "zero-terminated";
        // The length is passed because a line may hold a zero byte: "a\0b" must come back as 3
        // characters, not 1.
        lines.emplace_back(reader.text(), reader.length());
        // No case expects more than 3 lines, so stopping at 101 turns an endless loop into a
        // failed comparison.
        if (lines.size() > 100) break;  // a reader that never ends
    }
    EXPECT_TRUE(platform::closeReadStream(f));
    return lines;
}

using Lines = std::vector<std::string>;

// The same lines, as the writer finds them in the file's bytes.
Lines wholeLinesOfText(const std::string& text) {
    Lines lines;
    for (const WholeLine& line : wholeLinesOf(reinterpret_cast<const unsigned char*>(text.data()), text.size()))
        lines.push_back(text.substr(line.start, line.length));
    return lines;
}

// The reader takes every line whole, however long, as the writer does.
TEST(SettingsLine, LineEndsAndLongLines) {
    const std::string longest(100000, 'x');
    // In the header case "Note=" and 250 letters make 255 characters, so a reader that split there
    // would give "[Drask 0.50]" as a line of its own.
    struct Case {
        const char* name;
        std::string text;
        Lines lines;
    } cases[] = {
        {"LF lines, last one unended", "ab\ncd", {"ab", "cd"}},
        {"CR LF lines", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"empty file", "", {}},
        {"empty lines", "\n\r\n\n", {"", "", ""}},
        {"a lone CR is text", "a\rb\n", {"a\rb"}},
        {"a CR at the very end", "ab\r", {"ab\r"}},
        {"CR CR LF keeps the first CR", "ab\r\r\n", {"ab\r"}},
        {"a zero byte stays in the line", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        {"255 characters", std::string(255, 'a') + "\nb", {std::string(255, 'a'), "b"}},
        {"256 characters and CR LF", std::string(256, 'a') + "\r\nb", {std::string(256, 'a'), "b"}},
        {"a header after 255 characters", "Note=" + std::string(250, 'y') + "[Drask 0.50]\nCrewRes=60\n",
         {"Note=" + std::string(250, 'y') + "[Drask 0.50]", "CrewRes=60"}},
        {"a lone CR past the inline room", std::string(300, 'a') + "\rb\r\n", {std::string(300, 'a') + "\rb"}},
        {"a very long last line", "a\n" + longest, {"a", longest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.text), c.lines);
        EXPECT_EQ(wholeLinesOfText(c.text), c.lines) << "the writer's lines";
    }
}

TEST(SettingsLine, WholeLinesAndTheirEnds) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, LineEnd>> lines;
    } cases[] = {
        {"LF, CR LF and none", "a\nb\r\nc", {{"a", LineEnd::kLf}, {"b", LineEnd::kCrLf}, {"c", LineEnd::kNone}}},
        {"empty file", "", {}},
        {"empty lines", "\n\r\n", {{"", LineEnd::kLf}, {"", LineEnd::kCrLf}}},
        {"a lone CR is text", "a\rb\r", {{"a\rb\r", LineEnd::kNone}}},
        {"CR CR LF", "a\r\r\n", {{"a\r", LineEnd::kCrLf}}},
        {"a line of any length", std::string(1000, 'x') + "\n", {{std::string(1000, 'x'), LineEnd::kLf}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, LineEnd>> got;
        // The length leaves out the end's bytes: "a\r\r\n" is one line with start 0, length 2 and
        // end kCrLf, its first CR being text.
        for (const WholeLine& line :
             wholeLinesOf(reinterpret_cast<const unsigned char*>(c.text.data()), c.text.size()))
            got.emplace_back(c.text.substr(line.start, line.length), line.end);
        EXPECT_EQ(got, c.lines);
    }
}

TEST(SettingsLine, NoStreamReadsNothing) {
    SettingsLineReader reader;
    EXPECT_FALSE(reader.next(nullptr));
    // The text can be read even when no line was ever taken.
    EXPECT_STREQ(reader.text(), "");
}

TEST(SettingsLine, AReadErrorEndsTheLinesAndIsReportedAtClose) {
    SKIP_UNLESS(platformHasPosixFiles());
    TempDir dir;
    // A stream opened only for writing fails every read.
    std::FILE* f = platform::openStream(dir.file("settings.ini").c_str(), "w");
    ASSERT_NE(f, nullptr);
    SettingsLineReader reader;
    // A failed read gives the same false as the end of the file, so only the result of the close
    // tells them apart.
    EXPECT_FALSE(reader.next(f));
    EXPECT_FALSE(platform::closeReadStream(f));
}

}  // namespace
