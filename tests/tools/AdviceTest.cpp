// Whole runs that stop on what they find, each followed by what its line
// advises and by the run after it: whatever way on the line names, following
// it serves every request once. The game then ends as one run from the start
// would have left it, other programs' work kept; or, where the way on is to
// leave the game as it is, nothing more is served.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "ToolProcess.h"

namespace {

const char* const kHostFiles[] = {"ship.hst", "mess.tmp", "messpnt.tmp"};

// Two requests a hull table serves (ships 3 and 7 written, a report to
// player 3) and a configuration report to player 5 (ship 9); ship 12 is no
// order's.
void writeGame(GameFixture& game) {
    game.writeGame({{3, 3, "uc1", 1200, 1500, 1, 200},
                    {7, 3, "lcr", 1200, 1500, 1, 100},
                    {9, 5, "con", 0, 0, 1, 0},
                    {12, 4, "abc", 10, 10, 1, 50}},
                   {250});
    writeTextFile(game.gameFile("gen.hst"), "turn 4");
    game.writeCrewReserve(80);
}

// A `con` ship alone: the run sends its report and leaves ship.hst as it
// began.
void writeConfigurationOnlyGame(GameFixture& game) {
    game.writeGame({{9, 5, "con", 0, 0, 1, 0}}, {250});
    writeTextFile(game.gameFile("gen.hst"), "turn 4");
    game.writeCrewReserve(80);
}

std::vector<Bytes> hostFiles(const GameFixture& game) {
    std::vector<Bytes> files;
    for (const char* name : kHostFiles) files.push_back(readBytes(game.gameFile(name)));
    return files;
}

void putBack(const GameFixture& game, const std::vector<Bytes>& files, std::size_t count = 3) {
    for (std::size_t k = 0; k < count; ++k) writeBytes(game.gameFile(kHostFiles[k]), files[k]);
}

void renameShip(const GameFixture& game, int ship) {
    Bytes ships = readBytes(game.gameFile("ship.hst"));
    ships[fixtureShipOffset(ship) + kFixtureShipName] ^= 1;
    writeBytes(game.gameFile("ship.hst"), ships);
}

void runDone(const GameFixture& game) { ASSERT_EQ(game.runDrask().status, 0); }

enum class After { kOneRun, kAsItIs };

struct Advice {
    const char* what;
    void (*write)(GameFixture&);
    // The state the run finds, made from the game before any run (whose
    // host files are `before`).
    std::function<void(GameFixture&, const std::vector<Bytes>& before)> make;
    int status;
    std::string line;  // the run's line of what it found, whole
    // What the line advises, done as a host does it.
    std::function<void(GameFixture&, const std::vector<Bytes>& before)> follow;
    // The run after it: works once more to one run's game (from the start
    // with `others` applied: what other programs did that the run keeps),
    // or, the game left as it is, ends with `status` again changing nothing.
    After after;
    std::function<void(GameFixture&)> others;
};

std::string lastLineOf(const std::string& console) {
    std::string text = console;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1) + "\n";
}

TEST(Advice, FollowingTheLineOfARunThatStopsServesEveryRequestOnce) {
    auto nothing = [](GameFixture&, const std::vector<Bytes>&) {};
    const std::string changed =
        "Ship 7, written by this turn's completed run of Drask, has been changed by another program since: "
        "nothing done. Put back the game's files of before that run and run Drask again, or leave the game as it "
        "is, its requests served, until the next turn.\n";
    const Advice cases[] = {
        {"another program renames a ship the run left alone", writeGame,
         [](GameFixture& g, const std::vector<Bytes>&) { runDone(g); renameShip(g, 12); }, 0,
         "Drask has already worked this turn: nothing done.\n", nothing, After::kOneRun,
         [](GameFixture& g) { renameShip(g, 12); }},
        {"the host puts back ship.hst alone", writeGame,
         [](GameFixture& g, const std::vector<Bytes>& before) { runDone(g); putBack(g, before, 1); }, 65,
         "Part of this turn's completed run of Drask has been put back since (ship records it wrote are as before "
         "it, its reports are not): nothing done. Run drasktool undo game to put back the rest, then run Drask "
         "again.\n",
         [](GameFixture& g, const std::vector<Bytes>&) {
             ToolRun undo = runTool({"undo", "game"}, g.work.path());
             ASSERT_EQ(undo.status, 0) << undo.err;
         },
         After::kOneRun, nullptr},
        {"another program changes a record the run wrote, and the host puts back the files", writeGame,
         [](GameFixture& g, const std::vector<Bytes>&) { runDone(g); renameShip(g, 7); }, 65, changed,
         [](GameFixture& g, const std::vector<Bytes>& before) { putBack(g, before); }, After::kOneRun, nullptr},
        {"another program changes a record the run wrote, and the host leaves the game", writeGame,
         [](GameFixture& g, const std::vector<Bytes>&) { runDone(g); renameShip(g, 7); }, 65, changed, nothing,
         After::kAsItIs, nullptr},
        {"a run that left ship.hst as it began, its files put back", writeConfigurationOnlyGame,
         [](GameFixture& g, const std::vector<Bytes>& before) { runDone(g); putBack(g, before); }, 0,
         "The game is as it was before this turn's completed run of Drask: removed Drask.jnl, working the turn "
         "again.\n",
         nothing, After::kOneRun, nullptr},
        {"a stopped run, a record it wrote changed since, the files put back", writeGame,
         [](GameFixture& g, const std::vector<Bytes>&) {
             runDone(g);
             ASSERT_TRUE(unmarkJournalAt(g.gameFile("Drask.jnl")));
             renameShip(g, 7);
         },
         65,
         "Could not roll back the interrupted run from Drask.jnl: ship 7 was changed by another program since; "
         "nothing done. Put back the game's files of before that run, then run Drask again.\n",
         [](GameFixture& g, const std::vector<Bytes>& before) { putBack(g, before); }, After::kOneRun, nullptr},
        {"a folder in the journal's place, moved away", writeGame,
         [](GameFixture& g, const std::vector<Bytes>&) { makeDirectory(g.gameFile("Drask.jnl")); }, 73,
         "Drask.jnl in game is a folder: nothing done; move it out of the game directory, then run Drask again, "
         "which finds no journal and works the turn.\n",
         [](GameFixture& g, const std::vector<Bytes>&) {
             ASSERT_EQ(std::rename(g.gameFile("Drask.jnl").c_str(), g.work.file("moved-away").c_str()), 0);
         },
         After::kOneRun, nullptr},
    };
    for (const Advice& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        c.write(game);
        const std::vector<Bytes> before = hostFiles(game);
        c.make(game, before);
        ProcessResult stopped = game.runDrask();
        EXPECT_EQ(stopped.status, c.status) << stopped.output;
        EXPECT_NE(stopped.output.find(c.line), std::string::npos) << stopped.output;
        c.follow(game, before);
        const std::vector<Bytes> followed = hostFiles(game);
        ProcessResult next = game.runDrask();
        if (c.after == After::kAsItIs) {
            EXPECT_EQ(next.status, c.status) << next.output;
            EXPECT_EQ(hostFiles(game), followed) << "a game left as it is gets nothing more";
            continue;
        }
        EXPECT_EQ(next.status, 0) << next.output;
        GameFixture fresh;
        c.write(fresh);
        if (c.others) c.others(fresh);
        runDone(fresh);
        EXPECT_EQ(hostFiles(game), hostFiles(fresh)) << "one run's transfers and reports, each once";
        // And the turn is then done.
        ProcessResult repeated = game.runDrask();
        EXPECT_EQ(lastLineOf(repeated.output), "Drask has already worked this turn: nothing done.\n");
    }
}

// The game folder, its files, the settings and the run's own files open to
// the unprivileged user, after a completed run made as root.
void completedRunOpenToAll(GameFixture& game) {
    chmod(game.work.path().c_str(), 0777);
    chmod(game.gameDir().c_str(), 0777);
    for (const char* name : {"ship.hst", "mess.tmp", "messpnt.tmp", "gen.hst", "hullspec.dat"})
        chmod(game.gameFile(name).c_str(), 0666);
    chmod(game.work.file("Drask.ini").c_str(), 0644);
    runDone(game);
    for (const char* name : {"Drask.log", "Drask.history"}) chmod(game.work.file(name).c_str(), 0666);
}

ToolRun runAsUser(const GameFixture& game, const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> asUser{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> command = commandOf(runnableByAnyUser(program));
    asUser.insert(asUser.end(), command.begin(), command.end());
    return runToolCommand(asUser, arguments, game.work.path());
}

// A journal its user cannot read is given back, never removed: the run as
// that user then finds its turn done, where a journal removed would have it
// serve every request again.
TEST(Advice, AJournalGivenBackIsJudgedAndTheTurnStaysDone) {
    if (!platformCanMakeWritesFail()) GTEST_SKIP() << "needs a run as an unprivileged user";
    GameFixture game;
    writeGame(game);
    completedRunOpenToAll(game);
    const std::vector<Bytes> oneRun = hostFiles(game);
    chmod(game.gameFile("Drask.jnl").c_str(), 0600);

    ToolRun stopped = runAsUser(game, draskExecutable(), {"game"});
    EXPECT_EQ(stopped.status, 73) << stopped.out;
    EXPECT_EQ(lastLineOf(stopped.out),
              "Drask.jnl in game is a file this user cannot read: nothing done; give it back to the user that runs "
              "Drask (chown that user, chmod u+rw), then run Drask again, which judges it.\n");
    ASSERT_EQ(chown(game.gameFile("Drask.jnl").c_str(), 65534, 65534), 0);
    ToolRun next = runAsUser(game, draskExecutable(), {"game"});
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(lastLineOf(next.out), "Drask has already worked this turn: nothing done.\n");
    EXPECT_EQ(hostFiles(game), oneRun) << "nothing served twice";
}

// An undo that cannot take the mark off a journal its user cannot write
// changes nothing and says how to give it back; the undo after that puts the
// run back, and the run after it works the turn once.
TEST(Advice, AnUndoOfAJournalItsUserCannotWriteSaysHowToGiveItBack) {
    if (!platformCanMakeWritesFail()) GTEST_SKIP() << "needs a run as an unprivileged user";
    GameFixture game;
    writeGame(game);
    const std::vector<Bytes> before = hostFiles(game);
    completedRunOpenToAll(game);
    const std::vector<Bytes> oneRun = hostFiles(game);
    chmod(game.gameFile("Drask.jnl").c_str(), 0644);

    ToolRun refused = runAsUser(game, drasktoolExecutable(), {"undo", "game"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "drasktool: could not take the mark off Drask.jnl in game: nothing undone; give it back to the user that "
              "runs drasktool (chown that user, chmod u+rw), then undo again\n");
    EXPECT_EQ(hostFiles(game), oneRun);
    ASSERT_EQ(chown(game.gameFile("Drask.jnl").c_str(), 65534, 65534), 0);
    ToolRun undo = runAsUser(game, drasktoolExecutable(), {"undo", "game"});
    ASSERT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(hostFiles(game), before);
    runDone(game);
    EXPECT_EQ(hostFiles(game), oneRun) << "the turn worked once";
}

// A stopped run whose rollback would read or write a file its user cannot
// open stops before its first change and names that file; given back, the
// next run rolls back and works the turn once. Without the name, running
// again as the line said would stop the same way every time.
TEST(Advice, ARollbackBlockedByAFileItsUserCannotOpenNamesTheFile) {
    if (!platformCanMakeWritesFail()) GTEST_SKIP() << "needs a run as an unprivileged user";
    const struct {
        const char* file;
        mode_t mode;
        const char* opening;
    } cases[] = {
        {"ship.hst", 0444, "writing"},    {"messpnt.tmp", 0444, "writing"}, {"Drask.jnl", 0444, "writing"},
        {"ship.hst", 0200, "reading"},    {"mess.tmp", 0200, "reading"},    {"messpnt.tmp", 0200, "reading"},
    };
    for (const auto& c : cases) {
        const char* file = c.file;
        SCOPED_TRACE(std::string(file) + " for " + c.opening);
        GameFixture game;
        writeGame(game);
        completedRunOpenToAll(game);
        const std::vector<Bytes> oneRun = hostFiles(game);
        ASSERT_TRUE(unmarkJournalAt(game.gameFile("Drask.jnl")));
        chmod(game.gameFile("Drask.jnl").c_str(), 0666);
        const std::vector<Bytes> stoppedFiles = hostFiles(game);
        chmod(game.gameFile(file).c_str(), c.mode);

        ToolRun stopped = runAsUser(game, draskExecutable(), {"game"});
        EXPECT_EQ(stopped.status, 1) << stopped.out;
        EXPECT_EQ(lastLineOf(stopped.out), std::string("Could not roll back the interrupted run from Drask.jnl: ") +
                                               file + " in game does not open for " + c.opening +
                                               "; nothing done. Give it back to the user that runs Drask (chown "
                                               "that user, chmod u+rw), then run Drask again.\n");
        EXPECT_EQ(hostFiles(game), stoppedFiles) << "nothing changed";
        ToolRun check = runAsUser(game, drasktoolExecutable(), {"check", "game"});
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.out, lastLineOf(stopped.out)) << "check foresees the line";

        ASSERT_EQ(chown(game.gameFile(file).c_str(), 65534, 65534), 0);
        chmod(game.gameFile(file).c_str(), 0644);
        ToolRun next = runAsUser(game, draskExecutable(), {"game"});
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_EQ(hostFiles(game), oneRun) << "rolled back, then the turn worked once";
    }
}

// A line that names the game directory names it whole, however long it is
// typed: the way on reaches the host with its end.
TEST(Advice, ALongGameDirectoryIsNamedWholeInTheRunsLine) {
    if (!platformCanMakeWritesFail()) GTEST_SKIP() << "needs a run as an unprivileged user";
    GameFixture game;
    writeGame(game);
    chmod(game.work.path().c_str(), 0777);
    for (const char* name : {"ship.hst", "mess.tmp", "messpnt.tmp", "gen.hst", "hullspec.dat"})
        chmod(game.gameFile(name).c_str(), 0666);
    chmod(game.work.file("Drask.ini").c_str(), 0644);
    // The journal cannot be made in a folder its user cannot write.
    chmod(game.gameDir().c_str(), 0555);
    std::string typed;
    while (typed.size() < 3980) typed += "./";
    typed += "game";
    const std::string line = "Could not write Drask.jnl in " + typed +
                             ": nothing done; free space on its disk or make the folder writable, then run Drask "
                             "again.\n";
    ToolRun run = runAsUser(game, draskExecutable(), {typed});
    EXPECT_EQ(run.status, 73);
    EXPECT_EQ(lastLineOf(run.out), line);
    chmod(game.gameDir().c_str(), 0777);
}

}  // namespace
