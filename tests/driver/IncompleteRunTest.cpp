// Whole runs that cannot do all they were asked: each must say what it could
// not do, on the console and in the log, change nothing and end with its own
// status, so that the host mends what the lines name and runs again.

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace {

constexpr std::uint16_t kPlayer = 3;
constexpr int kReserve = 80;

// The worked example's request at ship 7 (three donors, one report) and a
// configuration request at ship 30: one report of each kind.
std::vector<FixtureShip> requestAndConfiguration(std::uint16_t requesterHull = 2) {
    return {
        {3, kPlayer, "uc1", 1200, 1500, 2, 200}, {7, kPlayer, "lcr", 1200, 1500, requesterHull, 100},
        {9, kPlayer, "uce", 1200, 1500, 2, 120}, {12, kPlayer, "uc5", 1200, 1500, 2, 300},
        {20, 4, "uce", 1200, 1500, 2, 500},      {30, 5, "con", 10, 10, 1, 50},
    };
}

FixtureMessage configurationReport() {
    return {5, "-(c0000) Drask version 0.50 active.\r\rAs requested from ship ID#30Configurazione CrewRes : 80\r"};
}

constexpr const char* kNothingDone =
    "Nothing was done: the game is as it was before this run; mend what the lines above name, then run Drask "
    "again.\n";

// Runs drask as the unprivileged user, so that permission bits hold: the
// executable is copied where that user may run it, and the working folder
// (the log's place) is left writable.
ProcessResult runUnprivileged(GameFixture& game) {
    std::string drask = game.work.file("drask");
    writeBytes(drask, readBytes(draskExecutable()));
    chmod(drask.c_str(), 0755);
    chmod(game.work.path().c_str(), 0777);
    chmod(game.work.file("Drask.ini").c_str(), 0644);
    std::vector<std::string> arguments{"--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> command = commandOf(drask);
    arguments.insert(arguments.end(), command.begin(), command.end());
    arguments.push_back("game");
    return runProgram("/usr/bin/setpriv", arguments, game.work.path());
}

// Runs drask with writes at or past `blocks` blocks of any file failing, as
// on a disk that is full there (the signal such a write raises ignored).
ProcessResult runWithFileSizeLimit(GameFixture& game, int blocks) {
    std::vector<std::string> arguments{"-c", "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec \"$@\" game",
                                       "sh"};
    std::vector<std::string> command = commandOf(draskExecutable());
    arguments.insert(arguments.end(), command.begin(), command.end());
    return runProgram("/bin/sh", arguments, game.work.path());
}

// Permissions for a run as the unprivileged user: the game folder and the
// message files writable by it, unless a case takes that away again.
void openToAll(GameFixture& game) {
    chmod(game.gameDir().c_str(), 0777);
    for (const char* name : {"ship.hst", "mess.tmp", "messpnt.tmp"}) chmod(game.gameFile(name).c_str(), 0666);
}

// The host's files, each absent or its bytes.
struct HostFiles {
    std::vector<std::pair<bool, Bytes>> files;
};

HostFiles hostFilesOf(const GameFixture& game) {
    HostFiles h;
    for (const char* name : {"ship.hst", "mess.tmp", "messpnt.tmp", "hullspec.dat"}) {
        bool there = fileExists(game.gameFile(name));
        h.files.emplace_back(there, there ? readBytes(game.gameFile(name)) : Bytes{});
    }
    return h;
}

void expectSameHostFiles(const HostFiles& expected, const HostFiles& actual) {
    const char* names[] = {"ship.hst", "mess.tmp", "messpnt.tmp", "hullspec.dat"};
    for (std::size_t k = 0; k < expected.files.size(); ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(expected.files[k].first, actual.files[k].first);
        EXPECT_TRUE(sameBytes(expected.files[k].second, actual.files[k].second, k == 0 ? shipFieldAt : nullptr));
    }
}

// Unreferenced bytes at the start of mess.tmp, which the format allows: a
// report appended after them lies past a small file-size limit.
void padTexts(GameFixture& game) { writeBytes(game.gameFile("mess.tmp"), Bytes(8192, 0x2A)); }

void writeTestGame(GameFixture& game) {
    game.writeGame(requestAndConfiguration(), {100, 250});
    game.writeCrewReserve(kReserve);
    padTexts(game);
}

// Every way a run can fail to do all of its work changes nothing, says so,
// and ends 74 (73 when its journal cannot be made durable); once the host
// mends what the lines name, the next run gives one run's result.
TEST(IncompleteRun, ChangesNothingSaysWhatFailedAndTheRunAfterTheMendIsOneRun) {
    enum class Runner { kAsRoot, kUnprivileged, kFullAtBlock1, kFullAtBlock4 };
    struct Case {
        const char* name;
        Runner runner;
        std::function<void(GameFixture&)> damage;
        int status;
        std::string endLines;  // told after the pass, on the console and in the log
        std::function<void(GameFixture&)> mend;
    };
    auto restore = [](const char* name, Bytes bytes) {
        return [name, bytes](GameFixture& g) { writeBytes(g.gameFile(name), bytes); };
    };
    auto noMend = [](GameFixture&) {};
    GameFixture reference;
    writeTestGame(reference);
    const Bytes texts = readBytes(reference.gameFile("mess.tmp"));
    const Bytes pointers = readBytes(reference.gameFile("messpnt.tmp"));
    const Bytes hulls = readBytes(reference.gameFile("hullspec.dat"));
    ASSERT_EQ(reference.runDrask().status, 0);
    const HostFiles oneRun = hostFilesOf(reference);

    Case cases[] = {
        {"the game folder and its files read-only", Runner::kUnprivileged,
         [](GameFixture& g) {
             for (const char* name : {"ship.hst", "mess.tmp", "messpnt.tmp"}) chmod(g.gameFile(name).c_str(), 0444);
             chmod(g.gameDir().c_str(), 0555);
         },
         74,
         "4 ship records could not be written to ship.hst.\n"
         "2 reports could not be added to mess.tmp and messpnt.tmp: mess.tmp cannot be opened for writing.\n" +
             std::string(kNothingDone),
         noMend},
        {"ship.hst read-only", Runner::kUnprivileged, [](GameFixture& g) { chmod(g.gameFile("ship.hst").c_str(), 0444); },
         74, "4 ship records could not be written to ship.hst.\n" + std::string(kNothingDone), noMend},
        {"messpnt.tmp read-only", Runner::kUnprivileged,
         [](GameFixture& g) { chmod(g.gameFile("messpnt.tmp").c_str(), 0444); }, 74,
         "2 reports could not be added to mess.tmp and messpnt.tmp: messpnt.tmp cannot be opened for writing.\n" +
             std::string(kNothingDone),
         noMend},
        {"the game folder read-only, its files writable", Runner::kUnprivileged,
         [](GameFixture& g) { chmod(g.gameDir().c_str(), 0555); }, 73,
         "Could not write Drask.jnl in game: nothing done; free space on its disk or make the folder writable, "
         "then run Drask again.\n",
         noMend},
        {"mess.tmp missing", Runner::kAsRoot, [](GameFixture& g) { std::remove(g.gameFile("mess.tmp").c_str()); }, 74,
         "2 reports could not be added to mess.tmp and messpnt.tmp: mess.tmp is missing.\n" + std::string(kNothingDone),
         restore("mess.tmp", texts)},
        {"messpnt.tmp missing", Runner::kAsRoot,
         [](GameFixture& g) { std::remove(g.gameFile("messpnt.tmp").c_str()); }, 74,
         "2 reports could not be added to mess.tmp and messpnt.tmp: messpnt.tmp is missing.\n" +
             std::string(kNothingDone),
         restore("messpnt.tmp", pointers)},
        {"no hull table anywhere", Runner::kAsRoot,
         [](GameFixture& g) { std::remove(g.gameFile("hullspec.dat").c_str()); }, 74,
         "1 crew request was not served: hullspec.dat is in neither the game directory nor the working "
         "directory.\n" +
             std::string(kNothingDone),
         restore("hullspec.dat", hulls)},
        {"hull table unreadable", Runner::kUnprivileged,
         [](GameFixture& g) { chmod(g.gameFile("hullspec.dat").c_str(), 0); }, 74,
         "1 crew request was not served: hullspec.dat could not be read.\n" + std::string(kNothingDone), noMend},
        {"the disk full at the journal", Runner::kFullAtBlock1, [](GameFixture&) {}, 73,
         "Could not write Drask.jnl in game: nothing done; free space on its disk or make the folder writable, "
         "then run Drask again.\n",
         noMend},
        // Both reports count: the second was never tried once the first failed.
        {"the disk full at the first report", Runner::kFullAtBlock4, [](GameFixture&) {}, 74,
         "2 reports could not be added to mess.tmp and messpnt.tmp: a write failed, or messpnt.tmp is damaged or "
         "full.\n" +
             std::string(kNothingDone),
         noMend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runner != Runner::kAsRoot && !platformCanMakeWritesFail()) {
            std::printf("[ skipped  ] %s: needs a run as an unprivileged user or a file-size limit\n", c.name);
            continue;
        }
        GameFixture game(c.runner == Runner::kUnprivileged ? TempDir::Reach::kAnyUser : TempDir::Reach::kOwner);
        writeTestGame(game);
        if (c.runner == Runner::kUnprivileged) openToAll(game);
        c.damage(game);
        const HostFiles before = hostFilesOf(game);

        ProcessResult r = c.runner == Runner::kUnprivileged ? runUnprivileged(game)
                          : c.runner == Runner::kFullAtBlock1 ? runWithFileSizeLimit(game, 1)
                          : c.runner == Runner::kFullAtBlock4 ? runWithFileSizeLimit(game, 4)
                                                              : game.runDrask();

        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, completeRunConsole(kReserve) + c.endLines);
        EXPECT_EQ(readTextFile(game.work.file("Drask.log")), completeRunLog(kReserve) + c.endLines);
        expectSameHostFiles(before, hostFilesOf(game));
        EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl"))) << "a run that changed nothing leaves no journal";

        // The host mends what the lines name (as root, the permissions
        // no longer stop anything) and runs again: one run.
        chmod(game.gameDir().c_str(), 0755);
        c.mend(game);
        ProcessResult again = game.runDrask();
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.output, completeRunConsole(kReserve));
        expectSameHostFiles(oneRun, hostFilesOf(game));
    }
}

// A run stopped after its ship writes and before its reports, then mess.tmp
// made read-only: the rollback puts the ships back without opening the
// message files it never wrote, and the run then says it cannot write them.
TEST(IncompleteRun, ARollbackNeverOpensAMessageFileTheRunDidNotWrite) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    GameFixture game(TempDir::Reach::kAnyUser);
    writeTestGame(game);
    const HostFiles before = hostFilesOf(game);
    const Bytes texts = readBytes(game.gameFile("mess.tmp"));
    const Bytes pointers = readBytes(game.gameFile("messpnt.tmp"));
    ASSERT_EQ(game.runDrask().status, 0);
    ASSERT_TRUE(unmarkJournalAt(game.gameFile("Drask.jnl")));
    writeBytes(game.gameFile("mess.tmp"), texts);
    writeBytes(game.gameFile("messpnt.tmp"), pointers);
    openToAll(game);
    chmod(game.gameFile("Drask.jnl").c_str(), 0666);
    // The root run's log and history, which the unprivileged user could not write.
    std::remove(game.work.file("Drask.log").c_str());
    std::remove(game.work.file("Drask.history").c_str());
    chmod(game.gameFile("mess.tmp").c_str(), 0444);

    ProcessResult r = runUnprivileged(game);
    EXPECT_EQ(r.status, 74);
    const std::string rolledBack = "Rolled back an interrupted run of this turn from Drask.jnl.\n";
    std::string console = completeRunConsole(kReserve);
    console.insert(console.find("CrewRes used"), rolledBack);
    EXPECT_EQ(r.output, console +
                            "2 reports could not be added to mess.tmp and messpnt.tmp: mess.tmp cannot be opened for "
                            "writing.\n" +
                            kNothingDone);
    expectSameHostFiles(before, hostFilesOf(game));
    EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl")));
}

// A ship.hst that cannot be read ends the run before the pass with status 22,
// told on the console and in the log, and nothing in the game changes.
TEST(IncompleteRun, UnreadableShipFileEndsWithStatus22InTheLogToo) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    GameFixture game(TempDir::Reach::kAnyUser);
    game.writeGame(requestAndConfiguration(), {100, 250});
    game.writeCrewReserve(kReserve);
    openToAll(game);
    chmod(game.gameFile("ship.hst").c_str(), 0);
    Bytes shipsBefore = readBytes(game.gameFile("ship.hst"));

    ProcessResult r = runUnprivileged(game);

    EXPECT_EQ(r.status, 22);
    EXPECT_EQ(r.output, "Drask versione 0.50\nBy Quentarolo\n\nUsing game as game host directory\nCrewRes used: 80 \n"
                        "Failed to read ship data.\n");
    EXPECT_EQ(readTextFile(game.work.file("Drask.log")), completeRunLog(kReserve) + "Failed to read ship data.\n");
    EXPECT_TRUE(sameBytes(shipsBefore, readBytes(game.gameFile("ship.hst")), shipFieldAt));
    EXPECT_TRUE(sameBytes({}, readBytes(game.gameFile("mess.tmp"))));
    EXPECT_TRUE(sameBytes({0, 0}, readBytes(game.gameFile("messpnt.tmp"))));
}

// A hull number the table has no record for is the player's data, not a
// fault of the run: the request is left alone and the run ends as a good one.
TEST(IncompleteRun, HullNumberOutsideTheTableIsNoFailure) {
    for (std::uint16_t hull : {0, 121}) {
        SCOPED_TRACE(hull);
        GameFixture game;
        game.writeGame(requestAndConfiguration(hull), {100, 250});
        game.writeCrewReserve(kReserve);
        Bytes shipsBefore = readBytes(game.gameFile("ship.hst"));
        ProcessResult r = game.runDrask();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, completeRunConsole(kReserve));
        EXPECT_EQ(readTextFile(game.work.file("Drask.log")), completeRunLog(kReserve));
        EXPECT_TRUE(sameBytes(shipsBefore, readBytes(game.gameFile("ship.hst")), shipFieldAt));
        EXPECT_TRUE(sameBytes(messageTextBytes({configurationReport()}), readBytes(game.gameFile("mess.tmp"))));
    }
}

}  // namespace
