/*
 * Builds specification files in memory whose numbers encode their own file offsets, writes them to
 * a temporary game directory and checks what the readers return. SetUp writes the files before
 * each test. The record readers are then run through checkSingleRecords or checkWholeTable, which
 * both end in expectRecordAt, where the expected values are taken from the same bytes by offset. A
 * reader that seeks to the wrong place or skips a field therefore returns a number that gives the
 * wrong offset away. The last tests run every reader through one table for fallback, missing files
 * and lack of memory.
 */
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ComponentSpecFiles.h"
#include "FailingAllocator.h"
#include "GameDirScope.h"
#include "HullSpecFile.h"
#include "TestSupport.h"

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);  // the reader must give null

// The widths of the numbers after a record's name, in file order.
const std::vector<int> kHullWidths(15, 2);
// The parentheses matter: (8, 2) makes eight elements of 2, while braces would make the two
// elements 8 and 2.
const std::vector<int> kBeamWidths(8, 2);
const std::vector<int> kTorpWidths(9, 2);
// Five 2-byte and nine 4-byte numbers take 10 + 36 = 46 of an engine record's 66 bytes, which
// leaves 20 for the name.
const std::vector<int> kEngWidths{2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4};

// Record 1's name fills its field; the others are padded with blanks.
std::string specName(int n, int nameLength) {
    // A name without a blank at its end shows that the whole field is read. The padded names must
    // come back without their blanks, since expectRecordAt compares with the unpadded text.
    if (n == 1) return std::string(static_cast<std::size_t>(nameLength - 1), '#') + "!";
    return "Item " + std::to_string(n);
}

// 0xA000 plus the offset of the value's own first byte: a value read tells
// where in the file it came from.
std::uint16_t slotValue(std::size_t offset) { return static_cast<std::uint16_t>(0xA000 + offset); }

// A table file of `count` records of `size` bytes, each a name field of
// `nameLength` bytes and then 2-byte slots holding slotValue.
Bytes specTable(int count, int size, int nameLength) {
    Bytes file;
    for (int n = 1; n <= count; ++n) {
        std::string name = specName(n, nameLength);
        name.resize(static_cast<std::size_t>(nameLength), ' ');
        file.insert(file.end(), name.begin(), name.end());
        // The size is taken before the append, so it is the slot's own offset. The last slot of
        // the 7200-byte hull file, at 7198, gets 0xBC1E, so no sum overflows 16 bits. A 4-byte
        // engine number spans two of these slots.
        for (int at = nameLength; at < size; at += 2) appendUInt16(file, slotValue(file.size()));
    }
    return file;
}

Bytes trueHullRows(int rows) {
    Bytes file;
    for (int at = 0; at < rows * 40; at += 2) appendUInt16(file, slotValue(file.size()));
    return file;
}

// The value of `width` bytes at `offset`, or what the codec reads wholly past
// the end of the file.
std::uint32_t valueAt(const Bytes& file, std::size_t offset, int width) {
    // Only the first byte's offset is tested, so a value must not straddle the end of the file.
    // The files here end on a record or row boundary, which rules that out.
    if (offset >= file.size()) return width == 2 ? 0xFEFFu : 0xFEFEFEFFu;
    return width == 2 ? getUInt16(file, offset) : getUInt32(file, offset);
}

// The numbers must be listed in file order, because expectRecordAt compares them by position with
// the values it finds by walking the shape's widths.
std::vector<std::uint32_t> numbersOf(const HULLSPEC& h) {
    return {h.word01, h.word02, h.word03, h.word04, h.word05, h.word06, h.crew,  h.word08,
            h.word09, h.word10, h.word11, h.word12, h.word13, h.word14, h.word15};
}
std::vector<std::uint32_t> numbersOf(const BEAMSPEC& b) {
    return {b.word01, b.word02, b.word03, b.word04, b.word05, b.word06, b.word07, b.word08};
}
std::vector<std::uint32_t> numbersOf(const TORPSPEC& t) {
    return {t.word01, t.word02, t.word03, t.word04, t.word05, t.word06, t.word07, t.word08, t.word09};
}
std::vector<std::uint32_t> numbersOf(const ENGSPEC& e) {
    std::vector<std::uint32_t> numbers{e.word01, e.word02, e.word03, e.word04, e.word05};
    // The entries of dwords count from 1, so element 0 is left out of the comparison.
    numbers.insert(numbers.end(), std::begin(e.dwords) + 1, std::end(e.dwords));
    return numbers;
}

// A record type's file shape.
struct Shape {
    int nameLength;
    std::vector<int> widths;
};

// This copies kHullWidths during static initialisation, so that vector has to be defined earlier
// in the same file.
const Shape kHullShape{kHullNameLength, kHullWidths};
Shape componentShape(const std::vector<int>& widths) { return {kComponentNameLength, widths}; }

// `record` holds record n, the one that starts at byte `offset` of `file`; past
// the end of the file, the codec's end-of-file values.
template <class Record>
void expectRecordAt(const Record& record, const Bytes& file, std::size_t offset, int n, const Shape& shape) {
    // A start equal to the size is already past the end: hull 61 of a 60-record file starts at
    // 3600, which is that file's size.
    bool pastEnd = offset >= file.size();
    EXPECT_STREQ(record.name, pastEnd ? "" : specName(n, shape.nameLength).c_str());
    std::vector<std::uint32_t> expected;
    std::size_t at = offset + static_cast<std::size_t>(shape.nameLength);
    for (int width : shape.widths) {
        expected.push_back(valueAt(file, at, width));
        at += static_cast<std::size_t>(width);
    }
    EXPECT_EQ(numbersOf(record), expected);
}

struct NumberCase {
    std::int16_t number;
    std::size_t offset;  // where the record starts, or kNone
};

// Record is deduced from the reader's return type, and the matching numbersOf overload is chosen
// from it.
template <class Record>
void checkSingleRecords(Record* (*get)(std::int16_t), const Bytes& file, const Shape& shape,
                        std::initializer_list<NumberCase> cases) {
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.number);
        std::unique_ptr<Record> record(get(c.number));
        if (c.offset == kNone) {
            EXPECT_EQ(record.get(), nullptr);
        } else {
            // A failure here leaves only this helper, so the calling test goes on to its next
            // reader.
            ASSERT_NE(record, nullptr);
            expectRecordAt(*record, file, c.offset, c.number, shape);
        }
    }
}

template <class Record>
void checkWholeTable(Record* (*load)(), const Bytes& file, int count, int recordSize, const Shape& shape) {
    std::unique_ptr<Record[]> table(load());
    ASSERT_NE(table, nullptr);
    // Record n stands in element n although it starts at (n - 1) * recordSize in the file. Element
    // 0 is not looked at.
    for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE(n);
        expectRecordAt(table[n], file, static_cast<std::size_t>((n - 1) * recordSize), n, shape);
    }
}

// Members are built in the order declared, so game exists before gameDir takes its path, and
// gameDir is destroyed first. The byte tables stay constant; a test that needs a shorter file
// writes a cut copy over the one from SetUp.
class SpecFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeBytes(game.file("hullspec.dat"), hulls);
        writeBytes(game.file("beamspec.dat"), beams);
        writeBytes(game.file("torpspec.dat"), torps);
        writeBytes(game.file("engspec.dat"), engines);
        writeBytes(game.file("truehull.dat"), trueHull);
    }

    const Bytes hulls = specTable(120, 60, kHullNameLength);
    const Bytes beams = specTable(10, 36, kComponentNameLength);
    const Bytes torps = specTable(10, 38, kComponentNameLength);
    const Bytes engines = specTable(9, 66, kComponentNameLength);
    const Bytes trueHull = trueHullRows(3);
    TempDir game;
    GameDirScope gameDir{game.path()};
};

// A record starts at (number - 1) times its size: hull 120 at 119 * 60 = 7140, engine 9 at 8 * 66
// = 528. The numbers just outside each range must give null.
TEST_F(SpecFilesTest, SingleRecordsAtBothEndsOfTheirRanges) {
    checkSingleRecords(getHullSpec, hulls, kHullShape,
                       {{1, 0}, {120, 7140}, {0, kNone}, {121, kNone}, {-1, kNone}});
    checkSingleRecords(getBeamSpec, beams, componentShape(kBeamWidths),
                       {{1, 0}, {10, 324}, {0, kNone}, {11, kNone}, {-1, kNone}});
    checkSingleRecords(getTorpSpec, torps, componentShape(kTorpWidths),
                       {{1, 0}, {10, 342}, {0, kNone}, {11, kNone}, {-1, kNone}});
    checkSingleRecords(getEngSpec, engines, componentShape(kEngWidths),
                       {{1, 0}, {9, 528}, {0, kNone}, {10, kNone}, {-1, kNone}});
}

TEST_F(SpecFilesTest, WholeTablesFillOneElementPerNumber) {
    checkWholeTable(loadAllHullSpecs, hulls, 120, 60, kHullShape);
    checkWholeTable(loadAllBeamSpecs, beams, 10, 36, componentShape(kBeamWidths));
    checkWholeTable(loadAllTorpSpecs, torps, 10, 38, componentShape(kTorpWidths));
    checkWholeTable(loadAllEngSpecs, engines, 9, 66, componentShape(kEngWidths));
}

// A valid number whose record lies beyond the end gives a record and not null: its name is empty,
// its 2-byte numbers are 0xFEFF and its 4-byte numbers 0xFEFEFEFF.
TEST_F(SpecFilesTest, ATableFileShorterThanItsRecordsReadsEndOfFileValuesBeyond) {
    Bytes sixtyHulls(hulls.begin(), hulls.begin() + 60 * 60);
    writeBytes(game.file("hullspec.dat"), sixtyHulls);
    checkWholeTable(loadAllHullSpecs, sixtyHulls, 120, 60, kHullShape);
    checkSingleRecords(getHullSpec, sixtyHulls, kHullShape, {{60, 3540}, {61, 3600}});

    Bytes eightEngines(engines.begin(), engines.begin() + 8 * 66);
    writeBytes(game.file("engspec.dat"), eightEngines);
    checkWholeTable(loadAllEngSpecs, eightEngines, 9, 66, componentShape(kEngWidths));
}

// An entry lies at (row - 1) * 40 + (entry - 1) * 2, so entry 20 of row 2 is at 40 + 38 = 78 and
// holds 0xA04E. Entry 21 of row 1 would land on the first entry of row 2, which is why the entry
// needs a range check of its own.
TEST_F(SpecFilesTest, TrueHullEntries) {
    struct Case {
        std::int16_t entry;
        std::int16_t row;
        std::size_t offset;
    } cases[] = {
        {1, 1, 0},        {20, 2, 78},          {20, 3, 118},    {1, 4, 120},  // a row past the end of the file
        {0, 1, kNone},    {21, 1, kNone},       {-1, 1, kNone},  {1, 0, kNone},
        {20, -1, kNone},  {1, -32768, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "entry " << c.entry << " of row " << c.row);
        std::unique_ptr<std::uint16_t> hull(getTrueHull(c.entry, c.row));
        if (c.offset == kNone) {
            EXPECT_EQ(hull.get(), nullptr);
        } else {
            ASSERT_NE(hull, nullptr);
            EXPECT_EQ(*hull, valueAt(trueHull, c.offset, 2));
        }
    }
}

TEST_F(SpecFilesTest, TrueHullRows) {
    struct Case {
        std::int16_t row;
        std::size_t offset;
    } cases[] = {{1, 0}, {3, 80}, {4, 120}, {0, kNone}, {-1, kNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row);
        std::unique_ptr<std::uint16_t[]> row(getTrueHullRow(c.row));
        if (c.offset == kNone) {
            EXPECT_EQ(row.get(), nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        // Entries count from 1 in the returned array too, so elements 1 to 20 are compared and
        // element 0 is skipped.
        std::vector<std::uint32_t> entries(row.get() + 1, row.get() + 21);
        std::vector<std::uint32_t> expected;
        for (std::size_t j = 0; j < 20; ++j) expected.push_back(valueAt(trueHull, c.offset + 2 * j, 2));
        EXPECT_EQ(entries, expected);
    }
}

// Every reader of the specification files, telling whether it gave a result.
template <class T>
bool gaveRecord(T* result) {
    // The result is freed on return, after the comparison. Arrays go through gaveArray instead,
    // because they need delete[].
    std::unique_ptr<T> owned(result);
    return result != nullptr;
}
template <class T>
bool gaveArray(T* result) {
    std::unique_ptr<T[]> owned(result);
    return result != nullptr;
}

struct Reader {
    const char* name;
    bool (*read)();
};

// Lambdas without captures convert to plain function pointers, so readers with different arguments
// and result types fit one table.
const Reader kReaders[] = {
    {"getHullSpec", [] { return gaveRecord(getHullSpec(120)); }},
    {"loadAllHullSpecs", [] { return gaveArray(loadAllHullSpecs()); }},
    {"getBeamSpec", [] { return gaveRecord(getBeamSpec(1)); }},
    {"loadAllBeamSpecs", [] { return gaveArray(loadAllBeamSpecs()); }},
    {"getTorpSpec", [] { return gaveRecord(getTorpSpec(1)); }},
    {"loadAllTorpSpecs", [] { return gaveArray(loadAllTorpSpecs()); }},
    {"getEngSpec", [] { return gaveRecord(getEngSpec(1)); }},
    {"loadAllEngSpecs", [] { return gaveArray(loadAllEngSpecs()); }},
    {"getTrueHull", [] { return gaveRecord(getTrueHull(1, 1)); }},
    {"getTrueHullRow", [] { return gaveArray(getTrueHullRow(1)); }},
};

// The second GameDirScope points the readers at an empty directory, so the files can be found only
// through the working directory. The final check shows that the fallback also delivers the right
// bytes.
TEST_F(SpecFilesTest, FallBackToTheWorkingDirectory) {
    TempDir elsewhere;
    GameDirScope noFiles(elsewhere.path());
    WorkingDirectory cwd(game.path());
    for (const Reader& r : kReaders) EXPECT_TRUE(r.read()) << r.name;
    checkSingleRecords(getHullSpec, hulls, kHullShape, {{120, 7140}});
}

TEST_F(SpecFilesTest, NullWhenNeitherDirectoryHasTheFile) {
    TempDir empty;
    TempDir alsoEmpty;
    GameDirScope noFiles(empty.path());
    WorkingDirectory cwd(alsoEmpty.path());
    for (const Reader& r : kReaders) EXPECT_FALSE(r.read()) << r.name;
}

TEST_F(SpecFilesTest, NullWithoutMemory) {
    bool gave[std::size(kReaders)];
    {
        // Results are kept in a plain array and checked after this scope ends, since reporting a
        // failure needs memory itself.
        AllocationFailureScope noMemory(0);
        for (std::size_t i = 0; i < std::size(kReaders); ++i) gave[i] = kReaders[i].read();
    }
    for (std::size_t i = 0; i < std::size(kReaders); ++i) EXPECT_FALSE(gave[i]) << kReaders[i].name;
}

}  // namespace
