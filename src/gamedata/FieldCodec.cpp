#include "FieldCodec.h"

#include <cstring>
#include <memory>
#include <new>

#include "Platform.h"

namespace {

// Where the text readers take their bytes from: a stream, or bytes in memory
// that end as a file would (nothing more to copy).
class StreamBytes {
public:
    explicit StreamBytes(std::FILE* stream) : stream_(stream) {}
    std::size_t copy(char* to, std::size_t n) { return n ? std::fread(to, 1, n, stream_) : 0; }

private:
    std::FILE* stream_;
};

class MemoryBytes {
public:
    MemoryBytes(const unsigned char*& next, const unsigned char* end) : next_(next), end_(end) {}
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

template <class Unsigned>
Unsigned readLittleEndian(std::FILE* stream) {
    return littleEndian<Unsigned>([stream] { return std::fgetc(stream); });
}

template <class Unsigned>
bool writeLittleEndian(std::FILE* stream, Unsigned value) {
    for (unsigned k = 0; k < sizeof(Unsigned); ++k) {
        if (!platform::putByte(stream, static_cast<unsigned char>(value & 0xFF))) return false;
        value = static_cast<Unsigned>(value >> 8);
    }
    return true;
}

// Fields this long or shorter are read into a buffer on the stack; a longer
// one (a message's text) into one from the heap, and without memory for it
// the run ends through the text type's exception.
constexpr std::size_t kShortFieldRoom = 256;

// The length of the text a field's `size` bytes hold: up to the first zero
// byte, less the white space at its end.
std::size_t fieldTextLength(const unsigned char* bytes, std::size_t size) {
    const void* zero = std::memchr(bytes, 0, size);
    std::size_t length = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - bytes) : size;
    while (length > 0 && isTextWhiteSpace(bytes[length - 1])) --length;
    return length;
}

// The text of a field; only the bytes that were read are decoded, so that
// what the end of the file cut off stays zero and ends the text. The text is
// cut at its first zero byte and trimmed before it is made, so that it gets
// a block of its own size.
template <class Source>
XString readFieldText(Source source, int length, bool encoded) {
    std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
    char room[kShortFieldRoom + 1];
    std::unique_ptr<char[]> heap;
    char* buffer = room;
    if (size > kShortFieldRoom) {
        heap.reset(new (std::nothrow) char[size + 1]);
        if (!heap) throw kXStringNoMemory;
        buffer = heap.get();
    }
    std::memset(buffer, 0, size + 1);
    std::size_t bytesRead = source.copy(buffer, size);
    if (encoded) {
        for (std::size_t i = 0; i < bytesRead; ++i) {
            unsigned char plain = static_cast<unsigned char>(static_cast<unsigned char>(buffer[i]) - kEncodingShift);
            buffer[i] = static_cast<char>(plain == 0 ? ' ' : plain);
        }
    }
    std::size_t textLength = fieldTextLength(reinterpret_cast<const unsigned char*>(buffer), size);
    // Most fields of a ship table hold no text; the empty text without a
    // block is the same text to every reader of a field, and costs no block.
    if (textLength == 0) return XString();
    return XString(buffer, static_cast<int>(textLength));
}

bool writeField(std::FILE* stream, int length, const XString& text, unsigned char shift) {
    std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
    unsigned char* buffer = new (std::nothrow) unsigned char[size + 1];
    if (!buffer) throw kXStringNoMemory;
    encodeTextField(buffer, size, text, shift);
    bool written = platform::writeBlock(stream, buffer, size);
    delete[] buffer;
    return written;
}

}  // namespace

std::int16_t readInt16(std::FILE* stream) { return static_cast<std::int16_t>(readLittleEndian<std::uint16_t>(stream)); }
std::uint16_t readUInt16(std::FILE* stream) { return readLittleEndian<std::uint16_t>(stream); }
std::int32_t readInt32(std::FILE* stream) { return static_cast<std::int32_t>(readLittleEndian<std::uint32_t>(stream)); }
std::uint32_t readUInt32(std::FILE* stream) { return readLittleEndian<std::uint32_t>(stream); }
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

void ByteFieldReader::text(XString& s, int length) {
    // Most text fields of a ship table are empty: told from the bytes where
    // they lie, without a copy of the field.
    std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
    if (size <= static_cast<std::size_t>(end_ - next_) && fieldTextLength(next_, size) == 0) {
        s.clear();
        next_ += size;
        return;
    }
    s = readFieldText(MemoryBytes(next_, end_), length, false);
}
void ByteFieldReader::encodedText(XString& s, int length) {
    s = readFieldText(MemoryBytes(next_, end_), length, true);
}

