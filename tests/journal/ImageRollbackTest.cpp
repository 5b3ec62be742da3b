#include "ImageRollback.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "JournalTestSupport.h"

namespace {

// The host files as a rollback reads them.
struct Files {
    Bytes ships, texts, pointers;
};

// Both message files are marked as there, so an empty vector means an empty file and not an absent
// one.
RollbackInputs inputsOf(const Files& f) {
    RollbackInputs now;
    now.ships = fileBytesOf(f.ships);
    now.texts = fileBytesOf(f.texts);
    now.pointers = fileBytesOf(f.pointers);
    now.textsThere = now.pointersThere = true;
    return now;
}

// The rollback's changes made on the files in memory.
Files appliedTo(const Files& f, const RollbackPlan& plan) {
    Files out = f;
    for (int r = 0; r < plan.restoreCount; ++r)
        std::copy(plan.restores[r].image, plan.restores[r].image + kShipRecordSize,
                  out.ships.begin() + long(fixtureShipOffset(plan.restores[r].shipNumber)));
    if (plan.messages.rewritePointers || plan.messages.cutPointers)
        out.pointers = Bytes(plan.messages.pointers.bytes.get(), plan.messages.pointers.bytes.get() + plan.messages.pointers.size);
    if (plan.messages.cutTexts) out.texts.resize(plan.messages.textLength);
    return out;
}

// Sends a message as sendMessage does, into files in memory: the text at the
// end, the entry after the count, the count raised.
void appendMessage(Files& f, std::uint16_t player, const std::string& text) {
    std::uint16_t count = static_cast<std::uint16_t>(f.pointers[0] | (f.pointers[1] << 8));
    // Offsets in the entries count from 1: a text added to a file of 26 bytes starts at offset 27.
    std::uint32_t offset = static_cast<std::uint32_t>(f.texts.size() + 1);
    for (char c : text) f.texts.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(c) + 13));
    // The entries follow a two-byte count and take 8 bytes each: with 2 messages counted the new
    // one starts at byte 18, and the file must hold at least 26 bytes. A slot that is already
    // there past the count is written over.
    std::size_t at = 2 + 8 * std::size_t(count);
    if (f.pointers.size() < at + 8) f.pointers.resize(at + 8);
    unsigned char entry[8];
    MessageEntryShape shape{player, offset, static_cast<std::uint16_t>(text.size())};
    ByteFieldWriter writer(entry, 8);
    messageEntryFields(writer, shape);
    std::copy(entry, entry + 8, f.pointers.begin() + long(at));
    ++count;
    f.pointers[0] = static_cast<std::uint8_t>(count & 0xFF);
    f.pointers[1] = static_cast<std::uint8_t>(count >> 8);
}

void setCrew(Files& f, int ship, std::uint16_t crew) { setShipCrewIn(f.ships, ship, crew); }

// The rollback's verdict on `now`, a game whose ship `ship` may have been
// changed since the run: put back, the run's ship file comes back; refused,
// nothing changes and the ship is named.
void expectShipVerdict(const JournaledGame& game, const Files& now, int ship, RollbackVerdict verdict) {
    JournalContents journal;
    ASSERT_EQ(readJournalBytes(game.journal(), journal), JournalReading::kWhole);
    RollbackPlan plan;
    decideRollback(journal, inputsOf(now), plan);
    EXPECT_EQ(plan.verdict, verdict);
    if (verdict == RollbackVerdict::kPutBack) {
        EXPECT_TRUE(sameBytes(game.ships, appliedTo(now, plan).ships, shipFieldAt));
    } else {
        EXPECT_EQ(plan.ship, ship);
        EXPECT_TRUE(plan.changesNothing());
    }
}

// What the run of smallJournaledGame() does to the files, its first `steps`
// steps of it.
Files afterSteps(const JournaledGame& game, std::size_t steps) {
    Files f{game.ships, game.texts, game.pointers};
    for (std::size_t k = 0; k < steps && k < game.steps.size(); ++k) {
        const PlanStep& s = game.steps[k];
        if (s.ship)
            setCrew(f, s.ship, s.crewOrPlayer);
        else
            appendMessage(f, s.crewOrPlayer, s.text);
    }
    return f;
}

std::uint16_t countOf(const Files& f) { return static_cast<std::uint16_t>(f.pointers[0] | (f.pointers[1] << 8)); }

void setCount(Files& f, std::uint16_t count) {
    f.pointers[0] = static_cast<std::uint8_t>(count & 0xFF);
    f.pointers[1] = static_cast<std::uint8_t>(count >> 8);
}

Bytes entryBytes(const Files& f, long k) {
    auto at = f.pointers.begin() + 2 + 8 * (k - 1);
    return Bytes(at, at + 8);
}

void putEntryBytes(Files& f, long k, const Bytes& entry) {
    std::copy(entry.begin(), entry.end(), f.pointers.begin() + 2 + 8 * (k - 1));
}

// Deletes message k as deleteMessage does: the last entry moves into its
// place, and its old bytes stay behind the lowered count.
void deleteEntry(Files& f, long k) {
    long count = countOf(f);
    if (k == count)
        putEntryBytes(f, k, Bytes(8, 0));
    else
        putEntryBytes(f, k, entryBytes(f, count));
    setCount(f, static_cast<std::uint16_t>(count - 1));
}

void swapEntries(Files& f, long a, long b) {
    Bytes first = entryBytes(f, a);
    putEntryBytes(f, a, entryBytes(f, b));
    putEntryBytes(f, b, first);
}

// The pointer file before the run with `entries` (their bytes) after its
// count, as the rollback rebuilds it.
Bytes pointersWith(const Bytes& before, const std::vector<Bytes>& entries) {
    Files f{{}, {}, before};
    if (f.pointers.size() < 2 + 8 * entries.size()) f.pointers.resize(2 + 8 * entries.size());
    setCount(f, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t k = 0; k < entries.size(); ++k) putEntryBytes(f, long(k) + 1, entries[k]);
    return f.pointers;
}

TEST(ImageRollback, PutsBackOnlyDrasksOwnWorkAndKeepsOthers) {
    JournaledGame game = smallJournaledGame();
    game.steps.insert(game.steps.begin() + 1, PlanStep{3, 180, ""});  // ship 3 written twice
    const Files before{game.ships, game.texts, game.pointers};
    const std::size_t all = game.steps.size();
    const Files done = afterSteps(game, all);  // messages 3 and 4 are Drask's
    const Bytes one = entryBytes(before, 1), two = entryBytes(before, 2);
    const std::string other = "-(o0000) Other\r";
    // A message of another add-on, sent after `f` as sendMessage sends it.
    auto withOther = [&](Files f) {
        appendMessage(f, 5, other);
        return f;
    };
    // The game before the run with these messages, mess.tmp as `texts`.
    auto beforeWith = [&](const std::vector<Bytes>& entries, const Bytes& texts) {
        Files f = before;
        f.pointers = pointersWith(before.pointers, entries);
        f.texts = texts;
        return f;
    };

    struct Case {
        const char* what;
        std::function<Files()> files;
        RollbackVerdict verdict;
        std::function<Files()> expected;  // what the rollback leaves
        long message;                     // the message a refusal names
    };
    Case cases[] = {
        {"nothing written yet", [&] { return before; }, RollbackVerdict::kPutBack, [&] { return before; }, 0},
        {"every step written", [&] { return done; }, RollbackVerdict::kPutBack, [&] { return before; }, 0},
        {"stopped after ship 3's second image", [&] { return afterSteps(game, 2); }, RollbackVerdict::kPutBack,
         [&] { return before; }, 0},
        {"a power cut kept some of the crew writes", [&] {
             Files f = done;
             setCrew(f, 9, 120);
             return f;
         }, RollbackVerdict::kPutBack, [&] { return before; }, 0},
        {"the count raised, the entry not written", [&] {
             Files f = afterSteps(game, all - 1);
             setCount(f, static_cast<std::uint16_t>(countOf(f) + 1));
             return f;
         }, RollbackVerdict::kPutBack, [&] { return before; }, 0},
        {"the entry written, its text cut short", [&] {
             Files f = done;
             f.texts.resize(f.texts.size() - 5);
             return f;
         }, RollbackVerdict::kPutBack, [&] { return before; }, 0},
        {"another add-on's message after Drask's", [&] { return withOther(done); }, RollbackVerdict::kPutBack,
         [&] {
             // Kept, moved down to follow the earlier messages; Drask's
             // texts stay as bytes no entry refers to.
             Files sent = withOther(done);
             return beforeWith({one, two, entryBytes(sent, 5)}, sent.texts);
         }, 0},
        {"another add-on's message after a run stopped before its reports",
         [&] { return withOther(afterSteps(game, 4)); }, RollbackVerdict::kPutBack, [&] {
             Files expected = withOther(afterSteps(game, 4));
             expected.ships = before.ships;
             return expected;
         }, 0},
        {"the same player and length as Drask's first report, sent after a run stopped before its reports", [&] {
             Files f = afterSteps(game, 4);
             std::string same(game.steps[4].text.size(), 'x');
             appendMessage(f, game.steps[4].crewOrPlayer, same);
             return f;
         }, RollbackVerdict::kPutBack, [&] {
             Files expected = afterSteps(game, 4);
             appendMessage(expected, game.steps[4].crewOrPlayer, std::string(game.steps[4].text.size(), 'x'));
             expected.ships = before.ships;
             return expected;
         }, 0},
        {"an earlier message deleted: Drask's last report moves into its slot", [&] {
             Files f = done;
             deleteEntry(f, 1);
             return f;
         }, RollbackVerdict::kPutBack, [&] { return beforeWith({two}, before.texts); }, 0},
        {"one of Drask's reports deleted", [&] {
             Files f = withOther(done);
             deleteEntry(f, 3);
             return f;
         }, RollbackVerdict::kPutBack, [&] {
             Files sent = withOther(done);
             return beforeWith({one, two, entryBytes(sent, 5)}, sent.texts);
         }, 0},
        {"the messages reordered", [&] {
             Files f = withOther(done);
             swapEntries(f, 1, 4);
             swapEntries(f, 2, 5);
             return f;
         }, RollbackVerdict::kPutBack, [&] {
             Files sent = withOther(done);
             return beforeWith({entryBytes(sent, 5), one, two}, sent.texts);
         }, 0},
        {"an earlier message given to another player", [&] {
             Files f = done;
             f.pointers[2] ^= 1;
             return f;
         }, RollbackVerdict::kPutBack, [&] {
             Bytes edited = one;
             edited[0] ^= 1;
             return beforeWith({edited, two}, before.texts);
         }, 0},
        {"another program changed a planned record", [&] {
             Files f = done;
             f.ships[fixtureShipOffset(9) + kFixtureShipName] ^= 0x20;
             return f;
         }, RollbackVerdict::kShipChangedByOthers, nullptr, 0},
        {"Drask's report given to another player", [&] {
             Files f = done;
             f.pointers[2 + 8 * 3] ^= 1;
             return f;
         }, RollbackVerdict::kMessagesChangedByOthers, nullptr, 4},
        {"another program's entry points into Drask's texts", [&] {
             Files f = withOther(done);
             std::uint32_t inside = static_cast<std::uint32_t>(before.texts.size() + 3);
             std::size_t at = 2 + 8 * 4 + 2;
             for (int k = 0; k < 4; ++k) f.pointers[at + std::size_t(k)] = static_cast<std::uint8_t>(inside >> (8 * k));
             return f;
         }, RollbackVerdict::kMessagesChangedByOthers, nullptr, 5},
        {"messpnt.tmp counts a message it does not hold", [&] {
             Files f = withOther(done);
             setCount(f, static_cast<std::uint16_t>(countOf(f) + 3));
             return f;
         }, RollbackVerdict::kPointerFileDamaged, nullptr, 6},
    };

    JournalContents journal;
    ASSERT_EQ(readJournalBytes(game.journal(), journal), JournalReading::kWhole);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files now = c.files();
        RollbackPlan plan;
        decideRollback(journal, inputsOf(now), plan);
        ASSERT_EQ(plan.verdict, c.verdict);
        if (c.verdict != RollbackVerdict::kPutBack) {
            EXPECT_TRUE(plan.changesNothing());
            if (c.verdict == RollbackVerdict::kShipChangedByOthers) {
                EXPECT_EQ(plan.ship, 9);
            } else {
                EXPECT_EQ(plan.message, c.message);
            }
            continue;
        }
        Files left = appliedTo(now, plan);
        Files expected = c.expected();
        EXPECT_TRUE(sameBytes(expected.ships, left.ships, shipFieldAt));
        EXPECT_TRUE(sameBytes(expected.texts, left.texts));
        EXPECT_TRUE(sameBytes(expected.pointers, left.pointers));
        // Applying twice is applying once.
        RollbackPlan again;
        decideRollback(journal, inputsOf(left), again);
        EXPECT_EQ(again.verdict, RollbackVerdict::kPutBack);
        EXPECT_TRUE(again.changesNothing());
        // A stop after the new pointer file was written, before anything
        // was cut, ends the same way.
        if (plan.messages.rewritePointers && (plan.messages.cutPointers || plan.messages.cutTexts)) {
            Files halfway = now;
            halfway.ships = left.ships;
            std::copy(plan.messages.pointers.bytes.get(), plan.messages.pointers.bytes.get() + plan.messages.pointers.size,
                      halfway.pointers.begin());
            RollbackPlan rest;
            decideRollback(journal, inputsOf(halfway), rest);
            ASSERT_EQ(rest.verdict, RollbackVerdict::kPutBack);
            Files finished = appliedTo(halfway, rest);
            EXPECT_TRUE(sameBytes(expected.texts, finished.texts));
            EXPECT_TRUE(sameBytes(expected.pointers, finished.pointers));
        }
    }
}

// A message file that was there before the run and is gone since: its
// reports cannot be found, and nothing is changed.
TEST(ImageRollback, AMissingMessageFileIsNamed) {
    JournaledGame game = smallJournaledGame();
    JournalContents journal;
    ASSERT_EQ(readJournalBytes(game.journal(), journal), JournalReading::kWhole);
    for (bool textsThere : {false, true}) {
        SCOPED_TRACE(textsThere ? "messpnt.tmp missing" : "mess.tmp missing");
        RollbackInputs now = inputsOf(afterSteps(game, game.steps.size()));
        now.textsThere = textsThere;
        now.pointersThere = !textsThere;
        RollbackPlan plan;
        decideRollback(journal, now, plan);
        EXPECT_EQ(plan.verdict, RollbackVerdict::kMessageFileMissing);
        EXPECT_STREQ(plan.missing, textsThere ? "messpnt.tmp" : "mess.tmp");
        EXPECT_TRUE(plan.changesNothing());
    }
}

// A run that sends reports but was stopped before the first of them never
// wrote the message files: the rollback does not open them (a read-only
// mess.tmp must wedge nothing).
TEST(ImageRollback, MessageFilesNeverWrittenAreLeftAlone) {
    JournaledGame game = smallJournaledGame();
    JournalContents journal;
    ASSERT_EQ(readJournalBytes(game.journal(), journal), JournalReading::kWhole);
    Files now = afterSteps(game, 3);
    RollbackPlan plan;
    decideRollback(journal, inputsOf(now), plan);
    ASSERT_EQ(plan.verdict, RollbackVerdict::kPutBack);
    EXPECT_EQ(plan.restoreCount, 3);
    EXPECT_FALSE(plan.messages.rewritePointers);
    EXPECT_FALSE(plan.messages.cutPointers);
    EXPECT_FALSE(plan.messages.cutTexts);
}

// A record is put back only when it is one of the ship's images as a whole,
// or two of them torn at the sector boundary inside it. Ship 125's crew
// field straddles a boundary (its low byte ends a sector), so a crew of
// 506 (0x01FA) there is 250's (0x00FA) low byte and 300's (0x012C) high byte
// as a torn write leaves them; ship 12 lies inside one sector, so there the
// same 506 is another program's.
TEST(ImageRollback, ARecordIsDrasksOnlyAsWholeImagesOrTornAtASector) {
    ASSERT_EQ((fixtureShipOffset(125) + kFixtureShipCrew + 1) % 512, 0u);
    struct Case {
        int ship;
        std::uint16_t crewNow;
        RollbackVerdict verdict;
    };
    const Case cases[] = {
        {12, 300, RollbackVerdict::kPutBack},               // the image before
        {12, 250, RollbackVerdict::kPutBack},               // the image written
        {12, 506, RollbackVerdict::kShipChangedByOthers},   // 0x01FA: bytes of both, in one sector
        {12, 0x002C, RollbackVerdict::kShipChangedByOthers},  // 300's low byte, 250's high byte
        {12, 507, RollbackVerdict::kShipChangedByOthers},
        {125, 506, RollbackVerdict::kPutBack},              // torn at the boundary
        {125, 0x012C + 0x0100, RollbackVerdict::kShipChangedByOthers},  // a high byte of neither image
        {125, 0x002C, RollbackVerdict::kPutBack},           // torn the other way round
        {125, 507, RollbackVerdict::kShipChangedByOthers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ship " + std::to_string(c.ship) + ", crew " + std::to_string(c.crewNow));
        JournaledGame game = smallJournaledGame();
        game.ships = shipFileBytes({{c.ship, 3, "lcr", 10, 20, 1, 300}});
        game.steps = {{c.ship, 250, ""}};
        Files now{game.ships, game.texts, game.pointers};
        setCrew(now, c.ship, c.crewNow);
        expectShipVerdict(game, now, c.ship, c.verdict);
    }
}

// A torn write joins two of a ship's images at the disk's sector boundary
// and nowhere else. Ship 125 straddles a 512-byte boundary; ship 12 lies
// inside one sector but crosses a 64-byte boundary, where no disk tears.
// The ship is written twice, with images that differ from each other and
// from the image before in every byte, so that each byte tells its image.
TEST(ImageRollback, ATornRecordIsTwoImagesMeetingAtTheSectorBoundaryAndNoOtherMix) {
    constexpr std::size_t kSize = kFixtureShipRecord;
    auto splitOf = [](int ship, std::size_t unit) {
        return (fixtureShipOffset(ship) / unit + 1) * unit - fixtureShipOffset(ship);
    };
    ASSERT_LT(splitOf(125, 512), kSize);
    ASSERT_GE(splitOf(12, 512), kSize) << "ship 12 lies inside one sector";
    ASSERT_LT(splitOf(12, 64), kSize) << "and crosses a 64-byte boundary";
    // The record now, each of its bytes from the image `from(byte)` names.
    using Mix = std::function<int(std::size_t byte)>;
    struct Case {
        const char* what;
        int ship;
        std::function<Mix(std::size_t sectorSplit, std::size_t split64)> mix;
        RollbackVerdict verdict;
    } cases[] = {
        {"the image before", 125, [](std::size_t, std::size_t) { return Mix([](std::size_t) { return 0; }); },
         RollbackVerdict::kPutBack},
        {"the last image written", 125, [](std::size_t, std::size_t) { return Mix([](std::size_t) { return 2; }); },
         RollbackVerdict::kPutBack},
        {"the first image, then the second, torn at the sector", 125,
         [](std::size_t at, std::size_t) { return Mix([at](std::size_t b) { return b < at ? 1 : 2; }); },
         RollbackVerdict::kPutBack},
        {"the second image, then the one before, torn at the sector", 125,
         [](std::size_t at, std::size_t) { return Mix([at](std::size_t b) { return b < at ? 2 : 0; }); },
         RollbackVerdict::kPutBack},
        {"torn one byte after the sector", 125,
         [](std::size_t at, std::size_t) { return Mix([at](std::size_t b) { return b <= at ? 1 : 2; }); },
         RollbackVerdict::kShipChangedByOthers},
        {"three images: the tail's last byte from a third", 125,
         [](std::size_t at, std::size_t) {
             return Mix([at](std::size_t b) { return b < at ? 0 : b + 1 < kSize ? 1 : 2; });
         },
         RollbackVerdict::kShipChangedByOthers},
        {"three images: one byte of the head from a third", 125,
         [](std::size_t at, std::size_t) { return Mix([at](std::size_t b) { return b == 0 ? 2 : b < at ? 0 : 1; }); },
         RollbackVerdict::kShipChangedByOthers},
        {"inside one sector, torn at a 64-byte boundary", 12,
         [](std::size_t, std::size_t at) { return Mix([at](std::size_t b) { return b < at ? 1 : 2; }); },
         RollbackVerdict::kShipChangedByOthers},
        {"inside one sector, the image written", 12,
         [](std::size_t, std::size_t) { return Mix([](std::size_t) { return 1; }); }, RollbackVerdict::kPutBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JournaledGame game = smallJournaledGame();
        game.ships = shipFileBytes({{c.ship, 3, "lcr", 10, 20, 1, 300}});
        game.steps.clear();
        const std::size_t at = fixtureShipOffset(c.ship);
        std::vector<Bytes> images = {Bytes(game.ships.begin() + static_cast<long>(at),
                                           game.ships.begin() + static_cast<long>(at + kSize))};
        for (int k = 1; k <= 2; ++k) {
            Bytes image = images[0];
            for (std::size_t b = 0; b < kSize; ++b) image[b] = static_cast<std::uint8_t>(image[b] + 0x55 * k);
            images.push_back(image);
            game.images.emplace_back(c.ship, image);
        }
        Files now{game.ships, game.texts, game.pointers};
        Mix from = c.mix(splitOf(c.ship, 512), splitOf(c.ship, 64));
        for (std::size_t b = 0; b < kSize; ++b) now.ships[at + b] = images[static_cast<std::size_t>(from(b))][b];
        expectShipVerdict(game, now, c.ship, c.verdict);
    }
}

// A refusal names every ship another program changed, up to ten.
TEST(ImageRollback, ARefusalNamesTheShipsChanged) {
    struct Case {
        int changed;
        const char* said;
    };
    const Case cases[] = {
        {1, "ship 1 was changed by another program since"},
        {2, "ships 1 and 2 were changed by another program since"},
        {3, "ships 1, 2 and 3 were changed by another program since"},
        {12, "ships 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more were changed by another program since"},
    };
    for (const Case& c : cases) {
        RollbackPlan plan;
        plan.verdict = RollbackVerdict::kShipChangedByOthers;
        plan.ship = 1;
        for (int k = 0; k < c.changed; ++k) plan.changedShips[plan.changedCount++] = k + 1;
        char said[512];
        describeRefusal(plan, said, sizeof said);
        EXPECT_STREQ(said, c.said);
    }
}

TEST(ImageRollback, AShipFileOfAnotherLengthIsNotRolledBack) {
    JournaledGame game = smallJournaledGame();
    JournalContents journal;
    ASSERT_EQ(readJournalBytes(game.journal(), journal), JournalReading::kWhole);
    // All five steps were done, so there are ship writes and reports to undo, yet one byte more in
    // the ship file stops the rollback of the message files too.
    Files now = afterSteps(game, 5);
    now.ships.push_back(0);
    RollbackPlan plan;
    decideRollback(journal, inputsOf(now), plan);
    EXPECT_EQ(plan.verdict, RollbackVerdict::kShipFileChanged);
    EXPECT_TRUE(plan.changesNothing());
}

}  // namespace

namespace {

// The journal with the record of `plan` after it, and its step when
// `stepped`: a rollback stopped after recording.
Bytes journalWithRecord(const JournaledGame& game, const RollbackPlan& plan, bool stepped) {
    platform::FileBytes bytes = game.journal();
    Bytes journal(bytes.bytes.get(), bytes.bytes.get() + bytes.size);
    journal.insert(journal.end(), plan.record.bytes.get(), plan.record.bytes.get() + plan.record.size);
    if (stepped) {
        unsigned char step[kRollbackStepBytes];
        assembleRollbackStep(plan.recordChecksum, step);
        journal.insert(journal.end(), step, step + kRollbackStepBytes);
    }
    return journal;
}

// A rollback that changes the message files records what it will write; a
// rollback found stopped after that is decided from the record: the pointer
// file found, or found with a message appended since, is finished to the
// recorded file (the message after its entries); one changed otherwise
// since cannot be told from the rewrite and is refused, changing nothing;
// with the step there, the pointer file stands as it is.
TEST(ImageRollback, ARollbackStoppedAfterItsRecordIsDecidedFromIt) {
    JournaledGame game = smallJournaledGame();
    JournalContents plain;
    ASSERT_EQ(readJournalBytes(game.journal(), plain), JournalReading::kWhole);
    Files sent = afterSteps(game, game.steps.size());
    appendMessage(sent, 6, "-(o0000) Other\r");
    RollbackPlan first;
    decideRollback(plain, inputsOf(sent), first);
    ASSERT_EQ(first.verdict, RollbackVerdict::kPutBack);
    ASSERT_TRUE(first.messages.rewritePointers);
    ASSERT_GT(first.record.size, 0u) << "the message files change: the plan carries its record";
    EXPECT_FALSE(first.recorded);
    const Files rolledBack = appliedTo(sent, first);

    Files appended = sent;
    appendMessage(appended, 7, "-(o0000) Later\r");
    Files expectedAppended = rolledBack;
    expectedAppended.texts = sent.texts;
    appendMessage(expectedAppended, 7, "-(o0000) Later\r");
    Files deleted = sent;
    deleteEntry(deleted, 1);
    const struct {
        const char* what;
        bool stepped;
        const Files& now;
        RollbackVerdict verdict;
        const Files* expected;  // the pointer file the plan leaves
    } cases[] = {
        {"nothing written yet", false, sent, RollbackVerdict::kPutBack, &rolledBack},
        {"nothing written, then a message appended", false, appended, RollbackVerdict::kPutBack, &expectedAppended},
        {"a message deleted since", false, deleted, RollbackVerdict::kPointerRewriteChanged, nullptr},
        {"the step there, a message deleted since", true, deleted, RollbackVerdict::kPutBack, &deleted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JournalContents journal;
        ASSERT_EQ(readJournalBytes(fileBytesOf(journalWithRecord(game, first, c.stepped)), journal),
                  JournalReading::kWhole);
        ASSERT_TRUE(journal.record.present);
        RollbackPlan plan;
        decideRollback(journal, inputsOf(c.now), plan);
        ASSERT_EQ(plan.verdict, c.verdict);
        if (!c.expected) {
            EXPECT_TRUE(plan.changesNothing());
            char why[256];
            describeRefusal(plan, why, sizeof why);
            EXPECT_NE(std::string(why).find("messpnt.tmp was changed by another program"), std::string::npos) << why;
            continue;
        }
        EXPECT_TRUE(plan.recorded) << "finished from the record, which is not written again";
        EXPECT_EQ(plan.record.size, 0u);
        EXPECT_EQ(appliedTo(c.now, plan).pointers, c.expected->pointers);
    }
}

}  // namespace
