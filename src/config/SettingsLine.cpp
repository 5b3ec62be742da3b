/*
 * Splits settings text into lines in two ways: next() gathers a stream's characters in a growing
 * buffer, while wholeLinesOf() records offsets into bytes in memory. Both must keep the same line
 * rule. lineEndText() turns a recorded end back into characters.
 */
#include "SettingsLine.h"

#include <cstring>
#include <new>

#include "XString.h"

void SettingsLineReader::append(char c) {
    if (length_ == room_) {
        std::size_t room = room_ * 2;
        std::unique_ptr<char[]> grown(new (std::nothrow) char[room + 1]);
        if (!grown) throw kXStringNoMemory;
        std::memcpy(grown.get(), text_, length_);
        // Only after the copy: from the second growth on, text_ points into the block this frees.
        heap_ = std::move(grown);
        text_ = heap_.get();
        room_ = room;
    }
    text_[length_++] = c;
}

bool SettingsLineReader::next(std::FILE* stream) {
    length_ = 0;
    text_[0] = '\0';
    if (!stream) return false;
    for (;;) {
        int c = std::getc(stream);
        if (c == EOF) {
            if (length_ == 0 || std::ferror(stream)) {
                length_ = 0;
                text_[0] = '\0';
                return false;
            }
            break;
        }
        if (c == '\n') break;
        if (c == '\r') {
            int next = std::getc(stream);
            if (next == '\n') break;
            // Put back to be tested itself: CR CR LF gives a line holding one CR.
            if (next != EOF) std::ungetc(next, stream);
        }
        append(static_cast<char>(c));
    }
    text_[length_] = '\0';
    return true;
}

std::vector<WholeLine> wholeLinesOf(const unsigned char* bytes, std::size_t size) {
    std::vector<WholeLine> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != '\n') continue;
        // i > start keeps a leading LF from reading before the bytes.
        bool crlf = i > start && bytes[i - 1] == '\r';
        lines.push_back({start, i - start - (crlf ? 1 : 0), crlf ? LineEnd::kCrLf : LineEnd::kLf});
        start = i + 1;
    }
    // Text ending in LF adds no empty last line.
    if (start < size) lines.push_back({start, size - start, LineEnd::kNone});
    return lines;
}

const char* lineEndText(LineEnd end) {
    switch (end) {
    case LineEnd::kLf: return "\n";
    case LineEnd::kCrLf: return "\r\n";
    case LineEnd::kNone: break;
    }
    return "";
}
