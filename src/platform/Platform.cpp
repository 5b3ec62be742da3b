#include "Platform.h"

namespace platform {

XString nativePath(const char* path) {
    XString native(path ? path : "");
#if defined(_WIN32)
    return native;
#else
    char* p = native.data();
    if (!p) return native;
    for (char* c = p; *c; ++c)
        if (*c == '\\') *c = '/';
    // "\name" is the root of the current drive; here that is the working directory.
    if (path[0] == '\\') return XString(p + 1);
    return native;
#endif
}

std::FILE* openStream(const char* path, const char* mode) {
    XString native = nativePath(path);
    return std::fopen(native, mode);
}

bool putByte(std::FILE* stream, unsigned char byte) { return std::fputc(byte, stream) != EOF; }

bool writeBlock(std::FILE* stream, const void* bytes, std::size_t size) {
    if (size == 0) return true;
    return std::fwrite(bytes, 1, size, stream) == size;
}

bool flushStream(std::FILE* stream) { return std::fflush(stream) == 0 && !std::ferror(stream); }

long streamLength(std::FILE* stream) {
    long position = std::ftell(stream);
    if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(stream);
    if (std::fseek(stream, position, SEEK_SET) != 0) return -1;
    return length;
}

bool closeStream(std::FILE* stream) {
    bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    bool closed = std::fclose(stream) == 0;
    return flushed && closed;
}

}  // namespace platform
