// Runs stopped at any instant, as a kill stops them, and the run that comes
// after: together they must leave ship.hst, mess.tmp and messpnt.tmp byte for
// byte as one uninterrupted run would, and a journal that belongs to another
// turn, or that was cut short, must never be applied.

#include <gtest/gtest.h>

#include <algorithm>

#include "FaultPlan.h"
#include "Platform.h"
#include "RobustRun.h"
#include "CrewTransferPass.h"
#include "GameDirScope.h"
#include "JournalFile.h"
#include "Startup.h"
#include "StoppedRuns.h"
#include "VersionThreeJournal.h"

namespace {

// An operation number no run reaches: the fault plan then only counts.
constexpr long kMoreThanAnyRun = 1000000;
// A run's first operations: the game's lock, then the log's.
constexpr long kLogLockOperation = 2;
// After the mark a run appends its line to its history: stopped right after
// the mark, and before and after that line, the run is complete.
constexpr long kStopsAfterTheMark = 3;

const char* const kRolledBackLine = "Rolled back an interrupted run of this turn from Drask.jnl.\n";
const char* const kOtherTurnLine = "Drask.jnl is from another turn: not applied, kept as Drask.jnl.old.\n";
const char* const kDamagedLine = "Drask.jnl is incomplete or damaged: not applied, kept as Drask.jnl.old.\n";
const char* const kNotRolledBackLine =
    "Could not roll back the interrupted run from Drask.jnl: nothing more done, run Drask again.\n";

ProcessResult runDraskOn(const GameFixture& fixture) { return fixture.runDrask(); }

// The files one uninterrupted run leaves on the representative game.
HostFiles oneRunOf(RepresentativeGame& game) {
    game.reset();
    EXPECT_EQ(runDraskOn(game.fixture).status, 0);
    HostFiles after = hostFilesIn(game.fixture);
    game.reset();
    return after;
}

// The game put back as before any run, for a run of its own.
const GameFixture& oneRunGame(RepresentativeGame& game) {
    game.reset();
    return game.fixture;
}

bool journalLeft(const GameFixture& fixture) { return fileExists(fixture.gameFile("Drask.jnl")); }

const char* const kNotLockedLine = "Could not lock gen.hst in game against another Drask run: nothing done.\n";
const char* const kAlreadyDoneLine = "Drask has already worked this turn: nothing done.\n";

TEST(InterruptedRun, StoppedAtEveryOperationThenRunAgainIsOneRun) {
    RepresentativeGame game;
    const HostFiles expected = oneRunOf(game);
    const HostFiles before = hostFilesIn(game.fixture);
    int counted = -1;
    const long operations = operationsOfARun(game.fixture, &counted);
    ASSERT_EQ(counted, 0);
    ASSERT_GT(operations, 0);
    ASSERT_TRUE(sameHostFiles(expected, hostFilesIn(game.fixture))) << "the counting run does the same work";
    const std::string wholeLog = readTextFile(game.fixture.work.file("Drask.log"));
    const std::string wholeConsole = runDraskOn(oneRunGame(game)).output;

    long touchedStops = 0;
    long completeStops = 0;
    // Every operation, before and after it: the last one, the mark, included.
    for (bool afterIt : {false, true}) {
        for (long n = 1; n <= operations; ++n) {
            SCOPED_TRACE("stopped " + std::string(afterIt ? "after" : "before") + " operation " + std::to_string(n) +
                         " of " + std::to_string(operations));
            game.reset();
            ProcessResult stopped = runStoppedDrask(game.fixture, n, afterIt);
            ASSERT_EQ(stopped.status, kStoppedStatus);
            bool touched = !(hostFilesIn(game.fixture) == before);
            bool complete = journalMarkedComplete(game.fixture);
            if (complete) {
                // Everything the host reads of a run was out before its mark.
                EXPECT_EQ(readTextFile(game.fixture.work.file("Drask.log")), wholeLog);
                EXPECT_EQ(stopped.output, wholeConsole);
            }
            ProcessResult again = runDraskOn(game.fixture);
            EXPECT_EQ(again.status, 0);
            ASSERT_TRUE(sameHostFiles(expected, hostFilesIn(game.fixture)));
            EXPECT_TRUE(journalMarkedComplete(game.fixture));
            std::string log = readTextFile(game.fixture.work.file("Drask.log"));
            if (complete) {
                // Stopped once its work was done and marked: nothing is done twice.
                ++completeStops;
                EXPECT_TRUE(contains(again.output, kAlreadyDoneLine)) << again.output;
                EXPECT_TRUE(contains(log, kAlreadyDoneLine)) << log;
                EXPECT_EQ(again.output.find("Debug: "), std::string::npos);
            } else if (touched) {
                ++touchedStops;
                EXPECT_TRUE(contains(again.output, kRolledBackLine)) << again.output;
                EXPECT_TRUE(contains(log, kRolledBackLine));
            }
        }
    }
    // Most stops come after the first change: the test is only worth its
    // name when they are among the stops tried, and so are the stops after
    // the mark.
    EXPECT_GT(touchedStops, operations);
    EXPECT_EQ(completeStops, kStopsAfterTheMark) << "only the stops after the mark find the run complete";
}

// The last operation but one of a run that changed the game makes the
// journal's mark durable (the last appends the run's line to its history): a
// stop just before it leaves every change made and the journal without its
// mark.
void stopBeforeTheJournalGoes(RepresentativeGame& game) {
    game.reset();
    long operations = operationsOfARun(game.fixture);
    game.reset();
    ASSERT_EQ(runStoppedDrask(game.fixture, operations - 1, false).status, kStoppedStatus);
    ASSERT_TRUE(journalLeft(game.fixture));
    ASSERT_FALSE(journalMarkedComplete(game.fixture));
}

// The console and the log of the run after a stop: the one line on the
// rollback right after the game directory, everything else as ever.
TEST(InterruptedRun, TheRunAfterAStopSaysItRolledBackInOneLine) {
    RepresentativeGame game;
    stopBeforeTheJournalGoes(game);
    ProcessResult run = runDraskOn(game.fixture);
    EXPECT_EQ(run.status, 0);
    const std::string directoryLine = "Using game as game host directory\n";
    std::string console = completeRunConsole(80);
    console.insert(console.find(directoryLine) + directoryLine.size(), kRolledBackLine);
    EXPECT_EQ(run.output, console);
    const std::string logDirectoryLine = "At game directory game\n";
    std::string log = completeRunLog(80);
    log.insert(log.find(logDirectoryLine) + logDirectoryLine.size(), kRolledBackLine);
    EXPECT_EQ(readTextFile(game.fixture.work.file("Drask.log")), log);
}

// Something in the journal's place that no run can have left (a folder, a
// link to nothing) cannot be told from a journal that must be applied: the
// run changes nothing and names what to remove, with a status that is not
// 0 and not 1, since nothing but the host's hand mends it.
TEST(InterruptedRun, AJournalThatIsNoFileStopsTheRunBeforeAnyChangeAndNamesIt) {
    struct Case {
        const char* what;
        bool posixOnly;
        void (*make)(const GameFixture& fixture);
        const char* line;
    } cases[] = {
        {"a folder", false, [](const GameFixture& f) { makeDirectory(f.gameFile("Drask.jnl")); },
         "Drask.jnl in game is a folder: nothing done; move it out of the game directory, then run Drask again, which finds no journal and works the turn.\n"},
        {"a link to nothing", true, [](const GameFixture& f) { makeSymlink("gone", f.gameFile("Drask.jnl")); },
         "Drask.jnl in game is a link to nothing: nothing done; move it out of the game directory, then run Drask again, which finds no journal and works the turn.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.posixOnly && !platformHasPosixFiles()) continue;
        RepresentativeGame game;
        const HostFiles before = hostFilesIn(game.fixture);
        c.make(game.fixture);
        ProcessResult run = runDraskOn(game.fixture);
        EXPECT_EQ(run.status, kExitCantCreate);
        EXPECT_TRUE(contains(run.output, c.line)) << run.output;
        EXPECT_EQ(run.output.find("Debug: "), std::string::npos);
        EXPECT_TRUE(contains(readTextFile(game.fixture.work.file("Drask.log")), c.line));
        EXPECT_TRUE(sameHostFiles(before, hostFilesIn(game.fixture)));
    }
}

// The journal version 3 of the format wrote for the run that took the game
// from `before` to the files it holds now: the records that differ, the
// reports added; `marked` as a completed run's.
Bytes versionThreeJournalOf(const RepresentativeGame& game, const Bytes& turnBefore, bool marked) {
    VersionThreeRun run;
    run.before = VersionThreeFiles{turnBefore, game.shipsBefore, game.textsBefore, game.pointersBefore};
    VersionThreeFiles now{turnBefore, readBytes(game.fixture.gameFile("ship.hst")),
                          readBytes(game.fixture.gameFile("mess.tmp")), readBytes(game.fixture.gameFile("messpnt.tmp"))};
    for (int n = 1; n <= kShipCount; ++n) {
        auto at = static_cast<long>(fixtureShipOffset(n));
        Bytes image(now.ships.begin() + at, now.ships.begin() + at + long(kFixtureShipRecord));
        if (!std::equal(image.begin(), image.end(), game.shipsBefore.begin() + at)) run.writes.push_back({n, image});
    }
    std::vector<FixtureMessage> messages = messagesIn(now.texts, now.pointers);
    std::size_t waiting = messagesIn(game.textsBefore, game.pointersBefore).size();
    for (std::size_t k = waiting; k < messages.size(); ++k) run.reports.push_back({messages[k].player, messages[k].text});
    return versionThreeJournal(run, marked ? &now : nullptr);
}

// A journal of another version of Drask: its frozen prefix tells its turn.
// Of another turn it is dropped and the run works; of this turn it stops the
// run before any change, with a line that leads to no request served twice.
// Both a journal of the version before, as it wrote it byte for byte, and
// this version's relabelled as a later one's.
TEST(InterruptedRun, AJournalOfAnotherVersionIsJudgedByItsTurn) {
    struct Case {
        const char* what;
        bool versionThree;  // the version before's; else a later one's
        bool marked;        // the journal of a completed run; else of a stopped one
        bool newTurn;       // the host has made a new turn since
        int status;
        const char* line;
    } cases[] = {
        {"this turn, stopped", false, false, false, 65,
         "Drask.jnl holds an interrupted run of this turn by another version of Drask: nothing done. Run the "
         "version that wrote it once on this game, then this one.\n"},
        {"this turn, completed", false, true, false, 65,
         "Drask.jnl was written by another version of Drask, which completed this turn's run: nothing done; "
         "nothing is due until the next turn.\n"},
        {"another turn, stopped", false, false, true, 0, nullptr},
        {"another turn, completed", false, true, true, 0, nullptr},
        {"version 3, this turn, stopped", true, false, false, 65,
         "Drask.jnl holds an interrupted run of this turn by another version of Drask: nothing done. Run the "
         "version that wrote it once on this game, then this one.\n"},
        {"version 3, this turn, completed", true, true, false, 65,
         "Drask.jnl was written by another version of Drask, which completed this turn's run: nothing done; "
         "nothing is due until the next turn.\n"},
        {"version 3, another turn, stopped", true, false, true, 0, nullptr},
        {"version 3, another turn, completed", true, true, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RepresentativeGame game;
        const Bytes turn = readBytes(game.fixture.gameFile("gen.hst"));
        if (c.marked) {
            ASSERT_EQ(runDraskOn(game.fixture).status, 0);
        } else {
            stopBeforeTheJournalGoes(game);
        }
        Bytes journal = readBytes(game.fixture.gameFile("Drask.jnl"));
        if (c.versionThree)
            journal = versionThreeJournalOf(game, turn, c.marked);
        else
            putUInt16(journal, 4, kJournalVersion + 1);
        writeBytes(game.fixture.gameFile("Drask.jnl"), journal);
        if (c.newTurn) writeTextFile(game.fixture.gameFile("gen.hst"), "turn 2");
        const HostFiles found = hostFilesIn(game.fixture);

        // What a run leaves on these files when no journal is there.
        RepresentativeGame fresh;
        for (const char* name : {"gen.hst", "ship.hst", "mess.tmp", "messpnt.tmp"})
            writeBytes(fresh.fixture.gameFile(name), readBytes(game.fixture.gameFile(name)));
        ASSERT_EQ(runDraskOn(fresh.fixture).status, 0);

        ProcessResult run = runDraskOn(game.fixture);
        EXPECT_EQ(run.status, c.status) << run.output;
        if (c.line) {
            EXPECT_TRUE(contains(run.output, c.line)) << run.output;
            EXPECT_TRUE(contains(readTextFile(game.fixture.work.file("Drask.log")), c.line));
            EXPECT_EQ(run.output.find("Debug: "), std::string::npos);
            EXPECT_TRUE(sameHostFiles(found, hostFilesIn(game.fixture)));
            EXPECT_TRUE(sameBytes(journal, readBytes(game.fixture.gameFile("Drask.jnl"))));
        } else {
            EXPECT_TRUE(sameHostFiles(hostFilesIn(fresh.fixture), hostFilesIn(game.fixture)));
            EXPECT_TRUE(journalMarkedComplete(game.fixture));
        }
    }
}

// Version 4 wrote the layout of today's journal, which never held a
// rollback's record: this version reads its stopped run whole and rolls it
// back.
TEST(InterruptedRun, AStoppedRunJournaledByVersionFourIsRolledBack) {
    RepresentativeGame game;
    const HostFiles expected = oneRunOf(game);
    stopBeforeTheJournalGoes(game);
    Bytes journal = readBytes(game.fixture.gameFile("Drask.jnl"));
    putUInt16(journal, 4, kJournalVersionWithoutRecord);
    std::uint64_t sum = journalChecksum(journal.data(), journal.size() - kJournalChecksumSize);
    putUInt32(journal, journal.size() - kJournalChecksumSize, static_cast<std::uint32_t>(sum));
    putUInt32(journal, journal.size() - kJournalChecksumSize + 4, static_cast<std::uint32_t>(sum >> 32));
    writeBytes(game.fixture.gameFile("Drask.jnl"), journal);
    ProcessResult run = runDraskOn(game.fixture);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "Rolled back an interrupted run")) << run.output;
    EXPECT_TRUE(sameHostFiles(expected, hostFilesIn(game.fixture)));
}

TEST(InterruptedRun, StoppedWhileRollingBackThenRunAgainIsOneRun) {
    RepresentativeGame game;
    const HostFiles expected = oneRunOf(game);
    stopBeforeTheJournalGoes(game);
    const Bytes stoppedShips = readBytes(game.fixture.gameFile("ship.hst"));
    const Bytes stoppedTexts = readBytes(game.fixture.gameFile("mess.tmp"));
    const Bytes stoppedPointers = readBytes(game.fixture.gameFile("messpnt.tmp"));
    const Bytes journal = readBytes(game.fixture.gameFile("Drask.jnl"));
    auto restoreStoppedState = [&] {
        writeBytes(game.fixture.gameFile("ship.hst"), stoppedShips);
        writeBytes(game.fixture.gameFile("mess.tmp"), stoppedTexts);
        writeBytes(game.fixture.gameFile("messpnt.tmp"), stoppedPointers);
        writeBytes(game.fixture.gameFile("Drask.jnl"), journal);
    };
    restoreStoppedState();
    const long operations = operationsOfARun(game.fixture);
    ASSERT_GT(operations, 0);

    // Every stop of the second run, its rollback first among them, up to
    // and after its mark.
    for (bool afterIt : {false, true}) {
        for (long n = 1; n <= operations; ++n) {
            SCOPED_TRACE("second run stopped " + std::string(afterIt ? "after" : "before") + " operation " +
                         std::to_string(n));
            restoreStoppedState();
            ASSERT_EQ(runStoppedDrask(game.fixture, n, afterIt).status, kStoppedStatus);
            EXPECT_EQ(runDraskOn(game.fixture).status, 0);
            ASSERT_TRUE(sameHostFiles(expected, hostFilesIn(game.fixture)));
            EXPECT_TRUE(journalMarkedComplete(game.fixture));
        }
    }
}

// A new turn as the host makes it from the files a stopped run left: a new
// gen.hst, and ships moved or new messages or neither.
struct NewTurn {
    const char* what;
    bool shipsMoved;
    bool newMessages;
};

void moveShips(const GameFixture& fixture) {
    Bytes ships = readBytes(fixture.gameFile("ship.hst"));
    for (int n : {3, 30}) putUInt16(ships, fixtureShipOffset(n) + kFixtureShipX, 4000);
    writeBytes(fixture.gameFile("ship.hst"), ships);
}

void setShip12CrewTo506(const GameFixture& fixture) {
    Bytes ships = readBytes(fixture.gameFile("ship.hst"));
    ASSERT_EQ(shipCrewIn(ships, 12), 250) << "the stopped run gave 50 of ship 12's 300";
    setShipCrewIn(ships, 12, 506);
    writeBytes(fixture.gameFile("ship.hst"), ships);
}

// The first report after the two waiting messages, for player 11 instead.
void giveFirstReportToAnotherPlayer(const GameFixture& fixture) {
    Bytes pointers = readBytes(fixture.gameFile("messpnt.tmp"));
    putUInt16(pointers, 2 + 8 * 2, 11);
    writeBytes(fixture.gameFile("messpnt.tmp"), pointers);
}

void putNewMessages(const GameFixture& fixture) {
    std::vector<FixtureMessage> news = {{4, "-(r0000) New turn\r"}};
    writeBytes(fixture.gameFile("mess.tmp"), messageTextBytes(news));
    writeBytes(fixture.gameFile("messpnt.tmp"), messagePointerBytes(news));
}

TEST(InterruptedRun, AJournalOfAnEarlierTurnIsNeverApplied) {
    const NewTurn turns[] = {
        {"a whole new turn", true, true},
        {"only gen.hst changed", false, false},
    };
    const char* const gameFiles[] = {"gen.hst", "ship.hst", "mess.tmp", "messpnt.tmp"};
    for (const NewTurn& turn : turns) {
        SCOPED_TRACE(turn.what);
        RepresentativeGame game;
        stopBeforeTheJournalGoes(game);
        const Bytes journal = readBytes(game.fixture.gameFile("Drask.jnl"));
        writeTextFile(game.fixture.gameFile("gen.hst"), "turn 2");
        if (turn.shipsMoved) moveShips(game.fixture);
        if (turn.newMessages) putNewMessages(game.fixture);

        // What a run on the same new turn leaves when no journal is there.
        RepresentativeGame fresh;
        for (const char* name : gameFiles)
            writeBytes(fresh.fixture.gameFile(name), readBytes(game.fixture.gameFile(name)));
        ASSERT_EQ(runDraskOn(fresh.fixture).status, 0);

        ProcessResult run = runDraskOn(game.fixture);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(contains(run.output, kOtherTurnLine)) << run.output;
        EXPECT_FALSE(contains(run.output, kRolledBackLine));
        EXPECT_TRUE(sameHostFiles(hostFilesIn(fresh.fixture), hostFilesIn(game.fixture)));
        ASSERT_TRUE(fileExists(game.fixture.gameFile("Drask.jnl.old")));
        EXPECT_TRUE(sameBytes(journal, readBytes(game.fixture.gameFile("Drask.jnl.old"))));
        EXPECT_TRUE(journalMarkedComplete(game.fixture));
    }
}

// gen.hst unchanged, the stopped run's journal is this turn's; but another
// program has since changed what the run wrote. A rollback would destroy
// that program's work: the run changes nothing and says what it found.
TEST(InterruptedRun, ARollbackThatWouldUndoAnotherProgramsWorkChangesNothing) {
    struct Case {
        const char* what;
        void (*change)(const GameFixture& fixture);
        const char* line;
    } cases[] = {
        {"ships the run changed moved since", moveShips,
         "Could not roll back the interrupted run from Drask.jnl: ships 3 and 30 were changed by another program "
         "since; "
         "nothing done. Put back the game's files of before that run, then run Drask again.\n"},
        // 506 is 0x01FA: the high byte of ship 12's crew before the run
        // (300, 0x012C) and the low byte of the crew it wrote (250, 0x00FA),
        // in one sector: no torn write leaves that.
        {"ship 12's crew set to 506 by another program", setShip12CrewTo506,
         "Could not roll back the interrupted run from Drask.jnl: ship 12 was changed by another program since; "
         "nothing done. Put back the game's files of before that run, then run Drask again.\n"},
        {"one of its reports given to another player", giveFirstReportToAnotherPlayer,
         "Could not roll back the interrupted run from Drask.jnl: message 3 of messpnt.tmp points into the text of "
         "one of its reports and cannot be told from it; nothing done. Put back the game's files of before that "
         "run, then run Drask again.\n"},

    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RepresentativeGame game;
        stopBeforeTheJournalGoes(game);
        const Bytes journal = readBytes(game.fixture.gameFile("Drask.jnl"));
        c.change(game.fixture);
        const HostFiles changed = hostFilesIn(game.fixture);
        ProcessResult run = runDraskOn(game.fixture);
        EXPECT_EQ(run.status, 65) << "only the host can say which files are the game";
        EXPECT_TRUE(contains(run.output, c.line)) << run.output;
        EXPECT_EQ(run.output.find("Debug: "), std::string::npos);
        EXPECT_TRUE(sameHostFiles(changed, hostFilesIn(game.fixture)));
        EXPECT_TRUE(sameBytes(journal, readBytes(game.fixture.gameFile("Drask.jnl"))));
    }
}

// The journal a run writes on the representative game as it is before any
// run: written before the first change, it describes the untouched files.
Bytes journalOfTheUntouchedGame(RepresentativeGame& game) {
    stopBeforeTheJournalGoes(game);
    Bytes journal = readBytes(game.fixture.gameFile("Drask.jnl"));
    game.reset();
    return journal;
}

TEST(InterruptedRun, AJournalCutShortOrDamagedIsSetAsideAndTheRunDoesItsWork) {
    RepresentativeGame game;
    const HostFiles expected = oneRunOf(game);
    const Bytes journal = journalOfTheUntouchedGame(game);
    ASSERT_GT(journal.size(), 40u);
    struct Damage {
        const char* what;
        std::size_t keep;         // bytes kept of the journal
        std::size_t flipped;      // the byte changed, or kNone
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const Damage damages[] = {
        {"empty", 0, kNone},
        {"only part of the header", 20, kNone},
        {"cut in the ship records", journal.size() / 2, kNone},
        {"without the last byte", journal.size() - 1, kNone},
        {"a byte of the header changed", journal.size(), 6},
        {"a byte of the ship records changed", journal.size(), journal.size() / 2},
        {"a byte of the checksum changed", journal.size(), journal.size() - 1},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        game.reset();
        Bytes damaged(journal.begin(), journal.begin() + static_cast<long>(d.keep));
        if (d.flipped != kNone) damaged[d.flipped] ^= 0x20;
        writeBytes(game.fixture.gameFile("Drask.jnl"), damaged);
        ProcessResult run = runDraskOn(game.fixture);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(contains(run.output, kDamagedLine)) << run.output;
        EXPECT_FALSE(contains(run.output, kRolledBackLine));
        EXPECT_TRUE(sameHostFiles(expected, hostFilesIn(game.fixture)));
        EXPECT_TRUE(sameBytes(damaged, readBytes(game.fixture.gameFile("Drask.jnl.old"))));
        EXPECT_TRUE(journalMarkedComplete(game.fixture));
    }
}

// A rollback that fails stops the run before its pass and keeps the journal,
// so that the next run can roll back all the same.
// The file-changing operations of applying the journal that a stopped run
// of the representative game leaves.
long operationsOfARollback(RepresentativeGame& game) {
    stopBeforeTheJournalGoes(game);
    GameDirScope scope(game.fixture.gameDir());
    FoundJournal found;
    findJournal(found);
    EXPECT_EQ(found.finding, JournalFinding::kPending);
    platform::failNthWriteOperation(kMoreThanAnyRun);
    RollbackPlan plan;
    EXPECT_EQ(rollBackFromJournal(found.contents, plan), RollbackOutcome::kRolledBack);
    long operations = platform::operationsCounted();
    platform::disarmWriteFaults();
    return operations;
}

TEST(InterruptedRun, ARollbackThatFailsKeepsTheJournalForTheNextRun) {
    RepresentativeGame game;
    const HostFiles expected = oneRunOf(game);
    for (bool carryOut : {false, true}) {
        SCOPED_TRACE(carryOut ? "the failing operation is carried out" : "the failing operation loses its bytes");
        // Every operation of the rollback, its last step (the journal's
        // removal) included, until the first that comes after it.
        long rollbackOperations = 0;
        for (long n = 1;; ++n) {
            SCOPED_TRACE("operation " + std::to_string(n) + " of the second run fails");
            stopBeforeTheJournalGoes(game);
            platform::failNthWriteOperation(n, carryOut);
            int status = runInProcess(game.workDir());
            long operations = platform::operationsCounted();
            platform::disarmWriteFaults();
            ASSERT_GE(operations, n) << "the run ended before its rollback did";
            std::string log = readTextFile(game.fixture.work.file("Drask.log"));
            if (contains(log, kRolledBackLine)) {
                // Without the log's lock the run goes on as it would with it;
                // any other failure that leaves the rollback done came after it.
                if (n == kLogLockOperation) continue;
                break;
            }
            if (contains(log, kNotLockedLine)) {
                // The run lock, before the journal is looked at.
                EXPECT_EQ(status, 1);
                ASSERT_TRUE(journalLeft(game.fixture));
                continue;
            }
            ++rollbackOperations;
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(contains(log, kNotRolledBackLine)) << log;
            EXPECT_EQ(log.find("CrewRes"), std::string::npos) << "the run stopped before its work";
            // A step carried out but reported failed may have been the
            // removal itself; otherwise the journal is there for the next run.
            if (!carryOut) {
                ASSERT_TRUE(journalLeft(game.fixture));
            }
            EXPECT_EQ(runInProcess(game.workDir()), 0);
            ASSERT_TRUE(sameHostFiles(expected, hostFilesIn(game.fixture)));
            EXPECT_TRUE(journalMarkedComplete(game.fixture));
        }
        // Each operation of the rollback, the journal's removal last, stopped
        // the run when it failed; the folder's sync after that removal does
        // not: the game is put back by then, and a journal that a power cut
        // brings back is judged again and found put back.
        EXPECT_EQ(rollbackOperations + 1, operationsOfARollback(game));
    }
}

}  // namespace
