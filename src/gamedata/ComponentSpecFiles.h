#pragma once
// The host's component tables beside the hull table: beam weapons
// (beamspec.dat), torpedo launchers (torpspec.dat), engines (engspec.dat),
// and the hull numbers in rows of twenty (truehull.dat). None has a header;
// all are only read. Each reader opens the file in the game directory, or
// else in the working directory, and closes it before it returns; what it
// returns is new and belongs to the caller (delete for one record or value,
// delete[] for an array).

#include <cstdint>

#include "XString.h"

constexpr int kComponentNameLength = 20;

constexpr int kBeamCount = 10;
constexpr int kBeamRecordSize = 36;

constexpr int kTorpCount = 10;
constexpr int kTorpRecordSize = 38;

constexpr int kEngCount = 9;
constexpr int kEngRecordSize = 66;
constexpr int kEngDwordCount = 9;  // held in dwords[1] to dwords[9]

constexpr int kTrueHullRowLength = 20;  // entries per row
constexpr int kTrueHullEntrySize = 2;
constexpr int kTrueHullRowSize = 40;
static_assert(kTrueHullRowSize == kTrueHullRowLength * kTrueHullEntrySize, "a row is its entries");

// The numbers of these records are carried as read; Drask gives them no
// further meaning.
class BEAMSPEC {
public:
    XString name;
    std::uint16_t word01, word02, word03, word04, word05, word06, word07, word08;
};

class TORPSPEC {
public:
    XString name;
    std::uint16_t word01, word02, word03, word04, word05, word06, word07, word08, word09;
};

class ENGSPEC {
public:
    XString name;
    std::uint16_t word01, word02, word03, word04, word05;
    std::uint32_t dwords[kEngDwordCount + 1];  // counted from 1, as everything else; dwords[0] is not filled
};

// The fields of each record in file order.
template <class Fields, class Beam>
void beamFields(Fields& f, Beam& b) {
    f.text(b.name, kComponentNameLength);
    f.u16(b.word01);
    f.u16(b.word02);
    f.u16(b.word03);
    f.u16(b.word04);
    f.u16(b.word05);
    f.u16(b.word06);
    f.u16(b.word07);
    f.u16(b.word08);
}

template <class Fields, class Torp>
void torpFields(Fields& f, Torp& t) {
    f.text(t.name, kComponentNameLength);
    f.u16(t.word01);
    f.u16(t.word02);
    f.u16(t.word03);
    f.u16(t.word04);
    f.u16(t.word05);
    f.u16(t.word06);
    f.u16(t.word07);
    f.u16(t.word08);
    f.u16(t.word09);
}

template <class Fields, class Eng>
void engFields(Fields& f, Eng& e) {
    f.text(e.name, kComponentNameLength);
    f.u16(e.word01);
    f.u16(e.word02);
    f.u16(e.word03);
    f.u16(e.word04);
    f.u16(e.word05);
    for (int i = 1; i <= kEngDwordCount; ++i) f.u32(e.dwords[i]);
}

// One entry of a truehull row: a hull number. A row is kTrueHullRowLength of
// them in order.
template <class Fields, class Entry>
void trueHullEntryFields(Fields& f, Entry& hull) {
    f.u16(hull);
}

// A new record for beam or torpedo number 1 to 10, or engine number 1 to 9;
// null for another number, when the file is found in neither directory, or
// without memory.
BEAMSPEC* getBeamSpec(std::int16_t beam);
TORPSPEC* getTorpSpec(std::int16_t torp);
ENGSPEC* getEngSpec(std::int16_t engine);

// A new array of count + 1 records, element n holding number n (element 0
// left default); null as above.
BEAMSPEC* loadAllBeamSpecs();
TORPSPEC* loadAllTorpSpecs();
ENGSPEC* loadAllEngSpecs();

// Entry 1 to 20 of row `row` (counted from 1) as a new value; null for
// another entry, a row below 1, or as above. The file's number of rows is not
// fixed: a row past its end reads the codec's end-of-file value.
std::uint16_t* getTrueHull(std::int16_t entry, std::int16_t row);

// A new array of 21 values, elements 1 to 20 holding row `row`'s entries;
// null for a row below 1, or as above.
std::uint16_t* getTrueHullRow(std::int16_t row);
