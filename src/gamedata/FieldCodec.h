#pragma once
// The binary field codec of the host's files: little-endian 16- and 32-bit
// integers, and fixed-length text fields, plain or encoded (+13 per byte).
//
// Readers make no end-of-file check: a short or cut file reads as whole
// fields with fixed values past its end (see littleEndian and readText), the
// same in every reader and every version, and a caller that must not trust
// such a field checks the file's length itself. Writers return false at the
// first byte or block that could not be written.
//
// Record layouts are written once, as a function template over a field
// visitor (see FieldReader, FieldWriter, FieldSizer below), so that the
// reader, the writer and the size check walk the same list.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "XString.h"

std::int16_t readInt16(std::FILE* stream);
std::uint16_t readUInt16(std::FILE* stream);
std::int32_t readInt32(std::FILE* stream);
std::uint32_t readUInt32(std::FILE* stream);
// The standard single-character read: 0 to 255, or -1 at the end of the file.
int readByte(std::FILE* stream);
// The text of a field of `length` bytes, cut at its first zero byte and
// trimmed of trailing white space. The part of a field that the end of the
// file cuts off reads as zero bytes.
XString readText(std::FILE* stream, int length);
// As readText, each stored byte lowered by 13; a stored 13 reads as a blank.
XString readEncodedText(std::FILE* stream, int length);

bool writeInt16(std::FILE* stream, std::int16_t value);
bool writeUInt16(std::FILE* stream, std::uint16_t value);
bool writeInt32(std::FILE* stream, std::int32_t value);
bool writeUInt32(std::FILE* stream, std::uint32_t value);
bool writeByte(std::FILE* stream, std::int8_t value);
bool writeByte(std::FILE* stream, std::uint8_t value);
// The text cut to `length` bytes, then its terminator, then zero filler up
// to `length` bytes; a text of exactly `length` bytes has no terminator.
bool writeText(std::FILE* stream, int length, XString text);
// As writeText, every byte of the field raised by 13.
bool writeEncodedText(std::FILE* stream, int length, XString text);

// Field visitors. A record's layout function calls, in file order, one of
// i16/u16/i32/u32 for each integer and text/encodedText for each text field.

// Reads every field from the stream.
class FieldReader {
public:
    explicit FieldReader(std::FILE* stream) : stream_(stream) {}
    void i16(std::int16_t& v) { v = readInt16(stream_); }
    void u16(std::uint16_t& v) { v = readUInt16(stream_); }
    void i32(std::int32_t& v) { v = readInt32(stream_); }
    void u32(std::uint32_t& v) { v = readUInt32(stream_); }
    void text(XString& s, int length) { s = readText(stream_, length); }
    void encodedText(XString& s, int length) { s = readEncodedText(stream_, length); }

private:
    std::FILE* stream_;
};

// Writes every field to the stream; after the first failed field the rest are
// not attempted, and ok() stays false.
class FieldWriter {
public:
    explicit FieldWriter(std::FILE* stream) : stream_(stream) {}
    void i16(const std::int16_t& v) { ok_ = ok_ && writeInt16(stream_, v); }
    void u16(const std::uint16_t& v) { ok_ = ok_ && writeUInt16(stream_, v); }
    void i32(const std::int32_t& v) { ok_ = ok_ && writeInt32(stream_, v); }
    void u32(const std::uint32_t& v) { ok_ = ok_ && writeUInt32(stream_, v); }
    void text(const XString& s, int length) { ok_ = ok_ && writeText(stream_, length, s); }
    void encodedText(const XString& s, int length) { ok_ = ok_ && writeEncodedText(stream_, length, s); }
    bool ok() const { return ok_; }

private:
    std::FILE* stream_;
    bool ok_ = true;
};

// Little-endian: each byte shifted into place and summed, in the field's
// width. `next` gives one byte at a time, 0 to 255, or -1 past the end of the
// file, which enters the sum as a byte of all ones: a 16-bit field wholly
// past the end reads 0xFEFF. Both the stream readers and the reader of bytes
// in memory take their integers from here.
template <class Unsigned, class NextByte>
Unsigned littleEndian(NextByte next) {
    Unsigned value = 0;
    for (unsigned k = 0; k < sizeof(Unsigned); ++k) {
        Unsigned byte = static_cast<Unsigned>(next());
        value = static_cast<Unsigned>(value + static_cast<Unsigned>(byte << (8 * k)));
    }
    return value;
}

// The same codec on bytes in memory, for records assembled or taken apart
// in a buffer. Reading past the end of the bytes gives what reading past the
// end of a file gives.

// Reads every field from bytes[0] to bytes[size - 1], in turn.
class ByteFieldReader {
public:
    ByteFieldReader(const unsigned char* bytes, std::size_t size) : next_(bytes), end_(bytes + size) {}
    void i16(std::int16_t& v) { v = static_cast<std::int16_t>(take<std::uint16_t>()); }
    void u16(std::uint16_t& v) { v = take<std::uint16_t>(); }
    void i32(std::int32_t& v) { v = static_cast<std::int32_t>(take<std::uint32_t>()); }
    void u32(std::uint32_t& v) { v = take<std::uint32_t>(); }
    void text(XString& s, int length);
    void encodedText(XString& s, int length);

private:
    template <class Unsigned>
    Unsigned take() {
        return littleEndian<Unsigned>([this] { return next_ < end_ ? int{*next_++} : EOF; });
    }

    const unsigned char* next_;
    const unsigned char* end_;
};

// What an encoded text field adds to every byte.
constexpr unsigned char kEncodingShift = 13;

// A text field's bytes: the text cut to the field, its terminator and zero
// filler, every byte raised by `shift` (kEncodingShift, or 0 for plain text).
inline void encodeTextField(unsigned char* field, std::size_t size, const XString& text, unsigned char shift) {
    const char* bytes = text;
    std::size_t textLength = std::strlen(bytes);
    std::size_t copied = textLength < size ? textLength : size;
    std::memcpy(field, bytes, copied);
    std::memset(field + copied, 0, size - copied);
    if (shift)
        for (std::size_t i = 0; i < size; ++i) field[i] = static_cast<unsigned char>(field[i] + shift);
}

// Writes every field into a buffer of `size` bytes, in turn; a field that
// does not fit in what is left is not written, nor any after it, and ok()
// stays false. Every field is encoded here, in the header, so that a
// record's layout function compiles to plain stores into its buffer.
class ByteFieldWriter {
public:
    ByteFieldWriter(unsigned char* buffer, std::size_t size) : next_(buffer), end_(buffer + size) {}
    void i16(const std::int16_t& v) { put(static_cast<std::uint16_t>(v)); }
    void u16(const std::uint16_t& v) { put(v); }
    void i32(const std::int32_t& v) { put(static_cast<std::uint32_t>(v)); }
    void u32(const std::uint32_t& v) { put(v); }
    void text(const XString& s, int length) { putText(s, length, 0); }
    void encodedText(const XString& s, int length) { putText(s, length, kEncodingShift); }
    bool ok() const { return ok_; }

private:
    void putText(const XString& s, int length, unsigned char shift) {
        std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
        if (!ok_ || size > static_cast<std::size_t>(end_ - next_)) {
            ok_ = false;
            return;
        }
        encodeTextField(next_, size, s, shift);
        next_ += size;
    }

    // Little-endian, lowest byte first, as the stream writers put them.
    template <class Unsigned>
    void put(Unsigned value) {
        if (!ok_ || sizeof(Unsigned) > static_cast<std::size_t>(end_ - next_)) {
            ok_ = false;
            return;
        }
        for (unsigned k = 0; k < sizeof(Unsigned); ++k) {
            *next_++ = static_cast<unsigned char>(value & 0xFF);
            value = static_cast<Unsigned>(value >> 8);
        }
    }

    unsigned char* next_;
    unsigned char* end_;
    bool ok_ = true;
};

// Adds up the widths of the fields: the size check of a layout. Usable at
// compile time, so that a layout of plain numbers (a file header, a pointer
// file entry) is checked by a static_assert where it is declared.
class FieldSizer {
public:
    constexpr void i16(const std::int16_t&) { bytes_ += 2; }
    constexpr void u16(const std::uint16_t&) { bytes_ += 2; }
    constexpr void i32(const std::int32_t&) { bytes_ += 4; }
    constexpr void u32(const std::uint32_t&) { bytes_ += 4; }
    constexpr void text(const XString&, int length) { bytes_ += static_cast<std::size_t>(length); }
    constexpr void encodedText(const XString&, int length) { bytes_ += static_cast<std::size_t>(length); }
    constexpr std::size_t bytes() const { return bytes_; }

private:
    std::size_t bytes_ = 0;
};

// The width of a layout of numbers only, at compile time: `Record` is a
// literal type whose fields `layout` lists.
template <class Record, class Layout>
constexpr std::size_t numberLayoutSize(Layout layout) {
    Record record{};
    FieldSizer sizer;
    layout(sizer, record);
    return sizer.bytes();
}
