#pragma once
// The hull table, hullspec.dat: kHullCount records of kHullRecordSize bytes,
// hull number 1 first, no header. Only read.

#include <cstdint>

#include "XString.h"

constexpr const char* kHullFileName = "hullspec.dat";
constexpr int kHullCount = 120;
constexpr int kHullRecordSize = 60;
constexpr int kHullNameLength = 30;

class HULLSPEC {
public:
    XString name;
    std::uint16_t word01, word02, word03, word04, word05, word06;
    std::uint16_t crew;  // the crew of a fully manned ship of this hull
    std::uint16_t word08, word09, word10, word11, word12, word13, word14, word15;
};

// The fields of a hull record in file order.
template <class Fields, class Hull>
void hullFields(Fields& f, Hull& h) {
    f.text(h.name, kHullNameLength);
    f.u16(h.word01);
    f.u16(h.word02);
    f.u16(h.word03);
    f.u16(h.word04);
    f.u16(h.word05);
    f.u16(h.word06);
    f.u16(h.crew);
    f.u16(h.word08);
    f.u16(h.word09);
    f.u16(h.word10);
    f.u16(h.word11);
    f.u16(h.word12);
    f.u16(h.word13);
    f.u16(h.word14);
    f.u16(h.word15);
}

// A new record for hull number 1 to 120, owned by the caller (plain delete);
// null for another number, when hullspec.dat can be opened neither in the
// game directory nor in the working directory, or without memory.
HULLSPEC* getHullSpec(std::int16_t hull);

// A new array of kHullCount + 1 records, element n holding hull n (element 0
// default), released with delete[]; null as for getHullSpec.
HULLSPEC* loadAllHullSpecs();

// What the hull table gives for a hull's crew complement.
enum class HullCrewLookup {
    kFound,
    kNoRecord,    // a number outside 1 to 120, or a record not wholly inside a short file
    kUnreadable,  // hullspec.dat opens nowhere, or no memory
};

// Hull n's crew complement, read as getHullSpec reads its record. A short
// file has no record for the hulls past its end, nor for one it cuts: their
// end-of-file values are no complement.
HullCrewLookup lookUpHullCrew(std::int16_t hull, std::uint16_t& crew);
