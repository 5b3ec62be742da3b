// The text utilities of XString: substrings, case changes, trimming,
// searching, formatting and the case-insensitive and three-way comparisons.
//
// New blocks are always built in one order: measure, allocate exactly the new
// length plus the terminator, copy, terminate, and only then release the old
// block. A failed allocation therefore leaves the text as it was.

#include "XString.h"

#include <cstdio>
#include <cstring>

namespace {

// Room for the longest formatted text plus its terminator.
constexpr std::size_t kFormatBufferSize = 8192;

[[noreturn]] void throwNoMemory() { throw kXStringNoMemory; }

// A new block holding the `count` characters at `source`, terminated. Null
// when the heap is exhausted.
char* copiedBlock(const char* source, std::size_t count) noexcept {
    char* block = allocateTextBlock(count + 1);
    if (!block) return nullptr;
    if (count) std::memcpy(block, source, count);
    block[count] = '\0';
    return block;
}

char* copiedBlockOrThrow(const char* source, std::size_t count) {
    char* block = copiedBlock(source, count);
    if (!block) throwNoMemory();
    return block;
}

// Counts and positions arrive as int; a negative one counts as zero.
std::size_t countFrom(int n) noexcept { return n > 0 ? static_cast<std::size_t>(n) : 0; }

std::size_t smaller(std::size_t a, std::size_t b) noexcept { return a < b ? a : b; }

bool isAsciiLetter(unsigned char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t leadingWhiteSpace(const char* p, std::size_t length) noexcept {
    std::size_t n = 0;
    while (n < length && isTextWhiteSpace(static_cast<unsigned char>(p[n]))) ++n;
    return n;
}

std::size_t lengthWithoutTrailingWhiteSpace(const char* p) noexcept {
    std::size_t n = std::strlen(p);
    while (n > 0 && isTextWhiteSpace(static_cast<unsigned char>(p[n - 1]))) --n;
    return n;
}

// The first pair of bytes that differ once A to Z are folded to a to z,
// as unsigned values, left minus right; 0 when the texts are equal.
int foldedDifference(const char* a, const char* b) noexcept {
    const unsigned char* left = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* right = reinterpret_cast<const unsigned char*>(b);
    for (;; ++left, ++right) {
        int l = toLowerAscii(*left);
        int r = toLowerAscii(*right);
        if (l != r || l == 0) return l - r;
    }
}

// An absent text (no block, or a null pointer) sorts below every present one,
// even the empty text. Returns true and sets `order` when either side is absent.
bool orderOfAbsentTexts(const char* own, const char* other, int& order) noexcept {
    if (own && other) return false;
    order = own ? 1 : (other ? -1 : 0);
    return true;
}

}  // namespace

// ---- Substrings -----------------------------------------------------------

XString XString::right(int n) const {
    const char* source = *this;
    std::size_t length = std::strlen(source);
    std::size_t count = smaller(countFrom(n), length);
    XString result;
    result.adopt(copiedBlockOrThrow(source + length - count, count));
    return result;
}

XString XString::tail(int pos) const noexcept {
    // One named result and one return: the result is built in place, so a
    // result without a block is never turned into a copy with one.
    XString result;
    std::size_t length = text ? std::strlen(text) : 0;
    std::size_t start = countFrom(pos);
    if (start < length) result.adopt(copiedBlock(text + start, length - start));
    return result;
}

XString XString::mid(int pos, int n) const {
    // Cut directly rather than through tail: tail swallows an exhausted heap,
    // which would make mid return an empty text instead of failing.
    const char* source = *this;
    std::size_t length = std::strlen(source);
    std::size_t start = smaller(countFrom(pos), length);
    std::size_t count = smaller(countFrom(n), length - start);
    XString result;
    result.adopt(copiedBlockOrThrow(source + start, count));
    return result;
}

void XString::removeLeft(int n) {
    if (!text) return;
    std::size_t length = std::strlen(text);
    std::size_t removed = countFrom(n);
    if (removed >= length) {
        clear();
        return;
    }
    adopt(copiedBlockOrThrow(text + removed, length - removed));
}

XString XString::leadingIn(const char* set) const {
    const char* source = *this;
    XString result;
    result.adopt(copiedBlockOrThrow(source, std::strspn(source, set)));
    return result;
}

XString XString::leadingNotIn(const char* set) const {
    const char* source = *this;
    XString result;
    result.adopt(copiedBlockOrThrow(source, std::strcspn(source, set)));
    return result;
}

// ---- Case and white space -------------------------------------------------

void XString::toUpper() noexcept {
    if (!text) return;
    for (char* p = text; *p; ++p) *p = static_cast<char>(toUpperAscii(static_cast<unsigned char>(*p)));
}

XString XString::upper() const {
    XString copy(*this);
    copy.toUpper();
    return copy;
}

void XString::swapCase() noexcept {
    if (!text) return;
    for (char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        *p = static_cast<char>(c >= 'a' && c <= 'z' ? toUpperAscii(c) : toLowerAscii(c));
    }
}

XString XString::swapped() const {
    XString copy(*this);
    copy.swapCase();
    return copy;
}

void XString::capitalizeWords() noexcept {
    if (!text) return;
    for (std::size_t i = 0; text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!isAsciiLetter(c)) continue;
        // White space is never rewritten, so looking back at a character
        // already processed still sees what was there.
        bool startsWord = i == 0 || isTextWhiteSpace(static_cast<unsigned char>(text[i - 1]));
        text[i] = static_cast<char>(startsWord ? toUpperAscii(c) : toLowerAscii(c));
    }
}

XString XString::capitalized() const {
    XString copy(*this);
    copy.capitalizeWords();
    return copy;
}

void XString::trimLeft() {
    if (!text) return;
    std::size_t length = std::strlen(text);
    std::size_t skipped = leadingWhiteSpace(text, length);
    if (skipped == 0) return;
    adopt(copiedBlockOrThrow(text + skipped, length - skipped));
}

void XString::trim() {
    if (!text) return;
    // The result of trimming the right end and then the left, worked out
    // before anything changes, so that a failed allocation leaves the whole
    // text as it was instead of half trimmed. An all-white text is emptied in
    // its own block, as the right trim alone would leave it.
    std::size_t end = lengthWithoutTrailingWhiteSpace(text);
    std::size_t start = leadingWhiteSpace(text, end);
    if (start == 0) {
        text[end] = '\0';
        return;
    }
    adopt(copiedBlockOrThrow(text + start, end - start));
}

// ---- Searching ------------------------------------------------------------

int XString::find(char c) const noexcept {
    if (!text) return -1;
    // strchr treats the terminator as part of the text, so the zero
    // character is found at the length.
    const char* hit = std::strchr(text, c);
    return hit ? static_cast<int>(hit - text) : -1;
}

int XString::findLast(char c) const noexcept {
    if (!text) return -1;
    const char* hit = std::strrchr(text, c);
    return hit ? static_cast<int>(hit - text) : -1;
}

int XString::findAnyOf(const char* set) const noexcept {
    if (!text || !set) return -1;
    const char* hit = std::strpbrk(text, set);
    return hit ? static_cast<int>(hit - text) : -1;
}

int XString::find(const char* sub) const noexcept {
    if (!text || !sub) return -1;
    const char* hit = std::strstr(text, sub);
    return hit ? static_cast<int>(hit - text) : -1;
}

// ---- Formatting -----------------------------------------------------------

XString& XString::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    try {
        formatV(fmt, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return *this;
}

XString& XString::formatV(const char* fmt, va_list args) {
    char* buffer = allocateTextBlock(kFormatBufferSize);
    if (!buffer) throwNoMemory();
    // Bounded by the buffer: a longer text is cut at the buffer's last
    // character instead of running past its end.
    int written = std::vsnprintf(buffer, kFormatBufferSize, fmt, args);
    if (written < 0) buffer[0] = '\0';
    // The arguments may point into this text; it is only replaced now that the
    // formatted copy exists. The assignment leaves no block if it cannot copy.
    *this = buffer;
    releaseTextBlock(buffer);
    return *this;
}

// ---- Comparisons ----------------------------------------------------------

int XString::compare(const char* p) const noexcept {
    int order = 0;
    if (orderOfAbsentTexts(text, p, order)) return order;
    // strcmp orders by unsigned byte values; only its sign is kept.
    int difference = std::strcmp(text, p);
    return (difference > 0) - (difference < 0);
}

int XString::compareNoCase(const char* p) const noexcept {
    int order = 0;
    if (orderOfAbsentTexts(text, p, order)) return order;
    return foldedDifference(text, p);
}

bool equalsNoCase(const XString& a, const XString& b) noexcept { return foldedDifference(a, b) == 0; }
bool equalsNoCase(const XString& a, const char* b) noexcept { return foldedDifference(a, b) == 0; }
bool equalsNoCase(const char* a, const XString& b) noexcept { return foldedDifference(a, b) == 0; }
bool differsNoCase(const XString& a, const XString& b) noexcept { return !equalsNoCase(a, b); }
bool differsNoCase(const XString& a, const char* b) noexcept { return !equalsNoCase(a, b); }
bool differsNoCase(const char* a, const XString& b) noexcept { return !equalsNoCase(a, b); }
