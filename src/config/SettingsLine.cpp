#include "SettingsLine.h"

namespace {

// After a full piece of a line: a line end that follows at once still belongs
// to the piece; anything else is left for the next read. A CR that turns out
// not to start a CR LF needs two characters put back, more than ungetc
// promises, so the position is taken first and restored.
void consumeLineEndAfterPiece(std::FILE* stream) {
    std::fpos_t before;
    bool marked = std::fgetpos(stream, &before) == 0;
    int c = std::getc(stream);
    if (c == '\n' || c == EOF) return;
    if (c != '\r') {
        std::ungetc(c, stream);
        return;
    }
    int next = std::getc(stream);
    if (next == '\n') return;
    if (marked) {
        std::fsetpos(stream, &before);
        return;
    }
    // A stream without positions (a pipe): as much as the library allows.
    if (next != EOF) std::ungetc(next, stream);
    std::ungetc(c, stream);
}

}  // namespace

int readSettingsLine(std::FILE* stream, char* buffer, int size) {
    if (!stream || !buffer || size < 2) return -1;
    const int room = size - 1;
    int n = 0;
    for (;;) {
        if (n == room) {
            consumeLineEndAfterPiece(stream);
            break;
        }
        int c = std::getc(stream);
        if (c == EOF) {
            if (n == 0 || std::ferror(stream)) {
                buffer[0] = '\0';
                return -1;
            }
            break;
        }
        if (c == '\n') break;
        if (c == '\r') {
            int next = std::getc(stream);
            if (next == '\n') break;
            if (next != EOF) std::ungetc(next, stream);
        }
        buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
    return n;
}

std::vector<WholeLine> wholeLinesOf(const unsigned char* bytes, std::size_t size) {
    std::vector<WholeLine> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != '\n') continue;
        bool crlf = i > start && bytes[i - 1] == '\r';
        lines.push_back({start, i - start - (crlf ? 1 : 0), crlf ? LineEnd::kCrLf : LineEnd::kLf});
        start = i + 1;
    }
    if (start < size) lines.push_back({start, size - start, LineEnd::kNone});
    return lines;
}

std::size_t piecesOfLine(std::size_t length, int size) {
    std::size_t piece = static_cast<std::size_t>(size - 1);
    return length == 0 ? 1 : (length + piece - 1) / piece;
}

const char* lineEndText(LineEnd end) {
    switch (end) {
    case LineEnd::kLf: return "\n";
    case LineEnd::kCrLf: return "\r\n";
    case LineEnd::kNone: break;
    }
    return "";
}
