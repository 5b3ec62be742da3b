#include "FieldCodec.h"

#include <cstring>
#include <new>

#include "Platform.h"

namespace {

constexpr unsigned char kEncodingShift = 13;

// Sum of the bytes shifted into place, in the field's width; -1 from the end
// of the file counts as all ones before the shift, as intended.
template <class Unsigned>
Unsigned readLittleEndian(std::FILE* stream) {
    Unsigned value = 0;
    for (unsigned k = 0; k < sizeof(Unsigned); ++k) {
        Unsigned byte = static_cast<Unsigned>(std::fgetc(stream));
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
char* readFieldBytes(std::FILE* stream, int length, std::size_t& bytesRead) {
    std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
    char* buffer = new (std::nothrow) char[size + 1];
    if (!buffer) throw kXStringNoMemory;
    std::memset(buffer, 0, size + 1);
    bytesRead = size ? std::fread(buffer, 1, size, stream) : 0;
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

bool writeField(std::FILE* stream, int length, const XString& text, unsigned char shift) {
    std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
    char* buffer = new (std::nothrow) char[size + 1];
    if (!buffer) throw kXStringNoMemory;
    std::memset(buffer, 0, size + 1);
    std::size_t textLength = static_cast<std::size_t>(text.length());
    std::memcpy(buffer, static_cast<const char*>(text), textLength < size ? textLength : size);
    for (std::size_t i = 0; i < size; ++i)
        buffer[i] = static_cast<char>(static_cast<unsigned char>(buffer[i]) + shift);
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

XString readText(std::FILE* stream, int length) {
    std::size_t bytesRead = 0;
    return textOfField(readFieldBytes(stream, length, bytesRead));
}

XString readEncodedText(std::FILE* stream, int length) {
    std::size_t bytesRead = 0;
    char* buffer = readFieldBytes(stream, length, bytesRead);
    // Only the bytes that were read are decoded; what the end of the file cut
    // off stays zero and so ends the text.
    for (std::size_t i = 0; i < bytesRead; ++i) {
        unsigned char plain = static_cast<unsigned char>(static_cast<unsigned char>(buffer[i]) - kEncodingShift);
        buffer[i] = static_cast<char>(plain == 0 ? ' ' : plain);
    }
    return textOfField(buffer);
}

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
