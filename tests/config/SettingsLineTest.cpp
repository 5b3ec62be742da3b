#include "SettingsLine.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform.h"
#include "TestSupport.h"

namespace {

// Every line readSettingsLine gives for a file holding `text`, read with a buffer of
// `size` bytes.
std::vector<std::string> linesOf(const std::string& text, int size) {
    TempDir dir;
    writeTextFile(dir.file("lines.txt"), text);
    std::FILE* f = platform::openStream(dir.file("lines.txt").c_str(), "r");
    EXPECT_NE(f, nullptr);
    std::vector<std::string> lines;
    if (!f) return lines;
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '#');
    int length;
    while ((length = readSettingsLine(f, buffer.data(), size)) >= 0) {
        EXPECT_EQ(buffer[static_cast<std::size_t>(length)], '\0') << "zero-terminated";
        lines.emplace_back(buffer.data(), static_cast<std::size_t>(length));
        if (lines.size() > 100) break;  // a reader that never ends
    }
    EXPECT_TRUE(platform::closeReadStream(f));
    return lines;
}

using Lines = std::vector<std::string>;

// The same lines, from the whole lines of `text` cut into the reader's pieces.
Lines piecesOfWholeLines(const std::string& text, int size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t most = static_cast<std::size_t>(size - 1);
    Lines pieces;
    for (const WholeLine& line : wholeLinesOf(bytes, text.size()))
        for (std::size_t k = 0; k < piecesOfLine(line.length, size); ++k)
            pieces.push_back(text.substr(line.start + k * most, std::min(most, line.length - k * most)));
    return pieces;
}

TEST(SettingsLine, LineEndsAndPieces) {
    struct Case {
        const char* name;
        std::string text;
        int size;
        Lines lines;
    } cases[] = {
        {"LF lines, last one unended", "ab\ncd", 8, {"ab", "cd"}},
        {"CR LF lines", "ab\r\ncd\r\n", 8, {"ab", "cd"}},
        {"empty file", "", 8, {}},
        {"empty lines", "\n\r\n\n", 8, {"", "", ""}},
        {"a lone CR is text", "a\rb\n", 8, {"a\rb"}},
        {"a CR at the very end", "ab\r", 8, {"ab\r"}},
        {"CR CR LF keeps the first CR", "ab\r\r\n", 8, {"ab\r"}},
        {"a zero byte stays in the line", std::string("a\0b\n", 4), 8, {std::string("a\0b", 3)}},
        {"a long line in pieces", "abcdefg\nh\n", 4, {"abc", "def", "g", "h"}},
        {"a full piece takes its LF", "abc\ndef\n", 4, {"abc", "def"}},
        {"a full piece takes its CR LF", "abc\r\ndef", 4, {"abc", "def"}},
        {"a full piece then a lone CR", "abc\rd\n", 4, {"abc", "\rd"}},
        {"a full piece then a CR at the end", "abc\r", 4, {"abc", "\r"}},
        {"two full pieces", "abcdef\n", 4, {"abc", "def"}},
        {"the CR of a CR LF split from its piece", "ab\r\nc", 3, {"ab", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.text, c.size), c.lines);
        EXPECT_EQ(piecesOfWholeLines(c.text, c.size), c.lines) << "whole lines cut as the reader cuts them";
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
        for (const WholeLine& line :
             wholeLinesOf(reinterpret_cast<const unsigned char*>(c.text.data()), c.text.size()))
            got.emplace_back(c.text.substr(line.start, line.length), line.end);
        EXPECT_EQ(got, c.lines);
    }
}

TEST(SettingsLine, BufferTooSmallOrNoStreamReadsNothing) {
    char buffer[2] = {'#', '#'};
    EXPECT_EQ(readSettingsLine(nullptr, buffer, 2), -1);
    TempDir dir;
    writeTextFile(dir.file("a.txt"), "abc\n");
    std::FILE* f = platform::openStream(dir.file("a.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readSettingsLine(f, buffer, 1), -1);
    EXPECT_EQ(readSettingsLine(f, buffer, 2), 1) << "the line is still all there";
    EXPECT_STREQ(buffer, "a");
    platform::closeReadStream(f);
}

TEST(SettingsLine, AReadErrorEndsTheLinesAndIsReportedAtClose) {
    SKIP_UNLESS(platformHasPosixFiles());
    TempDir dir;
    // A stream opened only for writing fails every read.
    std::FILE* f = platform::openStream(dir.file("settings.ini").c_str(), "w");
    ASSERT_NE(f, nullptr);
    char buffer[8];
    EXPECT_EQ(readSettingsLine(f, buffer, sizeof buffer), -1);
    EXPECT_FALSE(platform::closeReadStream(f));
}

}  // namespace
