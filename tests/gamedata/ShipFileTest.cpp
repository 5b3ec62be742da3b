#include "ShipFile.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FailingAllocator.h"
#include "GameDirScope.h"
#include "TestSupport.h"

namespace {

// The ship record as the host lays it out, written down here on its own
// rather than taken from the layout under test: name, offset in the record,
// width, and the member that holds it.
struct ShipField {
    const char* name;
    std::size_t offset;
    std::size_t width;
    std::uint16_t SHIPDATA::*u;
    std::int16_t SHIPDATA::*i;
    XString SHIPDATA::*t;
};

#define UNSIGNED(member, at) {#member, at, 2, &SHIPDATA::member, nullptr, nullptr}
#define SIGNED(member, at) {#member, at, 2, nullptr, &SHIPDATA::member, nullptr}
#define TEXT(member, at, width) {#member, at, width, nullptr, nullptr, &SHIPDATA::member}

const ShipField kShipMap[] = {
    UNSIGNED(raw00, 0),   UNSIGNED(owner, 2),   TEXT(code, 4, 3),     UNSIGNED(raw07, 7),   SIGNED(raw09, 9),
    SIGNED(raw11, 11),    UNSIGNED(x, 13),      UNSIGNED(y, 15),      UNSIGNED(raw17, 17),  UNSIGNED(hull, 19),
    UNSIGNED(raw21, 21),  UNSIGNED(raw23, 23),  UNSIGNED(raw25, 25),  UNSIGNED(raw27, 27),  UNSIGNED(raw29, 29),
    UNSIGNED(raw31, 31),  UNSIGNED(raw33, 33),  UNSIGNED(raw35, 35),  UNSIGNED(raw37, 37),  UNSIGNED(raw39, 39),
    UNSIGNED(crew, 41),   UNSIGNED(raw43, 43),  TEXT(text45, 45, 20), UNSIGNED(raw65, 65),  UNSIGNED(raw67, 67),
    UNSIGNED(raw69, 69),  UNSIGNED(raw71, 71),  UNSIGNED(raw73, 73),  UNSIGNED(raw75, 75),  UNSIGNED(raw77, 77),
    UNSIGNED(raw79, 79),  UNSIGNED(raw81, 81),  UNSIGNED(raw83, 83),  UNSIGNED(raw85, 85),  UNSIGNED(raw87, 87),
    UNSIGNED(raw89, 89),  UNSIGNED(raw91, 91),  UNSIGNED(raw93, 93),  UNSIGNED(raw95, 95),  UNSIGNED(raw97, 97),
    UNSIGNED(raw99, 99),  UNSIGNED(raw101, 101), UNSIGNED(raw103, 103), UNSIGNED(raw105, 105),
};

#undef UNSIGNED
#undef SIGNED
#undef TEXT

const Bytes kHeader{0xC3, 0x3C};

// A value that no other field of any ship holds; the top bit is set in odd
// ships, so the signed fields are negative there.
std::uint16_t fieldValue(int n, std::size_t k) {
    return static_cast<std::uint16_t>(((n << 6) | static_cast<int>(k)) ^ (n % 2 ? 0x8000 : 0));
}

// Texts that fill their fields (no blank at the end), so they come back byte
// for byte; a byte above 127 shows that bytes are carried as they are.
std::string fieldText(int n, const ShipField& f) {
    if (f.t == &SHIPDATA::code) return {char('a' + n % 26), char('a' + n / 26 % 26), char('A' + n % 7)};
    std::string digits = std::to_string(1000 + n).substr(1);  // three digits for ships 1 to 500
    return "Ship-" + digits + "-ABCDEFGHIJ\xE9";
}

// Ship n's record as the host would store it.
Bytes recordBytes(int n) {
    Bytes record(kShipRecordSize);
    for (std::size_t k = 0; k < std::size(kShipMap); ++k) {
        const ShipField& f = kShipMap[k];
        if (f.t) {
            std::string text = fieldText(n, f);
            std::copy(text.begin(), text.end(), record.begin() + static_cast<long>(f.offset));
        } else {
            putUInt16(record, f.offset, fieldValue(n, k));
        }
    }
    return record;
}

// The 2-byte header and every ship's record.
Bytes completeShipFile(const Bytes& header) {
    Bytes file = header;
    for (int n = 1; n <= kShipCount; ++n) {
        Bytes record = recordBytes(n);
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

// The bytes of a record in memory, made with the map above; a text shorter
// than its field is followed by zeros.
Bytes imageOf(const SHIPDATA& s) {
    Bytes record(kShipRecordSize, 0);
    for (const ShipField& f : kShipMap) {
        if (f.u) {
            putUInt16(record, f.offset, s.*f.u);
        } else if (f.i) {
            putUInt16(record, f.offset, static_cast<std::uint16_t>(s.*f.i));
        } else {
            const XString& text = s.*f.t;
            std::size_t length = std::min(static_cast<std::size_t>(text.length()), f.width);
            std::copy_n(static_cast<const char*>(text), length, record.begin() + static_cast<long>(f.offset));
        }
    }
    return record;
}

Bytes imageOfTable(const SHIPDATA* ships, const Bytes& header) {
    Bytes file = header;
    for (int n = 1; n <= kShipCount; ++n) {
        Bytes record = imageOf(ships[n]);
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

// Ship n as a record built in code, with the values recordBytes(n) stores.
void fillShip(SHIPDATA& s, int n) {
    for (std::size_t k = 0; k < std::size(kShipMap); ++k) {
        const ShipField& f = kShipMap[k];
        if (f.u) s.*f.u = fieldValue(n, k);
        if (f.i) s.*f.i = static_cast<std::int16_t>(fieldValue(n, k));
        if (f.t) s.*f.t = fieldText(n, f).c_str();
    }
}

// Names the ship and field at an offset of the ship file.
std::string shipFileFieldAt(std::size_t offset) {
    if (offset < static_cast<std::size_t>(kShipFileHeaderSize)) return "header";
    if (offset >= static_cast<std::size_t>(kShipFileSize)) return "past the last record";
    std::size_t body = offset - static_cast<std::size_t>(kShipFileHeaderSize);
    std::string ship = "ship " + std::to_string(body / kShipRecordSize + 1);
    std::size_t inRecord = body % kShipRecordSize;
    for (const ShipField& f : kShipMap)
        if (inRecord >= f.offset && inRecord < f.offset + f.width)
            return ship + ", " + f.name + " byte " + std::to_string(inRecord - f.offset);
    return ship + ", no field";
}

// The first field of `s` that does not hold what the codec reads past the end
// of a file, or an empty text.
std::string firstFieldNotAtEndOfFile(const SHIPDATA& s) {
    for (const ShipField& f : kShipMap) {
        bool endOfFile = f.u ? s.*f.u == 65279 : f.i ? s.*f.i == -257 : (s.*f.t).isEmpty();
        if (!endOfFile) return f.name;
    }
    return "";
}

class ShipFileTest : public ::testing::Test {
protected:
    std::string shipFile() const { return game.file("ship.hst"); }

    TempDir game;
    GameDirScope gameDir{game.path()};
};

TEST_F(ShipFileTest, LoadsEveryFieldAndWritesEveryShipBackByteForByte) {
    const Bytes file = completeShipFile(kHeader);
    writeBytes(shipFile(), file);
    std::unique_ptr<SHIPDATA[]> ships(loadShips());
    ASSERT_NE(ships, nullptr);
    EXPECT_TRUE(sameBytes(file, imageOfTable(ships.get(), kHeader), shipFileFieldAt)) << "as loaded";

    // Into a file of zeros with a header of its own, which must survive.
    Bytes blank(kShipFileSize, 0);
    blank[0] = 0x5A;
    blank[1] = 0xA5;
    writeBytes(shipFile(), blank);
    for (int n = 1; n <= kShipCount; ++n) ASSERT_TRUE(writeShip(static_cast<std::int16_t>(n), ships[n])) << n;
    Bytes expected = file;
    expected[0] = 0x5A;
    expected[1] = 0xA5;
    EXPECT_TRUE(sameBytes(expected, readBytes(shipFile()), shipFileFieldAt)) << "as written";
}

TEST_F(ShipFileTest, RecordsAreReadAndWrittenAtTheirOffsets) {
    struct Case {
        std::int16_t n;
        std::size_t offset;
    } cases[] = {{1, 2}, {308, 32851}, {500, 53395}};
    const Bytes filler(kShipFileSize, 0xEE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Bytes record = recordBytes(c.n);
        Bytes expected = filler;
        std::copy(record.begin(), record.end(), expected.begin() + static_cast<long>(c.offset));

        writeBytes(shipFile(), expected);
        std::unique_ptr<SHIPDATA> ship(getShip(c.n));
        ASSERT_NE(ship, nullptr);
        EXPECT_TRUE(sameBytes(record, imageOf(*ship))) << "read";

        writeBytes(shipFile(), filler);
        EXPECT_TRUE(writeShip(c.n, *ship));
        EXPECT_TRUE(sameBytes(expected, readBytes(shipFile()), shipFileFieldAt)) << "written";
    }
}

TEST_F(ShipFileTest, ShipNumbersOutsideTheFileTouchNothing) {
    const Bytes file = completeShipFile(kHeader);
    writeBytes(shipFile(), file);
    SHIPDATA ship;
    fillShip(ship, 1);
    for (std::int16_t n : {0, 501, -1, -32768, 32767}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(writeShip(n, ship));
        std::unique_ptr<SHIPDATA> read(getShip(n));
        EXPECT_EQ(read.get(), nullptr);
    }
    EXPECT_TRUE(sameBytes(file, readBytes(shipFile()), shipFileFieldAt));
}

TEST_F(ShipFileTest, OnlyTheGameDirectorysFileIsUsedAndNoneIsCreated) {
    TempDir work;
    const Bytes copy = completeShipFile(kHeader);
    writeBytes(work.file("ship.hst"), copy);
    WorkingDirectory cwd(work.path());
    SHIPDATA ship;
    fillShip(ship, 1);

    std::unique_ptr<SHIPDATA[]> ships(loadShips());
    EXPECT_EQ(ships.get(), nullptr);
    std::unique_ptr<SHIPDATA> one(getShip(1));
    EXPECT_EQ(one.get(), nullptr);
    EXPECT_FALSE(writeShip(1, ship));
    EXPECT_FALSE(fileExists(shipFile())) << "writing never creates the file";
    EXPECT_TRUE(sameBytes(copy, readBytes(work.file("ship.hst")))) << "the working directory's copy is left alone";
}

TEST_F(ShipFileTest, AFileOfOnlyTheHeaderLoadsEndOfFileValues) {
    writeBytes(shipFile(), kHeader);
    std::unique_ptr<SHIPDATA[]> ships(loadShips());
    ASSERT_NE(ships, nullptr);
    for (int n = 1; n <= kShipCount; ++n) {
        std::string field = firstFieldNotAtEndOfFile(ships[n]);
        if (!field.empty()) {
            ADD_FAILURE() << "ship " << n << ", " << field;
            break;
        }
    }
}

TEST_F(ShipFileTest, ACodeOfTwoLettersAndABlankIsWrittenBackWithATerminator) {
    const int n = 7;
    const std::size_t code = static_cast<std::size_t>(shipOffset(n)) + 4;
    Bytes file = completeShipFile(kHeader);
    file[code] = 'a';
    file[code + 1] = 'b';
    file[code + 2] = ' ';
    writeBytes(shipFile(), file);
    std::unique_ptr<SHIPDATA[]> ships(loadShips());
    ASSERT_NE(ships, nullptr);
    EXPECT_STREQ(ships[n].code, "ab");

    ASSERT_TRUE(writeShip(n, ships[n]));
    Bytes expected = file;
    expected[code + 2] = 0;
    EXPECT_TRUE(sameBytes(expected, readBytes(shipFile()), shipFileFieldAt));
}

TEST_F(ShipFileTest, AWriteThatDoesNotReachTheDiskFails) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    // /dev/full takes every byte into the stream's buffer and refuses the flush.
    makeSymlink("/dev/full", shipFile());
    SHIPDATA ship;
    fillShip(ship, 1);
    EXPECT_FALSE(writeShip(1, ship));
    EXPECT_FALSE(writeShip(500, ship));
}

TEST_F(ShipFileTest, GetShipOfAnEmptySlotIsNull) {
    Bytes file = completeShipFile(kHeader);
    putUInt16(file, static_cast<std::size_t>(shipOffset(9)) + 2, 0);
    writeBytes(shipFile(), file);

    std::unique_ptr<SHIPDATA> empty(getShip(9));
    EXPECT_EQ(empty.get(), nullptr);
    std::unique_ptr<SHIPDATA> next(getShip(10));
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(sameBytes(recordBytes(10), imageOf(*next)));

    std::unique_ptr<SHIPDATA[]> ships(loadShips());
    ASSERT_NE(ships, nullptr);
    EXPECT_EQ(ships[9].owner, 0) << "the table keeps empty slots";
}

TEST_F(ShipFileTest, ReadersWithoutMemoryGiveNull) {
    writeBytes(shipFile(), completeShipFile(kHeader));
    SHIPDATA* table = nullptr;
    SHIPDATA* one = nullptr;
    {
        AllocationFailureScope noMemory(0);
        table = loadShips();
        one = getShip(1);
    }
    std::unique_ptr<SHIPDATA[]> ownedTable(table);
    std::unique_ptr<SHIPDATA> ownedOne(one);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(one, nullptr);
}

}  // namespace
