// drasktool undo, forget and preview on a game that a run of drask left
// with its journal: undo puts back only drask's own work when ship.hst is as
// that run left it, forget lets the next run work the game as it is, and
// the preview names what the next run does with the journal.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "Platform.h"
#include "ToolProcess.h"

namespace {

// The order matters: tests pick ship.hst as [1], mess.tmp as [2] and messpnt.tmp as [3] from what
// hostFiles() returns, and the preview test writes the files back by the same index.
const char* const kHostFiles[] = {"gen.hst", "ship.hst", "mess.tmp", "messpnt.tmp"};

// The host files' bytes, then which of them are there.
std::vector<Bytes> hostFiles(const GameFixture& game) {
    std::vector<Bytes> files;
    // Without these flags a missing file and an empty one would both give empty Bytes and compare
    // as equal. They go in as the fifth element, behind the four files.
    Bytes there;
    for (const char* name : kHostFiles) {
        there.push_back(fileExists(game.gameFile(name)));
        files.push_back(there.back() ? readBytes(game.gameFile(name)) : Bytes{});
    }
    files.push_back(there);
    return files;
}

// One run on this game takes ship 3 from 200 crew to 190 and ship 7 from 100 to 110, and leaves
// two reports, to players 3 and 5. The requests stay set, so serving them a second time would show
// as 180 and 120; the checks for work done once rely on that.
void writeGame(GameFixture& game) {
    game.writeGame({{3, 3, "uc1", 1200, 1500, 1, 200}, {7, 3, "lcr", 1200, 1500, 1, 100}, {9, 5, "con", 0, 0, 1, 0}},
                   {250});
    writeTextFile(game.gameFile("gen.hst"), "turn 4");
    game.writeCrewReserve(80);
}

TEST(Undo, AfterACompletedRunPutsTheTurnBackAndTheNextRunServesItOnce) {
    GameFixture game;
    writeGame(game);
    const std::vector<Bytes> before = hostFiles(game);
    ASSERT_EQ(game.runDrask().status, 0);
    const std::vector<Bytes> afterTheRun = hostFiles(game);
    // Were the run to change nothing, the comparison after the undo would hold without any
    // undoing.
    ASSERT_NE(afterTheRun, before);

    ToolRun undo = runTool({"undo", "game"}, game.work.path());
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(undo.out, "Put back this turn's run of drask in game: its ship records are as before it and its "
                        "reports are gone; messages of other programs are kept.\n");
    // The flags are compared too: a message file that was not there before the run must be gone
    // again, not merely empty.
    EXPECT_EQ(hostFiles(game), before);
    EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl")));

    // The first undo took the journal with it, so the second finds no run to put back and must
    // leave the restored files alone.
    ToolRun again = runTool({"undo", "game"}, game.work.path());
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "drasktool: game holds no completed run of this turn: nothing to undo\n");
    EXPECT_EQ(hostFiles(game), before);

    ASSERT_EQ(game.runDrask().status, 0);
    EXPECT_EQ(hostFiles(game), afterTheRun) << "the run after an undo does the same work once";
}

struct Later {
    const char* what;
    void (*change)(const GameFixture& game);
    const char* reason;  // what undo says on standard error
    int status;          // 65 where the run too leaves it to the host
};

// The two refusals differ in kind: status 1 says that there is no run of this turn, 65 that there
// is one but a ship record no longer matches what it wrote (ship 7 has 1 crew instead of 110).
TEST(Undo, ChangesNothingWhenTheGameIsNoLongerAsTheRunLeftIt) {
    const Later cases[] = {
        {"a new turn", [](const GameFixture& g) { writeTextFile(g.gameFile("gen.hst"), "turn 5"); },
         "drasktool: game holds no completed run of this turn: nothing to undo\n", 1},
        {"a ship edited by hand",
         [](const GameFixture& g) {
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             setShipCrewIn(ships, 7, 1);
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         "drasktool: ship 7 has been changed by another program since this turn's run of drask: nothing undone; "
         "put back the game's files of before that run, or leave the game as it is: its requests are served\n",
         65},
    };
    for (const Later& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        writeGame(game);
        ASSERT_EQ(game.runDrask().status, 0);
        c.change(game);
        // Taken after the change and not before it: undo has to leave the host's edit alone, not
        // bring back the run's state.
        const std::vector<Bytes> changed = hostFiles(game);
        const Bytes journal = readBytes(game.gameFile("Drask.jnl"));
        ToolRun undo = runTool({"undo", "game"}, game.work.path());
        EXPECT_EQ(undo.status, c.status);
        EXPECT_EQ(undo.err, c.reason);
        EXPECT_EQ(hostFiles(game), changed);
        // The journal must outlive a refusal byte for byte; without it the next run would take the
        // turn for one not yet worked and serve the requests again.
        EXPECT_EQ(readBytes(game.gameFile("Drask.jnl")), journal);
    }
}

TEST(Undo, AndDeleteMessageLeaveALockedGameAlone) {
    GameFixture game;
    writeGame(game);
    ASSERT_EQ(game.runDrask().status, 0);
    const std::vector<Bytes> afterTheRun = hostFiles(game);
    // The test itself holds the lock on gen.hst, in place of a run at work, and keeps it through
    // both commands. 75 is the status for a game in use, apart from the 1 and 65 of an undo that
    // finds no run or changed files.
    platform::FileLock run;
    ASSERT_EQ(run.take(game.gameFile("gen.hst").c_str()), platform::LockOutcome::kTaken);
    // The run has left messages 1 and 2, so delete-message has a message to delete and only the
    // lock stands in its way.
    for (std::vector<std::string> command :
         {std::vector<std::string>{"undo", "game"}, std::vector<std::string>{"delete-message", "game", "1"}}) {
        SCOPED_TRACE(command[0]);
        ToolRun tool = runTool(command, game.work.path());
        EXPECT_EQ(tool.status, 75);
        EXPECT_EQ(tool.err, "drasktool: a run of drask is working on game: nothing done; try again when it has "
                            "ended\n");
        EXPECT_EQ(hostFiles(game), afterTheRun);
    }
}

TEST(Undo, ThePreviewOfACompletedGameSaysTheNextRunDoesNothing) {
    GameFixture game;
    writeGame(game);
    ASSERT_EQ(game.runDrask().status, 0);
    nlohmann::ordered_json preview = runToolJson({"preview", "game"}, game.work.path());
    EXPECT_EQ(preview["journal"], "done");
    EXPECT_TRUE(preview["writes"].empty());
    EXPECT_TRUE(preview["reports"].empty());
    ToolRun human = runTool({"preview", "game"}, game.work.path());
    EXPECT_EQ(human.status, 0);
    // How the run then ends, in the run's own words (which the forecast's
    // tests compare with a run).
    ASSERT_EQ(preview["nextRun"]["lines"].size(), 1u);
    EXPECT_EQ(preview["nextRun"]["status"], 0);
    // The last line is taken from the JSON document, so both forms of the preview must give the
    // same words; the assertion on size 1 above keeps [0] within the array.
    EXPECT_EQ(human.out,
              "Drask has already worked this turn, and every ship record it wrote is as it left it: the next run\n"
              "does nothing. (drasktool undo puts back that run's own work.)\n"
              "\n"
              "The next run would end with status 0, saying:\n"
              "    " +
                  preview["nextRun"]["lines"][0].get<std::string>() + "\n");
}

// Another add-on's message after the run: undo takes only drask's reports
// out and keeps that message, and the run after it serves every request once.
TEST(Undo, KeepsTheMessagesOfOthersAddedSince) {
    GameFixture game;
    writeGame(game);
    const std::vector<Bytes> before = hostFiles(game);
    ASSERT_EQ(game.runDrask().status, 0);
    const std::vector<Bytes> afterTheRun = hostFiles(game);
    std::vector<FixtureMessage> drasks = messagesIn(afterTheRun[2], afterTheRun[3]);
    std::vector<FixtureMessage> withOther = drasks;
    FixtureMessage other{6, "-(o0000) Other add-on\r"};
    withOther.push_back(other);
    // The other add-on appends after drask's texts, as the format has it.
    Bytes texts = afterTheRun[2];
    // Only the new text is appended, but the pointers below are built anew from the full list,
    // since an entry's position depends on the texts in front of it.
    Bytes appended = messageTextBytes({other});
    texts.insert(texts.end(), appended.begin(), appended.end());
    Bytes pointers = messagePointerBytes(withOther);
    writeBytes(game.gameFile("mess.tmp"), texts);
    writeBytes(game.gameFile("messpnt.tmp"), pointers);

    ToolRun undo = runTool({"undo", "game"}, game.work.path());
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(hostFiles(game)[1], before[1]);
    std::vector<FixtureMessage> left = messagesIn(readBytes(game.gameFile("mess.tmp")),
                                                  readBytes(game.gameFile("messpnt.tmp")));
    EXPECT_TRUE(left == std::vector<FixtureMessage>{other});

    ASSERT_EQ(game.runDrask().status, 0);
    std::vector<FixtureMessage> inbox = messagesIn(readBytes(game.gameFile("mess.tmp")),
                                                   readBytes(game.gameFile("messpnt.tmp")));
    // The second run adds its reports behind the message that was left, so the order has turned
    // round: the other add-on's message first, drask's two after it.
    std::vector<FixtureMessage> expected = {other};
    expected.insert(expected.end(), drasks.begin(), drasks.end());
    EXPECT_TRUE(inbox == expected);
    // Equal to the first run's ship.hst, so the crew moved once: 190 and 110, not 180 and 120.
    EXPECT_EQ(hostFiles(game)[1], afterTheRun[1]);
}

// The same game with two messages waiting before the run.
const std::vector<FixtureMessage> kWaiting = {{1, "-(r0000) Welcome\r"}, {2, "-(r0000) Second\r"}};

// The two waiting messages come first, so drask's reports become messages 3 and 4, the numbering
// that the cases below count on.
void writeGameWithMessages(GameFixture& game) {
    writeGame(game);
    writeBytes(game.gameFile("mess.tmp"), messageTextBytes(kWaiting));
    writeBytes(game.gameFile("messpnt.tmp"), messagePointerBytes(kWaiting));
}

std::vector<FixtureMessage> messagesOf(const GameFixture& game) {
    return messagesIn(readBytes(game.gameFile("mess.tmp")), readBytes(game.gameFile("messpnt.tmp")));
}

// The host changes the messages after a completed run; undo then takes out
// exactly drask's reports, wherever they stand, or, when it cannot tell
// them, changes nothing at all (the journal included) and names the way on;
// and the run after it serves each request once.
TEST(Undo, AfterTheHostChangedTheMessagesTakesOutExactlyItsReportsOrChangesNothing) {
    // err decides the path through the loop. Empty means that the undo succeeds and leaves
    // afterUndo; otherwise it must be refused, afterUndo is not looked at, and wayOn, if there is
    // one, is followed by a second undo.
    struct Case {
        const char* what;
        std::function<void(const GameFixture&)> change;
        std::string err;                        // empty: undo puts the run back
        std::vector<FixtureMessage> afterUndo;  // the messages then
        std::function<void(const GameFixture&)> wayOn;  // after a refusal, what the line says to do
    };
    const std::string ways = ": nothing undone; put back the game's files of before that run, or leave the game as "
                             "it is: the next run of drask finds this turn done\n";
    // Filled by the change of the mess.tmp case and read by its wayOn. Both capture it by
    // reference, so it must be declared before the cases and outlive them.
    Bytes textsAfterTheRun;
    const Case cases[] = {
        {"message 1 deleted: drask's last report takes its place",
         [](const GameFixture& g) { ASSERT_EQ(runTool({"delete-message", "game", "1"}, g.work.path()).status, 0); },
         "", {kWaiting[1]}, nullptr},
        {"drask's first report deleted",
         [](const GameFixture& g) { ASSERT_EQ(runTool({"delete-message", "game", "3"}, g.work.path()).status, 0); },
         "", kWaiting, nullptr},
        {"the messages in the opposite order",
         [](const GameFixture& g) {
             // messpnt.tmp has 2 bytes in front and then 8 bytes for each message. k = 0 swaps
             // bytes 2 to 9 with 26 to 33 (messages 1 and 4), k = 1 swaps 10 to 17 with 18 to 25
             // (messages 2 and 3), which gives the order 4, 3, 2, 1. With both reports taken out,
             // the waiting two are left as second, first.
             Bytes pointers = readBytes(g.gameFile("messpnt.tmp"));
             for (int k = 0; k < 2; ++k)
                 std::swap_ranges(pointers.begin() + 2 + 8 * k, pointers.begin() + 10 + 8 * k,
                                  pointers.begin() + 2 + 8 * (3 - k));
             writeBytes(g.gameFile("messpnt.tmp"), pointers);
         },
         "", {kWaiting[1], kWaiting[0]}, nullptr},
        {"mess.tmp missing", [&](const GameFixture& g) {
             textsAfterTheRun = readBytes(g.gameFile("mess.tmp"));
             std::remove(g.gameFile("mess.tmp").c_str());
         },
         "drasktool: mess.tmp is missing, so that its reports cannot be found" + ways, {},
         [&](const GameFixture& g) { writeBytes(g.gameFile("mess.tmp"), textsAfterTheRun); }},
        {"drask's first report given to another player",
         [](const GameFixture& g) {
             Bytes pointers = readBytes(g.gameFile("messpnt.tmp"));
             // 2 + 8 * 2 = 18 is where message 3's entry begins, with the player. Position and
             // length stay, so the entry still points at the report's text but no longer matches
             // the entry drask wrote.
             pointers[2 + 8 * 2] = 11;
             writeBytes(g.gameFile("messpnt.tmp"), pointers);
         },
         "drasktool: message 3 of messpnt.tmp points into the text of one of its reports and cannot be told from "
         "it" + ways, {}, nullptr},
        {"one byte of drask's first report's text changed, its entry as it was",
         [](const GameFixture& g) {
             Bytes texts = readBytes(g.gameFile("mess.tmp"));
             // The run put its texts behind the waiting ones, so their total size is where its
             // first report starts. Flipping one bit always changes the byte and keeps the length,
             // so the entry gives no hint and the text itself has to be compared.
             texts[messageTextBytes(kWaiting).size() + 3] ^= 0x01;
             writeBytes(g.gameFile("mess.tmp"), texts);
         },
         "drasktool: message 3 of messpnt.tmp points into the text of one of its reports and cannot be told from "
         "it" + ways, {}, nullptr},
        {"drask's first report's text copied to mess.tmp's end, its entry pointing there",
         [](const GameFixture& g) {
             Bytes texts = readBytes(g.gameFile("mess.tmp"));
             Bytes pointers = readBytes(g.gameFile("messpnt.tmp"));
             std::size_t at = messageTextBytes(kWaiting).size();
             std::size_t length = pointers[2 + 8 * 2 + 6];
             Bytes copy(texts.begin() + long(at), texts.begin() + long(at + length));
             // Positions count from 1, hence the + 1. This has to be worked out before the insert
             // below, while texts.size() is still the place where the copy will begin.
             putUInt32(pointers, 2 + 8 * 2 + 2, static_cast<std::uint32_t>(texts.size() + 1));
             texts.insert(texts.end(), copy.begin(), copy.end());
             writeBytes(g.gameFile("mess.tmp"), texts);
             writeBytes(g.gameFile("messpnt.tmp"), pointers);
         },
         "drasktool: message 3 of messpnt.tmp holds the text of one of its reports at another place and cannot be "
         "told from it" + ways, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        writeGameWithMessages(game);
        const std::vector<Bytes> before = hostFiles(game);
        ASSERT_EQ(game.runDrask().status, 0);
        const std::vector<Bytes> afterTheRun = hostFiles(game);
        const std::vector<FixtureMessage> inbox = messagesOf(game);
        // The first two messages are the waiting ones; what follows is the run's work, kept to
        // check that the run after the undo writes it again once.
        const std::vector<FixtureMessage> reports(inbox.begin() + 2, inbox.end());
        ASSERT_EQ(reports.size(), 2u);
        c.change(game);
        const std::vector<Bytes> changed = hostFiles(game);
        const Bytes journal = readBytes(game.gameFile("Drask.jnl"));

        ToolRun undo = runTool({"undo", "game"}, game.work.path());
        if (!c.err.empty()) {
            // Only the host can say whose work the files now hold.
            EXPECT_EQ(undo.status, 65);
            EXPECT_EQ(undo.err, c.err);
            EXPECT_EQ(hostFiles(game), changed);
            EXPECT_EQ(readBytes(game.gameFile("Drask.jnl")), journal) << "a refused undo keeps the mark";
            if (!c.wayOn) {
                // Left as it is: the turn stays done, and no request is served again.
                ProcessResult next = game.runDrask();
                EXPECT_EQ(next.status, 0) << next.output;
                EXPECT_EQ(hostFiles(game), changed) << next.output;
                continue;
            }
            // With mess.tmp back, the files are as the run left them, so the same undo now goes
            // through and restores the state before the run.
            c.wayOn(game);
            undo = runTool({"undo", "game"}, game.work.path());
            EXPECT_EQ(undo.status, 0) << undo.err;
            EXPECT_EQ(hostFiles(game), before);
            continue;
        }
        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(hostFiles(game)[1], before[1]);
        EXPECT_TRUE(messagesOf(game) == c.afterUndo);
        EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl")));
        // Whole files can be compared only where both waiting messages survived in their old
        // order; elsewhere the host's own change stays in the files, and undo must not take it
        // back.
        if (c.afterUndo == kWaiting) {
            EXPECT_EQ(hostFiles(game), before) << "nobody else's message changed: the files as before the run";
        }

        ASSERT_EQ(game.runDrask().status, 0);
        std::vector<FixtureMessage> expected = c.afterUndo;
        expected.insert(expected.end(), reports.begin(), reports.end());
        EXPECT_TRUE(messagesOf(game) == expected) << "each report once";
        EXPECT_EQ(hostFiles(game)[1], afterTheRun[1]);
    }
}

// An undo stopped after it took the mark off leaves a pending journal: the
// next undo finishes it.
TEST(Undo, AnUndoStoppedHalfWayIsFinishedByTheNextUndo) {
    GameFixture game;
    writeGame(game);
    const std::vector<Bytes> before = hostFiles(game);
    ASSERT_EQ(game.runDrask().status, 0);
    // Only the journal is touched here: the host files still hold all of the run's work, so the
    // second undo has everything left to put back.
    ASSERT_TRUE(unmarkJournalAt(game.gameFile("Drask.jnl")));
    ToolRun undo = runTool({"undo", "game"}, game.work.path());
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(hostFiles(game), before);
    EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl")));
}

// Whether forget goes ahead turns on the journal. A completed run of this turn can be forgotten
// even with a ship edited since, where undo refuses with 65. An interrupted one can be forgotten
// only when its rollback is blocked, since otherwise dropping the journal would throw away the way
// back.
TEST(Forget, RemovesACompletedRunsJournalAndRefusesAPendingOne) {
    struct Case {
        const char* what;
        std::function<void(GameFixture&)> state;
        int status;
        std::string out, err;
        // True also for the row without a journal, where there was none to remove.
        bool journalGone;
    } cases[] = {
        {"a completed run", [](GameFixture& g) { ASSERT_EQ(g.runDrask().status, 0); }, 0,
         "Forgot this turn's completed run of drask in game: the next run of drask works the game as it is now, "
         "serving again every request still set.\n",
         "", true},
        {"a completed run, a ship edited since",
         [](GameFixture& g) {
             ASSERT_EQ(g.runDrask().status, 0);
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             setShipCrewIn(ships, 7, 1);
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         0,
         "Forgot this turn's completed run of drask in game: the next run of drask works the game as it is now, "
         "serving again every request still set.\n",
         "", true},
        {"an interrupted run",
         [](GameFixture& g) {
             ASSERT_EQ(g.runDrask().status, 0);
             ASSERT_TRUE(unmarkJournalAt(g.gameFile("Drask.jnl")));
         },
         1, "",
         "drasktool: Drask.jnl in game holds an interrupted run, which its rollback puts back: nothing forgotten; "
         "run drask, or drasktool undo game\n",
         false},
        {"an interrupted run that cannot be rolled back: a ship it wrote renamed since",
         [](GameFixture& g) {
             ASSERT_EQ(g.runDrask().status, 0);
             ASSERT_TRUE(unmarkJournalAt(g.gameFile("Drask.jnl")));
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             // One bit of ship 3's name changes, so the record is no longer the one the run wrote
             // and the rollback is blocked. The crew is untouched: ship 3 still has 190, and the
             // forecast goes on from there, 190 to 180, with ship 7 going from 110 to 120.
             ships[fixtureShipOffset(3) + kFixtureShipName] ^= 1;
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         0,
         "Forgot the interrupted run of drask in game, which cannot be rolled back (ship 3 was changed by another "
         "program since).\n"
         "What it did stays in the game: 2 ship records and 2 reports.\n"
         "    ship 3 as another program left it\n"
         "    ship 7's crew 100 -> 110\n"
         "    its report to player 3 (message 1)\n"
         "    its report to player 5 (message 2)\n"
         "The next run of drask works the game as it is now, serving again every request still set: 2 ship records "
         "and 2 reports.\n"
         "    ship 3's crew 190 -> 180\n"
         "    ship 7's crew 110 -> 120\n"
         "    a report to player 3, the same as one that stays\n"
         "    a report to player 5, the same as one that stays\n",
         "", true},
        // A donor at the reserve is written with the crew it had, by the run
        // and by the next one: no change, so neither list names it.
        {"an interrupted run that cannot be rolled back, with a donor that gave nothing",
         [](GameFixture& g) {
             // Replaces the ships written before: ship 3 starts with 80 crew, exactly the reserve,
             // so it has nothing to give, and without ship 9 there is no report to player 5. That
             // leaves one ship record to count, the renamed ship 7.
             g.writeGame({{3, 3, "uce", 1200, 1500, 1, 80}, {7, 3, "lcr", 1200, 1500, 1, 100}}, {250});
             ASSERT_EQ(g.runDrask().status, 0);
             ASSERT_TRUE(unmarkJournalAt(g.gameFile("Drask.jnl")));
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             ships[fixtureShipOffset(7) + kFixtureShipName] ^= 1;
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         0,
         "Forgot the interrupted run of drask in game, which cannot be rolled back (ship 7 was changed by another "
         "program since).\n"
         "What it did stays in the game: 1 ship record and 1 report.\n"
         "    ship 7 as another program left it\n"
         "    its report to player 3 (message 1)\n"
         "The next run of drask works the game as it is now, serving again every request still set: 1 report.\n"
         "    a report to player 3, the same as one that stays\n",
         "", true},
        {"last turn's run",
         [](GameFixture& g) {
             ASSERT_EQ(g.runDrask().status, 0);
             // The journal still belongs to turn 4, so forget does not count it as this turn's and
             // leaves it where it is.
             writeTextFile(g.gameFile("gen.hst"), "turn 5");
         },
         1, "", "drasktool: game holds no completed run of this turn: nothing to forget\n", false},
        {"no journal", [](GameFixture&) {}, 1, "",
         "drasktool: game holds no completed run of this turn: nothing to forget\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        writeGame(game);
        c.state(game);
        const std::vector<Bytes> files = hostFiles(game);
        ToolRun forget = runTool({"forget", "game"}, game.work.path());
        EXPECT_EQ(forget.status, c.status);
        EXPECT_EQ(forget.out, c.out);
        EXPECT_EQ(forget.err, c.err);
        EXPECT_EQ(hostFiles(game), files) << "forget changes no host file";
        EXPECT_EQ(!fileExists(game.gameFile("Drask.jnl")), c.journalGone);
    }
}

TEST(Forget, TheNextRunWorksTheGameAsItIs) {
    GameFixture game;
    writeGame(game);
    ASSERT_EQ(game.runDrask().status, 0);
    const std::vector<Bytes> afterTheRun = hostFiles(game);
    ASSERT_EQ(runTool({"forget", "game"}, game.work.path()).status, 0);
    ProcessResult next = game.runDrask();
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.output, completeRunConsole(80));
    // Ships 3 and 7 go on from 190 and 110 to 180 and 120, so the files cannot stay equal.
    EXPECT_NE(hostFiles(game), afterTheRun) << "the requests still set are served again, as forget said";
}

TEST(Forget, LeavesALockedGameAlone) {
    GameFixture game;
    writeGame(game);
    ASSERT_EQ(game.runDrask().status, 0);
    const Bytes journal = readBytes(game.gameFile("Drask.jnl"));
    platform::FileLock run;
    ASSERT_EQ(run.take(game.gameFile("gen.hst").c_str()), platform::LockOutcome::kTaken);
    // Without the lock this same journal would be forgotten, so the status 75 and the unchanged
    // bytes come from the lock alone.
    ToolRun forget = runTool({"forget", "game"}, game.work.path());
    EXPECT_EQ(forget.status, 75);
    EXPECT_EQ(readBytes(game.gameFile("Drask.jnl")), journal);
}

// The preview's journal row, in JSON, and whether the next run's writes follow.
TEST(Preview, NamesTheRowOfTheJournalItFinds) {
    struct Case {
        const char* what;
        std::function<void(GameFixture&)> state;
        const char* journal;  // null: JSON null
        // True where the next run would work the game: with no journal, one of another turn, one
        // it can roll back, one whose game was put back, or a damaged one.
        bool writesFollow;
    } cases[] = {
        {"no journal", [](GameFixture&) {}, nullptr, true},
        {"this turn's completed run", [](GameFixture& g) { ASSERT_EQ(g.runDrask().status, 0); }, "done", false},
        {"last turn's completed run",
         [](GameFixture& g) {
             ASSERT_EQ(g.runDrask().status, 0);
             writeTextFile(g.gameFile("gen.hst"), "turn 5");
         },
         "otherTurnDone", true},
        {"an interrupted run",
         [](GameFixture& g) {
             ASSERT_EQ(g.runDrask().status, 0);
             ASSERT_TRUE(unmarkJournalAt(g.gameFile("Drask.jnl")));
         },
         "pending", true},
        {"an interrupted run, a ship it wrote edited since",
         [](GameFixture& g) {
             ASSERT_EQ(g.runDrask().status, 0);
             ASSERT_TRUE(unmarkJournalAt(g.gameFile("Drask.jnl")));
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             // An edited ship gives two different rows according to the mark. Without it, as here,
             // the journal is pending and its rollback blocked; with the mark on, as in the next
             // case, the run is completed and the row is changedSince.
             ships[fixtureShipOffset(3) + kFixtureShipName] ^= 1;
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         "pendingBlocked", false},
        {"a completed run, a ship edited since",
         [](GameFixture& g) {
             ASSERT_EQ(g.runDrask().status, 0);
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             setShipCrewIn(ships, 7, 1);
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         "changedSince", false},
        {"a completed run, the game put back since",
         [](GameFixture& g) {
             std::vector<Bytes> before = hostFiles(g);
             ASSERT_EQ(g.runDrask().status, 0);
             // Index k pairs each name with its bytes; the flags at index 4 are left out, so a
             // file that was missing before the run would come back empty. The journal stays and
             // now describes a run whose work is no longer in the game.
             for (std::size_t k = 0; k < std::size(kHostFiles); ++k) writeBytes(g.gameFile(kHostFiles[k]), before[k]);
         },
         "putBack", true},
        {"a damaged journal", [](GameFixture& g) { writeTextFile(g.gameFile("Drask.jnl"), "DJNL"); }, "damaged",
         true},
        {"a folder in the journal's place", [](GameFixture& g) { makeDirectory(g.gameFile("Drask.jnl")); },
         "notAFile", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        writeGame(game);
        c.state(game);
        // runToolJson also demands status 0, so the preview has to succeed in every row, even with
        // a damaged journal or a folder in its place.
        nlohmann::ordered_json preview = runToolJson({"preview", "game"}, game.work.path());
        // A null pointer must not reach the JSON comparison, which would read it as a text.
        if (c.journal)
            EXPECT_EQ(preview["journal"], c.journal);
        else
            EXPECT_TRUE(preview["journal"].is_null());
        EXPECT_EQ(!preview["writes"].empty(), c.writesFollow);
    }
}

}  // namespace
