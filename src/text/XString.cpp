/*
 * Builds, assigns, joins, resizes and compares zero-terminated texts held in heap blocks. A change
 * that needs a new block measures its sources, fills the block from them, and only then lets adopt
 * free the old block and store the new one, so a source may point into the text being changed.
 * Neither length nor capacity is stored: lengths come from strlen on each call, and a zero byte
 * ends the text wherever it stands. A missing block reads as the empty text through the const
 * char* conversion. The free + and | operators build their results through joinedText, and the
 * relational ones go through compareTexts.
 */
#include "XString.h"

#include <cstdio>
#include <cstring>
#include <new>

const char* const kXStringNoMemory = "XString: no memory";

namespace {

// Stands in for a missing block when a text is read. It is never stored in a text, so it never
// reaches delete[].
const char kEmptyText[1] = {'\0'};

// Texts passed in as C strings; a null pointer counts as the empty text where
// an operation accepts one.
std::size_t measure(const char* p) noexcept { return p ? std::strlen(p) : 0; }

[[noreturn]] void throwNoMemory() { throw kXStringNoMemory; }

// A new block holding `first` followed by `second`: measured, allocated once,
// copied, terminated. Null when the heap is exhausted.
char* joinedBlock(const char* first, std::size_t firstLength, const char* second,
                  std::size_t secondLength) noexcept {
    // One extra byte for the terminator: "ab" and "cde" take 2 + 3 + 1 = 6 bytes, with the second
    // piece at offset 2 and the zero at index 5.
    char* block = allocateTextBlock(firstLength + secondLength + 1);
    if (!block) return nullptr;
    // An empty piece may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (firstLength) std::memcpy(block, first, firstLength);
    if (secondLength) std::memcpy(block + firstLength, second, secondLength);
    block[firstLength + secondLength] = '\0';
    return block;
}

char* joinedBlockOrThrow(const char* first, std::size_t firstLength, const char* second,
                         std::size_t secondLength) {
    char* block = joinedBlock(first, firstLength, second, secondLength);
    if (!block) throwNoMemory();
    return block;
}

int compareTexts(const char* a, const char* b) noexcept {
    // strcmp orders by unsigned byte values, which is the order wanted here.
    return std::strcmp(a, b);
}

}  // namespace

char* allocateTextBlock(std::size_t bytes) noexcept { return new (std::nothrow) char[bytes]; }

// Must stay paired with the new[] in allocateTextBlock. Deleting null does nothing, so a text
// without a block needs no check before release.
void releaseTextBlock(char* block) noexcept { delete[] block; }

// Frees the old block at once, so callers must have finished reading from it. Null is accepted and
// leaves the text without a block.
void XString::adopt(char* block) noexcept {
    releaseTextBlock(text);
    text = block;
}

// Copying a text without a block gives one with a one-byte block, because the source is read
// through the conversion. Copy assignment differs: it keeps the block absent.
XString::XString(const XString& other) : text(nullptr) {
    const char* source = other;
    text = joinedBlockOrThrow(source, std::strlen(source), nullptr, 0);
}

XString::XString(const char* p) : text(nullptr) { text = joinedBlockOrThrow(p, measure(p), nullptr, 0); }

// The whole of p is measured before the cut, so p must be terminated even when n is small. With
// "abcdef", n = 3 gives "abc", n = 99 gives all six characters and n = -1 gives the empty text.
XString::XString(const char* p, int n) : text(nullptr) {
    std::size_t available = measure(p);
    std::size_t wanted = n > 0 ? static_cast<std::size_t>(n) : 0;
    text = joinedBlockOrThrow(p, wanted < available ? wanted : available, nullptr, 0);
}

// c alone has no terminator, so its length is passed explicitly. A zero character counts as no
// character and gives the empty text.
XString::XString(char c) : text(nullptr) { text = joinedBlockOrThrow(&c, c ? 1 : 0, nullptr, 0); }

XString::XString(char c, int n) : text(nullptr) {
    std::size_t count = (n > 0 && c) ? static_cast<std::size_t>(n) : 0;
    text = allocateTextBlock(count + 1);
    if (!text) throwNoMemory();
    std::memset(text, c, count);
    text[count] = '\0';
}

XString::~XString() { releaseTextBlock(text); }

XString& XString::operator=(const XString& other) noexcept {
    if (this == &other) return *this;
    if (!other.text) {
        clear();
        return *this;
    }
    // A copy that cannot be allocated leaves the target without a block.
    adopt(joinedBlock(other.text, std::strlen(other.text), nullptr, 0));
    return *this;
}

XString& XString::operator=(XString&& other) noexcept {
    // Without this check a self-move would free the block and then lose the pointer to it.
    if (this != &other) {
        adopt(other.text);
        // Ownership has passed to this text; leaving the pointer would make both destructors free
        // the same block.
        other.text = nullptr;
    }
    return *this;
}

XString& XString::operator=(const char* p) noexcept {
    if (!p) {
        clear();
        return *this;
    }
    // Copy before releasing: p may point into this text.
    adopt(joinedBlock(p, std::strlen(p), nullptr, 0));
    return *this;
}

// The pointer is good only until the text next changes its block or is destroyed.
XString::operator const char*() const noexcept { return text ? text : kEmptyText; }

XString& XString::operator+=(const XString& other) {
    // With nothing to append to, this is a plain assignment: an absent other leaves this text
    // absent, and a failed allocation does not throw.
    if (!text) return *this = other;
    if (this == &other) {
        std::size_t n = std::strlen(text);
        adopt(joinedBlockOrThrow(text, n, text, n));
        return *this;
    }
    const char* tailText = other;
    adopt(joinedBlockOrThrow(text, std::strlen(text), tailText, std::strlen(tailText)));
    return *this;
}

XString& XString::operator+=(const char* p) {
    if (!p) return *this;
    if (!text) return *this = p;
    // p may point into this text, since the joined copy is finished before adopt frees the old
    // block.
    adopt(joinedBlockOrThrow(text, std::strlen(text), p, std::strlen(p)));
    return *this;
}

XString& XString::operator+=(char c) {
    const char* head = *this;
    adopt(joinedBlockOrThrow(head, std::strlen(head), &c, c ? 1 : 0));
    return *this;
}

// Scans the text on every call, and charAt and setCharAt call it for their range check, so a loop
// over them costs quadratic time.
int XString::length() const noexcept { return text ? static_cast<int>(std::strlen(text)) : 0; }

bool XString::isEmpty() const noexcept { return !text || text[0] == '\0'; }

void XString::clear() noexcept { adopt(nullptr); }

char XString::charAt(int i) const noexcept { return (i >= 0 && i < length()) ? text[i] : '\0'; }

void XString::setCharAt(int i, char c) noexcept {
    // Writing '\0' cuts the text at i; the block keeps its size. Without a block the length is 0,
    // so no index passes.
    if (i >= 0 && i < length()) text[i] = c;
}

XString XString::left(int n) const {
    XString result;
    const char* source = *this;
    std::size_t available = std::strlen(source);
    std::size_t wanted = n > 0 ? static_cast<std::size_t>(n) : 0;
    // Stored directly instead of through adopt, because the fresh result has no block to free.
    result.text = joinedBlockOrThrow(source, wanted < available ? wanted : available, nullptr, 0);
    return result;
}

void XString::toLower() noexcept {
    if (!text) return;
    // The cast to unsigned keeps bytes from 0x80 up out of the negative range; toLowerAscii
    // returns them unchanged.
    for (char* p = text; *p; ++p) *p = static_cast<char>(toLowerAscii(static_cast<unsigned char>(*p)));
}

XString XString::lower() const {
    XString copy(*this);
    copy.toLower();
    return copy;
}

void XString::trimRight() noexcept {
    if (!text) return;
    std::size_t n = std::strlen(text);
    while (n > 0 && isTextWhiteSpace(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
}

char* XString::bufferOfSize(int bytes) {
    // Counts the bytes the text uses, not the size of its block. After bufferOfSize(10) on "abc",
    // a second call with 10 sees 4 and allocates again, so the pointer from the first call is no
    // longer good.
    std::size_t current = text ? std::strlen(text) + 1 : 0;
    std::size_t wanted = bytes > 0 ? static_cast<std::size_t>(bytes) : 1;
    if (text && wanted <= current) return text;
    char* block = allocateTextBlock(wanted);
    if (!block) throwNoMemory();
    std::memset(block, 0, wanted);
    if (text) std::memcpy(block, text, current);
    adopt(block);
    return text;
}

void XString::resize(int n) { resizedBuffer(n); }

char* XString::resizedBuffer(int n) {
    std::size_t wanted = n > 0 ? static_cast<std::size_t>(n) : 0;
    char* block = allocateTextBlock(wanted + 1);
    if (!block) throwNoMemory();
    // The zero fill also supplies the terminator: "abcd" resized to 2 becomes 'a', 'b', 0, and
    // "ab" resized to 4 is followed by three zeros.
    std::memset(block, 0, wanted + 1);
    if (text) {
        std::size_t kept = std::strlen(text);
        std::memcpy(block, text, kept < wanted ? kept : wanted);
    }
    adopt(block);
    return text;
}

namespace {

// A new text of `first` followed by `second`, measured first and built in one
// block of the text type.
XString joinedText(const char* first, std::size_t firstLength, const char* second, std::size_t secondLength) {
    XString result;
    // resizedBuffer has already zeroed the byte after the last character, so no terminator is
    // written here.
    char* block = result.resizedBuffer(static_cast<int>(firstLength + secondLength));
    if (firstLength) std::memcpy(block, first, firstLength);
    if (secondLength) std::memcpy(block + firstLength, second, secondLength);
    return result;
}

XString joinedText(const XString& a, const char* p) {
    const char* head = a;
    return joinedText(head, std::strlen(head), p, measure(p));
}

XString joinedText(const char* p, const XString& a) {
    const char* tailText = a;
    return joinedText(p, measure(p), tailText, std::strlen(tailText));
}

}  // namespace

XString operator+(const XString& a, const XString& b) { return joinedText(a, static_cast<const char*>(b)); }

XString operator+(const XString& a, const char* p) { return joinedText(a, p); }

XString operator+(const char* p, const XString& a) { return joinedText(p, a); }

XString operator+(const XString& a, char c) {
    const char* head = a;
    return joinedText(head, std::strlen(head), &c, c ? 1 : 0);
}

XString operator+(char c, const XString& a) {
    const char* tailText = a;
    return joinedText(&c, c ? 1 : 0, tailText, std::strlen(tailText));
}

XString operator|(const XString& a, std::int32_t n) {
    // The longest result, "-2147483648", needs 11 characters and a terminator.
    char digits[16];
    // The cast to long makes the argument fit %ld whatever type std::int32_t is on the platform.
    std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(n));
    return joinedText(a, digits);
}

XString operator|(const XString& a, std::uint32_t n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(n));
    return joinedText(a, digits);
}

// Both sides are read through the conversion, so a text without a block equals an empty one here,
// whereas XString::compare sorts it lower.
bool operator==(const XString& a, const XString& b) noexcept { return compareTexts(a, b) == 0; }
bool operator!=(const XString& a, const XString& b) noexcept { return compareTexts(a, b) != 0; }
bool operator<(const XString& a, const XString& b) noexcept { return compareTexts(a, b) < 0; }
bool operator>(const XString& a, const XString& b) noexcept { return compareTexts(a, b) > 0; }
bool operator<=(const XString& a, const XString& b) noexcept { return compareTexts(a, b) <= 0; }
bool operator>=(const XString& a, const XString& b) noexcept { return compareTexts(a, b) >= 0; }
// The pointer goes straight to strcmp in this group and the next, so it must not be null.
bool operator==(const XString& a, const char* b) noexcept { return compareTexts(a, b) == 0; }
bool operator!=(const XString& a, const char* b) noexcept { return compareTexts(a, b) != 0; }
bool operator<(const XString& a, const char* b) noexcept { return compareTexts(a, b) < 0; }
bool operator>(const XString& a, const char* b) noexcept { return compareTexts(a, b) > 0; }
bool operator<=(const XString& a, const char* b) noexcept { return compareTexts(a, b) <= 0; }
bool operator>=(const XString& a, const char* b) noexcept { return compareTexts(a, b) >= 0; }
bool operator==(const char* a, const XString& b) noexcept { return compareTexts(a, b) == 0; }
bool operator!=(const char* a, const XString& b) noexcept { return compareTexts(a, b) != 0; }
bool operator<(const char* a, const XString& b) noexcept { return compareTexts(a, b) < 0; }
bool operator>(const char* a, const XString& b) noexcept { return compareTexts(a, b) > 0; }
bool operator<=(const char* a, const XString& b) noexcept { return compareTexts(a, b) <= 0; }
bool operator>=(const char* a, const XString& b) noexcept { return compareTexts(a, b) >= 0; }
