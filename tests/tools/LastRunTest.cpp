// drasktool last: what this turn's completed run did, read back from its
// journal, against what the preview said before the run and what the
// message files hold after it; and a clear refusal when there is no such
// run to show.

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "Platform.h"
#include "ToolProcess.h"

namespace {

using Json = nlohmann::ordered_json;

// Player 3's ship 7 asks; ship 3 gives its cap of 10, ship 9 has nothing
// above the reserve and gives 0; player 5's ship 12 asks for a report.
void writeGame(GameFixture& game) {
    // Crew is the last number of each ship. With the reserve of 80 set below, ship 3 has 200 - 80
    // = 120 to spare, so its cap decides what it gives, while ship 9 with 50 is already under the
    // reserve.
    game.writeGame({{3, 3, "uc1", 1200, 1500, 1, 200},
                    {7, 3, "lcr", 1200, 1500, 1, 100},
                    {9, 3, "uce", 1200, 1500, 1, 50},
                    {12, 5, "con", 0, 0, 1, 0}},
                   {250});
    game.writeCrewReserve(80);
}

TEST(LastRun, TellsTheShipsTheRunChangedAndTheReportsItSentAsThePreviewForetold) {
    GameFixture game;
    writeGame(game);
    // Taken before the run: afterwards ship.hst holds the new crews, and a preview would no longer
    // foretell this pass.
    Json preview = runToolJson({"preview", "game"}, game.work.path());
    ASSERT_EQ(game.runDrask().status, 0);
    Json last = runToolJson({"last", "game"}, game.work.path());
    EXPECT_EQ(last["changedSince"], false);
    // Only records whose crew changed are listed: 200 - 10 = 190 and 100 + 10 = 110. Ship 9 gave
    // 0, so it is missing here although the report to player 3 names it.
    EXPECT_EQ(last["ships"], Json::parse(R"([{"ship": 3, "owner": 3, "crewBefore": 200, "crewAfter": 190},
                                              {"ship": 7, "owner": 3, "crewBefore": 100, "crewAfter": 110}])"));
    EXPECT_EQ(last["reports"], preview["reports"]);
    Json sent = runToolJson({"messages", "game"}, game.work.path());
    // The sizes must agree before the loop, which indexes both arrays with the same r; the reports
    // must also come in the order of the messages.
    ASSERT_EQ(sent["messages"].size(), last["reports"].size());
    for (std::size_t r = 0; r < sent["messages"].size(); ++r) {
        EXPECT_EQ(last["reports"][r]["player"], sent["messages"][r]["player"]);
        EXPECT_EQ(last["reports"][r]["text"], sent["messages"][r]["text"]);
    }

    ToolRun human = runTool({"last", "game"}, game.work.path());
    EXPECT_EQ(human.status, 0);
    EXPECT_EQ(human.err, "");
    // Compared whole, so spacing counts too: an empty line inside a report still carries the eight
    // spaces of its indent.
    EXPECT_EQ(human.out,
              "This turn's completed run of drask changed 2 ship record(s) and sent 2 report(s).\n"
              "\n"
              "Ship records it changed, crew before and after (2):\n"
              "    ship   3 (player 3): crew 200 -> 190\n"
              "    ship   7 (player 3): crew 100 -> 110\n"
              "\n"
              "Reports it sent (2):\n"
              "    Report 1 for player 3:\n"
              "        -(z0000) Drask version 0.50 \n"
              "        \n"
              "        Ship ID#3 give 10 of crew to ship ID#7\n"
              "        Ship ID#9 give 0 of crew to ship ID#7\n"
              "    Report 2 for player 5:\n"
              "        -(c0000) Drask version 0.50 active.\n"
              "        \n"
              "        As requested from ship ID#12Configurazione CrewRes : 80\n");
}

// What the run did stays told whatever changed since; a change to a record
// it wrote is said, one to a ship it left alone is another program's.
TEST(LastRun, WhatTheRunDidStaysWhenShipHstChangedSince) {
    const std::string told = "This turn's completed run of drask changed 2 ship record(s) and sent 2 report(s).";
    struct Case {
        const char* what;
        int ship;
        bool changedSince;
        // What the output holds before its first blank line.
        std::string out;
    } cases[] = {
        {"a ship the run left alone", 12, false, told},
        {"a ship the run wrote", 7, true, told + "\nship.hst has changed since: it is no longer as that run left it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        writeGame(game);
        ASSERT_EQ(game.runDrask().status, 0);
        Bytes ships = readBytes(game.gameFile("ship.hst"));
        // 5 differs from what either ship holds after the run (0 for ship 12, 110 for ship 7), so
        // the edit really changes the record in both cases.
        setShipCrewIn(ships, c.ship, 5);
        writeBytes(game.gameFile("ship.hst"), ships);
        Json last = runToolJson({"last", "game"}, game.work.path());
        EXPECT_EQ(last["changedSince"], c.changedSince);
        // Both lists keep their full length even when ship 7 no longer holds the crew the run gave
        // it.
        EXPECT_EQ(last["ships"].size(), 2u);
        EXPECT_EQ(last["reports"].size(), 2u);
        ToolRun human = runTool({"last", "game"}, game.work.path());
        // The note about a change follows the first sentence after a single newline, so cutting at
        // the first blank line keeps it and drops the lists.
        EXPECT_EQ(human.out.substr(0, human.out.find("\n\n")), c.out);
    }
}

TEST(LastRun, NoCompletedRunOfThisTurnIsOneLineAndStatus1) {
    const std::string none = "drasktool: game holds no completed run of drask of this turn";
    const std::string noJournal = " (a run that had nothing to do leaves no journal, and an undo removes it)\n";
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and get the game as their
        // argument. They return void, as the ASSERT macros inside them require.
        void (*before)(GameFixture&);
        std::string err;
    } cases[] = {
        {"a fresh game", [](GameFixture&) {}, none + noJournal},
        {"after undo",
         [](GameFixture& g) {
             ASSERT_EQ(g.runDrask().status, 0);
             ASSERT_EQ(runTool({"undo", "game"}, g.work.path()).status, 0);
         },
         none + noJournal},
        {"an interrupted run",
         [](GameFixture& g) {
             ASSERT_EQ(g.runDrask().status, 0);
             // Without its mark, the journal of a run that did complete reads as an interrupted
             // one.
             ASSERT_TRUE(unmarkJournalAt(g.gameFile("Drask.jnl")));
         },
         none + ": Drask.jnl in game holds an interrupted one, which the next run of drask rolls back first\n"},
        {"last turn's run",
         [](GameFixture& g) {
             ASSERT_EQ(g.runDrask().status, 0);
             // Other bytes than the "this turn" written before the run, which is what makes the
             // journal another turn's.
             writeTextFile(g.gameFile("gen.hst"), "the next turn");
         },
         none + ": Drask.jnl in game is from another turn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture game;
        writeGame(game);
        writeTextFile(game.gameFile("gen.hst"), "this turn");
        c.before(game);
        // The empty string stands for no flag and is not passed on. With --json too the refusal is
        // the same plain line on stderr, and stdout stays empty.
        for (const char* json : {"", "--json"}) {
            std::vector<std::string> command{"last", "game"};
            if (*json) command.push_back(json);
            ToolRun run = runTool(command, game.work.path());
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, c.err);
        }
    }
}

TEST(LastRun, WhileARunWorksItWaitsForIt) {
    GameFixture game;
    writeGame(game);
    ASSERT_EQ(game.runDrask().status, 0);
    // Taken once the run has ended, as a working run holds this lock itself. The journal is
    // complete and of this turn, so the held lock alone is what turns the answer into a refusal.
    platform::FileLock run;
    ASSERT_EQ(run.take(game.gameFile("gen.hst").c_str()), platform::LockOutcome::kTaken);
    ToolRun tool = runTool({"last", "game"}, game.work.path());
    // The tool does not block: it ends while this test still holds the lock. Status 75 means try
    // later, unlike the 1 for a game with no such run to show.
    EXPECT_EQ(tool.status, 75);
    EXPECT_EQ(tool.out, "");
    EXPECT_EQ(tool.err, "drasktool: a run of drask is working on game now: what it did is known once it has ended; "
                        "try again then\n");
}

}  // namespace
