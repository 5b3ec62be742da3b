#include "ProfileFile.h"

#include <cstring>

#include "Platform.h"
#include "SettingsLine.h"
#include "XString.h"

namespace {

constexpr char kCommentMark = ';';
constexpr char kHeaderOpen = '[';
constexpr char kHeaderClose = ']';
constexpr char kKeySeparator = '=';
constexpr char kLineEnd[] = "\n";
// Room for any 16-bit number as decimal text: "-32768" and its terminator.
constexpr int kNumberTextSize = 8;

// Names compare by lowering A to Z only, over an exact length.
bool sameNameNoCase(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (toLowerAscii(static_cast<unsigned char>(a[i])) != toLowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The next line of a settings file; -1 at its end. A file that could not be
// opened has no lines.
int nextLine(std::FILE* in, char* line) {
    if (!in) return -1;
    return readSettingsLine(in, line, kProfileLineSize);
}

// At most size - 1 characters of `text` into `out`, zero-terminated; the
// number copied.
int copyCut(char* out, int size, const char* text) {
    std::size_t length = std::strlen(text);
    std::size_t room = static_cast<std::size_t>(size - 1);
    std::size_t n = length < room ? length : room;
    std::memcpy(out, text, n);
    out[n] = '\0';
    return static_cast<int>(n);
}

// The default of readProfileString: cut to size - 1 characters, the unused
// bytes zero-filled.
int copyDefault(const char* defaultText, char* out, int size) {
    std::size_t room = static_cast<std::size_t>(size - 1);
    std::memset(out, 0, static_cast<std::size_t>(size));
    if (defaultText) {
        std::size_t length = std::strlen(defaultText);
        std::memcpy(out, defaultText, length < room ? length : room);
    }
    return static_cast<int>(std::strlen(out));
}

bool writeText(std::FILE* out, const char* text) { return platform::writeBlock(out, text, std::strlen(text)); }

// A line as read, with the line end of the system it is written on.
bool copyLine(std::FILE* out, const char* line, int length) {
    return platform::writeBlock(out, line, static_cast<std::size_t>(length)) && writeText(out, kLineEnd);
}

bool writeHeaderLine(std::FILE* out, const char* section) {
    const char open[] = {kHeaderOpen, '\0'};
    const char close[] = {kHeaderClose, '\0'};
    return writeText(out, open) && writeText(out, section) && writeText(out, close) && writeText(out, kLineEnd);
}

// A name fits on its line when it holds no line end and none of the
// characters that would end it early when read back.
bool fitsOnOneLine(const char* text, const char* forbidden) {
    return text && !std::strpbrk(text, "\r\n") && !std::strpbrk(text, forbidden);
}

// Copies the lines up to and including the first header of `section`; false
// when a write failed. `found` tells whether the header came.
bool copyThroughSection(std::FILE* in, std::FILE* out, const char* section, bool& found) {
    char line[kProfileLineSize];
    int length;
    found = false;
    while (!found && (length = nextLine(in, line)) >= 0) {
        if (!copyLine(out, line, length)) return false;
        found = matchSection(line, section);
    }
    return true;
}

// Inside the section: copies lines until the key's old line (dropped) or the
// next header (kept, after the new line) and writes the new key line there,
// or at the end when neither comes. With `writtenKey`, a line for that key
// as written counts as the key's old line too.
bool copyPlacingKey(std::FILE* in, std::FILE* out, const char* key, const char* value, const char* writtenKey) {
    char line[kProfileLineSize];
    int length;
    while ((length = nextLine(in, line)) >= 0) {
        if (isSectionHeader(line)) return writeKeyLine(out, key, value) && copyLine(out, line, length);
        if (matchKey(line, key) || (writtenKey && matchKey(line, writtenKey))) return writeKeyLine(out, key, value);
        if (!copyLine(out, line, length)) return false;
    }
    return writeKeyLine(out, key, value);
}

bool copyRest(std::FILE* in, std::FILE* out) {
    char line[kProfileLineSize];
    int length;
    while ((length = nextLine(in, line)) >= 0)
        if (!copyLine(out, line, length)) return false;
    return true;
}

// The whole new text: the old lines with the key set.
bool writeWithKey(std::FILE* in, std::FILE* out, const char* section, const char* key, const char* value,
                  const char* writtenKey) {
    bool found = false;
    if (!copyThroughSection(in, out, section, found)) return false;
    if (!found) return writeHeaderLine(out, section) && writeKeyLine(out, key, value);
    return copyPlacingKey(in, out, key, value, writtenKey) && copyRest(in, out);
}

}  // namespace

const char* parseSectionHeader(const char* line, int* nameLength) {
    if (!line) return nullptr;
    const char* p = line;
    while (isTextWhiteSpace(static_cast<unsigned char>(*p))) ++p;
    if (*p != kHeaderOpen) return nullptr;
    const char* name = p + 1;
    const char* close = std::strchr(name, kHeaderClose);
    if (!close) return nullptr;
    if (nameLength) *nameLength = static_cast<int>(close - name);
    return name;
}

bool isSectionHeader(const char* line) { return parseSectionHeader(line) != nullptr; }

bool matchSection(const char* line, const char* section) {
    if (!section) return false;
    int length = 0;
    const char* name = parseSectionHeader(line, &length);
    if (!name) return false;
    std::size_t wanted = std::strlen(section);
    return static_cast<std::size_t>(length) == wanted && sameNameNoCase(name, section, wanted);
}

bool findSection(std::FILE* in, const char* section) {
    char line[kProfileLineSize];
    while (nextLine(in, line) >= 0)
        if (matchSection(line, section)) return true;
    return false;
}

const char* matchKey(const char* line, const char* key) {
    if (!line || !key || line[0] == kCommentMark) return nullptr;
    const char* separator = std::strchr(line, kKeySeparator);
    if (!separator) return nullptr;
    std::size_t length = static_cast<std::size_t>(separator - line);
    if (length != std::strlen(key) || !sameNameNoCase(line, key, length)) return nullptr;
    return separator + 1;
}

char* matchKey(char* line, const char* key) {
    return const_cast<char*>(matchKey(static_cast<const char*>(line), key));
}

char* stripQuotes(char* value) {
    if (!value) return value;
    char* p = value;
    while (isTextWhiteSpace(static_cast<unsigned char>(*p))) ++p;
    if (*p != '"' && *p != '\'') return value;
    char* inner = p + 1;
    char* closing = std::strrchr(inner, *p);
    if (!closing) return value;
    std::size_t length = static_cast<std::size_t>(closing - inner);
    std::memmove(value, inner, length);
    value[length] = '\0';
    return value;
}

int readKeyValue(std::FILE* in, const char* key, char* out, int size, bool strip) {
    if (!out || size < 1) return -1;
    out[0] = '\0';
    char line[kProfileLineSize];
    while (nextLine(in, line) >= 0) {
        if (isSectionHeader(line)) return -1;
        char* value = matchKey(line, key);
        if (!value) continue;
        if (strip) stripQuotes(value);
        return copyCut(out, size, value);
    }
    return -1;
}

bool writeKeyLine(std::FILE* out, const char* key, const char* value) {
    if (!out || !key || !value) return false;
    const char separator[] = {kKeySeparator, '\0'};
    return writeText(out, key) && writeText(out, separator) && writeText(out, value) && writeText(out, kLineEnd);
}

std::int16_t profileNumber(const char* text) {
    if (!text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (isTextWhiteSpace(*p)) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // Unsigned 16-bit arithmetic: overflow wraps the way a 16-bit int does.
    std::uint16_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = static_cast<std::uint16_t>(value * 10u + (*p - '0'));
    if (negative) value = static_cast<std::uint16_t>(0u - value);
    return value >= 0x8000u ? static_cast<std::int16_t>(static_cast<int>(value) - 0x10000)
                            : static_cast<std::int16_t>(value);
}

int readProfileString(const char* section, const char* key, const char* defaultText, char* out, int size,
                      const char* file) {
    if (!out || size < 1) return 0;
    int n = -1;
    std::FILE* in = (section && key && file) ? platform::openStream(file, "r") : nullptr;
    if (in) {
        if (findSection(in, section)) n = readKeyValue(in, key, out, size, true);
        platform::closeReadStream(in);
    }
    if (n >= 0) return n;
    return copyDefault(defaultText, out, size);
}

std::int16_t readProfileInt(const char* section, const char* key, std::int16_t defaultValue, const char* file) {
    char defaultText[kNumberTextSize];
    std::snprintf(defaultText, sizeof defaultText, "%d", defaultValue);
    char value[kProfileLineSize];
    readProfileString(section, key, defaultText, value, kProfileLineSize, file);
    return profileNumber(value);
}

namespace {

int writeKey(const char* section, const char* key, const char* value, const char* file, const char* writtenKey) {
    if (!file || !key || !*key || !fitsOnOneLine(key, "=") || !fitsOnOneLine(section, "]") ||
        !fitsOnOneLine(value, "") || (writtenKey && (!*writtenKey || !fitsOnOneLine(writtenKey, "="))))
        return 0;
    // A missing file has no lines; a file that is there but cannot be read
    // must never be replaced by a copy without its lines.
    std::FILE* in = platform::openStream(file, "r");
    if (!in && platform::pathExists(file)) return 0;
    XString tempPath;
    std::FILE* out = platform::createReplacementStream(file, tempPath);
    if (!out) {
        if (in) platform::closeReadStream(in);
        return 0;
    }
    bool written = writeWithKey(in, out, section, key, value, writtenKey);
    bool readWell = !in || platform::closeReadStream(in);
    bool closed = platform::closeStreamDurably(out);
    if (!written || !readWell || !closed || !platform::replaceFile(tempPath, file)) {
        platform::removeFile(tempPath);
        return 0;
    }
    return static_cast<int>(std::strlen(value));
}

}  // namespace

int writeProfileString(const char* section, const char* key, const char* value, const char* file) {
    return writeKey(section, key, value, file, nullptr);
}

int replaceProfileKeyLine(const char* section, const char* writtenKey, const char* key, const char* value,
                          const char* file) {
    return writeKey(section, key, value, file, writtenKey);
}

namespace {

// The key of a key line, as written before its first "="; empty for a
// comment or a line without "=".
XString keyOfLine(const char* line) {
    if (line[0] == kCommentMark) return XString();
    const char* separator = std::strchr(line, kKeySeparator);
    if (!separator) return XString();
    return XString(line, static_cast<int>(separator - line));
}

bool listedAlready(const std::vector<XString>& keys, const XString& key) {
    for (const XString& k : keys)
        if (equalsNoCase(k, key)) return true;
    return false;
}

}  // namespace

bool readProfileKeys(const char* section, const char* file, std::vector<XString>& keys) {
    keys.clear();
    std::FILE* in = (section && file) ? platform::openStream(file, "r") : nullptr;
    if (!in) return false;
    bool found = findSection(in, section);
    char line[kProfileLineSize];
    while (found && nextLine(in, line) >= 0 && !isSectionHeader(line)) {
        XString key = keyOfLine(line);
        if (!key.isEmpty() && !listedAlready(keys, key)) keys.push_back(key);
    }
    platform::closeReadStream(in);
    return found;
}

bool readProfileSections(const char* file, std::vector<XString>& sections) {
    sections.clear();
    std::FILE* in = file ? platform::openStream(file, "r") : nullptr;
    if (!in) return false;
    char line[kProfileLineSize];
    while (nextLine(in, line) >= 0) {
        int length = 0;
        if (const char* name = parseSectionHeader(line, &length)) sections.push_back(XString(name, length));
    }
    platform::closeReadStream(in);
    return true;
}
