#pragma once
// One line of a settings file at a time, whole however long: the reader
// takes a line as the writer copies it, so that no text inside a line is
// ever judged as a line of its own.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

// Reads a stream's lines one after another. A line ends with LF or CR LF,
// never stored; a lone CR is text; a last line needs none. A line up to
// kInlineLength characters is kept in the reader itself; a longer one in a
// block from the heap (without memory for it, the text type's exception).
class SettingsLineReader {
public:
    static constexpr std::size_t kInlineLength = 255;

    SettingsLineReader() = default;
    SettingsLineReader(const SettingsLineReader&) = delete;
    SettingsLineReader& operator=(const SettingsLineReader&) = delete;

    // The next line, zero-terminated, into text(); false at the end of the
    // stream or after a read error (then text() is empty).
    bool next(std::FILE* stream);
    // The line as read; a zero byte in it ends it for everything that reads
    // it as text, as the writer's copy reads the same.
    char* text() { return text_; }
    std::size_t length() const { return length_; }

private:
    void append(char c);

    char inline_[kInlineLength + 1] = {};
    std::unique_ptr<char[]> heap_;
    char* text_ = inline_;
    std::size_t room_ = kInlineLength;
    std::size_t length_ = 0;
};

enum class LineEnd { kNone, kLf, kCrLf };

// A line whole: its text's place in the file's bytes, and its line end.
struct WholeLine {
    std::size_t start = 0;
    std::size_t length = 0;
    LineEnd end = LineEnd::kNone;
};

// The lines SettingsLineReader reads, from the file's bytes.
std::vector<WholeLine> wholeLinesOf(const unsigned char* bytes, std::size_t size);

const char* lineEndText(LineEnd end);
