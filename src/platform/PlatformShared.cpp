// What every operating system shares in the platform seam: the stream
// operations on top of the C library, reading a whole file, and the test-only
// fault plan that counts and fails them. Each system's own calls (paths,
// opening, replacing, truncating) live in a file of their own.

#include "Platform.h"

#include <cstring>
#include <new>

#include "FaultHooks.h"

#if defined(DRASK_FAULT_INJECTION)
#include "FaultPlan.h"
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif
#endif

namespace platform {

#if defined(DRASK_FAULT_INJECTION)

namespace {

long gFaultAt = 0;              // 0: nothing armed
bool gCarriedOut = false;       // the failing operation is done all the same
long gStopAt = 0;               // 0: the process is never stopped
bool gStopAfter = false;        // stopped after the operation instead of before it
long gOperations = 0;           // counted since the plan was last armed
std::FILE* gFaulted = nullptr;  // the stream the injected fault hit

}  // namespace

namespace faults {

bool injectFault(std::FILE* stream) {
    ++gOperations;
    if (gStopAt > 0 && gOperations == gStopAt && !gStopAfter) endProcessAbruptly();
    if (gFaultAt > 0 && gOperations == gFaultAt) {
        if (!gCarriedOut) gFaulted = stream;
        return true;
    }
    return stream && stream == gFaulted;
}

void operationDone() {
    if (gStopAt > 0 && gOperations == gStopAt && gStopAfter) endProcessAbruptly();
}

bool carriedOut() { return gCarriedOut; }

void dropBufferedBytes(std::FILE* stream) {
    if (gCarriedOut) {
        std::fflush(stream);
        return;
    }
#if defined(__GLIBC__)
    __fpurge(stream);
#else
    (void)stream;
#endif
}

void forgetStream(std::FILE* stream) {
    if (stream == gFaulted) gFaulted = nullptr;
}

}  // namespace faults

void failNthWriteOperation(long n, bool carryOut) {
    gFaultAt = n;
    gCarriedOut = carryOut;
    gOperations = 0;
    gFaulted = nullptr;
}

void disarmWriteFaults() {
    gFaultAt = 0;
    gFaulted = nullptr;
}

void stopProcessAtNthOperation(long n, bool afterIt) {
    gStopAt = n;
    gStopAfter = afterIt;
    gOperations = 0;
}

long writeOperationsCounted() { return gOperations; }

#endif

using faults::countedClose;
using faults::countedOperation;
using faults::dropBufferedBytes;
using faults::injectFault;
using faults::operationDone;

bool putByte(std::FILE* stream, unsigned char byte) {
    return countedOperation(stream, [&] { return std::fputc(byte, stream) != EOF; });
}

bool writeBlock(std::FILE* stream, const void* bytes, std::size_t size) {
    if (size == 0) return true;
    return countedOperation(stream, [&] { return std::fwrite(bytes, 1, size, stream) == size; });
}

bool flushStream(std::FILE* stream) {
    // A failed flush loses what was buffered but leaves the stream open.
    if (injectFault(stream)) {
        dropBufferedBytes(stream);
        operationDone();
        return false;
    }
    bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    operationDone();
    return flushed;
}

long streamLength(std::FILE* stream) {
    long position = std::ftell(stream);
    if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(stream);
    if (std::fseek(stream, position, SEEK_SET) != 0) return -1;
    return length;
}

bool closeStream(std::FILE* stream) {
    // fclose hands the buffered bytes to the file and says whether they got
    // there; an earlier write that failed has set the error flag. A flush of
    // its own first would, on a stream that was only read, seek the file back
    // to the position read up to, for nothing.
    return countedClose(stream, [&] {
        bool wroteWell = !std::ferror(stream);
        bool closed = std::fclose(stream) == 0;
        return wroteWell && closed;
    });
}

namespace {

// After a full piece of a line: a line end that follows at once still belongs
// to the piece; anything else is left for the next read. A CR that turns out
// not to start a CR LF needs two characters put back, more than ungetc
// promises, so the position is taken first and restored.
void consumeLineEndAfterPiece(std::FILE* stream) {
    std::fpos_t before;
    bool marked = std::fgetpos(stream, &before) == 0;
    int c = std::getc(stream);
    if (c == '\n' || c == EOF) return;
    if (c != '\r') {
        std::ungetc(c, stream);
        return;
    }
    int next = std::getc(stream);
    if (next == '\n') return;
    if (marked) {
        std::fsetpos(stream, &before);
        return;
    }
    // A stream without positions (a pipe): as much as the library allows.
    if (next != EOF) std::ungetc(next, stream);
    std::ungetc(c, stream);
}

}  // namespace

int readLine(std::FILE* stream, char* buffer, int size) {
    if (!stream || !buffer || size < 2) return -1;
    const int room = size - 1;
    int n = 0;
    for (;;) {
        if (n == room) {
            consumeLineEndAfterPiece(stream);
            break;
        }
        int c = std::getc(stream);
        if (c == EOF) {
            if (n == 0 || std::ferror(stream)) {
                buffer[0] = '\0';
                return -1;
            }
            break;
        }
        if (c == '\n') break;
        if (c == '\r') {
            int next = std::getc(stream);
            if (next == '\n') break;
            if (next != EOF) std::ungetc(next, stream);
        }
        buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
    return n;
}

bool closeReadStream(std::FILE* stream) {
    bool readWell = !std::ferror(stream);
    bool closed = std::fclose(stream) == 0;
    return readWell && closed;
}

namespace {

constexpr std::size_t kWholeFileBufferSize = 512;

}  // namespace

bool readFileBytes(const char* path, FileBytes& content) {
    content.bytes.reset();
    content.size = 0;
    long length = -1;
    std::FILE* stream = openStream(path, "rb", &length);
    if (!stream) return false;
    if (length < 0) {
        std::fclose(stream);
        return false;
    }
    // The bytes are read past the stream's buffer, in one block; a small
    // buffer of its own keeps the C library from looking at the file again
    // to size one.
    char buffer[kWholeFileBufferSize];
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
    std::size_t size = static_cast<std::size_t>(length);
    // One byte more than the file holds, so that an empty file has a block too
    // and a file that grew since its length was told is noticed.
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size + 1]);
    if (!bytes) {
        std::fclose(stream);
        throw kXStringNoMemory;
    }
    std::size_t got = std::fread(bytes.get(), 1, size + 1, stream);
    if (!closeReadStream(stream) || got != size) return false;
    content.bytes = std::move(bytes);
    content.size = size;
    return true;
}

bool removeFile(const char* path) {
    XString native = nativePath(path);
    return countedOperation(nullptr, [&] { return std::remove(native) == 0; });
}

}  // namespace platform
