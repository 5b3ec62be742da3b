#include "JournalFindings.h"
#include "JournalJudgement.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kTurn = 0x1111222233334444ull;

// gen.hst's 32-bit checksum in the frozen prefix, for a gen.hst whose whole
// checksum is `turn`: here its low half, so that two turns can share it.
std::uint32_t prefixOf(std::uint64_t turn) { return static_cast<std::uint32_t>(turn); }

// Host files in one of the states the table tells apart.
enum class Game {
    kAsBefore,
    kAsLeft,
    kAsLeftMessagesAdded,
    kShipEdited,
    kMessagesAddedOnly,
    kPointersChangedOnly,  // ship.hst and mess.tmp as before, messpnt.tmp not
    kTextsChangedOnly,     // ship.hst and messpnt.tmp as before, mess.tmp not
};

HostFileStates statesOf(Game game, std::uint64_t turn) {
    HostFileStates s;
    s.turnLength = 6;
    s.turnChecksum = turn;
    s.turnPrefixChecksum = prefixOf(turn);
    FileState shipsBefore{53502, 1}, shipsLeft{53502, 2}, textsBefore{100, 3}, textsLeft{200, 4},
        pointersBefore{18, 5}, pointersLeft{34, 6}, textsLater{300, 7}, pointersLater{42, 8};
    switch (game) {
    case Game::kAsBefore: s.ships = shipsBefore, s.texts = textsBefore, s.pointers = pointersBefore; break;
    case Game::kAsLeft: s.ships = shipsLeft, s.texts = textsLeft, s.pointers = pointersLeft; break;
    case Game::kAsLeftMessagesAdded: s.ships = shipsLeft, s.texts = textsLater, s.pointers = pointersLater; break;
    case Game::kShipEdited: s.ships = FileState{53502, 9}, s.texts = textsLeft, s.pointers = pointersLeft; break;
    case Game::kMessagesAddedOnly: s.ships = shipsBefore, s.texts = textsLater, s.pointers = pointersLater; break;
    case Game::kPointersChangedOnly: s.ships = shipsBefore, s.texts = textsBefore, s.pointers = pointersLater; break;
    case Game::kTextsChangedOnly: s.ships = shipsBefore, s.texts = textsLater, s.pointers = pointersBefore; break;
    }
    return s;
}

JournalContents journalOf(bool marked, std::uint64_t turn, std::uint16_t version = kJournalVersion) {
    JournalContents j;
    j.prefix = JournalPrefix{kJournalMagic, version, 400, 6, prefixOf(turn)};
    j.body = JournalBody{53502, 1, 100, 3, 18, 5, 3, 1};
    HostFileStates left = statesOf(Game::kAsLeft, turn);
    j.marked = marked;
    if (marked)
        j.mark = JournalMark{kJournalMarkMagic,      turn,
                             left.ships.length,      left.ships.checksum,
                             left.texts.length,      left.texts.checksum,
                             left.pointers.length,   left.pointers.checksum};
    return j;
}

TEST(JournalJudgement, EveryRowOfTheTable) {
    const std::uint64_t otherTurn = kTurn ^ 0xFF;
    const std::uint64_t otherTurnSamePrefix = kTurn ^ 0xFF00000000000000ull;
    struct Case {
        const char* what;
        JournalReading reading;
        bool marked;
        std::uint64_t journalTurn;
        std::uint16_t version;
        Game game;
        JournalFinding finding;
        JournalAction action;
    } cases[] = {
        {"damaged", JournalReading::kDamaged, false, kTurn, 4, Game::kAsLeft, JournalFinding::kDamaged,
         JournalAction::kSetAsideAndWork},
        {"another turn, marked", JournalReading::kWhole, true, otherTurn, 4, Game::kAsBefore,
         JournalFinding::kOtherTurnMarked, JournalAction::kRemoveAndWork},
        {"another turn, pending", JournalReading::kWhole, false, otherTurn, 4, Game::kAsLeft,
         JournalFinding::kOtherTurnPending, JournalAction::kSetAsideAndWork},
        {"another turn, another version, marked", JournalReading::kOtherVersion, true, otherTurn, 2, Game::kAsBefore,
         JournalFinding::kOtherTurnMarked, JournalAction::kRemoveAndWork},
        {"another turn, another version, pending", JournalReading::kOtherVersion, false, otherTurn, 9,
         Game::kAsBefore, JournalFinding::kOtherTurnPending, JournalAction::kSetAsideAndWork},
        {"this turn, another version, marked", JournalReading::kOtherVersion, true, kTurn, 2, Game::kAsLeft,
         JournalFinding::kOtherVersionMarked, JournalAction::kStop},
        {"this turn, another version, pending", JournalReading::kOtherVersion, false, kTurn, 9, Game::kAsLeft,
         JournalFinding::kOtherVersionPending, JournalAction::kStop},
        {"another turn that the prefix cannot tell, marked", JournalReading::kWhole, true, otherTurnSamePrefix, 4,
         Game::kAsLeft, JournalFinding::kOtherTurnMarked, JournalAction::kRemoveAndWork},
        {"another turn that the prefix cannot tell, pending: the prefix alone judges it", JournalReading::kWhole,
         false, otherTurnSamePrefix, 4, Game::kAsLeft, JournalFinding::kPending, JournalAction::kRollBackAndWork},
        {"this turn, pending, the game as left", JournalReading::kWhole, false, kTurn, 4, Game::kAsLeft,
         JournalFinding::kPending, JournalAction::kRollBackAndWork},
        {"this turn, pending, a ship edited since", JournalReading::kWhole, false, kTurn, 4, Game::kShipEdited,
         JournalFinding::kPending, JournalAction::kRollBackAndWork},
        {"this turn, marked, as left", JournalReading::kWhole, true, kTurn, 4, Game::kAsLeft,
         JournalFinding::kDoneThisTurn, JournalAction::kNothingToDo},
        {"this turn, marked, ship.hst as left, messages added since", JournalReading::kWhole, true, kTurn, 4,
         Game::kAsLeftMessagesAdded, JournalFinding::kDoneThisTurn, JournalAction::kNothingToDo},
        {"this turn, marked, all three as before", JournalReading::kWhole, true, kTurn, 4, Game::kAsBefore,
         JournalFinding::kPutBackSinceThisTurn, JournalAction::kRemoveSayAndWork},
        {"this turn, marked, a ship edited since", JournalReading::kWhole, true, kTurn, 4, Game::kShipEdited,
         JournalFinding::kChangedSinceThisTurn, JournalAction::kStop},
        {"this turn, marked, ship.hst as before but messages added", JournalReading::kWhole, true, kTurn, 4,
         Game::kMessagesAddedOnly, JournalFinding::kChangedSinceThisTurn, JournalAction::kStop},
        // Put back from a backup that did not hold the pointer file: the
        // texts are as before, but a pointer to Drask's reports may remain,
        // and working the turn again would send them twice.
        {"this turn, marked, texts as before, pointers changed", JournalReading::kWhole, true, kTurn, 3,
         Game::kPointersChangedOnly, JournalFinding::kChangedSinceThisTurn, JournalAction::kStop},
        {"this turn, marked, pointers as before, texts changed", JournalReading::kWhole, true, kTurn, 3,
         Game::kTextsChangedOnly, JournalFinding::kChangedSinceThisTurn, JournalAction::kStop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JournalContents journal = journalOf(c.marked, c.journalTurn, c.version);
        HostFileStates now = statesOf(c.game, kTurn);
        JournalFinding finding = judgeJournal(c.reading, journal, now);
        EXPECT_EQ(finding, c.finding);
        EXPECT_EQ(actionFor(finding), c.action);
    }
}

TEST(JournalJudgement, OnlyACompletedRunOfThisTurnNeedsTheOtherFiles) {
    HostFileStates now = statesOf(Game::kAsLeft, kTurn);
    EXPECT_TRUE(needsChangeableStates(JournalReading::kWhole, journalOf(true, kTurn), now));
    EXPECT_FALSE(needsChangeableStates(JournalReading::kWhole, journalOf(false, kTurn), now));
    EXPECT_FALSE(needsChangeableStates(JournalReading::kWhole, journalOf(true, kTurn ^ 1), now));
    EXPECT_FALSE(needsChangeableStates(JournalReading::kOtherVersion, journalOf(true, kTurn, 2), now));
}

// A finding without a row would stop every run silently.
TEST(JournalJudgement, EveryFindingHasItsRow) {
    for (int k = 0; k <= static_cast<int>(JournalFinding::kUnreadable); ++k) {
        int rows = 0;
        for (int r = 0; r < kFindingCount; ++r)
            rows += static_cast<int>(kFindingTable[r].finding) == k;
        EXPECT_EQ(rows, 1) << "finding " << k;
    }
}

// The texts of the table name the game directory and what is in Drask.jnl's
// place by placeholders; a directory holding one is put in as it is.
TEST(JournalFindings, TextsGetTheGameDirectoryAndWhatDraskJnlIs) {
    struct Case {
        const char* text;
        const char* gameDir;
        platform::PathKind kind;
        const char* filled;
    } cases[] = {
        {"no placeholder\n", "g", platform::PathKind::kMissing, "no placeholder\n"},
        {"{dir} and {dir}", "games/alpha", platform::PathKind::kMissing, "games/alpha and games/alpha"},
        {"Drask.jnl in {dir} is {what}.", "g", platform::PathKind::kFolder, "Drask.jnl in g is a folder."},
        {"{what}", "g", platform::PathKind::kDanglingLink, "a link to nothing"},
        {"{what}", "g", platform::PathKind::kOther, "not a readable regular file"},
        {"in {dir}: {what}", "a{what}b{dir}", platform::PathKind::kFolder, "in a{what}b{dir}: a folder"},
        {"{other} {dir", "g", platform::PathKind::kMissing, "{other} {dir"},
        {"{dir}", "", platform::PathKind::kMissing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(findingText(c.text, c.gameDir, c.kind), c.filled);
    }
}

}  // namespace
