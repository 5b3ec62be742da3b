/*
 * Tests the journal that lets a run be undone, partly on real files in a game folder and partly in
 * memory. The file tests keep the order a run needs: write the journal, change ships and messages,
 * then mark the journal complete or leave it pending; applying it puts the files back and removes
 * it. The memory tests build a GameSnapshot, assemble journal and mark from it, read the bytes
 * back and judge them against a changed snapshot. A pending journal allows the changes a run may
 * make, while a marked one expects the files as the run left them.
 */
#include "RollbackJournal.h"

#include <memory>

#include <gtest/gtest.h>

#include "GameDirScope.h"
#include "GameFixture.h"
#include "OutgoingMessages.h"
#include "ShipFile.h"

namespace {

// A small game: a ship file cut after two records (the journal keeps all of
// it), two messages waiting, a gen.hst with a turn in it.
class SmallGame {
public:
    // Functions such as writeJournal() take no path, so scope_ has to be in place for them to work
    // on the files written here; it is made before the body runs.
    SmallGame() : scope_(fixture.gameDir()) {
        Bytes ships = shipFileBytes({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 200}});
        // Keeps the two-byte header and two records, so ships 3 and up have no record in the file.
        ships.resize(2 + 2 * kFixtureShipRecord);
        writeBytes(fixture.gameFile("ship.hst"), ships);
        writeTextFile(fixture.gameFile("gen.hst"), "turn 7");
        writeBytes(fixture.gameFile("mess.tmp"), messageTextBytes(waiting()));
        writeBytes(fixture.gameFile("messpnt.tmp"), messagePointerBytes(waiting()));
        before = files();
    }
    static std::vector<FixtureMessage> waiting() { return {{1, "-(r0000) One\r"}, {2, "-(r0000) Two\r"}}; }

    struct Files {
        Bytes ships, texts, pointers;
    };
    Files files() const {
        return {readBytes(fixture.gameFile("ship.hst")), readBytes(fixture.gameFile("mess.tmp")),
                readBytes(fixture.gameFile("messpnt.tmp"))};
    }
    std::string journal() const { return fixture.gameFile("Drask.jnl"); }

    // Declared before scope_, which needs its folder: members are built in this order and
    // destroyed in the reverse one, so the folder outlives the scope.
    GameFixture fixture;
    Files before;

private:
    GameDirScope scope_;
};

::testing::AssertionResult sameFiles(const SmallGame::Files& expected, const SmallGame::Files& actual) {
    // Stops at the first pair that differs, ships before texts before pointers, so a failure tells
    // of one file even if more have changed.
    for (auto pair : {std::make_pair(&expected.ships, &actual.ships), std::make_pair(&expected.texts, &actual.texts),
                      std::make_pair(&expected.pointers, &actual.pointers)}) {
        ::testing::AssertionResult same = sameBytes(*pair.first, *pair.second);
        if (!same) return same;
    }
    return ::testing::AssertionSuccess();
}

// What a crew pass may change, as the run driver states it.
const RunChanges kCrewChanges{[](SHIPDATA& ship) { ship.crew = 0; }, true};

JournalFinding findJournalNow(JournalContents& contents) {
    // A new snapshot each time, so the finding reflects the files as they are at this call. It is
    // dropped on return; only the journal's contents go back to the caller.
    GameSnapshot now;
    return findJournal(contents, now, kCrewChanges);
}

platform::FileBytes fileBytesOf(const Bytes& bytes) {
    platform::FileBytes file;
    file.bytes.reset(new unsigned char[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), file.bytes.get());
    file.size = bytes.size();
    return file;
}

// The changes a run makes: crew moved and a report sent.
void changeAsARunDoes() {
    // A failed ASSERT here ends only this function, not the test that called it.
    std::unique_ptr<SHIPDATA[]> ships(loadShips());
    ASSERT_TRUE(ships);
    // Ships are indexed by number. Ship 1 goes from 100 to 150 and ship 2 from 200 to 150, so the
    // total of 300 stays.
    ships[1].crew = 150;
    ships[2].crew = 150;
    ASSERT_TRUE(writeShip(2, ships[2]));
    ASSERT_TRUE(writeShip(1, ships[1]));
    OUTMESS report{};
    report.player = 3;
    report.text = "-(z0000) Report\r";
    ASSERT_TRUE(sendMessage(0, report));
}

TEST(JournalChecksum, EveryChangeWithinAWordChangesItAndItGoesOnAcrossWords) {
    // 45 bytes are five words of 8 and 5 bytes left over, so whole words and a remainder are both
    // covered.
    Bytes bytes(45);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::uint64_t whole = journalChecksum(bytes.data(), bytes.size());
    // The checksum of the first 16 bytes is the start value for the rest. The split falls between
    // two words, which keeps the word boundaries the same as in one pass.
    EXPECT_EQ(journalChecksum(bytes.data() + 16, bytes.size() - 16, journalChecksum(bytes.data(), 16)), whole);
    EXPECT_NE(journalChecksum(bytes.data(), bytes.size() - 1), whole) << "one byte fewer";
    // Any change of one word's bytes, and of a byte left over after the words.
    for (std::size_t word = 0; word < bytes.size(); word += 8) {
        for (std::uint8_t pattern : {0x01, 0x80, 0xFF}) {
            Bytes changed = bytes;
            // The last round starts at byte 40 and changes only the 5 bytes that are left.
            for (std::size_t i = word; i < word + 8 && i < changed.size(); ++i) changed[i] ^= pattern;
            EXPECT_NE(journalChecksum(changed.data(), changed.size()), whole) << "word at " << word;
            changed = bytes;
            changed[word] ^= pattern;
            EXPECT_NE(journalChecksum(changed.data(), changed.size()), whole) << "byte " << word;
        }
    }
    EXPECT_EQ(journalChecksum(bytes.data(), 0), kChecksumStart);
}

TEST(JournalFormat, OnlyAWholeUndamagedJournalIsRead) {
    SmallGame game;
    ASSERT_TRUE(writeJournal());
    const Bytes journal = readBytes(game.journal());
    // The bytes of mess.tmp are not in the sum: the journal keeps only its length, since a run
    // adds text at the end and cutting it back is enough.
    ASSERT_EQ(journal.size(), kJournalHeaderSize + game.before.ships.size() + game.before.pointers.size() +
                                  kJournalChecksumSize);
    JournalContents whole;
    ASSERT_TRUE(decodeJournal(fileBytesOf(journal), whole));
    EXPECT_EQ(whole.header.shipFileLength, game.before.ships.size());
    EXPECT_EQ(whole.header.shipBytesKept, game.before.ships.size());
    EXPECT_EQ(whole.header.textFileLength, game.before.texts.size());
    EXPECT_EQ(whole.header.pointerFileLength, game.before.pointers.size());
    EXPECT_EQ(whole.header.turnLength, 6u);
    EXPECT_TRUE(sameBytes(game.before.ships, Bytes(whole.shipBytes, whole.shipBytes + game.before.ships.size())));
    EXPECT_TRUE(sameBytes(game.before.pointers,
                          Bytes(whole.pointerBytes, whole.pointerBytes + game.before.pointers.size())));

    for (std::size_t cut = 0; cut < journal.size(); ++cut) {
        JournalContents contents;
        EXPECT_FALSE(decodeJournal(fileBytesOf(Bytes(journal.begin(), journal.begin() + static_cast<long>(cut))),
                                   contents))
            << "cut to " << cut << " bytes";
    }
    // Bytes after it are a mark cut short by a stop: the journal is still
    // pending. More than a whole mark's bytes are no journal at all.
    JournalContents contents;
    // One zero byte is a mark barely begun, and a full mark's worth of zeros has the right length
    // but no valid content. In both cases the run counts as not completed.
    for (std::size_t more : {std::size_t{1}, kJournalMarkSize + kJournalChecksumSize}) {
        Bytes longer = journal;
        longer.resize(journal.size() + more, 0);
        ASSERT_TRUE(decodeJournal(fileBytesOf(longer), contents)) << more << " bytes more";
        EXPECT_FALSE(contents.complete) << more << " bytes more";
    }
    Bytes tooLong = journal;
    tooLong.resize(journal.size() + kJournalMarkSize + kJournalChecksumSize + 1, 0);
    EXPECT_FALSE(decodeJournal(fileBytesOf(tooLong), contents)) << "more than a mark more";
    // The checksum's own bytes are flipped too. The version is among the bytes as well, and
    // decodeJournal() answers only yes or no, so an unknown version fails here just like damage.
    for (std::size_t at = 0; at < journal.size(); ++at) {
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes damaged = journal;
            damaged[at] ^= flip;
            EXPECT_FALSE(decodeJournal(fileBytesOf(damaged), contents)) << "byte " << at << " xor " << int{flip};
        }
    }
}

TEST(JournalFormat, LengthsThatDoNotAddUpAreRefusedEvenWithTheRightChecksum) {
    SmallGame game;
    ASSERT_TRUE(writeJournal());
    const Bytes journal = readBytes(game.journal());
    // Each case overwrites one header field. The offsets follow the order of the fields: version
    // at 4, journal length at 6, ship.hst's length at 18, the ship bytes kept at 22 and
    // messpnt.tmp's length at 30.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } cases[] = {
        {"another version", 4, 3},
        {"another length of its own", 6, static_cast<std::uint32_t>(journal.size() + 1)},
        {"more ship bytes kept than ship.hst had", 18, static_cast<std::uint32_t>(game.before.ships.size() - 1)},
        {"more ship bytes kept than there are", 22, static_cast<std::uint32_t>(game.before.ships.size() + 1)},
        {"a pointer file longer than kept", 30, 100},
        {"ship.hst absent", 18, kAbsentFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes changed = journal;
        // The version is the one field of two bytes among these; writing four would also change
        // the journal length after it.
        if (c.at == 4)
            putUInt16(changed, c.at, static_cast<std::uint16_t>(c.value));
        else
            putUInt32(changed, c.at, c.value);
        // The checksum covers all but its own 8 bytes at the end and is stored low half first.
        // Making it right again leaves the changed field as the only reason to refuse; without
        // this each case would fail on the checksum and prove nothing about the fields.
        std::uint64_t checksum = journalChecksum(changed.data(), changed.size() - 8);
        putUInt32(changed, changed.size() - 8, static_cast<std::uint32_t>(checksum));
        putUInt32(changed, changed.size() - 4, static_cast<std::uint32_t>(checksum >> 32));
        JournalContents contents;
        EXPECT_FALSE(decodeJournal(fileBytesOf(changed), contents));
    }
}

TEST(FindJournal, TellsAJournalOfThisTurnFromAnyOther) {
    // A run may move crew and add messages, so those changes leave the journal pending; the others
    // show a different game. Message files that have gone since count as another turn, because a
    // game may do without them, but a missing ship.hst makes the game unreadable.
    struct Case {
        const char* what;
        void (*change)(const GameFixture&);
        JournalFinding finding;
    } cases[] = {
        {"files untouched", [](const GameFixture&) {}, JournalFinding::kPending},
        {"crew moved and a report sent", [](const GameFixture&) { changeAsARunDoes(); }, JournalFinding::kPending},
        {"another gen.hst", [](const GameFixture& g) { writeTextFile(g.gameFile("gen.hst"), "turn 8"); },
         JournalFinding::kOtherTurn},
        {"gen.hst grew", [](const GameFixture& g) { writeTextFile(g.gameFile("gen.hst"), "turn 7 "); },
         JournalFinding::kOtherTurn},
        {"a ship moved",
         [](const GameFixture& g) {
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             putUInt16(ships, fixtureShipOffset(2) + kFixtureShipY, 21);
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         JournalFinding::kOtherTurn},
        {"a ship's code changed",
         [](const GameFixture& g) {
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             ships[fixtureShipOffset(1) + kFixtureShipCode] = 'x';
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         JournalFinding::kOtherTurn},
        {"ship.hst's header changed",
         [](const GameFixture& g) {
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             // The first two bytes belong to no ship record, so no allowed change of a ship can
             // explain a difference there.
             ships[0] ^= 1;
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         JournalFinding::kOtherTurn},
        {"ship.hst grew",
         [](const GameFixture& g) {
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             ships.push_back(0);
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         JournalFinding::kOtherTurn},
        {"a waiting message's entry changed",
         [](const GameFixture& g) {
             Bytes pointers = readBytes(g.gameFile("messpnt.tmp"));
             // The first entry starts at byte 2, after the count. A run only adds entries, so one
             // that was there before must not change.
             putUInt16(pointers, 2, 9);
             writeBytes(g.gameFile("messpnt.tmp"), pointers);
         },
         JournalFinding::kOtherTurn},
        {"fewer messages counted",
         [](const GameFixture& g) {
             Bytes pointers = readBytes(g.gameFile("messpnt.tmp"));
             putUInt16(pointers, 0, 1);
             writeBytes(g.gameFile("messpnt.tmp"), pointers);
         },
         JournalFinding::kOtherTurn},
        {"mess.tmp shorter", [](const GameFixture& g) { writeBytes(g.gameFile("mess.tmp"), {1, 2}); },
         JournalFinding::kOtherTurn},
        {"messpnt.tmp gone", [](const GameFixture& g) { std::remove(g.gameFile("messpnt.tmp").c_str()); },
         JournalFinding::kOtherTurn},
        {"mess.tmp gone", [](const GameFixture& g) { std::remove(g.gameFile("mess.tmp").c_str()); },
         JournalFinding::kOtherTurn},
        {"ship.hst gone", [](const GameFixture& g) { std::remove(g.gameFile("ship.hst").c_str()); },
         JournalFinding::kUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own game, and the journal is written before the change, so the journal
        // describes the untouched files.
        SmallGame game;
        ASSERT_TRUE(writeJournal());
        c.change(game.fixture);
        JournalContents contents;
        EXPECT_EQ(findJournalNow(contents), c.finding);
    }
}

TEST(FindJournal, NoJournalOrOneThatCannotBeRead) {
    SmallGame game;
    JournalContents contents;
    EXPECT_EQ(findJournalNow(contents), JournalFinding::kNone);
    writeBytes(game.journal(), {1, 2, 3});
    EXPECT_EQ(findJournalNow(contents), JournalFinding::kDamaged);
    std::remove(game.journal().c_str());
    // The file must go first, or the folder could not take its name. A folder cannot be read as a
    // file, and that is reported as unreadable, not as no journal.
    makeDirectory(game.journal());
    EXPECT_EQ(findJournalNow(contents), JournalFinding::kUnreadable) << "a folder in the journal's place";
}

TEST(ApplyJournal, PutsTheFilesBackAsTheyWereAndCanBeRepeated) {
    SmallGame game;
    ASSERT_TRUE(writeJournal());
    // Kept because applying the journal removes it, and the second half of the test needs it
    // again.
    const Bytes journal = readBytes(game.journal());
    changeAsARunDoes();
    // Without this check the test would also pass if neither the run nor the rollback did
    // anything.
    ASSERT_FALSE(sameFiles(game.before, game.files()));

    JournalContents contents;
    ASSERT_EQ(findJournalNow(contents), JournalFinding::kPending);
    // Loaded while ship.hst still holds the run's crew, so the earlier values compared below have
    // to come from the journal.
    std::unique_ptr<SHIPDATA[]> journaled(loadJournaledShips(contents));
    ASSERT_TRUE(applyJournal(contents));
    EXPECT_TRUE(sameFiles(game.before, game.files()));
    EXPECT_FALSE(fileExists(game.journal()));

    // The table a preview shows is the one the rolled-back file gives,
    // records past the end of the short file included.
    std::unique_ptr<SHIPDATA[]> loaded(loadShips());
    ASSERT_TRUE(journaled && loaded);
    for (int n : {1, 2, 3, 500}) {
        SCOPED_TRACE("ship " + std::to_string(n));
        EXPECT_EQ(journaled[n].crew, loaded[n].crew);
        EXPECT_EQ(journaled[n].owner, loaded[n].owner);
        EXPECT_EQ(journaled[n].code, loaded[n].code);
        EXPECT_EQ(journaled[n].raw105, loaded[n].raw105);
    }

    // Stopped half-way through applying it, then applied again from the
    // start: the same files.
    writeBytes(game.journal(), journal);
    changeAsARunDoes();
    JournalContents again;
    ASSERT_EQ(findJournalNow(again), JournalFinding::kPending);
    // The text is cut back while ship.hst and messpnt.tmp are still as the run left them, so the
    // report's entry now points past the end of mess.tmp.
    ASSERT_TRUE(platform::truncateFile(game.fixture.gameFile("mess.tmp").c_str(),
                                       static_cast<long>(game.before.texts.size())));
    ASSERT_EQ(findJournalNow(again), JournalFinding::kPending) << "a half-applied journal still applies";
    ASSERT_TRUE(applyJournal(again));
    EXPECT_TRUE(sameFiles(game.before, game.files()));
}

TEST(WriteJournal, MessageFilesThatAreNotThereStayAway) {
    SmallGame game;
    // Removed before the journal is written, so their absence is part of the game it describes. If
    // they went only afterwards, the journal would be taken for another turn's.
    std::remove(game.fixture.gameFile("mess.tmp").c_str());
    std::remove(game.fixture.gameFile("messpnt.tmp").c_str());
    ASSERT_TRUE(writeJournal());
    JournalContents contents;
    ASSERT_EQ(findJournalNow(contents), JournalFinding::kPending);
    EXPECT_EQ(contents.header.textFileLength, kAbsentFile);
    EXPECT_EQ(contents.header.pointerFileLength, kAbsentFile);
    EXPECT_EQ(contents.pointerBytes, nullptr);
    ASSERT_TRUE(applyJournal(contents));
    EXPECT_FALSE(fileExists(game.fixture.gameFile("mess.tmp")));
    EXPECT_FALSE(fileExists(game.fixture.gameFile("messpnt.tmp")));
}

TEST(WriteJournal, AJournalThatCannotBeWrittenIsNotLeftBehind) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    SmallGame game;
    // On Linux /dev/full can be opened but refuses each write for lack of space, so the journal's
    // file opens and only the writing fails.
    makeSymlink("/dev/full", game.journal());
    EXPECT_FALSE(writeJournal());
    EXPECT_FALSE(isSymbolicLink(game.journal()));
    EXPECT_FALSE(fileExists(game.journal()));
}

// ---- The format, byte for byte, and the judgement, in memory ----

Bytes bytesOfFile(const platform::FileBytes& file) { return Bytes(file.bytes.get(), file.bytes.get() + file.size); }

platform::FileBytes held(const Bytes& bytes) { return fileBytesOf(bytes); }

// The snapshot of a game made of these bytes, as takeSnapshot reads it from
// files that hold them.
GameSnapshot snapshotOf(const Bytes& turn, const Bytes& ships, std::uint32_t textLength, const Bytes* pointers) {
    GameSnapshot s;
    s.turnLength = static_cast<std::uint32_t>(turn.size());
    s.turnChecksum = journalChecksum(turn.data(), turn.size());
    s.shipFileLength = static_cast<std::uint32_t>(ships.size());
    s.shipChecksum = journalChecksum(ships.data(), ships.size());
    s.shipBytes = held(ships);
    s.textFileLength = textLength;
    if (pointers) {
        s.pointerFileLength = static_cast<std::uint32_t>(pointers->size());
        s.pointerBytes = held(*pointers);
    }
    return s;
}

// The smallest game there is: a one-byte gen.hst, a ship file of its
// header alone, no text and a pointer file with a count of 0.
GameSnapshot tinyGame() {
    const Bytes pointers = {0x00, 0x00};
    return snapshotOf({'T'}, {0x01, 0x00}, 0, &pointers);
}

// Each part of the journal of the tiny game, in file order.
struct GoldenPart {
    const char* field;
    Bytes bytes;
};

// The parts add up to 46 bytes: 34 of header, 2 of ship.hst, 2 of messpnt.tmp and 8 of checksum.
// The journal length counts them all, the checksum included.
const GoldenPart kTinyJournal[] = {
    {"magic", {0x44, 0x4A, 0x4E, 0x4C}},
    {"version", {0x02, 0x00}},
    {"journal length", {0x2E, 0x00, 0x00, 0x00}},
    {"gen.hst length", {0x01, 0x00, 0x00, 0x00}},
    {"gen.hst checksum", {0x06, 0xD8, 0x5D, 0xD3}},
    {"ship.hst length", {0x02, 0x00, 0x00, 0x00}},
    {"ship bytes kept", {0x02, 0x00, 0x00, 0x00}},
    {"mess.tmp length", {0x00, 0x00, 0x00, 0x00}},
    {"messpnt.tmp length", {0x02, 0x00, 0x00, 0x00}},
    {"ship.hst's bytes", {0x01, 0x00}},
    {"messpnt.tmp's bytes", {0x00, 0x00}},
    {"checksum", {0x1F, 0x3E, 0x1B, 0x27, 0xD9, 0xF1, 0x2D, 0x19}},
};

// 32 bytes of fields and 8 of checksum. The message files are held by length alone, ship.hst by
// length and checksum, and gen.hst's checksum takes 8 bytes here but 4 in the journal's header.
const GoldenPart kTinyMark[] = {
    {"mark magic", {0x44, 0x4F, 0x4E, 0x45}},
    {"gen.hst checksum, 64 bits", {0xA5, 0xB3, 0x83, 0x5E, 0xA3, 0x6B, 0xDE, 0x8D}},
    {"ship.hst length", {0x02, 0x00, 0x00, 0x00}},
    {"ship.hst checksum", {0x21, 0xEC, 0xE9, 0xDA, 0x13, 0x94, 0x3F, 0x92}},
    {"mess.tmp length", {0x00, 0x00, 0x00, 0x00}},
    {"messpnt.tmp length", {0x02, 0x00, 0x00, 0x00}},
    {"mark checksum", {0x20, 0x19, 0x58, 0x63, 0xE8, 0xFD, 0x41, 0x2B}},
};

template <std::size_t N>
Bytes joined(const GoldenPart (&parts)[N]) {
    Bytes all;
    for (const GoldenPart& part : parts) all.insert(all.end(), part.bytes.begin(), part.bytes.end());
    return all;
}

template <std::size_t N>
::testing::AssertionResult sameAsGolden(const GoldenPart (&parts)[N], const Bytes& actual, std::size_t from) {
    std::size_t at = from;
    for (const GoldenPart& part : parts) {
        // Both ends are held within the actual bytes, so output that is too short gives a short or
        // empty piece and fails under the name of its field. Bytes past the last part are not
        // compared, which is why the test checks the journal's length first.
        Bytes piece(actual.begin() + static_cast<long>(std::min(at, actual.size())),
                    actual.begin() + static_cast<long>(std::min(at + part.bytes.size(), actual.size())));
        ::testing::AssertionResult same = sameBytes(part.bytes, piece);
        if (!same) return ::testing::AssertionFailure() << part.field << " at " << at << ": " << same.message();
        at += part.bytes.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(JournalFormat, TheJournalAndTheMarkOfATinyGameByteForByte) {
    const GameSnapshot game = tinyGame();
    platform::FileBytes written;
    ASSERT_TRUE(assembleJournal(game, written));
    const Bytes journal = bytesOfFile(written);
    ASSERT_EQ(journal.size(), joined(kTinyJournal).size());
    EXPECT_TRUE(sameAsGolden(kTinyJournal, journal, 0));

    unsigned char mark[kJournalMarkSize + kJournalChecksumSize];
    // The checksum passed in covers the journal without its last 8 bytes, so it is the same one
    // the journal ends with.
    assembleMark(game, journalChecksum(journal.data(), journal.size() - kJournalChecksumSize), mark);
    EXPECT_TRUE(sameAsGolden(kTinyMark, Bytes(mark, mark + sizeof mark), 0));

    // The reader takes the golden bytes, not only the writer's, apart.
    Bytes marked = joined(kTinyJournal);
    const Bytes markBytes = joined(kTinyMark);
    marked.insert(marked.end(), markBytes.begin(), markBytes.end());
    JournalContents contents;
    ASSERT_EQ(readJournalBytes(held(marked), contents), JournalReading::kWhole);
    EXPECT_TRUE(contents.complete);
    EXPECT_EQ(contents.header.turnLength, 1u);
    EXPECT_EQ(contents.header.shipBytesKept, 2u);
    EXPECT_EQ(contents.header.pointerFileLength, 2u);
    EXPECT_EQ(contents.mark.shipChecksum, game.shipChecksum);
    EXPECT_EQ(contents.mark.turnChecksum, game.turnChecksum);
    EXPECT_EQ(contents.shipBytes[0], 0x01);

    // Version 1, which had no mark, is still read, as pending.
    Bytes first = joined(kTinyJournal);
    // The version is covered by the checksum, which therefore has to be made again after the
    // change.
    putUInt16(first, 4, kJournalVersionWithoutMark);
    std::uint64_t sum = journalChecksum(first.data(), first.size() - kJournalChecksumSize);
    putUInt32(first, first.size() - 8, static_cast<std::uint32_t>(sum));
    putUInt32(first, first.size() - 4, static_cast<std::uint32_t>(sum >> 32));
    ASSERT_EQ(readJournalBytes(held(first), contents), JournalReading::kWhole);
    // The read of the marked journal left complete set in these same contents, so this also shows
    // that a new read resets it.
    EXPECT_FALSE(contents.complete);
    // Any other version is none this Drask can read.
    for (std::uint16_t version : {std::uint16_t{0}, std::uint16_t{3}, std::uint16_t{0xFFFF}}) {
        Bytes other = joined(kTinyJournal);
        // The checksum is not made again here, and still the answer is an unknown version and not
        // damage: the version is judged first.
        putUInt16(other, 4, version);
        EXPECT_EQ(readJournalBytes(held(other), contents), JournalReading::kUnknownVersion) << version;
    }
    // A mark whose checksum is wrong, or cut short, is no mark.
    for (std::size_t keep : {markBytes.size() - 1, std::size_t{4}}) {
        Bytes torn = joined(kTinyJournal);
        torn.insert(torn.end(), markBytes.begin(), markBytes.begin() + static_cast<long>(keep));
        ASSERT_EQ(readJournalBytes(held(torn), contents), JournalReading::kWhole) << keep;
        EXPECT_FALSE(contents.complete) << keep;
    }
    Bytes wrongMark = marked;
    // Byte 12 of the mark is the first of ship.hst's length, after 4 bytes of magic and 8 of
    // gen.hst's checksum. The journal before it stays whole.
    wrongMark[joined(kTinyJournal).size() + 12] ^= 1;
    ASSERT_EQ(readJournalBytes(held(wrongMark), contents), JournalReading::kWhole);
    EXPECT_FALSE(contents.complete);
}

// A change of the tiny game between the journal's writing and its reading.
struct Judgement {
    const char* what;
    bool marked;                      // the run had ended
    // Applied to the snapshot after the journal has been read, so it changes the game and not the
    // journal.
    void (*change)(GameSnapshot& now);
    JournalFinding finding;
};

void setShipByte(GameSnapshot& now, std::size_t at, unsigned char value) {
    now.shipBytes.bytes[at] = value;
    // The checksum is made again with the byte, to keep the snapshot as one read from files would
    // be. One byte is enough for the crew changes here: 200 becomes 150 because the high byte is 0
    // in both.
    now.shipChecksum = journalChecksum(now.shipBytes.bytes.get(), now.shipBytes.size);
}

// A game of two ship records (one a donor that gave crew) for the changes
// that a run may and may not make.
GameSnapshot twoShipGame() {
    Bytes ships = shipFileBytes({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 200}});
    ships.resize(2 + 2 * kFixtureShipRecord);
    const Bytes pointers = messagePointerBytes({{1, "-(r0000) One\r"}});
    return snapshotOf({'T', '7'}, ships, 14, &pointers);
}

TEST(JudgeJournal, EveryFindingFromTheJournalAndTheGameAlone) {
    // The same kind of change is judged by whether the run had ended. While pending, moved crew is
    // the run's own work; once marked, it came later, as the mark holds the final state. Another
    // gen.hst gives kOtherTurn for a pending journal and kEarlierTurn for a marked one.
    const Judgement cases[] = {
        {"pending, the game untouched", false, [](GameSnapshot&) {}, JournalFinding::kPending},
        {"pending, crew moved", false,
         [](GameSnapshot& now) { setShipByte(now, fixtureShipOffset(2) + kFixtureShipCrew, 150); },
         JournalFinding::kPending},
        {"pending, a report appended", false,
         [](GameSnapshot& now) {
             now.textFileLength += 20;
             Bytes more = messagePointerBytes({{1, "-(r0000) One\r"}, {3, "-(z0000) Report\r"}});
             now.pointerFileLength = static_cast<std::uint32_t>(more.size());
             now.pointerBytes = held(more);
         },
         JournalFinding::kPending},
        {"pending, a ship moved", false,
         [](GameSnapshot& now) { setShipByte(now, fixtureShipOffset(2) + kFixtureShipX, 11); },
         JournalFinding::kOtherTurn},
        {"pending, another gen.hst", false, [](GameSnapshot& now) { now.turnChecksum ^= 1; },
         JournalFinding::kOtherTurn},
        {"pending, mess.tmp shorter", false, [](GameSnapshot& now) { now.textFileLength = 3; },
         JournalFinding::kOtherTurn},
        {"pending, messpnt.tmp gone", false,
         [](GameSnapshot& now) {
             now.pointerFileLength = kAbsentFile;
             now.pointerBytes = platform::FileBytes{};
         },
         JournalFinding::kOtherTurn},
        {"marked, the game as the run left it", true, [](GameSnapshot&) {}, JournalFinding::kDone},
        {"marked, a ship's crew changed by hand", true,
         [](GameSnapshot& now) { setShipByte(now, fixtureShipOffset(1) + kFixtureShipCrew, 7); },
         JournalFinding::kChangedSince},
        {"marked, mess.tmp longer", true, [](GameSnapshot& now) { now.textFileLength += 1; },
         JournalFinding::kChangedSince},
        {"marked, messpnt.tmp shorter", true, [](GameSnapshot& now) { now.pointerFileLength -= 8; },
         JournalFinding::kChangedSince},
        {"marked, ship.hst longer", true, [](GameSnapshot& now) { now.shipFileLength += 1; },
         JournalFinding::kChangedSince},
        {"marked, another gen.hst of the same length", true, [](GameSnapshot& now) { now.turnChecksum ^= 1; },
         JournalFinding::kEarlierTurn},
        {"marked, gen.hst longer", true, [](GameSnapshot& now) { now.turnLength += 1; },
         JournalFinding::kEarlierTurn},
    };
    for (const Judgement& c : cases) {
        SCOPED_TRACE(c.what);
        GameSnapshot game = twoShipGame();
        platform::FileBytes written;
        ASSERT_TRUE(assembleJournal(game, written));
        Bytes journal = bytesOfFile(written);
        if (c.marked) {
            unsigned char mark[kJournalMarkSize + kJournalChecksumSize];
            // The mark is made from the same untouched snapshot as the journal, as if the run had
            // changed nothing, so the first marked case is judged done without a change.
            assembleMark(game, journalChecksum(journal.data(), journal.size() - kJournalChecksumSize), mark);
            journal.insert(journal.end(), mark, mark + sizeof mark);
        }
        JournalContents contents;
        JournalReading reading = readJournalBytes(held(journal), contents);
        ASSERT_EQ(reading, JournalReading::kWhole);
        c.change(game);
        EXPECT_EQ(judgeJournal(reading, contents, game, kCrewChanges), c.finding);
    }
}

TEST(JudgeJournal, WhatARunMayChangeIsWhatTheRunStates) {
    struct Case {
        const char* what;
        void (*change)(GameSnapshot& now);
        JournalFinding withCrewAndReports, withCrewOnly, withNothing;
    } cases[] = {
        {"crew moved", [](GameSnapshot& now) { setShipByte(now, fixtureShipOffset(2) + kFixtureShipCrew, 150); },
         JournalFinding::kPending, JournalFinding::kPending, JournalFinding::kOtherTurn},
        {"a report appended",
         [](GameSnapshot& now) {
             now.textFileLength += 16;
             Bytes more = messagePointerBytes({{1, "-(r0000) One\r"}, {3, "-(z0000) Report\r"}});
             now.pointerFileLength = static_cast<std::uint32_t>(more.size());
             now.pointerBytes = held(more);
         },
         JournalFinding::kPending, JournalFinding::kOtherTurn, JournalFinding::kOtherTurn},
        {"nothing changed", [](GameSnapshot&) {}, JournalFinding::kPending, JournalFinding::kPending,
         JournalFinding::kPending},
    };
    // Keeps the function that sets crew to 0, after which two records that differ only in crew are
    // equal, but allows no messages; an appended report then means another turn.
    const RunChanges crewOnly{kCrewChanges.forgetChangeableShipFields, false};
    // A function that clears nothing leaves the crew to be compared, so moved crew is no longer
    // allowed.
    const RunChanges nothing{[](SHIPDATA&) {}, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSnapshot game = twoShipGame();
        platform::FileBytes written;
        ASSERT_TRUE(assembleJournal(game, written));
        JournalContents contents;
        JournalReading reading = readJournalBytes(std::move(written), contents);
        ASSERT_EQ(reading, JournalReading::kWhole);
        c.change(game);
        EXPECT_EQ(judgeJournal(reading, contents, game, kCrewChanges), c.withCrewAndReports);
        EXPECT_EQ(judgeJournal(reading, contents, game, crewOnly), c.withCrewOnly);
        EXPECT_EQ(judgeJournal(reading, contents, game, nothing), c.withNothing);
    }
}

TEST(JudgeJournal, BytesThatAreNoJournalAreJudgedByWhatTheyAre) {
    JournalContents none;
    GameSnapshot game = tinyGame();
    EXPECT_EQ(judgeJournal(JournalReading::kDamaged, none, game, kCrewChanges), JournalFinding::kDamaged);
    EXPECT_EQ(judgeJournal(JournalReading::kUnknownVersion, none, game, kCrewChanges),
              JournalFinding::kUnknownVersion);
}

TEST(MarkJournal, AMarkedJournalTellsTheRunThatLeftItFromAnyLaterGame) {
    SmallGame game;
    GameSnapshot before;
    // The snapshot has to come before the journal, and the journal before the first change: it can
    // give back only the state it was made from.
    ASSERT_TRUE(takeSnapshot(before));
    WrittenJournal written;
    ASSERT_TRUE(writeJournal(before, written));
    changeAsARunDoes();
    // The mark records the files as they are now, so it comes after the last change. Marked
    // earlier, the journal would give kChangedSince for the run's own work.
    ASSERT_TRUE(markJournalComplete(written));
    JournalContents contents;
    EXPECT_EQ(findJournalNow(contents), JournalFinding::kDone);
    EXPECT_TRUE(contents.complete);
    // Undone from the marked journal: the files as before the run.
    ASSERT_TRUE(applyJournal(contents));
    // The mark does not stop applyJournal(): a completed run is undone, and its journal removed,
    // just like a pending one.
    EXPECT_TRUE(sameFiles(game.before, game.files()));
    EXPECT_FALSE(fileExists(game.journal()));
}

}  // namespace
