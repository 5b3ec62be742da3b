#include "HullSpecFile.h"

#include "RecordFile.h"

namespace {

// The specification tables are shared by every game of a host, so a copy in
// the working directory serves when the game directory has none.
constexpr RecordTable kHullTable{kHullFileName, true, 0, kHullRecordSize, kHullCount};
static_assert(fitsRecordBuffer(kHullTable), "a hull record is read in one block");

}  // namespace

HULLSPEC* getHullSpec(std::int16_t hull) {
    return readRecord<HULLSPEC, hullFields<ByteFieldReader, HULLSPEC>>(kHullTable, hull);
}

HULLSPEC* loadAllHullSpecs() { return readTable<HULLSPEC, hullFields<ByteFieldReader, HULLSPEC>>(kHullTable); }
