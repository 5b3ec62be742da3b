/*
 * Puts journals built in memory through the reader, whole at first, then cut, flipped, extended or
 * given another version, and compares what comes back with what went in. The helpers build on one
 * another: a mark and a rollback record are both made from the checksum of the journal they
 * follow, so withMark and recordAfter read that journal first, and a rollback step is made from
 * the checksum of its record. Behind the journal's own length comes either a mark, or a record and
 * then its step. A fault behind a current journal loses only that tail, never the journal.
 */
#include "JournalFormat.h"

#include <gtest/gtest.h>

#include "JournalTestSupport.h"

namespace {

JournalReading readingOf(const Bytes& bytes, JournalContents& contents) {
    return readJournalBytes(fileBytesOf(bytes), contents);
}

// The first argument is taken by value, so one journal can be joined with many different tails and
// stays as it was.
Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The mark is made from the journal's own checksum, which only a reading gives, so a journal that
// does not read whole fails here and not later in the caller. EXPECT is used because gtest's
// ASSERT macros cannot return from a function that has a value to give back.
Bytes withMark(const Bytes& journal) {
    JournalContents contents;
    EXPECT_EQ(readingOf(journal, contents), JournalReading::kWhole);
    HostFileStates after;
    // The value 77 is looked for again as mark.turnChecksum in the cut test, which shows that the
    // mark's fields are read back and not just its presence.
    after.turnChecksum = 77;
    after.ships = FileState{53502, 1};
    unsigned char mark[kMarkBytes];
    assembleMark(after, contents.checksum, mark);
    Bytes marked = journal;
    marked.insert(marked.end(), mark, mark + kMarkBytes);
    return marked;
}

TEST(JournalFormat, AJournalReadsBackAsThePlanAndTheFilesBefore) {
    JournaledGame game = smallJournaledGame();
    Bytes journal = game.journalBytes();
    JournalContents contents;
    ASSERT_EQ(readingOf(journal, contents), JournalReading::kWhole);
    EXPECT_FALSE(contents.marked);
    EXPECT_EQ(contents.prefix.journalLength, journal.size());
    EXPECT_EQ(contents.prefix.turnLength, game.turn.size());
    EXPECT_EQ(contents.body.textFileLength, game.texts.size());
    // Of ship.hst as a whole the body keeps a length and a checksum, and its old bytes are held
    // only for the ships written. The pointer file is different: its old bytes are in the journal
    // in full, as the comparison below checks.
    EXPECT_TRUE(stateOf(game.ships) == (FileState{contents.body.shipFileLength, contents.body.shipChecksum}));
    ASSERT_EQ(contents.body.pointerFileLength, game.pointers.size());
    EXPECT_EQ(Bytes(contents.pointerBytes, contents.pointerBytes + game.pointers.size()), game.pointers);

    // The walk gives ships first and reports after them, and a false return ends each kind. The
    // loop therefore runs nextShip dry before the first nextReport.
    JournalWalk walk(contents);
    ShipImages ship;
    std::vector<int> numbers;
    while (walk.nextShip(ship)) {
        numbers.push_back(ship.shipNumber);
        ASSERT_EQ(ship.imageCount, 1);
        // finalImage counts from 1, so a ship with a single image has 1 here, not 0.
        EXPECT_EQ(ship.finalImage, 1);
        std::size_t at = fixtureShipOffset(ship.shipNumber);
        // The plan leaves game.ships untouched, so the fixture still holds the records from before
        // the run. The two sides take their lengths from different constants, and the comparison
        // fails too if those ever drift apart.
        EXPECT_EQ(Bytes(ship.before, ship.before + kShipRecordSize),
                  Bytes(game.ships.begin() + long(at), game.ships.begin() + long(at + kFixtureShipRecord)));
    }
    // The order is that of the plan's steps, not of the ship numbers: 9 was written before 7.
    EXPECT_EQ(numbers, (std::vector<int>{3, 9, 7}));
    JournalReport report;
    ASSERT_TRUE(walk.nextReport(report));
    EXPECT_EQ(report.player, 3);
    ASSERT_EQ(report.length, game.steps[3].text.size());
    EXPECT_EQ(report.encoded[0], '-' + kEncodingShift) << "texts are kept as mess.tmp holds them";
    ASSERT_TRUE(walk.nextReport(report));
    EXPECT_EQ(report.player, 4);
    EXPECT_FALSE(walk.nextReport(report));
}

TEST(JournalFormat, AShipWrittenTwiceKeepsEachImageOnceAndItsLast) {
    JournaledGame game = smallJournaledGame();
    // Three writes leave two images, 190 and 180, because the third write repeats the first.
    // finalImage must then point back to image 1; taking the last image stored would give 180,
    // which is not how the ship ended.
    game.steps = {{3, 190, ""}, {3, 180, ""}, {3, 190, ""}};
    JournalContents contents;
    ASSERT_EQ(readingOf(game.journalBytes(), contents), JournalReading::kWhole);
    JournalWalk walk(contents);
    ShipImages ship;
    ASSERT_TRUE(walk.nextShip(ship));
    EXPECT_EQ(ship.imageCount, 2);
    EXPECT_EQ(ship.finalImage, 1) << "190 is the first image written and the last";
    EXPECT_FALSE(walk.nextShip(ship));
}

// The length a run counts on before it asks the disk for room is the length
// of the journal it then writes.
TEST(JournalFormat, TheLengthWorkedOutAheadIsTheLengthAssembled) {
    struct Case {
        const char* name;
        // In a step with a ship the second number is the crew, so {9, 80, ""} gives ship 9 a crew
        // of 80. With ship 0 the step is a report and the same number is the player, so {0, 3, ""}
        // is an empty report to player 3, which still counts in the length.
        std::vector<PlanStep> steps;
        bool pointerFile;
    } cases[] = {
        {"ships and reports", smallJournaledGame().steps, true},
        {"a ship written with two images", {{3, 190, ""}, {3, 180, ""}, {3, 190, ""}}, true},
        {"reports only", {{0, 3, "-(z0000) A\r"}, {0, 3, ""}}, true},
        {"ships only, no pointer file", {{9, 80, ""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JournaledGame game = smallJournaledGame();
        game.steps = c.steps;
        if (!c.pointerFile) game.pointers.clear();
        RunPlan plan;
        game.fillPlan(plan);
        // A missing pointer file is passed as kAbsentFile and not as length 0, so that a file that
        // is absent and one that is empty stay two different things.
        std::uint32_t pointerLength = c.pointerFile ? static_cast<std::uint32_t>(game.pointers.size()) : kAbsentFile;
        EXPECT_EQ(journalLengthFor(plan, pointerLength), game.journal().size);
    }
}

TEST(JournalFormat, EveryCutLengthIsDamagedAndAPartMarkIsNoMark) {
    Bytes journal = smallJournaledGame().journalBytes();
    Bytes marked = withMark(journal);
    for (std::size_t length = 0; length < marked.size(); ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
        JournalContents contents;
        JournalReading reading = readingOf(Bytes(marked.begin(), marked.begin() + long(length)), contents);
        // The loop starts at no bytes at all and stops one short of the full mark. Below
        // journal.size() part of the journal itself is gone; from there on the journal is complete
        // and is followed by nothing or by part of a mark, which leaves it whole but unmarked.
        if (length < journal.size()) {
            EXPECT_EQ(reading, JournalReading::kDamaged);
        } else {
            EXPECT_EQ(reading, JournalReading::kWhole);
            EXPECT_FALSE(contents.marked);
        }
    }
    JournalContents contents;
    ASSERT_EQ(readingOf(marked, contents), JournalReading::kWhole);
    EXPECT_TRUE(contents.marked);
    EXPECT_EQ(contents.mark.turnChecksum, 77u);
}

// The journal as version 4 wrote it: the same layout, its version and
// checksum apart.
Bytes asVersionFour(Bytes journal) {
    // The version sits in bytes 4 and 5, low byte first.
    journal[4] = static_cast<std::uint8_t>(kJournalVersionWithoutRecord);
    journal[5] = 0;
    // The checksum covers all bytes before itself, the version included, so it is worked out after
    // the version is changed. With the old sum the journal would read as damaged, and the version
    // 4 cases that expect damage would pass for the wrong reason.
    std::uint64_t sum = journalChecksum(journal.data(), journal.size() - kJournalChecksumSize);
    for (std::size_t b = 0; b < kJournalChecksumSize; ++b)
        journal[journal.size() - kJournalChecksumSize + b] = static_cast<std::uint8_t>(sum >> (8 * b));
    return journal;
}

// A rollback's record after `journal`: the pointer file found, the one to
// be made, mess.tmp's lengths.
Bytes recordAfter(const Bytes& journal, const Bytes& found, const Bytes& made, std::uint64_t* checksum = nullptr) {
    JournalContents contents;
    EXPECT_EQ(readingOf(journal, contents), JournalReading::kWhole);
    RollbackRecordSource source;
    source.journalChecksum = contents.checksum;
    // The source holds bare addresses, so found and made have to live until the record is
    // assembled. Temporaries given by a caller do, as they last to the end of the caller's full
    // expression.
    source.pointersFound = found.data();
    source.pointersFoundSize = found.size();
    source.pointersMade = made.data();
    source.pointersMadeSize = made.size();
    source.textsFound = 40;
    source.textsCutTo = 20;
    platform::FileBytes record;
    std::uint64_t sum = 0;
    EXPECT_TRUE(assembleRollbackRecord(source, record, sum));
    if (checksum) *checksum = sum;
    return Bytes(record.bytes.get(), record.bytes.get() + record.size);
}

Bytes stepAfter(std::uint64_t recordChecksum) {
    unsigned char step[kRollbackStepBytes];
    assembleRollbackStep(recordChecksum, step);
    return Bytes(step, step + kRollbackStepBytes);
}

// Past the journal's length version 4 holds only a mark: a part of one is a
// run stopped while marking, anything longer is no journal Drask wrote.
// Version 5 may hold a rollback's record there instead, and a record cut
// short is a rollback stopped while recording: bytes past a mark's length
// never make it damaged, which would have its turn worked again on files
// that rollback had begun to put back.
TEST(JournalFormat, PastTheJournalAMarkOrARecordAndNothingElseCounts) {
    Bytes journal = smallJournaledGame().journalBytes();
    Bytes marked = withMark(journal);
    Bytes four = asVersionFour(journal);
    Bytes fourMarked = withMark(four);
    // Longer than a mark.
    Bytes record = recordAfter(journal, Bytes(26, 1), Bytes(18, 2));
    const struct {
        const char* what;
        Bytes bytes;
        JournalReading reading;
        // A mark counts only when it is the whole tail. In the current version one byte more
        // leaves the journal whole but unmarked, while in version 4 the same byte makes it
        // damaged.
        bool marked;
        // A record counts only behind the journal it was made for: the one made from the version 4
        // bytes carries another journal checksum, so behind the current journal it is passed over.
        bool recorded;
    } cases[] = {
        {"the mark", marked, JournalReading::kWhole, true, false},
        {"version 4, the mark", fourMarked, JournalReading::kWhole, true, false},
        {"version 4, a byte past the mark", joined(fourMarked, {0}), JournalReading::kDamaged, false, false},
        {"version 4, a second mark", joined(fourMarked, Bytes(fourMarked.end() - long(kMarkBytes), fourMarked.end())),
         JournalReading::kDamaged, false, false},
        {"version 4, a mark's length and a byte of garbage", joined(four, Bytes(kMarkBytes + 1, 0x44)),
         JournalReading::kDamaged, false, false},
        {"version 4, a record", joined(four, record), JournalReading::kDamaged, false, false},
        {"a byte past the mark", joined(marked, {0}), JournalReading::kWhole, false, false},
        {"a mark's length and a byte of garbage", joined(journal, Bytes(kMarkBytes + 1, 0x44)),
         JournalReading::kWhole, false, false},
        {"a record", joined(journal, record), JournalReading::kWhole, false, true},
        {"a record of another journal", joined(journal, recordAfter(four, {0, 0}, {0, 0})), JournalReading::kWhole,
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JournalContents contents;
        EXPECT_EQ(readingOf(c.bytes, contents), c.reading);
        EXPECT_EQ(contents.marked, c.marked);
        EXPECT_EQ(contents.record.present, c.recorded);
    }
}

// A record reads back as written; cut anywhere it is none, and its step,
// cut anywhere or after another record, is not done.
TEST(JournalFormat, ARecordAndItsStepReadBackWholeOrNotAtAll) {
    Bytes journal = smallJournaledGame().journalBytes();
    // The two pointer files differ in length, 18 bytes found and 10 made, so a reader that mixed
    // up their sizes or their order would be caught.
    const Bytes found{2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9};
    const Bytes made{1, 0, 9, 9, 9, 9, 9, 9, 9, 9};
    std::uint64_t sum = 0;
    Bytes record = recordAfter(journal, found, made, &sum);
    Bytes stepped = joined(joined(journal, record), stepAfter(sum));
    JournalContents contents;
    ASSERT_EQ(readingOf(stepped, contents), JournalReading::kWhole);
    ASSERT_TRUE(contents.record.present);
    EXPECT_TRUE(contents.record.pointersDone);
    EXPECT_FALSE(contents.marked);
    EXPECT_EQ(Bytes(contents.record.pointersFound, contents.record.pointersFound + found.size()), found);
    EXPECT_EQ(Bytes(contents.record.pointersMade, contents.record.pointersMade + made.size()), made);
    EXPECT_EQ(contents.record.head.textsFound, 40u);
    EXPECT_EQ(contents.record.head.textsCutTo, 20u);
    EXPECT_EQ(contents.record.checksum, sum);

    // Shorter cuts are the business of the cut test above, so this one starts where the journal
    // ends. The record appears once its last byte is there; the step never does, since the loop
    // stops one byte before the step is complete.
    for (std::size_t length = journal.size(); length < stepped.size(); ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
        JournalContents cut;
        ASSERT_EQ(readingOf(Bytes(stepped.begin(), stepped.begin() + long(length)), cut), JournalReading::kWhole);
        EXPECT_EQ(cut.record.present, length >= journal.size() + record.size());
        EXPECT_FALSE(cut.record.pointersDone);
    }
    JournalContents otherStep;
    ASSERT_EQ(readingOf(joined(joined(journal, record), stepAfter(sum + 1)), otherStep), JournalReading::kWhole);
    EXPECT_TRUE(otherStep.record.present);
    EXPECT_FALSE(otherStep.record.pointersDone) << "a step belongs to one record";
    Bytes changed = joined(journal, record);
    // The byte changed is the fourth one past the record's head. The head stays as written, so the
    // check has to cover what follows it as well.
    changed[journal.size() + kRollbackRecordHeadSize + 3] ^= 1;
    JournalContents damaged;
    ASSERT_EQ(readingOf(changed, damaged), JournalReading::kWhole);
    EXPECT_FALSE(damaged.record.present) << "a byte changed";
}

// A run writes each ship's images in one group. Two groups of one ship,
// with a checksum that holds, come from no run of Drask: damaged.
TEST(JournalFormat, AShipNamedTwiceIsDamaged) {
    Bytes journal = smallJournaledGame().journalBytes();
    JournalContents contents;
    ASSERT_EQ(readingOf(journal, contents), JournalReading::kWhole);
    JournalWalk walk(contents);
    ShipImages first, ship;
    ASSERT_TRUE(walk.nextShip(first));
    ASSERT_TRUE(walk.nextShip(ship));
    // ship.before points just past the head of its group, so going back by the head's size gives
    // the offset of the ship number. The second group, ship 9, is renamed to 3 there, low byte
    // first.
    std::size_t head = static_cast<std::size_t>(ship.before - contents.bytes.bytes.get()) - kShipImagesHeadSize;
    journal[head] = static_cast<std::uint8_t>(first.shipNumber & 0xFF);
    journal[head + 1] = static_cast<std::uint8_t>(first.shipNumber >> 8);
    // The sum is made again over the changed bytes. Otherwise the checksum alone would give
    // kDamaged, and the test would say nothing about a ship named twice.
    std::size_t summed = journal.size() - kJournalChecksumSize;
    std::uint64_t checksum = journalChecksum(journal.data(), summed);
    for (std::size_t k = 0; k < kJournalChecksumSize; ++k)
        journal[summed + k] = static_cast<std::uint8_t>(checksum >> (8 * k));
    EXPECT_EQ(readingOf(journal, contents), JournalReading::kDamaged);
}

TEST(JournalFormat, EveryFlippedByteIsDamagedOrAnotherVersionOrNoMark) {
    Bytes journal = smallJournaledGame().journalBytes();
    Bytes marked = withMark(journal);
    for (std::size_t at = 0; at < marked.size(); ++at) {
        SCOPED_TRACE("byte " + std::to_string(at) + " flipped");
        Bytes flipped = marked;
        // The bit chosen matters at the version: 5 becomes 69, which is unknown, whereas flipping
        // the lowest bit would give 4, a version that is still read.
        flipped[at] ^= 0x40;
        JournalContents contents;
        JournalReading reading = readingOf(flipped, contents);
        if (at == 4 || at == 5)
            EXPECT_EQ(reading, JournalReading::kOtherVersion) << "the prefix's version is read as it stands";
        else if (at < journal.size())
            EXPECT_EQ(reading, JournalReading::kDamaged);
        else
            EXPECT_TRUE(reading == JournalReading::kWhole && !contents.marked);
    }
}

// The first 18 bytes of a version-2 journal, as that version wrote them
// (magic, version, journal length, gen.hst's length and checksum), then a
// header and body this version does not know.
Bytes journalOfVersion(std::uint16_t version, std::uint32_t journalLength, std::size_t fileLength) {
    Bytes bytes(fileLength, 0xA5);
    // Numbers go in low byte first whatever the machine's own order: 300 at offset 6 becomes 2C 01
    // 00 00. The last put ends at byte 18, so fileLength must be at least that.
    auto put = [&bytes](std::size_t at, std::uint64_t value, int width) {
        for (int k = 0; k < width; ++k) bytes[at + std::size_t(k)] = static_cast<std::uint8_t>(value >> (8 * k));
    };
    put(0, kJournalMagic, 4);
    put(4, version, 2);
    put(6, journalLength, 4);
    put(10, 6, 4);
    put(14, 0x12345678, 4);
    return bytes;
}

TEST(JournalFormat, TheFrozenPrefixIsReadFromAnyVersion) {
    struct Case {
        const char* what;
        std::uint16_t version;
        std::size_t fileLength;
        // For another version, marked means no more than a file longer than its stated journal
        // length. With 300 stated, a file of 300 bytes is pending and one of 301 or 340 is marked,
        // though the bytes behind are mere filler.
        bool marked;
    } cases[] = {
        {"version 2, pending", 2, 300, false},
        {"version 2, marked", 2, 340, true},
        {"version 1", 1, 300, false},
        {"a future version, pending", 9, 300, false},
        {"a future version, marked", 9, 301, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JournalContents contents;
        ASSERT_EQ(readingOf(journalOfVersion(c.version, 300, c.fileLength), contents), JournalReading::kOtherVersion);
        EXPECT_EQ(contents.prefix.version, c.version);
        EXPECT_EQ(contents.prefix.turnLength, 6u);
        EXPECT_EQ(contents.prefix.turnChecksum, 0x12345678u);
        EXPECT_EQ(contents.marked, c.marked);
    }
}

}  // namespace
