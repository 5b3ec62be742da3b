#include "HostSnapshot.h"

#include <cstring>
#include <new>

#include "GameFile.h"
#include "OutgoingMessages.h"

namespace {

using platform::FileBytes;

// A host file opened for reading, with its length from the one look at the
// open file; closed when it goes. Its reads change nothing, so they are not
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

    bool isOpen() const { return stream_ != nullptr; }
    // Open, or missing; false when it is there and cannot be opened.
    bool known() const { return stream_ || !present_; }
    // Its length as a journal keeps it: kAbsentFile for a missing file.
    bool journalLength(std::uint32_t& length) const {
        if (!stream_) {
            length = kAbsentFile;
            return known();
        }
        if (length_ < 0 || length_ >= std::int64_t{kAbsentFile}) return false;
        length = static_cast<std::uint32_t>(length_);
        return true;
    }
    // The file's bytes, read whole, and their checksum.
    bool readAll(FileBytes& out, std::uint64_t& checksum) {
        std::size_t from = 0;
        if (!readFrom(from, out)) return false;
        checksum = journalChecksum(out.bytes.get(), out.size);
        return true;
    }
    // The file's bytes from `from` on (none when it is shorter), read whole;
    // `from` becomes where they start.
    bool readFrom(std::size_t& from, FileBytes& out) {
        if (static_cast<std::int64_t>(from) > length_) from = static_cast<std::size_t>(length_);
        if (from > 0 && !platform::seekStream(stream_, static_cast<std::int64_t>(from))) return false;
        std::size_t size = static_cast<std::size_t>(length_) - from;
        out.bytes.reset(new (std::nothrow) unsigned char[size ? size : 1]);
        if (!out.bytes) throw kXStringNoMemory;
        out.size = size;
        if (size && std::fread(out.bytes.get(), 1, size, stream_) != size) return false;
        return close();
    }
    // The checksum of the whole file, read in pieces; a piece holds a whole
    // ship.hst, so that it takes one read. With `prefix`, gen.hst's sum for
    // the journal's prefix too, whose pieces must be whole words.
    bool checksumAll(std::uint64_t& checksum, TurnPrefixSum* prefix = nullptr) {
        static unsigned char piece[65536];
        static_assert(sizeof piece % 8 == 0, "the prefix's sum takes whole words but at the end");
        ChecksumStream sum;
        std::size_t got;
        while ((got = std::fread(piece, 1, sizeof piece, stream_)) > 0) {
            sum.add(piece, got);
            if (prefix) prefix->add(piece, got);
        }
        checksum = sum.value();
        return !std::ferror(stream_) && close();
    }
    bool close() {
        bool readWell = platform::closeReadStream(stream_);
        stream_ = nullptr;
        return readWell;
    }

private:
    std::FILE* stream_ = nullptr;
    std::int64_t length_ = -1;
    bool present_ = true;
};

// A file's state; with `bytes`, its bytes too; with `prefix`, gen.hst's sum
// for the journal's prefix. A missing file is absent, unless it must be there.
bool readState(const char* name, bool mustBeThere, FileState& state, FileBytes* bytes,
               TurnPrefixSum* prefix = nullptr) {
    HostFileReader file(name);
    if (!file.journalLength(state.length)) return false;
    state.checksum = kAbsentChecksum;
    if (!file.isOpen()) return !mustBeThere;
    return bytes ? file.readAll(*bytes, state.checksum) : file.checksumAll(state.checksum, prefix);
}

}  // namespace

bool readTurnState(HostFileStates& now) {
    FileState turn;
    TurnPrefixSum prefix;
    if (!readState(kGameFileName, true, turn, nullptr, &prefix)) return false;
    now.turnLength = turn.length;
    now.turnChecksum = turn.checksum;
    now.turnPrefixChecksum = prefix.value();
    return true;
}

bool readChangeableStates(HostFileStates& now) {
    return readState(kShipFileName, true, now.ships, nullptr) && readState(kMessageTextFile, false, now.texts, nullptr) &&
           readState(kMessagePointerFile, false, now.pointers, nullptr);
}

bool readShipBytes(FileBytes& ships) {
    FileState state;
    return readState(kShipFileName, true, state, &ships);
}

bool takeSnapshot(HostSnapshot& snapshot) {
    snapshot.pointerBytes = FileBytes{};
    return readTurnState(snapshot.states) && readState(kShipFileName, true, snapshot.states.ships, &snapshot.shipBytes) &&
           readState(kMessageTextFile, false, snapshot.states.texts, nullptr) &&
           readState(kMessagePointerFile, false, snapshot.states.pointers, &snapshot.pointerBytes);
}

namespace {

// mess.tmp's tail for a rollback: its length, and its bytes from `from` on.
// mess.tmp is read whole up to this length, so that a report's text moved
// before the run's first is seen too; past it, only from `from` on.
constexpr std::uint32_t kTextsReadWholeUpTo = 256u << 20;

bool readTextsFrom(std::size_t& from, FileBytes& texts, bool& there) {
    HostFileReader file(kMessageTextFile);
    std::uint32_t length;
    if (!file.journalLength(length)) return false;
    there = file.isOpen();
    if (!there || length <= kTextsReadWholeUpTo) from = 0;
    if (!there) {
        texts = FileBytes{};
        return true;
    }
    return file.readFrom(from, texts);
}

}  // namespace

bool readRollbackInputs(RollbackInputs& now, std::uint32_t textsFrom) {
    FileState ships, pointers;
    now.textsFrom = textsFrom;
    now.unreadFile = nullptr;
    if (!readState(kShipFileName, true, ships, &now.ships)) now.unreadFile = kShipFileName;
    else if (!readTextsFrom(now.textsFrom, now.texts, now.textsThere)) now.unreadFile = kMessageTextFile;
    else if (!readState(kMessagePointerFile, false, pointers, &now.pointers)) now.unreadFile = kMessagePointerFile;
    now.pointersThere = pointers.length != kAbsentFile;
    return now.unreadFile == nullptr;
}
