#include "ProfileFile.h"

#include <cstring>
#include <vector>

#include "Platform.h"
#include "SettingsLine.h"
#include "XString.h"

namespace {

constexpr char kCommentMark = ';';
constexpr char kHeaderOpen = '[';
constexpr char kHeaderClose = ']';
constexpr char kKeySeparator = '=';

bool sameNameNoCase(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (toLowerAscii(static_cast<unsigned char>(a[i])) != toLowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int copyCut(char* out, int size, const char* text) {
    std::size_t length = std::strlen(text);
    std::size_t room = static_cast<std::size_t>(size - 1);
    std::size_t n = length < room ? length : room;
    std::memcpy(out, text, n);
    out[n] = '\0';
    return static_cast<int>(n);
}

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

bool fitsOnOneLine(const char* text, const char* forbidden) {
    return text && !std::strpbrk(text, "\r\n") && !std::strpbrk(text, forbidden);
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
    SettingsLineReader line;
    while (line.next(in))
        if (matchSection(line.text(), section)) return true;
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

namespace {

// After a header: the value of the first line for `key`, inside `line`, or
// null when a header or the end of the stream comes first.
char* findKeyValue(std::FILE* in, const char* key, SettingsLineReader& line) {
    while (line.next(in)) {
        if (isSectionHeader(line.text())) return nullptr;
        if (char* value = matchKey(line.text(), key)) return value;
    }
    return nullptr;
}

// The value of `key` in the first section named `section`, quotes
// stripped, handed whole to `use`; false when the file, the section or the
// key is missing.
template <class Use>
bool withProfileValue(const char* section, const char* key, const char* file, Use use) {
    std::FILE* in = (section && key && file) ? platform::openStream(file, "r") : nullptr;
    if (!in) return false;
    SettingsLineReader line;
    char* value = findSection(in, section) ? findKeyValue(in, key, line) : nullptr;
    if (value) use(stripQuotes(value));
    platform::closeReadStream(in);
    return value != nullptr;
}

}  // namespace

int readKeyValue(std::FILE* in, const char* key, char* out, int size, bool strip) {
    if (!out || size < 1) return -1;
    out[0] = '\0';
    SettingsLineReader line;
    char* value = findKeyValue(in, key, line);
    if (!value) return -1;
    if (strip) stripQuotes(value);
    return copyCut(out, size, value);
}

bool writeKeyLine(std::FILE* out, const char* key, const char* value, const char* lineEnd) {
    if (!out || !key || !value || !lineEnd) return false;
    const char separator[] = {kKeySeparator, '\0'};
    return writeText(out, key) && writeText(out, separator) && writeText(out, value) && writeText(out, lineEnd);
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
    withProfileValue(section, key, file, [&](const char* value) { n = copyCut(out, size, value); });
    if (n >= 0) return n;
    return copyDefault(defaultText, out, size);
}

bool readProfileValue(const char* section, const char* key, const char* file, XString& value) {
    value = XString();
    return withProfileValue(section, key, file, [&](const char* text) { value = XString(text); });
}

std::int16_t readProfileInt(const char* section, const char* key, std::int16_t defaultValue, const char* file) {
    // The number of the whole value: a long one is not cut first.
    std::int16_t number = defaultValue;
    withProfileValue(section, key, file, [&](const char* value) { number = profileNumber(value); });
    return number;
}

namespace {

struct OldSettings {
    platform::FileBytes bytes;
    std::vector<WholeLine> lines;
};

// Line `n` of the old file as text, zero-terminated, as the reader reads it.
XString lineText(const OldSettings& old, std::size_t n) {
    const WholeLine& line = old.lines[n];
    const char* text = reinterpret_cast<const char*>(old.bytes.bytes.get()) + line.start;
    // A zero byte ends the line's text for the reader too.
    const void* zero = std::memchr(text, '\0', line.length);
    std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : line.length;
    XString copy;
    if (length) std::memcpy(copy.resizedBuffer(static_cast<int>(length)), text, length);
    return copy;
}

// The key line goes before old line `at` (the end when `at` is the number
// of lines), in its place with `replaces`, after a new header with
// `addsSection`.
struct KeyPlace {
    bool addsSection = false;
    bool replaces = false;
    std::size_t at = 0;
};

// Judged line by line, as the reader judges the file, so that it finds the
// new value and every other key as before.
KeyPlace placeKey(const OldSettings& old, const char* section, const char* key, const char* writtenKey) {
    KeyPlace place;
    const std::size_t count = old.lines.size();
    place.at = count;
    std::size_t n = 0;
    while (n < count && !matchSection(lineText(old, n), section)) ++n;
    if (n == count) {
        place.addsSection = true;
        return place;
    }
    for (++n; n < count; ++n) {
        XString text = lineText(old, n);
        if (isSectionHeader(text)) {
            place.at = n;
            return place;
        }
        if (matchKey(text, key) || (writtenKey && matchKey(text, writtenKey))) {
            place.at = n;
            place.replaces = true;
            return place;
        }
    }
    return place;
}

const char* newLineEnd(const OldSettings& old) {
    for (const WholeLine& line : old.lines)
        if (line.end != LineEnd::kNone) return lineEndText(line.end);
    return platform::textLineEnd();
}

bool writeHeaderLine(std::FILE* out, const char* section, const char* lineEnd) {
    const char open[] = {kHeaderOpen, '\0'};
    const char close[] = {kHeaderClose, '\0'};
    return writeText(out, open) && writeText(out, section) && writeText(out, close) && writeText(out, lineEnd);
}

// A line keeps its own end. Only the last line can lack one, and needs one
// when the key line follows it: after a CR at the end of its text an LF
// would make the two a CR LF, taking the CR out of the text, so it gets CR LF.
const char* endAfter(const WholeLine& line, const char* text, bool keyFollows, const char* lineEnd) {
    if (line.end != LineEnd::kNone || !keyFollows) return lineEndText(line.end);
    return line.length > 0 && text[line.length - 1] == '\r' ? lineEndText(LineEnd::kCrLf) : lineEnd;
}

bool writeWithKey(std::FILE* out, const OldSettings& old, const KeyPlace& place, const char* section,
                  const char* key, const char* value) {
    const char* lineEnd = newLineEnd(old);
    const std::size_t count = old.lines.size();
    for (std::size_t i = 0; i <= count; ++i) {
        if (i == place.at) {
            if (place.addsSection && !writeHeaderLine(out, section, lineEnd)) return false;
            if (!writeKeyLine(out, key, value, lineEnd)) return false;
            if (place.replaces) continue;
        }
        if (i == count) break;
        const WholeLine& line = old.lines[i];
        const char* text = reinterpret_cast<const char*>(old.bytes.bytes.get()) + line.start;
        const char* end = endAfter(line, text, place.at == count, lineEnd);
        if (!platform::writeBlock(out, text, line.length) || !writeText(out, end)) return false;
    }
    return true;
}

// A missing file has no lines; one that is there but cannot be read must
// never be replaced by a copy without its lines.
bool readOldSettings(const char* file, OldSettings& old) {
    if (platform::readFileBytes(file, old.bytes)) {
        old.lines = wholeLinesOf(old.bytes.bytes.get(), old.bytes.size);
        return true;
    }
    return !platform::pathExists(file);
}

bool namesFitOnTheirLines(const char* section, const char* key, const char* value, const char* writtenKey) {
    return key && *key && fitsOnOneLine(key, "=") && fitsOnOneLine(section, "]") && fitsOnOneLine(value, "") &&
           (!writtenKey || (*writtenKey && fitsOnOneLine(writtenKey, "=")));
}

// The replacement is synced before the rename and its folder after it, so
// that once this returns the new text survives a power cut; until then the
// file holds the old text or the new one.
int writeKey(const char* section, const char* key, const char* value, const char* file, const char* writtenKey) {
    if (!file || !namesFitOnTheirLines(section, key, value, writtenKey)) return 0;
    OldSettings old;
    if (!readOldSettings(file, old)) return 0;
    KeyPlace place = placeKey(old, section, key, writtenKey);
    XString tempPath;
    std::FILE* out = platform::createReplacementStream(file, tempPath);
    if (!out) return 0;
    bool written = writeWithKey(out, old, place, section, key, value);
    bool closed = platform::closeStreamDurably(out);
    if (!written || !closed || !platform::replaceFile(tempPath, file)) {
        platform::removeFile(tempPath);
        return 0;
    }
    if (!platform::syncDirectory(platform::folderOf(file))) return 0;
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

// Empty for a comment or a line without "=".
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
    SettingsLineReader line;
    while (found && line.next(in) && !isSectionHeader(line.text())) {
        XString key = keyOfLine(line.text());
        if (!key.isEmpty() && !listedAlready(keys, key)) keys.push_back(key);
    }
    platform::closeReadStream(in);
    return found;
}

bool readProfileSections(const char* file, std::vector<XString>& sections) {
    sections.clear();
    std::FILE* in = file ? platform::openStream(file, "r") : nullptr;
    if (!in) return false;
    SettingsLineReader line;
    while (line.next(in)) {
        int length = 0;
        if (const char* name = parseSectionHeader(line.text(), &length)) sections.push_back(XString(name, length));
    }
    platform::closeReadStream(in);
    return true;
}
