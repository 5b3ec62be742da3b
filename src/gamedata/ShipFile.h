#pragma once
// The host's ship file, ship.hst: a 2-byte header that Drask never reads or
// writes, then kShipCount records of kShipRecordSize bytes, one per ship
// number.

#include <cstdint>

#include "XString.h"

constexpr const char* kShipFileName = "ship.hst";
constexpr int kShipCount = 500;
constexpr int kShipRecordSize = 107;
constexpr long kShipFileHeaderSize = 2;
constexpr long kShipFileSize = kShipFileHeaderSize + long{kShipCount} * kShipRecordSize;
constexpr int kShipCodeLength = 3;
constexpr int kShipNameLength = 20;

// One ship record. Only owner, code, x, y, hull and crew mean anything to
// Drask; every other field is carried as read, so that a record written back
// keeps every number and every text as read. It is not always the same bytes:
// a text field is written as its text (cut at its first zero byte and trimmed
// of trailing white space when read) followed by zeros, whatever stood in the
// field after the text before. raw75 stands before raw73 here, out of file
// order; that is harmless, as a record never goes to or from the file as a
// memory image: only the field list below places its fields.
class SHIPDATA {
public:
    std::uint16_t raw00;
    std::uint16_t owner;  // 0: the slot holds no ship
    XString code;         // the player's order code
    std::uint16_t raw07;
    std::int16_t raw09;
    std::int16_t raw11;
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t raw17;
    std::uint16_t hull;
    std::uint16_t raw21, raw23, raw25, raw27, raw29, raw31, raw33, raw35, raw37, raw39;
    std::uint16_t crew;
    std::uint16_t raw43;
    XString text45;       // the ship's name
    std::uint16_t raw65, raw67, raw69, raw71, raw75, raw73, raw77, raw79, raw81, raw83, raw85, raw87, raw89, raw91,
        raw93, raw95, raw97, raw99, raw101, raw103, raw105;
};

// The fields of a ship record in file order; the reader, the writer and the
// size check all walk this list.
template <class Fields, class Ship>
void shipFields(Fields& f, Ship& s) {
    f.u16(s.raw00);
    f.u16(s.owner);
    f.text(s.code, kShipCodeLength);
    f.u16(s.raw07);
    f.i16(s.raw09);
    f.i16(s.raw11);
    f.u16(s.x);
    f.u16(s.y);
    f.u16(s.raw17);
    f.u16(s.hull);
    f.u16(s.raw21);
    f.u16(s.raw23);
    f.u16(s.raw25);
    f.u16(s.raw27);
    f.u16(s.raw29);
    f.u16(s.raw31);
    f.u16(s.raw33);
    f.u16(s.raw35);
    f.u16(s.raw37);
    f.u16(s.raw39);
    f.u16(s.crew);
    f.u16(s.raw43);
    f.text(s.text45, kShipNameLength);
    f.u16(s.raw65);
    f.u16(s.raw67);
    f.u16(s.raw69);
    f.u16(s.raw71);
    f.u16(s.raw73);
    f.u16(s.raw75);
    f.u16(s.raw77);
    f.u16(s.raw79);
    f.u16(s.raw81);
    f.u16(s.raw83);
    f.u16(s.raw85);
    f.u16(s.raw87);
    f.u16(s.raw89);
    f.u16(s.raw91);
    f.u16(s.raw93);
    f.u16(s.raw95);
    f.u16(s.raw97);
    f.u16(s.raw99);
    f.u16(s.raw101);
    f.u16(s.raw103);
    f.u16(s.raw105);
}

// Byte offset of ship n's record in ship.hst.
constexpr long shipOffset(int n) { return kShipFileHeaderSize + long{n - 1} * kShipRecordSize; }

// The ship table: a new array of kShipCount + 1 records, entry n holding ship
// n (entry 0 is never filled), released by the caller with delete[]. Null
// when ship.hst cannot be opened in the game directory or there is no memory.
SHIPDATA* loadShips();

// Writes ship n's record back in place. True only when n is 1 to 500 and the
// whole record reached the file (its flush and close included).
bool writeShip(std::int16_t n, const SHIPDATA& record);
// The same for a record already encoded through its field list, as a run's
// plan keeps it: kShipRecordSize bytes.
bool writeShipRecord(std::int16_t n, const unsigned char* bytes);

// A record encoded through its field list (kShipRecordSize bytes), decoded.
SHIPDATA shipFromRecord(const unsigned char* bytes);

// A new record for ship n, owned by the caller (plain delete); null when the
// file cannot be opened, n is outside 1 to 500, the slot holds no ship
// (owner 0), or there is no memory.
SHIPDATA* getShip(std::int16_t n);
