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

HullCrewLookup lookUpHullCrew(std::int16_t hull, std::uint16_t& crew) {
    if (!holdsRecord(kHullTable, hull)) return HullCrewLookup::kNoRecord;
    HULLSPEC record;
    int whole = 0;
    if (!readRecordsAt<HULLSPEC, hullFields<ByteFieldReader, HULLSPEC>>(kHullTable, recordOffset(kHullTable, hull),
                                                                       &record, 1, &whole))
        return HullCrewLookup::kUnreadable;
    if (whole != 1) return HullCrewLookup::kNoRecord;
    crew = record.crew;
    return HullCrewLookup::kFound;
}

HULLSPEC* loadAllHullSpecs() { return readTable<HULLSPEC, hullFields<ByteFieldReader, HULLSPEC>>(kHullTable); }
