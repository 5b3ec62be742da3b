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

// The journal's layout, every part of it, against the sizes the code uses.
constexpr bool layoutHasItsSizes() {
    return numberLayoutSize<JournalHeader>(journalHeaderFields<FieldSizer, JournalHeader>) == kJournalHeaderSize &&
           numberLayoutSize<JournalChecksum>(journalChecksumFields<FieldSizer, JournalChecksum>) ==
               kJournalChecksumSize &&
           numberLayoutSize<JournalMark>(journalMarkFields<FieldSizer, JournalMark>) == kJournalMarkSize;
}

static_assert(layoutHasItsSizes(), "the journal's header, checksum and mark are the fields they list");

// The game directory itself, so that a journal's name survives a power cut.
bool syncGameDirectory() { return platform::syncDirectory(GameDir); }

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

std::uint16_t readUInt16At(const unsigned char* at) {
    std::uint16_t value = 0;
    ByteFieldReader reader(at, 2);
    reader.u16(value);
    return value;
}

// A checksum field as the layout has it, and whether the one stored at
// `at` is `expected`.
void putChecksum(unsigned char* at, std::uint64_t value) {
    JournalChecksum checksum{value};
    ByteFieldWriter writer(at, kJournalChecksumSize);
    journalChecksumFields(writer, checksum);
}

bool holdsChecksum(const unsigned char* at, std::uint64_t expected) {
    JournalChecksum checksum{};
    ByteFieldReader reader(at, kJournalChecksumSize);
    journalChecksumFields(reader, checksum);
    return checksum.value == expected;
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
    // The checksum of the next `size` bytes (or of the rest of the file),
    // read in pieces, going on from `checksum`; the same as that of the
    // bytes in one block.
    bool checksumOfNext(std::uint64_t& checksum, std::size_t size = static_cast<std::size_t>(-1)) {
        // Pieces of whole words, so that the checksum goes on across them.
        unsigned char piece[4096];
        std::size_t got;
        while (size > 0 && (got = std::fread(piece, 1, size < sizeof piece ? size : sizeof piece, stream_)) > 0) {
            checksum = journalChecksum(piece, got, checksum);
            size -= got;
        }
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

// The first `size` bytes of an open file into `out`; false when they cannot
// all be read.
bool readStart(HostFileReader& file, std::size_t size, FileBytes& out) {
    out.bytes.reset(new (std::nothrow) unsigned char[size ? size : 1]);
    if (!out.bytes) throw kXStringNoMemory;
    out.size = size;
    return file.read(out.bytes.get(), size);
}

bool fitsInLength(std::size_t size) { return size < kAbsentFile; }

std::size_t shipBytesKeptOf(std::uint32_t shipFileLength) {
    return shipFileLength < kShipFileSize ? shipFileLength : static_cast<std::size_t>(kShipFileSize);
}

// One ship record as a run would write it back: read through the record's
// layout, what a run may change left out, written again. Two records that
// give the same bytes differ at most in what a run changes or rewrites as
// it reads it.
void rewrittenWithoutChanges(const unsigned char* record, unsigned char* out, const RunChanges& changes) {
    SHIPDATA ship;
    ByteFieldReader reader(record, kShipRecordSize);
    shipFields(reader, ship);
    changes.forgetChangeableShipFields(ship);
    ByteFieldWriter writer(out, kShipRecordSize);
    shipFields(writer, ship);
}

// Whether ship.hst as it is now can have come from the journaled one through
// a run: the same length, and every record it holds in full the same but for
// what a run may change. The bytes around the records are never written.
bool shipsCouldBeFromThisTurn(const JournalContents& journal, const GameSnapshot& now, const RunChanges& changes) {
    const JournalHeader& h = journal.header;
    if (now.shipFileLength != h.shipFileLength || now.shipBytes.size < h.shipBytesKept) return false;
    const unsigned char* later = now.shipBytes.bytes.get();
    std::size_t kept = h.shipBytesKept;
    std::size_t inRecords = kShipFileHeaderSize;
    for (int n = 1; n <= kShipCount; ++n) {
        std::size_t offset = static_cast<std::size_t>(shipOffset(n));
        if (offset + kShipRecordSize > kept) break;
        unsigned char thenRecord[kShipRecordSize];
        unsigned char laterRecord[kShipRecordSize];
        rewrittenWithoutChanges(journal.shipBytes + offset, thenRecord, changes);
        rewrittenWithoutChanges(later + offset, laterRecord, changes);
        if (std::memcmp(thenRecord, laterRecord, kShipRecordSize) != 0) return false;
        inRecords = offset + kShipRecordSize;
    }
    std::size_t header = kept < kShipFileHeaderSize ? kept : kShipFileHeaderSize;
    return std::memcmp(journal.shipBytes, later, header) == 0 &&
           std::memcmp(journal.shipBytes + inRecords, later + inRecords, kept - inRecords) == 0;
}

// Whether messpnt.tmp as it is now can have come from the journaled one
// through a run: reports only add entries after those counted and raise the
// count.
bool pointersCouldBeFromThisTurn(const JournalContents& journal, const FileBytes& now) {
    const std::size_t countSize = kMessageCountSize;
    std::size_t before = journal.header.pointerFileLength;
    if (now.size < before) return false;
    if (before < countSize) return std::memcmp(journal.pointerBytes, now.bytes.get(), before) == 0;
    std::uint16_t countBefore = readUInt16At(journal.pointerBytes);
    if (readUInt16At(now.bytes.get()) < countBefore) return false;
    std::size_t entriesEnd = static_cast<std::size_t>(messageEntryOffset(long{countBefore} + 1));
    if (entriesEnd > before) entriesEnd = before;
    return std::memcmp(journal.pointerBytes + countSize, now.bytes.get() + countSize, entriesEnd - countSize) == 0;
}

// A pending journal against the files as they are now.
JournalFinding comparePending(const JournalContents& journal, const GameSnapshot& now, const RunChanges& changes) {
    const JournalHeader& h = journal.header;
    if (now.turnLength != h.turnLength || turnChecksumOf(now.turnChecksum) != h.turnChecksum)
        return JournalFinding::kOtherTurn;
    if (!shipsCouldBeFromThisTurn(journal, now, changes)) return JournalFinding::kOtherTurn;
    bool pointersThere = now.pointerFileLength != kAbsentFile;
    if (pointersThere != (h.pointerFileLength != kAbsentFile)) return JournalFinding::kOtherTurn;
    if ((now.textFileLength == kAbsentFile) != (h.textFileLength == kAbsentFile)) return JournalFinding::kOtherTurn;
    if (!changes.appendsMessages) {
        bool pointersAsKept = !pointersThere || (now.pointerBytes.size == h.pointerFileLength &&
                                                 std::memcmp(journal.pointerBytes, now.pointerBytes.bytes.get(),
                                                             h.pointerFileLength) == 0);
        return pointersAsKept && now.textFileLength == h.textFileLength ? JournalFinding::kPending
                                                                        : JournalFinding::kOtherTurn;
    }
    if (pointersThere && !pointersCouldBeFromThisTurn(journal, now.pointerBytes)) return JournalFinding::kOtherTurn;
    if (now.textFileLength != kAbsentFile && now.textFileLength < h.textFileLength) return JournalFinding::kOtherTurn;
    return JournalFinding::kPending;
}

// A marked journal against the files as they are now.
JournalFinding compareComplete(const JournalContents& journal, const GameSnapshot& now) {
    const JournalHeader& h = journal.header;
    const JournalMark& m = journal.mark;
    if (now.turnLength != h.turnLength || now.turnChecksum != m.turnChecksum) return JournalFinding::kEarlierTurn;
    bool asLeft = now.shipFileLength == m.shipFileLength && now.shipChecksum == m.shipChecksum &&
                  now.textFileLength == m.textFileLength && now.pointerFileLength == m.pointerFileLength;
    return asLeft ? JournalFinding::kDone : JournalFinding::kChangedSince;
}

// Writes `size` bytes at the start of a host file that must exist, and
// makes them durable.
bool writeAtStart(const char* name, const unsigned char* bytes, std::size_t size) {
    std::FILE* stream = openGameFile(name, false, kOpenUpdate);
    if (!stream) return false;
    bool written = platform::writeBlock(stream, bytes, size);
    bool closed = platform::closeStreamDurably(stream);
    return written && closed;
}

// Cuts a host file to `length` bytes, durably.
bool cutTo(const char* name, std::uint32_t length) {
    return platform::truncateFile(gameFilePath(XString(name)), static_cast<long>(length)) && syncGameFile(name);
}

}  // namespace

std::uint64_t journalChecksum(const unsigned char* bytes, std::size_t size, std::uint64_t previous) {
    std::uint64_t sum = previous;
    for (; size >= 8; bytes += 8, size -= 8) sum = mixIn(sum, eightBytes(bytes));
    for (; size > 0; ++bytes, --size) sum = mixIn(sum, *bytes);
    return sum;
}

std::uint32_t turnChecksumOf(std::uint64_t checksum) {
    return static_cast<std::uint32_t>(checksum ^ (checksum >> 32));
}

JournalReading readJournalBytes(FileBytes bytes, JournalContents& contents) {
    const std::size_t size = bytes.size;
    if (!bytes.bytes || size < kJournalHeaderSize + kJournalChecksumSize) return JournalReading::kDamaged;
    const unsigned char* start = bytes.bytes.get();
    JournalHeader h{};
    ByteFieldReader reader(start, kJournalHeaderSize);
    journalHeaderFields(reader, h);
    if (h.magic != kJournalMagic) return JournalReading::kDamaged;
    if (h.version != kJournalVersion && h.version != kJournalVersionWithoutMark)
        return JournalReading::kUnknownVersion;
    if (h.shipFileLength == kAbsentFile || h.shipBytesKept > h.shipFileLength ||
        h.shipBytesKept > static_cast<std::uint32_t>(kShipFileSize))
        return JournalReading::kDamaged;
    std::uint64_t pointers = h.pointerFileLength == kAbsentFile ? 0 : h.pointerFileLength;
    if (std::uint64_t{kJournalHeaderSize} + h.shipBytesKept + pointers + kJournalChecksumSize != h.journalLength)
        return JournalReading::kDamaged;
    // A mark may follow, or the part of one that a stop let through.
    const std::size_t markRoom = h.version == kJournalVersion ? kJournalMarkSize + kJournalChecksumSize : 0;
    if (size < h.journalLength || size - h.journalLength > markRoom) return JournalReading::kDamaged;
    std::size_t summed = h.journalLength - kJournalChecksumSize;
    std::uint64_t checksum = journalChecksum(start, summed);
    if (!holdsChecksum(start + summed, checksum)) return JournalReading::kDamaged;

    contents.header = h;
    contents.shipBytes = start + kJournalHeaderSize;
    contents.pointerBytes = h.pointerFileLength == kAbsentFile ? nullptr : contents.shipBytes + h.shipBytesKept;
    contents.complete = false;
    contents.mark = JournalMark{};
    const unsigned char* mark = start + h.journalLength;
    if (size - h.journalLength == markRoom && markRoom > 0 &&
        holdsChecksum(mark + kJournalMarkSize, journalChecksum(mark, kJournalMarkSize, checksum))) {
        ByteFieldReader markReader(mark, kJournalMarkSize);
        journalMarkFields(markReader, contents.mark);
        contents.complete = contents.mark.magic == kJournalMarkMagic;
    }
    contents.journal = std::move(bytes);
    return JournalReading::kWhole;
}

bool decodeJournal(FileBytes bytes, JournalContents& contents) {
    return readJournalBytes(std::move(bytes), contents) == JournalReading::kWhole;
}

namespace {

// gen.hst's length and checksum.
bool readTurn(GameSnapshot& now) {
    HostFileReader turn(kGameFileName);
    now.turnChecksum = kChecksumStart;
    return turn.isOpen() && turn.journalLength(now.turnLength) && turn.checksumOfNext(now.turnChecksum) &&
           turn.close();
}

// What a run can change: ship.hst and the message files (without
// `withBytes`, only their lengths and checksums).
bool readChangeableFiles(GameSnapshot& now, bool withBytes) {
    {
        HostFileReader ships(kShipFileName);
        if (!ships.isOpen() || !ships.journalLength(now.shipFileLength)) return false;
        std::size_t kept = shipBytesKeptOf(now.shipFileLength);
        now.shipChecksum = kChecksumStart;
        if (withBytes) {
            if (!readStart(ships, kept, now.shipBytes)) return false;
            now.shipChecksum = journalChecksum(now.shipBytes.bytes.get(), kept);
        } else if (!ships.checksumOfNext(now.shipChecksum, kept)) {
            return false;
        }
        if (!ships.checksumOfNext(now.shipChecksum) || !ships.close()) return false;
    }
    {
        HostFileReader texts(kMessageTextFile);
        if (!texts.journalLength(now.textFileLength) || (texts.isOpen() && !texts.close())) return false;
    }
    HostFileReader pointers(kMessagePointerFile);
    if (!pointers.journalLength(now.pointerFileLength)) return false;
    now.pointerBytes = FileBytes{};
    if (!pointers.isOpen() || !withBytes) return true;
    return readStart(pointers, now.pointerFileLength, now.pointerBytes) && pointers.close();
}

}  // namespace

bool takeSnapshot(GameSnapshot& now) { return readTurn(now) && readChangeableFiles(now, true); }

JournalFinding judgeJournal(JournalReading reading, const JournalContents& journal, const GameSnapshot& now,
                            const RunChanges& changes) {
    switch (reading) {
    case JournalReading::kDamaged: return JournalFinding::kDamaged;
    case JournalReading::kUnknownVersion: return JournalFinding::kUnknownVersion;
    case JournalReading::kWhole: break;
    }
    return journal.complete ? compareComplete(journal, now) : comparePending(journal, now, changes);
}

bool assembleJournal(const GameSnapshot& now, FileBytes& out) {
    JournalHeader h{};
    h.magic = kJournalMagic;
    h.version = kJournalVersion;
    h.turnLength = now.turnLength;
    h.turnChecksum = turnChecksumOf(now.turnChecksum);
    h.shipFileLength = now.shipFileLength;
    h.shipBytesKept = static_cast<std::uint32_t>(now.shipBytes.size);
    h.textFileLength = now.textFileLength;
    h.pointerFileLength = now.pointerFileLength;
    std::size_t total = kJournalHeaderSize + now.shipBytes.size + now.pointerBytes.size + kJournalChecksumSize;
    if (!fitsInLength(total)) return false;
    h.journalLength = static_cast<std::uint32_t>(total);

    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[total]);
    if (!bytes) return false;
    ByteFieldWriter header(bytes.get(), kJournalHeaderSize);
    journalHeaderFields(header, h);
    unsigned char* body = bytes.get() + kJournalHeaderSize;
    if (now.shipBytes.size) std::memcpy(body, now.shipBytes.bytes.get(), now.shipBytes.size);
    if (now.pointerBytes.size)
        std::memcpy(body + now.shipBytes.size, now.pointerBytes.bytes.get(), now.pointerBytes.size);
    std::size_t summed = total - kJournalChecksumSize;
    putChecksum(bytes.get() + summed, journalChecksum(bytes.get(), summed));
    out.bytes = std::move(bytes);
    out.size = total;
    return header.ok();
}

void assembleMark(const GameSnapshot& now, std::uint64_t journalSum,
                  unsigned char (&out)[kJournalMarkSize + kJournalChecksumSize]) {
    JournalMark m{kJournalMarkMagic, now.turnChecksum,   now.shipFileLength, now.shipChecksum,
                  now.textFileLength, now.pointerFileLength};
    ByteFieldWriter writer(out, kJournalMarkSize);
    journalMarkFields(writer, m);
    putChecksum(out + kJournalMarkSize, journalChecksum(out, kJournalMarkSize, journalSum));
}

bool writeJournal(const GameSnapshot& now, WrittenJournal& written) {
    try {
        FileBytes journal;
        if (!assembleJournal(now, journal)) return false;
        written.length = static_cast<std::uint32_t>(journal.size);
        written.turnChecksum = now.turnChecksum;
        written.checksum = journalChecksum(journal.bytes.get(), journal.size - kJournalChecksumSize);
        std::FILE* out = openGameFile(kJournalFileName, false, kOpenOverwrite);
        if (!out) return false;
        bool whole = platform::writeBlock(out, journal.bytes.get(), journal.size);
        // The journal's bytes, and then its name, reach the disk before any
        // host file is changed.
        if (platform::closeStreamDurably(out) && whole && syncGameDirectory()) return true;
        // A journal that may be incomplete protects nothing and would only
        // be set aside by the next run.
        removeJournal();
        return false;
    } catch (const char*) {
        // Without memory for the journal the run goes on as it would without one.
        return false;
    }
}

bool writeJournal() {
    try {
        GameSnapshot now;
        WrittenJournal written;
        return takeSnapshot(now) && writeJournal(now, written);
    } catch (const char*) {
        return false;
    }
}

bool markJournalComplete(const WrittenJournal& journal) {
    try {
        // Only the checksums and lengths go into the mark: the files are not
        // kept in memory for it. gen.hst is not read again: the run holds
        // its lock and never writes it.
        GameSnapshot now;
        now.turnChecksum = journal.turnChecksum;
        if (!readChangeableFiles(now, false)) return false;
        unsigned char mark[kJournalMarkSize + kJournalChecksumSize];
        assembleMark(now, journal.checksum, mark);
        std::FILE* out = openGameFile(kJournalFileName, false, kOpenUpdate);
        if (!out) return false;
        bool written = std::fseek(out, static_cast<long>(journal.length), SEEK_SET) == 0 &&
                       platform::writeBlock(out, mark, sizeof mark);
        return platform::closeStreamDurably(out) && written;
    } catch (const char*) {
        return false;
    }
}

bool syncGameFile(const char* name) { return platform::syncFile(gameFilePath(XString(name))); }

bool removeJournal() { return platform::removeFile(gameFilePath(XString(kJournalFileName))); }

JournalFinding findJournal(JournalContents& contents, GameSnapshot& now, const RunChanges& changes) {
    XString path = gameFilePath(XString(kJournalFileName));
    FileBytes bytes;
    if (!platform::readFileBytes(path, bytes))
        return platform::pathExists(path) ? JournalFinding::kUnreadable : JournalFinding::kNone;
    JournalReading reading = readJournalBytes(std::move(bytes), contents);
    if (reading == JournalReading::kWhole && !takeSnapshot(now)) return JournalFinding::kUnreadable;
    return judgeJournal(reading, contents, now, changes);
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
    // Every restored byte is on the disk before the journal goes.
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
