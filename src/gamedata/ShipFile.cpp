#include "ShipFile.h"

#include "RecordFile.h"

namespace {

// Only the game directory's ship file is the game's; a copy in the working
// directory must never be read or written in its place.
constexpr RecordTable kShipTable{kShipFileName, false, kShipFileHeaderSize, kShipRecordSize, kShipCount};

static_assert(recordOffset(kShipTable, 1) == shipOffset(1), "the table and shipOffset place records alike");
static_assert(recordOffset(kShipTable, kShipCount) == shipOffset(kShipCount), "the table and shipOffset agree");
static_assert(shipOffset(kShipCount) + kShipRecordSize == kShipFileSize, "the last record ends the file");
static_assert(fitsRecordBuffer(kShipTable), "a ship record is read in one block");

// The record's 107 bytes, assembled through its field list.
bool encodeShip(const SHIPDATA& record, unsigned char (&bytes)[kShipRecordSize]) {
    ByteFieldWriter encoder(bytes, sizeof bytes);
    shipFields(encoder, record);
    return encoder.ok();
}

}  // namespace

SHIPDATA* loadShips() { return readTable<SHIPDATA, shipFields<ByteFieldReader, SHIPDATA>>(kShipTable); }

bool writeShip(std::int16_t n, const SHIPDATA& record) {
    if (!holdsRecord(kShipTable, n)) return false;
    // The record is assembled through its field list and written as one
    // block: the stream takes it in one copy instead of byte by byte.
    unsigned char bytes[kShipRecordSize];
    if (!encodeShip(record, bytes)) return false;
    return writeShipRecord(n, bytes);
}

bool writeShipRecord(std::int16_t n, const unsigned char* bytes) {
    if (!holdsRecord(kShipTable, n)) return false;
    platform::OpenStream stream(openGameFile(kShipTable.fileName, kShipTable.fallback, kOpenInPlace));
    if (!stream) return false;
    // Only a record that lies wholly inside the file is rewritten. The fields
    // of a short file's missing part were read as end-of-file values; writing
    // them back would invent a ship (a crew of 65279, say) and grow the file.
    if (platform::fileLength(stream.get()) < shipOffset(n) + kShipRecordSize) return false;
    bool written = platform::seekStream(stream.get(), shipOffset(n)) &&
                   platform::writeBlock(stream.get(), bytes, kShipRecordSize);
    // Buffered bytes may still fail on their way to the disk: the record is
    // written only when the close succeeds as well.
    bool closed = stream.close();
    return written && closed;
}

SHIPDATA shipFromRecord(const unsigned char* bytes) {
    SHIPDATA ship;
    ByteFieldReader reader(bytes, kShipRecordSize);
    shipFields(reader, ship);
    return ship;
}

SHIPDATA* getShip(std::int16_t n) {
    std::unique_ptr<SHIPDATA> ship(readRecord<SHIPDATA, shipFields<ByteFieldReader, SHIPDATA>>(kShipTable, n));
    if (!ship || ship->owner == 0) return nullptr;
    return ship.release();
}
