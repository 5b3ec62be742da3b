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
    SmallGame() : scope_(fixture.gameDir()) {
        Bytes ships = shipFileBytes({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 200}});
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

    GameFixture fixture;
    Files before;

private:
    GameDirScope scope_;
};

::testing::AssertionResult sameFiles(const SmallGame::Files& expected, const SmallGame::Files& actual) {
    for (auto pair : {std::make_pair(&expected.ships, &actual.ships), std::make_pair(&expected.texts, &actual.texts),
                      std::make_pair(&expected.pointers, &actual.pointers)}) {
        ::testing::AssertionResult same = sameBytes(*pair.first, *pair.second);
        if (!same) return same;
    }
    return ::testing::AssertionSuccess();
}

// What a crew pass may change, as the run driver states it.
const RunChanges kCrewChanges{[](SHIPDATA& ship) { ship.crew = 0; }};

JournalFinding findJournalNow(JournalContents& contents) {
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
    std::unique_ptr<SHIPDATA[]> ships(loadShips());
    ASSERT_TRUE(ships);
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
    Bytes bytes(45);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::uint64_t whole = journalChecksum(bytes.data(), bytes.size());
    EXPECT_EQ(journalChecksum(bytes.data() + 16, bytes.size() - 16, journalChecksum(bytes.data(), 16)), whole);
    EXPECT_NE(journalChecksum(bytes.data(), bytes.size() - 1), whole) << "one byte fewer";
    // Any change of one word's bytes, and of a byte left over after the words.
    for (std::size_t word = 0; word < bytes.size(); word += 8) {
        for (std::uint8_t pattern : {0x01, 0x80, 0xFF}) {
            Bytes changed = bytes;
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
    for (std::size_t more : {std::size_t{1}, kJournalMarkSize + kJournalChecksumSize}) {
        Bytes longer = journal;
        longer.resize(journal.size() + more, 0);
        ASSERT_TRUE(decodeJournal(fileBytesOf(longer), contents)) << more << " bytes more";
        EXPECT_FALSE(contents.complete) << more << " bytes more";
    }
    Bytes tooLong = journal;
    tooLong.resize(journal.size() + kJournalMarkSize + kJournalChecksumSize + 1, 0);
    EXPECT_FALSE(decodeJournal(fileBytesOf(tooLong), contents)) << "more than a mark more";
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
        if (c.at == 4)
            putUInt16(changed, c.at, static_cast<std::uint16_t>(c.value));
        else
            putUInt32(changed, c.at, c.value);
        std::uint64_t checksum = journalChecksum(changed.data(), changed.size() - 8);
        putUInt32(changed, changed.size() - 8, static_cast<std::uint32_t>(checksum));
        putUInt32(changed, changed.size() - 4, static_cast<std::uint32_t>(checksum >> 32));
        JournalContents contents;
        EXPECT_FALSE(decodeJournal(fileBytesOf(changed), contents));
    }
}

TEST(FindJournal, TellsAJournalOfThisTurnFromAnyOther) {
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
    makeDirectory(game.journal());
    EXPECT_EQ(findJournalNow(contents), JournalFinding::kUnreadable) << "a folder in the journal's place";
}

TEST(ApplyJournal, PutsTheFilesBackAsTheyWereAndCanBeRepeated) {
    SmallGame game;
    ASSERT_TRUE(writeJournal());
    const Bytes journal = readBytes(game.journal());
    changeAsARunDoes();
    ASSERT_FALSE(sameFiles(game.before, game.files()));

    JournalContents contents;
    ASSERT_EQ(findJournalNow(contents), JournalFinding::kPending);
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
    ASSERT_TRUE(platform::truncateFile(game.fixture.gameFile("mess.tmp").c_str(),
                                       static_cast<long>(game.before.texts.size())));
    ASSERT_EQ(findJournalNow(again), JournalFinding::kPending) << "a half-applied journal still applies";
    ASSERT_TRUE(applyJournal(again));
    EXPECT_TRUE(sameFiles(game.before, game.files()));
}

TEST(WriteJournal, MessageFilesThatAreNotThereStayAway) {
    SmallGame game;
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
    makeSymlink("/dev/full", game.journal());
    EXPECT_FALSE(writeJournal());
    EXPECT_FALSE(isSymbolicLink(game.journal()));
    EXPECT_FALSE(fileExists(game.journal()));
}

}  // namespace
