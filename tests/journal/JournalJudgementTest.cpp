/*
 * Checks how a journal found beside the game is judged and what the run then does about it.
 * judgeJournal turns a reading, the journal's contents and the host files' present states into a
 * finding, and the finding picks a row of kFindingTable with an action, statuses and texts. The
 * first tests use bare lengths and checksums, later ones real fixture bytes, so that single ship
 * records can be judged too. The last ones hold the table itself to its rules: one row to a
 * finding, the fields its action needs, and placeholders filled in correctly.
 */
#include "JournalFindings.h"
#include "JournalJudgement.h"

#include <gtest/gtest.h>

#include <functional>

#include "JournalTestSupport.h"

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
    // Neither the state before the run nor the one it left: the ship file has a checksum of its
    // own, while the other two files are as left.
    kShipEdited,
};

// The turn's fields are the same for all four games; only the three files that a run changes
// differ.
HostFileStates statesOf(Game game, std::uint64_t turn) {
    HostFileStates s;
    s.turnLength = 6;
    s.turnChecksum = turn;
    s.turnPrefixChecksum = prefixOf(turn);
    // ship.hst keeps its length of 53502 in all its states, so only the checksum tells them apart.
    // The two message files change in both length and checksum.
    FileState shipsBefore{53502, 1}, shipsLeft{53502, 2}, textsBefore{100, 3}, textsLeft{200, 4},
        pointersBefore{18, 5}, pointersLeft{34, 6}, textsLater{300, 7}, pointersLater{42, 8};
    switch (game) {
    case Game::kAsBefore: s.ships = shipsBefore, s.texts = textsBefore, s.pointers = pointersBefore; break;
    case Game::kAsLeft: s.ships = shipsLeft, s.texts = textsLeft, s.pointers = pointersLeft; break;
    case Game::kAsLeftMessagesAdded: s.ships = shipsLeft, s.texts = textsLater, s.pointers = pointersLater; break;
    case Game::kShipEdited: s.ships = FileState{53502, 9}, s.texts = textsLeft, s.pointers = pointersLeft; break;
    }
    return s;
}

// Contents made by hand, with no journal bytes behind them. They serve for judgements that rest on
// lengths and checksums, not for those that have to look at ship records.
JournalContents journalOf(bool marked, std::uint64_t turn, std::uint16_t version = kJournalVersion) {
    JournalContents j;
    j.prefix = JournalPrefix{kJournalMagic, version, 400, 6, prefixOf(turn)};
    // The first six numbers repeat the ships, texts and pointers of Game::kAsBefore in statesOf.
    // The two places have to change together, or the row for files put back no longer matches.
    j.body = JournalBody{53502, 1, 100, 3, 18, 5, 3, 1};
    // The mark tells how the run left the game, so it takes its lengths and checksums from
    // Game::kAsLeft.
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
    // The change is in the lowest byte, so both the whole checksum and its low half differ from
    // kTurn's.
    const std::uint64_t otherTurn = kTurn ^ 0xFF;
    // Only the top byte changes here. prefixOf keeps the low 32 bits, 0x33334444 for both turns,
    // so the prefix cannot tell them apart and only the mark's 64-bit checksum can.
    const std::uint64_t otherTurnSamePrefix = kTurn ^ 0xFF00000000000000ull;
    struct Case {
        const char* what;
        // The rows show which question comes first. Damage settles the matter before the turn is
        // looked at, and another turn settles it before the version is: a version 2 journal of
        // another turn is removed or set aside, while one of this turn stops the run.
        JournalReading reading;
        bool marked;
        std::uint64_t journalTurn;
        std::uint16_t version;
        // For a pending journal the state of the files makes no difference: as left or with a ship
        // edited since, the finding is kPending and the run is rolled back.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JournalContents journal = journalOf(c.marked, c.journalTurn, c.version);
        // The game now always holds kTurn, and the case varies the journal's turn against it.
        HostFileStates now = statesOf(c.game, kTurn);
        JournalFinding finding = judgeJournal(c.reading, journal, now);
        EXPECT_EQ(finding, c.finding);
        EXPECT_EQ(findingRow(finding).action, c.action);
    }
}

// A completed run of this turn, judged on the files as they are now: each
// record it wrote is as it left it, as before it, or another program's.
TEST(JournalJudgement, ACompletedRunIsJudgedRecordByRecord) {
    struct Files {
        Bytes ships, texts, pointers;
    };
    // Ships 3, 9 and 7 written (in that order), two reports sent.
    const JournaledGame game = smallJournaledGame();
    // The files as the run found them. The journal read below holds the same ship records as its
    // images from before.
    Files before{game.ships, game.texts, game.pointers};
    Files left = before;
    // Brings ship.hst to the state the run ends with by applying the steps in order. Reports have
    // ship 0 and are skipped, as their second number is a player and not a crew.
    for (const PlanStep& step : game.steps)
        if (step.ship) setShipCrewIn(left.ships, step.ship, step.crewOrPlayer);
    left.texts.push_back(1);  // the reports' texts and entries, as far as the judgement sees them
    left.pointers.push_back(2);
    // The files come in by value, so a case changes its own copy, and `left` and `before` stay
    // good for the cases after it and for the checks in the loop.
    auto with = [](Files f, std::function<void(Files&)> change) {
        change(f);
        return f;
    };
    // Puts the record of one ship as it is in `from` over the same place in another copy. `from`
    // is captured by reference, which holds because before and left outlive the whole table.
    auto shipAs = [](const Files& from, int ship) {
        return [&from, ship](Files& f) {
            std::copy(from.ships.begin() + long(fixtureShipOffset(ship)),
                      from.ships.begin() + long(fixtureShipOffset(ship) + kFixtureShipRecord),
                      f.ships.begin() + long(fixtureShipOffset(ship)));
        };
    };
    auto crew = [](int ship, std::uint16_t c) { return [ship, c](Files& f) { setShipCrewIn(f.ships, ship, c); }; };
    auto messagesAdded = [](Files& f) {
        f.texts.push_back(9);
        f.pointers.push_back(9);
    };
    struct Case {
        const char* what;
        Files now;
        // Among the run's own ships a changed record outweighs one put back: with 3 put back and 7
        // changed, the finding is kChangedSinceThisTurn. Ship 40 is not one the run wrote, so its
        // change does not count. Messages put back alone still give kDoneThisTurn, because
        // ship.hst is as the run left it.
        JournalFinding finding;
        // The ship named with kChangedSinceThisTurn; 0 where no ship is to be named.
        int changedShip;
    } cases[] = {
        {"as it left the game", left, JournalFinding::kDoneThisTurn, 0},
        {"another program's ship changed since", with(left, crew(40, 77)), JournalFinding::kDoneThisTurn, 0},
        {"messages added since", with(left, messagesAdded), JournalFinding::kDoneThisTurn, 0},
        {"all three files as before", before, JournalFinding::kPutBackSinceThisTurn, 0},
        {"ship.hst put back alone", with(left, [&](Files& f) { f.ships = before.ships; }),
         JournalFinding::kPartlyPutBackThisTurn, 0},
        {"ship.hst put back alone, another ship changed", with(with(left, [&](Files& f) { f.ships = before.ships; }),
                                                             crew(40, 77)),
         JournalFinding::kPartlyPutBackThisTurn, 0},
        {"one of its records put back", with(left, shipAs(before, 9)), JournalFinding::kPartlyPutBackThisTurn, 0},
        {"messages put back alone", with(before, [&](Files& f) { f.ships = left.ships; }),
         JournalFinding::kDoneThisTurn, 0},
        {"one of its records changed", with(left, crew(9, 55)), JournalFinding::kChangedSinceThisTurn, 9},
        {"one put back, another changed: the changed one named", with(with(left, shipAs(before, 3)), crew(7, 1)),
         JournalFinding::kChangedSinceThisTurn, 7},
        {"all three as before but one of its records changed", with(before, crew(3, 1)),
         JournalFinding::kChangedSinceThisTurn, 3},
    };
    JournalContents journal;
    // Read from an assembled journal, not made by hand, since judging record by record needs the
    // ship images in its bytes.
    ASSERT_EQ(readJournalBytes(game.journal(), journal), JournalReading::kWhole);
    TurnPrefixSum prefix;
    prefix.add(game.turn.data(), game.turn.size());
    // Works out the states from the bytes of a case as they are. The turn is the game's own in all
    // of them, so the finding turns on the other three files alone.
    auto statesNow = [&](const Files& f) {
        HostFileStates now;
        now.turnLength = static_cast<std::uint32_t>(game.turn.size());
        now.turnPrefixChecksum = prefix.value();
        now.turnChecksum = journalChecksum(game.turn.data(), game.turn.size());
        now.ships = stateOf(f.ships);
        now.texts = stateOf(f.texts);
        now.pointers = stateOf(f.pointers);
        return now;
    };
    // The journal as read has no mark. It is given one from the states of `left`, which makes it a
    // completed run whose end is known.
    HostFileStates after = statesNow(left);
    journal.marked = true;
    journal.mark = JournalMark{kJournalMarkMagic,     after.turnChecksum,    after.ships.length,
                               after.ships.checksum,  after.texts.length,    after.texts.checksum,
                               after.pointers.length, after.pointers.checksum};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFileStates now = statesNow(c.now);
        // Starts at 0 for each case, so a ship named in one case cannot be taken for the answer of
        // the next.
        int changedShip = 0;
        JournalFinding finding = judgeJournal(JournalReading::kWhole, journal, now,
                                              ShipBytesNow{c.now.ships.data(), c.now.ships.size()}, &changedShip);
        EXPECT_EQ(finding, c.finding);
        EXPECT_EQ(changedShip, c.changedShip);
        // The records are read only where the whole-file checksums cannot tell.
        bool byChecksums = c.now.ships == left.ships || (c.now.ships == before.ships && c.now.texts == before.texts &&
                                                         c.now.pointers == before.pointers);
        // With ship.hst put back alone, the ships match the state before but the messages do not,
        // so the records are needed. With the messages put back alone, ship.hst matches the mark
        // and the checksums are enough.
        EXPECT_EQ(needsShipRecords(JournalReading::kWhole, journal, now), !byChecksums);
    }
}

// A run whose ship.hst ends as it began (a donor already at the reserve, a
// `con` ship's report alone): its files put back are worked again, its
// files as it left them are done.
TEST(JournalJudgement, ARunThatLeftShipHstAsItBeganIsToldByAllThreeFiles) {
    JournaledGame game = smallJournaledGame();
    game.steps = {{3, 200, ""}, {0, 4, "-(c0000) Configurazione\r"}};
    JournalContents journal;
    ASSERT_EQ(readJournalBytes(game.journal(), journal), JournalReading::kWhole);
    HostFileStates before;
    before.turnLength = static_cast<std::uint32_t>(game.turn.size());
    TurnPrefixSum prefix;
    prefix.add(game.turn.data(), game.turn.size());
    before.turnPrefixChecksum = prefix.value();
    before.turnChecksum = journalChecksum(game.turn.data(), game.turn.size());
    before.ships = stateOf(game.ships);
    before.texts = stateOf(game.texts);
    before.pointers = stateOf(game.pointers);
    // The ships are copied and left alone, so ship.hst has one and the same state before and after
    // the run. Only the two message files, 30 and 8 bytes longer, show that it ran.
    HostFileStates left = before;
    left.texts = FileState{before.texts.length + 30, 77};
    left.pointers = FileState{before.pointers.length + 8, 78};
    journal.marked = true;
    journal.mark = JournalMark{kJournalMarkMagic,    left.turnChecksum,    left.ships.length,
                               left.ships.checksum,  left.texts.length,    left.texts.checksum,
                               left.pointers.length, left.pointers.checksum};
    // Both judgements get the same ship bytes, so no record can tell the two games apart either.
    ShipBytesNow ships{game.ships.data(), game.ships.size()};
    // ship.hst agrees with the mark in this call as well. Asking about it first would give
    // kDoneThisTurn and the turn would not be worked again, so all three files as before has to be
    // recognised ahead of that.
    EXPECT_EQ(judgeJournal(JournalReading::kWhole, journal, before, ships), JournalFinding::kPutBackSinceThisTurn);
    EXPECT_EQ(judgeJournal(JournalReading::kWhole, journal, left, ships), JournalFinding::kDoneThisTurn);
}

TEST(JournalJudgement, OnlyACompletedRunOfThisTurnNeedsTheOtherFiles) {
    HostFileStates now = statesOf(Game::kAsLeft, kTurn);
    // The one case with all three conditions: a whole reading, a mark, and this turn. The calls
    // below take away one condition each, and the answer becomes false.
    EXPECT_TRUE(needsChangeableStates(JournalReading::kWhole, journalOf(true, kTurn), now));
    EXPECT_FALSE(needsChangeableStates(JournalReading::kWhole, journalOf(false, kTurn), now));
    EXPECT_FALSE(needsChangeableStates(JournalReading::kWhole, journalOf(true, kTurn ^ 1), now));
    EXPECT_FALSE(needsChangeableStates(JournalReading::kOtherVersion, journalOf(true, kTurn, 2), now));
}

// A finding without a row would stop every run silently.
TEST(JournalJudgement, EveryFindingHasItsRow) {
    // Goes through the findings by number, which relies on kUnreadable being the last of them and
    // on there being no gaps. A finding added after it would escape this check.
    for (int k = 0; k <= static_cast<int>(JournalFinding::kUnreadable); ++k) {
        int rows = 0;
        for (int r = 0; r < kFindingCount; ++r)
            rows += static_cast<int>(kFindingTable[r].finding) == k;
        // Exactly one is asked for, so a finding listed twice fails just as one left out does.
        EXPECT_EQ(rows, 1) << "finding " << k;
    }
}

// Each row sets its fields by name; one it leaves out reads as null or as
// no status, which would leave a run without its line or its end: every
// field a row's action needs is there.
TEST(JournalFindings, EveryRowSetsWhatItsActionNeeds) {
    for (int r = 0; r < kFindingCount; ++r) {
        const FindingRow& row = kFindingTable[r];
        SCOPED_TRACE("finding " + std::to_string(static_cast<int>(row.finding)));
        EXPECT_NE(row.run.status, kFindingStatusUnset);
        EXPECT_NE(row.run.statusIfRefused, kFindingStatusUnset);
        EXPECT_TRUE(row.history.word && row.history.wordIfNotDone);
        EXPECT_TRUE(row.preview.word && row.preview.wordIfRefused);
        // Every journal found is told in the preview; no journal is not.
        EXPECT_EQ(row.preview.text != nullptr, row.finding != JournalFinding::kNone);
        bool worksOn = row.run.status == kFindingWorksOn;
        // The switch has no default: an action without a case of its own gets only the checks
        // above it, so a new action needs its case here.
        switch (row.action) {
        case JournalAction::kWork:
        case JournalAction::kRemoveAndWork: EXPECT_TRUE(worksOn); break;
        // Setting aside and rolling back can fail to be done, so besides the line for success
        // these rows need one for when it was not.
        case JournalAction::kSetAsideAndWork:
        case JournalAction::kRollBackAndWork:
            EXPECT_TRUE(worksOn);
            EXPECT_TRUE(row.run.line && row.run.lineIfNotDone);
            break;
        case JournalAction::kRemoveSayAndWork:
            EXPECT_TRUE(worksOn);
            EXPECT_TRUE(row.run.line);
            break;
        // These actions end the run, so the status must not be the one that works on, and the line
        // is what tells the user why nothing was worked.
        case JournalAction::kNothingToDo:
        case JournalAction::kStop:
        case JournalAction::kStopNoReadableFile:
            EXPECT_FALSE(worksOn);
            EXPECT_TRUE(row.run.line);
            break;
        }
        // A rollback can also be refused, and then the run must not work on: a pending run may
        // have changed the files already, and the turn would be worked on top of that. The preview
        // needs its own text for the same case.
        if (row.action == JournalAction::kRollBackAndWork) {
            EXPECT_NE(row.run.statusIfRefused, kFindingWorksOn);
            EXPECT_TRUE(row.preview.textIfRefused);
        }
    }
    // A text left out is told as nothing, never read through.
    EXPECT_STREQ(findingText(nullptr, "game"), "");
    EXPECT_EQ(statusOnFinding(JournalFinding::kNone, false), kFindingWorksOn);
}

// The texts of the table name the game directory and what is in Drask.jnl's
// place by placeholders; a directory holding one is put in as it is.
TEST(JournalFindings, TextsGetTheGameDirectoryAndWhatDraskJnlIs) {
    // The filling is one pass over the table's text. A directory named a{what}b{dir} goes in
    // unchanged, while the {what} that follows it in the text is still filled. Names that are not
    // known, such as {other}, and a brace never closed stay as they are, and {ship} reads 0 when
    // no ship is given.
    struct Case {
        const char* text;
        const char* gameDir;
        // The kind decides the wording of both {what} and {mend}: a regular file is to be given
        // back to its user, a folder to be moved away. Texts without those two placeholders come
        // out the same for any kind.
        platform::PathKind kind;
        const char* filled;
    } cases[] = {
        {"no placeholder\n", "g", platform::PathKind::kMissing, "no placeholder\n"},
        {"{dir} and {dir}", "games/alpha", platform::PathKind::kMissing, "games/alpha and games/alpha"},
        {"Drask.jnl in {dir} is {what}.", "g", platform::PathKind::kFolder, "Drask.jnl in g is a folder."},
        {"{what}", "g", platform::PathKind::kDanglingLink, "a link to nothing"},
        {"{what}", "g", platform::PathKind::kOther, "not a readable regular file"},
        {"{what}; {mend}", "g", platform::PathKind::kRegularFile,
         "a file this user cannot read; give it back to the user that runs Drask (chown that user, chmod u+rw), "
         "then run Drask again, which judges it."},
        {"{mend}", "g", platform::PathKind::kFolder,
         "move it out of the game directory, then run Drask again, which finds no journal and works the turn."},
        {"ship {ship}", "g", platform::PathKind::kMissing, "ship 0"},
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
