#include "HullSpecFile.h"

#include "RecordFile.h"

namespace {

// The specification tables are shared by every game of a host, so a copy in
// the working directory serves when the game directory has none.
constexpr RecordTable kHullTable{"hullspec.dat", true, 0, kHullRecordSize, kHullCount};

}  // namespace

HULLSPEC* getHullSpec(std::int16_t hull) {
    return readRecord<HULLSPEC>(kHullTable, hull, hullFields<FieldReader, HULLSPEC>);
}

HULLSPEC* loadAllHullSpecs() { return readTable<HULLSPEC>(kHullTable, hullFields<FieldReader, HULLSPEC>); }
