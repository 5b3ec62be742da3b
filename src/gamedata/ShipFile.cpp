#include "ShipFile.h"

#include "RecordFile.h"

namespace {

// Only the game directory's ship file is the game's; a copy in the working
// directory must never be read or written in its place.
constexpr RecordTable kShipTable{kShipFileName, false, kShipFileHeaderSize, kShipRecordSize, kShipCount};

static_assert(recordOffset(kShipTable, 1) == shipOffset(1), "the table and shipOffset place records alike");
static_assert(recordOffset(kShipTable, kShipCount) == shipOffset(kShipCount), "the table and shipOffset agree");
static_assert(shipOffset(kShipCount) + kShipRecordSize == kShipFileSize, "the last record ends the file");

}  // namespace

SHIPDATA* loadShips() { return readTable<SHIPDATA>(kShipTable, shipFields<FieldReader, SHIPDATA>); }

bool writeShip(std::int16_t n, const SHIPDATA& record) {
    if (!holdsRecord(kShipTable, n)) return false;
    platform::OpenStream stream(openGameFile(kShipTable.fileName, kShipTable.fallback, kOpenUpdate));
    if (!stream) return false;
    // Only a record that lies wholly inside the file is rewritten. The fields
    // of a short file's missing part were read as end-of-file values; writing
    // them back would invent a ship (a crew of 65279, say) and grow the file.
    if (platform::streamLength(stream.get()) < shipOffset(n) + kShipRecordSize) return false;
    FieldWriter writer(stream.get());
    bool positioned = std::fseek(stream.get(), shipOffset(n), SEEK_SET) == 0;
    if (positioned) shipFields(writer, record);
    // Buffered bytes may still fail on their way to the disk: the record is
    // written only when the flush and the close succeed as well.
    bool closed = stream.close();
    return positioned && writer.ok() && closed;
}

SHIPDATA* getShip(std::int16_t n) {
    std::unique_ptr<SHIPDATA> ship(readRecord<SHIPDATA>(kShipTable, n, shipFields<FieldReader, SHIPDATA>));
    if (!ship || ship->owner == 0) return nullptr;
    return ship.release();
}
