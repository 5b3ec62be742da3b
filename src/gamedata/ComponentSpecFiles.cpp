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

}  // namespace

BEAMSPEC* getBeamSpec(std::int16_t beam) {
    return readRecord<BEAMSPEC>(kBeamTable, beam, beamFields<FieldReader, BEAMSPEC>);
}

TORPSPEC* getTorpSpec(std::int16_t torp) {
    return readRecord<TORPSPEC>(kTorpTable, torp, torpFields<FieldReader, TORPSPEC>);
}

ENGSPEC* getEngSpec(std::int16_t engine) {
    return readRecord<ENGSPEC>(kEngTable, engine, engFields<FieldReader, ENGSPEC>);
}

BEAMSPEC* loadAllBeamSpecs() { return readTable<BEAMSPEC>(kBeamTable, beamFields<FieldReader, BEAMSPEC>); }

TORPSPEC* loadAllTorpSpecs() { return readTable<TORPSPEC>(kTorpTable, torpFields<FieldReader, TORPSPEC>); }

ENGSPEC* loadAllEngSpecs() { return readTable<ENGSPEC>(kEngTable, engFields<FieldReader, ENGSPEC>); }

std::uint16_t* getTrueHull(std::int16_t entry, std::int16_t row) {
    if (!isTrueHullRow(row)) return nullptr;
    return readRecord<std::uint16_t>(trueHullRow(row), entry, trueHullEntryFields<FieldReader, std::uint16_t>);
}

std::uint16_t* getTrueHullRow(std::int16_t row) {
    if (!isTrueHullRow(row)) return nullptr;
    return readTable<std::uint16_t>(trueHullRow(row), trueHullEntryFields<FieldReader, std::uint16_t>);
}
