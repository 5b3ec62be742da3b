#include "FieldCodec.h"

#include <cstring>
#include <new>

#include "Platform.h"

namespace {

constexpr unsigned char kEncodingShift = 13;

// Where the readers take their bytes from: a stream, or bytes in memory that
// end as a file would (-1 past the end, nothing more to copy).
class StreamBytes {
public:
    explicit StreamBytes(std::FILE* stream) : stream_(stream) {}
    int next() { return std::fgetc(stream_); }
    std::size_t copy(char* to, std::size_t n) { return n ? std::fread(to, 1, n, stream_) : 0; }

private:
    std::FILE* stream_;
};

class MemoryBytes {
public:
    MemoryBytes(const unsigned char*& next, const unsigned char* end) : next_(next), end_(end) {}
    int next() { return next_ < end_ ? *next_++ : EOF; }
    std::size_t copy(char* to, std::size_t n) {
        std::size_t left = static_cast<std::size_t>(end_ - next_);
        std::size_t got = n < left ? n : left;
        if (got) std::memcpy(to, next_, got);
        next_ += got;
        return got;
    }

private:
    const unsigned char*& next_;
    const unsigned char* end_;
};

// Sum of the bytes shifted into place, in the field's width; -1 from the end
// of the file counts as all ones before the shift, as intended.
template <class Unsigned, class Source>
Unsigned readLittleEndian(Source source) {
    Unsigned value = 0;
    for (unsigned k = 0; k < sizeof(Unsigned); ++k) {
        Unsigned byte = static_cast<Unsigned>(source.next());
        value = static_cast<Unsigned>(value + static_cast<Unsigned>(byte << (8 * k)));
    }
    return value;
}

template <class Unsigned>
bool writeLittleEndian(std::FILE* stream, Unsigned value) {
    for (unsigned k = 0; k < sizeof(Unsigned); ++k) {
        if (!platform::putByte(stream, static_cast<unsigned char>(value & 0xFF))) return false;
        value = static_cast<Unsigned>(value >> 8);
    }
    return true;
}

// A zeroed buffer of length + 1 bytes holding what could be read of the field.
// The buffer comes from the heap like any text; without memory the run ends
// through the text type's exception.
template <class Source>
char* readFieldBytes(Source source, int length, std::size_t& bytesRead) {
    std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
    char* buffer = new (std::nothrow) char[size + 1];
    if (!buffer) throw kXStringNoMemory;
    std::memset(buffer, 0, size + 1);
    bytesRead = source.copy(buffer, size);
    return buffer;
}

// The text of a field buffer, which it releases.
XString textOfField(char* buffer) {
    struct Release {
        char* bytes;
        ~Release() { delete[] bytes; }
    } release{buffer};
    XString text(buffer);
    text.trimRight();
    return text;
}

// The text of a field; only the bytes that were read are decoded, so that
// what the end of the file cut off stays zero and ends the text.
template <class Source>
XString readFieldText(Source source, int length, bool encoded) {
    std::size_t bytesRead = 0;
    char* buffer = readFieldBytes(source, length, bytesRead);
    if (encoded) {
        for (std::size_t i = 0; i < bytesRead; ++i) {
            unsigned char plain = static_cast<unsigned char>(static_cast<unsigned char>(buffer[i]) - kEncodingShift);
            buffer[i] = static_cast<char>(plain == 0 ? ' ' : plain);
        }
    }
    return textOfField(buffer);
}

// A text field's bytes: the text cut to the field, its terminator and zero
// filler, every byte raised by `shift`.
void encodeField(unsigned char* field, std::size_t size, const XString& text, unsigned char shift) {
    std::memset(field, 0, size);
    std::size_t textLength = static_cast<std::size_t>(text.length());
    std::memcpy(field, static_cast<const char*>(text), textLength < size ? textLength : size);
    for (std::size_t i = 0; i < size; ++i) field[i] = static_cast<unsigned char>(field[i] + shift);
}

bool writeField(std::FILE* stream, int length, const XString& text, unsigned char shift) {
    std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
    unsigned char* buffer = new (std::nothrow) unsigned char[size + 1];
    if (!buffer) throw kXStringNoMemory;
    encodeField(buffer, size, text, shift);
    bool written = platform::writeBlock(stream, buffer, size);
    delete[] buffer;
    return written;
}

template <class Unsigned>
void putLittleEndian(unsigned char*& next, unsigned char* end, bool& ok, Unsigned value) {
    if (!ok) return;
    if (sizeof(Unsigned) > static_cast<std::size_t>(end - next)) {
        ok = false;
        return;
    }
    for (unsigned k = 0; k < sizeof(Unsigned); ++k) {
        *next++ = static_cast<unsigned char>(value & 0xFF);
        value = static_cast<Unsigned>(value >> 8);
    }
}

}  // namespace

std::int16_t readInt16(std::FILE* stream) {
    return static_cast<std::int16_t>(readLittleEndian<std::uint16_t>(StreamBytes(stream)));
}
std::uint16_t readUInt16(std::FILE* stream) { return readLittleEndian<std::uint16_t>(StreamBytes(stream)); }
std::int32_t readInt32(std::FILE* stream) {
    return static_cast<std::int32_t>(readLittleEndian<std::uint32_t>(StreamBytes(stream)));
}
std::uint32_t readUInt32(std::FILE* stream) { return readLittleEndian<std::uint32_t>(StreamBytes(stream)); }
int readByte(std::FILE* stream) { return std::fgetc(stream); }

XString readText(std::FILE* stream, int length) { return readFieldText(StreamBytes(stream), length, false); }
XString readEncodedText(std::FILE* stream, int length) { return readFieldText(StreamBytes(stream), length, true); }

bool writeInt16(std::FILE* stream, std::int16_t value) { return writeLittleEndian(stream, static_cast<std::uint16_t>(value)); }
bool writeUInt16(std::FILE* stream, std::uint16_t value) { return writeLittleEndian(stream, value); }
bool writeInt32(std::FILE* stream, std::int32_t value) { return writeLittleEndian(stream, static_cast<std::uint32_t>(value)); }
bool writeUInt32(std::FILE* stream, std::uint32_t value) { return writeLittleEndian(stream, value); }
bool writeByte(std::FILE* stream, std::int8_t value) { return platform::putByte(stream, static_cast<unsigned char>(value)); }
bool writeByte(std::FILE* stream, std::uint8_t value) { return platform::putByte(stream, value); }

bool writeText(std::FILE* stream, int length, XString text) { return writeField(stream, length, text, 0); }

bool writeEncodedText(std::FILE* stream, int length, XString text) {
    return writeField(stream, length, text, kEncodingShift);
}

void ByteFieldReader::i16(std::int16_t& v) {
    v = static_cast<std::int16_t>(readLittleEndian<std::uint16_t>(MemoryBytes(next_, end_)));
}
void ByteFieldReader::u16(std::uint16_t& v) { v = readLittleEndian<std::uint16_t>(MemoryBytes(next_, end_)); }
void ByteFieldReader::i32(std::int32_t& v) {
    v = static_cast<std::int32_t>(readLittleEndian<std::uint32_t>(MemoryBytes(next_, end_)));
}
void ByteFieldReader::u32(std::uint32_t& v) { v = readLittleEndian<std::uint32_t>(MemoryBytes(next_, end_)); }
void ByteFieldReader::text(XString& s, int length) { s = readFieldText(MemoryBytes(next_, end_), length, false); }
void ByteFieldReader::encodedText(XString& s, int length) {
    s = readFieldText(MemoryBytes(next_, end_), length, true);
}

void ByteFieldWriter::i16(const std::int16_t& v) {
    putLittleEndian(next_, end_, ok_, static_cast<std::uint16_t>(v));
}
void ByteFieldWriter::u16(const std::uint16_t& v) { putLittleEndian(next_, end_, ok_, v); }
void ByteFieldWriter::i32(const std::int32_t& v) {
    putLittleEndian(next_, end_, ok_, static_cast<std::uint32_t>(v));
}
void ByteFieldWriter::u32(const std::uint32_t& v) { putLittleEndian(next_, end_, ok_, v); }

namespace {

void putField(unsigned char*& next, unsigned char* end, bool& ok, const XString& text, int length,
              unsigned char shift) {
    std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
    if (!ok) return;
    if (size > static_cast<std::size_t>(end - next)) {
        ok = false;
        return;
    }
    encodeField(next, size, text, shift);
    next += size;
}

}  // namespace

void ByteFieldWriter::text(const XString& s, int length) { putField(next_, end_, ok_, s, length, 0); }
void ByteFieldWriter::encodedText(const XString& s, int length) {
    putField(next_, end_, ok_, s, length, kEncodingShift);
}
