#include "RollbackJournal.h"

#include <cstring>
#include <memory>
#include <new>

#include "FieldCodec.h"
#include "GameFile.h"
#include "OutgoingMessages.h"

namespace {

using platform::FileBytes;
using platform::OpenStream;

constexpr std::size_t kCountFieldSize = 2;

struct HeaderWidth {
    std::size_t bytes = 0;
    constexpr void u16(const std::uint16_t&) { bytes += 2; }
    constexpr void u32(const std::uint32_t&) { bytes += 4; }
};

constexpr std::size_t headerWidth() {
    HeaderWidth width;
    JournalHeader header{};
    journalHeaderFields(width, header);
    return width.bytes;
}

static_assert(headerWidth() == kJournalHeaderSize, "the journal header is the fields it lists");

// One step of the checksum: the word goes in, the sum is turned and
// multiplied by an odd number, so that every bit reaches every other in a
// few steps; from the same sum, no two words give the same next sum, and
// from two sums the same word gives two.
constexpr std::uint64_t kChecksumFactor = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t mixIn(std::uint64_t sum, std::uint64_t word) {
    sum ^= word;
    return ((sum << 29) | (sum >> 35)) * kChecksumFactor;
}

std::uint64_t eightBytes(const unsigned char* at) {
    std::uint64_t word = 0;
    for (int k = 7; k >= 0; --k) word = (word << 8) | at[k];
    return word;
}

// gen.hst's checksum as the header keeps it, in 32 bits.
std::uint32_t turnChecksumOf(std::uint64_t checksum) {
    return static_cast<std::uint32_t>(checksum ^ (checksum >> 32));
}


std::uint32_t readUInt32At(const unsigned char* at) {
    std::uint32_t value = 0;
    ByteFieldReader reader(at, 4);
    reader.u32(value);
    return value;
}

std::uint16_t readUInt16At(const unsigned char* at) {
    std::uint16_t value = 0;
    ByteFieldReader reader(at, 2);
    reader.u16(value);
    return value;
}

// A host file that may be missing: false only when it is there and cannot
// be read; `present` tells which.
bool readOptionalFile(const char* name, FileBytes& content, bool& present) {
    XString path = gameFilePath(XString(name));
    present = platform::readFileBytes(path, content);
    return present || !platform::pathExists(path);
}

// A host file opened for reading, with its length from the one look at the
// open file; closed when it goes. Its reads are no changes, so they are not
// the fault plan's business.
class HostFileReader {
public:
    explicit HostFileReader(const char* name) {
        XString path = gameFilePath(XString(name));
        stream_ = platform::openStream(path, "rb", &length_);
        present_ = stream_ || platform::pathExists(path);
    }
    ~HostFileReader() {
        if (stream_) platform::closeReadStream(stream_);
    }
    HostFileReader(const HostFileReader&) = delete;
    HostFileReader& operator=(const HostFileReader&) = delete;

    // Open, or missing; false when it is there and cannot be opened.
    bool known() const { return stream_ || !present_; }
    bool isOpen() const { return stream_ != nullptr; }
    // Its length as a journal keeps it: kAbsentFile for a missing file; false
    // when it cannot be told or does not fit.
    bool journalLength(std::uint32_t& length) const {
        if (!stream_) {
            length = kAbsentFile;
            return known();
        }
        if (length_ < 0 || static_cast<unsigned long>(length_) >= kAbsentFile) return false;
        length = static_cast<std::uint32_t>(length_);
        return true;
    }
    // The next `size` bytes, every one of them.
    bool read(unsigned char* to, std::size_t size) { return size == 0 || std::fread(to, 1, size, stream_) == size; }
    // The checksum of the rest of the file, read in pieces.
    bool checksumOfRest(std::uint64_t& checksum) {
        // Pieces of whole words, so that the checksum goes on across them.
        unsigned char piece[4096];
        checksum = kChecksumStart;
        std::size_t got;
        while ((got = std::fread(piece, 1, sizeof piece, stream_)) > 0)
            checksum = journalChecksum(piece, got, checksum);
        return !std::ferror(stream_);
    }
    bool close() {
        bool readWell = platform::closeReadStream(stream_);
        stream_ = nullptr;
        return readWell;
    }

private:
    std::FILE* stream_ = nullptr;
    long length_ = -1;
    bool present_ = true;
};

bool optionalFileLength(const char* name, std::uint32_t& length) {
    HostFileReader file(name);
    return file.journalLength(length) && (!file.isOpen() || file.close());
}

// gen.hst's length and checksum, as a journal keeps them to tell its turn
// by; false when gen.hst cannot be read.
bool readTurnIdentity(std::uint32_t& length, std::uint32_t& checksum) {
    HostFileReader turn(kGameFileName);
    std::uint64_t sum = 0;
    if (!turn.isOpen() || !turn.journalLength(length) || !turn.checksumOfRest(sum) || !turn.close()) return false;
    checksum = turnChecksumOf(sum);
    return true;
}

bool fitsInLength(std::size_t size) { return size < kAbsentFile; }

// One ship record as a run would write it back: read through the record's
// layout, its crew left out, written again. Two records that give the same
// bytes differ at most in what a run changes or rewrites as it reads it.
void rewrittenWithoutCrew(const unsigned char* record, unsigned char* out) {
    SHIPDATA ship;
    ByteFieldReader reader(record, kShipRecordSize);
    shipFields(reader, ship);
    ship.crew = 0;
    ByteFieldWriter writer(out, kShipRecordSize);
    shipFields(writer, ship);
}

// Whether ship.hst as it is now can have come from the journaled one through
// a run: the same length, and every record it holds in full the same but for
// its crew. The bytes around the records are never written.
bool shipsCouldBeFromThisTurn(const JournalContents& journal, const FileBytes& now) {
    const JournalHeader& h = journal.header;
    if (now.size != h.shipFileLength) return false;
    std::size_t kept = h.shipBytesKept;
    std::size_t inRecords = kShipFileHeaderSize;
    for (int n = 1; n <= kShipCount; ++n) {
        std::size_t offset = static_cast<std::size_t>(shipOffset(n));
        if (offset + kShipRecordSize > kept) break;
        unsigned char then[kShipRecordSize];
        unsigned char later[kShipRecordSize];
        rewrittenWithoutCrew(journal.shipBytes + offset, then);
        rewrittenWithoutCrew(now.bytes.get() + offset, later);
        if (std::memcmp(then, later, kShipRecordSize) != 0) return false;
        inRecords = offset + kShipRecordSize;
    }
    std::size_t header = kept < kShipFileHeaderSize ? kept : kShipFileHeaderSize;
    return std::memcmp(journal.shipBytes, now.bytes.get(), header) == 0 &&
           std::memcmp(journal.shipBytes + inRecords, now.bytes.get() + inRecords, kept - inRecords) == 0;
}

// Whether messpnt.tmp as it is now can have come from the journaled one
// through a run: reports only add entries after those counted and raise the
// count.
bool pointersCouldBeFromThisTurn(const JournalContents& journal, const FileBytes& now) {
    std::size_t before = journal.header.pointerFileLength;
    if (now.size < before) return false;
    if (before < kCountFieldSize) return std::memcmp(journal.pointerBytes, now.bytes.get(), before) == 0;
    std::uint16_t countBefore = readUInt16At(journal.pointerBytes);
    if (readUInt16At(now.bytes.get()) < countBefore) return false;
    std::size_t entriesEnd = kCountFieldSize + std::size_t{countBefore} * kMessageEntrySize;
    if (entriesEnd > before) entriesEnd = before;
    return std::memcmp(journal.pointerBytes + kCountFieldSize, now.bytes.get() + kCountFieldSize,
                       entriesEnd - kCountFieldSize) == 0;
}

// The journal against the files as they are now.
JournalFinding compareWithGame(const JournalContents& journal) {
    const JournalHeader& h = journal.header;
    std::uint32_t turnLength = 0;
    std::uint32_t turnChecksum = 0;
    if (!readTurnIdentity(turnLength, turnChecksum)) return JournalFinding::kUnreadable;
    if (turnLength != h.turnLength || turnChecksum != h.turnChecksum) return JournalFinding::kOtherTurn;

    FileBytes ships;
    if (!platform::readFileBytes(gameFilePath(XString(kShipFileName)), ships)) return JournalFinding::kUnreadable;
    if (!shipsCouldBeFromThisTurn(journal, ships)) return JournalFinding::kOtherTurn;

    FileBytes pointers;
    bool pointersThere = false;
    if (!readOptionalFile(kMessagePointerFile, pointers, pointersThere)) return JournalFinding::kUnreadable;
    if (pointersThere != (h.pointerFileLength != kAbsentFile)) return JournalFinding::kOtherTurn;
    if (pointersThere && !pointersCouldBeFromThisTurn(journal, pointers)) return JournalFinding::kOtherTurn;

    std::uint32_t textLength = 0;
    if (!optionalFileLength(kMessageTextFile, textLength)) return JournalFinding::kUnreadable;
    if ((textLength == kAbsentFile) != (h.textFileLength == kAbsentFile)) return JournalFinding::kOtherTurn;
    if (textLength != kAbsentFile && textLength < h.textFileLength) return JournalFinding::kOtherTurn;
    return JournalFinding::kPending;
}

// Writes `size` bytes at the start of a host file that must exist.
bool writeAtStart(const char* name, const unsigned char* bytes, std::size_t size) {
    OpenStream stream(openGameFile(name, false, kOpenUpdate));
    if (!stream) return false;
    bool written = platform::writeBlock(stream.get(), bytes, size);
    bool closed = stream.close();
    return written && closed;
}

bool cutTo(const char* name, std::uint32_t length) {
    return platform::truncateFile(gameFilePath(XString(name)), static_cast<long>(length));
}

// The journal of the files as they are now, assembled in `out`: each file
// read straight into its place in the journal. False when a file cannot be
// read or is too long to be journaled.
bool assembleJournal(FileBytes& out) {
    JournalHeader h{};
    if (!readTurnIdentity(h.turnLength, h.turnChecksum)) return false;
    HostFileReader ships(kShipFileName);
    HostFileReader pointers(kMessagePointerFile);
    if (!ships.isOpen() || !ships.journalLength(h.shipFileLength) || !pointers.journalLength(h.pointerFileLength))
        return false;
    if (!optionalFileLength(kMessageTextFile, h.textFileLength)) return false;

    std::size_t kept = h.shipFileLength < kShipFileSize ? h.shipFileLength : static_cast<std::size_t>(kShipFileSize);
    std::size_t pointerBytes = pointers.isOpen() ? h.pointerFileLength : 0;
    std::size_t total = kJournalHeaderSize + kept + pointerBytes + kJournalChecksumSize;
    if (!fitsInLength(total)) return false;
    h.magic = kJournalMagic;
    h.version = kJournalVersion;
    h.journalLength = static_cast<std::uint32_t>(total);
    h.shipBytesKept = static_cast<std::uint32_t>(kept);

    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[total]);
    if (!bytes) return false;
    unsigned char* shipsAt = bytes.get() + kJournalHeaderSize;
    if (!ships.read(shipsAt, kept) || !ships.close()) return false;
    if (pointers.isOpen() && (!pointers.read(shipsAt + kept, pointerBytes) || !pointers.close())) return false;
    ByteFieldWriter header(bytes.get(), kJournalHeaderSize);
    journalHeaderFields(header, h);
    std::size_t summed = total - kJournalChecksumSize;
    ByteFieldWriter trailer(bytes.get() + summed, kJournalChecksumSize);
    std::uint64_t checksum = journalChecksum(bytes.get(), summed);
    trailer.u32(static_cast<std::uint32_t>(checksum));
    trailer.u32(static_cast<std::uint32_t>(checksum >> 32));
    out.bytes = std::move(bytes);
    out.size = total;
    return header.ok() && trailer.ok();
}

}  // namespace

std::uint64_t journalChecksum(const unsigned char* bytes, std::size_t size, std::uint64_t previous) {
    std::uint64_t sum = previous;
    for (; size >= 8; bytes += 8, size -= 8) sum = mixIn(sum, eightBytes(bytes));
    for (; size > 0; ++bytes, --size) sum = mixIn(sum, *bytes);
    return sum;
}

bool decodeJournal(FileBytes bytes, JournalContents& contents) {
    const std::size_t size = bytes.size;
    if (!bytes.bytes || size < kJournalHeaderSize + kJournalChecksumSize) return false;
    const unsigned char* start = bytes.bytes.get();
    JournalHeader h{};
    ByteFieldReader reader(start, kJournalHeaderSize);
    journalHeaderFields(reader, h);
    if (h.magic != kJournalMagic || h.version != kJournalVersion || h.journalLength != size) return false;
    if (h.shipFileLength == kAbsentFile || h.shipBytesKept > h.shipFileLength ||
        h.shipBytesKept > static_cast<std::uint32_t>(kShipFileSize))
        return false;
    std::uint64_t pointers = h.pointerFileLength == kAbsentFile ? 0 : h.pointerFileLength;
    if (std::uint64_t{kJournalHeaderSize} + h.shipBytesKept + pointers + kJournalChecksumSize != size) return false;
    std::size_t summed = size - kJournalChecksumSize;
    std::uint64_t checksum = journalChecksum(start, summed);
    if (readUInt32At(start + summed) != static_cast<std::uint32_t>(checksum) ||
        readUInt32At(start + summed + 4) != static_cast<std::uint32_t>(checksum >> 32))
        return false;

    contents.header = h;
    contents.shipBytes = start + kJournalHeaderSize;
    contents.pointerBytes = h.pointerFileLength == kAbsentFile ? nullptr : contents.shipBytes + h.shipBytesKept;
    contents.journal = std::move(bytes);
    return true;
}

bool writeJournal() {
    try {
        FileBytes journal;
        if (!assembleJournal(journal)) return false;
        OpenStream out(openGameFile(kJournalFileName, false, kOpenOverwrite));
        if (!out) return false;
        bool written = platform::writeBlock(out.get(), journal.bytes.get(), journal.size);
        bool closed = out.close();
        if (written && closed) return true;
        // A journal that may be incomplete protects nothing and would only
        // be set aside by the next run.
        removeJournal();
        return false;
    } catch (const char*) {
        // Without memory for the journal the run goes on as it would without one.
        return false;
    }
}

bool removeJournal() { return platform::removeFile(gameFilePath(XString(kJournalFileName))); }

JournalFinding findJournal(JournalContents& contents) {
    XString path = gameFilePath(XString(kJournalFileName));
    FileBytes bytes;
    if (!platform::readFileBytes(path, bytes))
        return platform::pathExists(path) ? JournalFinding::kUnreadable : JournalFinding::kNone;
    if (!decodeJournal(std::move(bytes), contents)) return JournalFinding::kDamaged;
    return compareWithGame(contents);
}

bool applyJournal(const JournalContents& contents) {
    const JournalHeader& h = contents.header;
    // ship.hst keeps its length through a run, so its kept bytes are all
    // that can differ.
    if (!writeAtStart(kShipFileName, contents.shipBytes, h.shipBytesKept)) return false;
    if (contents.pointerBytes) {
        if (!writeAtStart(kMessagePointerFile, contents.pointerBytes, h.pointerFileLength)) return false;
        if (!cutTo(kMessagePointerFile, h.pointerFileLength)) return false;
    }
    if (h.textFileLength != kAbsentFile && !cutTo(kMessageTextFile, h.textFileLength)) return false;
    return removeJournal();
}

bool setJournalAside() {
    return platform::replaceFile(gameFilePath(XString(kJournalFileName)),
                                 gameFilePath(XString(kSetAsideJournalFileName)));
}

SHIPDATA* loadJournaledShips(const JournalContents& contents) {
    std::unique_ptr<SHIPDATA[]> ships(new (std::nothrow) SHIPDATA[kShipCount + 1]);
    if (!ships) return nullptr;
    std::size_t kept = contents.header.shipBytesKept;
    std::size_t first = static_cast<std::size_t>(kShipFileHeaderSize);
    ByteFieldReader reader(contents.shipBytes + (kept < first ? kept : first), kept < first ? 0 : kept - first);
    for (int n = 1; n <= kShipCount; ++n) shipFields(reader, ships[n]);
    return ships.release();
}
