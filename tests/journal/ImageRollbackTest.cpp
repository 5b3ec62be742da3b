#include "ImageRollback.h"

#include <gtest/gtest.h>

#include "JournalTestSupport.h"

namespace {

// The host files as a rollback reads them.
struct Files {
    Bytes ships, texts, pointers;
};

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
    if (plan.rewritePointers || plan.cutPointers)
        out.pointers = Bytes(plan.pointers.bytes.get(), plan.pointers.bytes.get() + plan.pointers.size);
    if (plan.cutTexts) out.texts.resize(plan.textLength);
    return out;
}

// Sends a message as sendMessage does, into files in memory: the text at the
// end, the entry after the count, the count raised.
void appendMessage(Files& f, std::uint16_t player, const std::string& text) {
    std::uint16_t count = static_cast<std::uint16_t>(f.pointers[0] | (f.pointers[1] << 8));
    std::uint32_t offset = static_cast<std::uint32_t>(f.texts.size() + 1);
    for (char c : text) f.texts.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(c) + 13));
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

TEST(ImageRollback, PutsBackOnlyDrasksOwnWorkAndKeepsOthers) {
    JournaledGame game = smallJournaledGame();
    game.steps.insert(game.steps.begin() + 1, PlanStep{3, 180, ""});  // ship 3 written twice
    const Files before{game.ships, game.texts, game.pointers};
    const std::size_t all = game.steps.size();

    struct Case {
        const char* what;
        std::function<Files()> files;
        RollbackVerdict verdict;
        std::function<Files()> expected;  // what the rollback leaves
    };
    auto shipsAfterWithMessages = [&](const Files& messages) {
        Files f = before;
        f.texts = messages.texts;
        f.pointers = messages.pointers;
        return f;
    };
    Case cases[] = {
        {"nothing written yet", [&] { return before; }, RollbackVerdict::kPutBack, [&] { return before; }},
        {"every step written", [&] { return afterSteps(game, all); }, RollbackVerdict::kPutBack,
         [&] { return before; }},
        {"stopped after ship 3's second image", [&] { return afterSteps(game, 2); }, RollbackVerdict::kPutBack,
         [&] { return before; }},
        {"a power cut kept one byte of a crew write", [&] {
             Files f = afterSteps(game, all);
             f.ships[fixtureShipOffset(7) + kFixtureShipCrew + 1] =
                 before.ships[fixtureShipOffset(7) + kFixtureShipCrew + 1];
             f.ships[fixtureShipOffset(9) + kFixtureShipCrew] = before.ships[fixtureShipOffset(9) + kFixtureShipCrew];
             return f;
         }, RollbackVerdict::kPutBack, [&] { return before; }},
        {"the count raised, the entry not written", [&] {
             Files f = afterSteps(game, all - 1);
             f.pointers[0] = static_cast<std::uint8_t>(f.pointers[0] + 1);
             return f;
         }, RollbackVerdict::kPutBack, [&] { return before; }},
        {"another add-on's message after Drask's", [&] {
             Files f = afterSteps(game, all);
             appendMessage(f, 5, "-(o0000) Other\r");
             return f;
         }, RollbackVerdict::kPutBack, [&] {
             Files messages{before.ships, afterSteps(game, all).texts, before.pointers};
             appendMessage(messages, 5, "-(o0000) Other\r");
             // Kept, moved down to follow the earlier messages; Drask's
             // texts stay as bytes no entry refers to.
             return shipsAfterWithMessages(messages);
         }},
        {"another add-on's message after a run stopped before its reports", [&] {
             Files f = afterSteps(game, 4);
             appendMessage(f, 5, "-(o0000) Other\r");
             return f;
         }, RollbackVerdict::kPutBack, [&] {
             Files expected = afterSteps(game, 4);
             appendMessage(expected, 5, "-(o0000) Other\r");
             expected.ships = before.ships;
             return expected;
         }},
        {"another program changed a planned record", [&] {
             Files f = afterSteps(game, all);
             f.ships[fixtureShipOffset(9) + kFixtureShipName] ^= 0x20;
             return f;
         }, RollbackVerdict::kShipChangedByOthers, nullptr},
        {"an earlier message deleted", [&] {
             Files f = afterSteps(game, all);
             f.pointers[2] ^= 1;
             return f;
         }, RollbackVerdict::kMessagesChangedByOthers, nullptr},
        {"another program's entry points into Drask's texts", [&] {
             Files f = afterSteps(game, all);
             appendMessage(f, 5, "x");
             std::uint32_t inside = static_cast<std::uint32_t>(before.texts.size() + 3);
             std::size_t at = 2 + 8 * 4 + 2;
             for (int k = 0; k < 4; ++k) f.pointers[at + std::size_t(k)] = static_cast<std::uint8_t>(inside >> (8 * k));
             return f;
         }, RollbackVerdict::kMessagesChangedByOthers, nullptr},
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
    EXPECT_FALSE(plan.rewritePointers);
    EXPECT_FALSE(plan.cutPointers);
    EXPECT_FALSE(plan.cutTexts);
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
        JournalContents journal;
        ASSERT_EQ(readJournalBytes(game.journal(), journal), JournalReading::kWhole);
        Files now{game.ships, game.texts, game.pointers};
        setCrew(now, c.ship, c.crewNow);
        RollbackPlan plan;
        decideRollback(journal, inputsOf(now), plan);
        EXPECT_EQ(plan.verdict, c.verdict);
        if (c.verdict == RollbackVerdict::kPutBack) {
            EXPECT_TRUE(sameBytes(game.ships, appliedTo(now, plan).ships, shipFieldAt));
        } else {
            EXPECT_EQ(plan.ship, c.ship);
            EXPECT_TRUE(plan.changesNothing());
        }
    }
}

TEST(ImageRollback, AShipFileOfAnotherLengthIsNotRolledBack) {
    JournaledGame game = smallJournaledGame();
    JournalContents journal;
    ASSERT_EQ(readJournalBytes(game.journal(), journal), JournalReading::kWhole);
    Files now = afterSteps(game, 5);
    now.ships.push_back(0);
    RollbackPlan plan;
    decideRollback(journal, inputsOf(now), plan);
    EXPECT_EQ(plan.verdict, RollbackVerdict::kShipFileChanged);
    EXPECT_TRUE(plan.changesNothing());
}

}  // namespace
