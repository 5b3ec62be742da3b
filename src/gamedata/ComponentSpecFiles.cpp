#include "ComponentSpecFiles.h"

#include "RecordFile.h"

namespace {

// Shared by every game of a host: a copy in the working directory serves when
// the game directory has none.
constexpr bool kSpecFallback = true;

constexpr RecordTable kBeamTable{"beamspec.dat", kSpecFallback, 0, kBeamRecordSize, kBeamCount};
constexpr RecordTable kTorpTable{"torpspec.dat", kSpecFallback, 0, kTorpRecordSize, kTorpCount};
constexpr RecordTable kEngTable{"engspec.dat", kSpecFallback, 0, kEngRecordSize, kEngCount};

// A truehull row read as a table of its entries. Rows before the first do not
// exist: seeking there would fail and leave the stream at row 1.
constexpr bool isTrueHullRow(int row) { return row >= 1; }

constexpr RecordTable trueHullRow(int row) {
    return RecordTable{"truehull.dat", kSpecFallback, long{row - 1} * kTrueHullRowSize, kTrueHullEntrySize,
                       kTrueHullRowLength};
}

static_assert(fitsRecordBuffer(kBeamTable) && fitsRecordBuffer(kTorpTable) && fitsRecordBuffer(kEngTable) &&
                  fitsRecordBuffer(trueHullRow(1)),
              "every component record is read in one block");

}  // namespace

BEAMSPEC* getBeamSpec(std::int16_t beam) {
    return readRecord<BEAMSPEC, beamFields<ByteFieldReader, BEAMSPEC>>(kBeamTable, beam);
}

TORPSPEC* getTorpSpec(std::int16_t torp) {
    return readRecord<TORPSPEC, torpFields<ByteFieldReader, TORPSPEC>>(kTorpTable, torp);
}

ENGSPEC* getEngSpec(std::int16_t engine) {
    return readRecord<ENGSPEC, engFields<ByteFieldReader, ENGSPEC>>(kEngTable, engine);
}

BEAMSPEC* loadAllBeamSpecs() { return readTable<BEAMSPEC, beamFields<ByteFieldReader, BEAMSPEC>>(kBeamTable); }

TORPSPEC* loadAllTorpSpecs() { return readTable<TORPSPEC, torpFields<ByteFieldReader, TORPSPEC>>(kTorpTable); }

ENGSPEC* loadAllEngSpecs() { return readTable<ENGSPEC, engFields<ByteFieldReader, ENGSPEC>>(kEngTable); }

std::uint16_t* getTrueHull(std::int16_t entry, std::int16_t row) {
    if (!isTrueHullRow(row)) return nullptr;
    return readRecord<std::uint16_t, trueHullEntryFields<ByteFieldReader, std::uint16_t>>(trueHullRow(row), entry);
}

std::uint16_t* getTrueHullRow(std::int16_t row) {
    if (!isTrueHullRow(row)) return nullptr;
    return readTable<std::uint16_t, trueHullEntryFields<ByteFieldReader, std::uint16_t>>(trueHullRow(row));
}
