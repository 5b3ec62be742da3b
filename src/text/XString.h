#pragma once
// XString: the text type of Drask. One pointer to a heap block holding a
// zero-terminated byte string exactly as large as the text, or null for an
// empty text. Copies duplicate the text; nothing is shared.
//
// Out of memory: the operations that build a block throw a const char* whose
// text is kXStringNoMemory; the assignments instead leave the target without a
// block and go on.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// The value thrown (as a const char*) when a text block cannot be allocated.
extern const char* const kXStringNoMemory;

class XString {
public:
    XString() noexcept : text(nullptr) {}
    XString(const XString& other);
    // Moving hands the block over as it is (or its absence); nothing is shared.
    XString(XString&& other) noexcept : text(other.text) { other.text = nullptr; }
    explicit XString(const char* p);
    XString(const char* p, int n);
    explicit XString(char c);
    XString(char c, int n);
    ~XString();

    XString& operator=(const XString& other) noexcept;
    XString& operator=(const char* p) noexcept;
    XString& operator=(XString&& other) noexcept;

    // Never null: a text without a block yields a constant empty string.
    operator const char*() const noexcept;
    // The block itself, null when there is none.
    char* data() const noexcept { return text; }

    XString& operator+=(const XString& other);
    XString& operator+=(const char* p);
    XString& operator+=(char c);

    int length() const noexcept;
    bool isEmpty() const noexcept;
    void clear() noexcept;
    char charAt(int i) const noexcept;
    void setCharAt(int i, char c) noexcept;

    XString left(int n) const;
    void toLower() noexcept;
    XString lower() const;
    void trimRight() noexcept;

    // Direct access to the block for writing. bufferOfSize grows the block to
    // hold at least `bytes` bytes (text kept) and hands it out; resize makes
    // the block hold `n` characters plus the terminator, keeping what fits and
    // zero-filling the rest; resizedBuffer does the same and hands it out.
    char* bufferOfSize(int bytes);
    void resize(int n);
    char* resizedBuffer(int n);

    // Substrings.
    XString right(int n) const;
    XString tail(int pos) const noexcept;
    XString mid(int pos, int n) const;
    void removeLeft(int n);
    XString leadingIn(const char* set) const;
    XString leadingNotIn(const char* set) const;

    // Case and white space.
    void toUpper() noexcept;
    XString upper() const;
    void swapCase() noexcept;
    XString swapped() const;
    void capitalizeWords() noexcept;
    XString capitalized() const;
    void trimLeft();
    void trim();

    // Searching: positions from 0, or -1.
    int find(char c) const noexcept;
    int findLast(char c) const noexcept;
    int findAnyOf(const char* set) const noexcept;
    int find(const char* sub) const noexcept;

    // printf-style formatting through an 8,192-byte working buffer.
    XString& format(const char* fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    XString& formatV(const char* fmt, va_list args);

    // Three-way comparisons; an absent text sorts first.
    int compare(const char* p) const noexcept;
    int compareNoCase(const char* p) const noexcept;

private:
    // Takes ownership of a block allocated by allocateTextBlock.
    void adopt(char* block) noexcept;

    char* text;
};

// The one place text blocks come from and go back to.
char* allocateTextBlock(std::size_t bytes) noexcept;
void releaseTextBlock(char* block) noexcept;

XString operator+(const XString& a, const XString& b);
XString operator+(const XString& a, const char* p);
XString operator+(const char* p, const XString& a);
XString operator+(const XString& a, char c);
XString operator+(char c, const XString& a);
XString operator|(const XString& a, std::int32_t n);
XString operator|(const XString& a, std::uint32_t n);

bool operator==(const XString& a, const XString& b) noexcept;
bool operator!=(const XString& a, const XString& b) noexcept;
bool operator<(const XString& a, const XString& b) noexcept;
bool operator>(const XString& a, const XString& b) noexcept;
bool operator<=(const XString& a, const XString& b) noexcept;
bool operator>=(const XString& a, const XString& b) noexcept;
bool operator==(const XString& a, const char* b) noexcept;
bool operator!=(const XString& a, const char* b) noexcept;
bool operator<(const XString& a, const char* b) noexcept;
bool operator>(const XString& a, const char* b) noexcept;
bool operator<=(const XString& a, const char* b) noexcept;
bool operator>=(const XString& a, const char* b) noexcept;
bool operator==(const char* a, const XString& b) noexcept;
bool operator!=(const char* a, const XString& b) noexcept;
bool operator<(const char* a, const XString& b) noexcept;
bool operator>(const char* a, const XString& b) noexcept;
bool operator<=(const char* a, const XString& b) noexcept;
bool operator>=(const char* a, const XString& b) noexcept;

bool equalsNoCase(const XString& a, const XString& b) noexcept;
bool equalsNoCase(const XString& a, const char* b) noexcept;
bool equalsNoCase(const char* a, const XString& b) noexcept;
bool differsNoCase(const XString& a, const XString& b) noexcept;
bool differsNoCase(const XString& a, const char* b) noexcept;
bool differsNoCase(const char* a, const XString& b) noexcept;

// ASCII-only character classes shared by the text operations.
inline bool isTextWhiteSpace(unsigned char c) noexcept { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
inline unsigned char toLowerAscii(unsigned char c) noexcept { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
inline unsigned char toUpperAscii(unsigned char c) noexcept { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }
