// Runs of different games from one host folder take turns with Drask.log,
// so that the log is always one whole run's, never lines of two runs mixed.
// The log's lock obeys --wait as the game's does: without it, a run that
// finds the log held ends 75 at once; with it, it says so and waits at most
// that long.

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "DraskProcess.h"
#include "GameFixture.h"
#include "Platform.h"

namespace {

// Looks, 10 ms apart, before a test stops waiting for a process to block.
constexpr int kPatience = 1000;

// A game in `dir` of the host folder: ship 1 asks, ship 2 gives.
void writeGameIn(const GameFixture& host, const std::string& dir) {
    makeDirectory(host.work.file(dir));
    writeTextFile(host.work.file(dir + "/gen.hst"), "");
    writeBytes(host.work.file(dir + "/ship.hst"),
               shipFileBytes({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 300}}));
    writeBytes(host.work.file(dir + "/hullspec.dat"), hullFileBytes({250}));
    writeBytes(host.work.file(dir + "/mess.tmp"), {});
    writeBytes(host.work.file(dir + "/messpnt.tmp"), {0, 0});
}

std::string logOf(const std::string& dir) {
    return "Drask 0.50 started...\nAt game directory " + dir + "\nUsing 80 ad CrewRes parameter.\n";
}

// Both with --wait: both work. Without it: each works or ends 75 having
// changed nothing, and the log is the one that worked last.
TEST(LogTurn, TwoGamesRunTogetherLeaveOneWholeRunsLog) {
    if (!draskProcessesAvailable()) GTEST_SKIP() << "starts drask processes without waiting";
    constexpr int kTries = 30;
    for (bool waits : {true, false}) {
        for (int t = 0; t < kTries; ++t) {
            SCOPED_TRACE(std::string(waits ? "--wait" : "no wait") + ", try " + std::to_string(t));
            GameFixture host;
            host.writeCrewReserve(80);
            writeGameIn(host, "alpha");
            writeGameIn(host, "beta");
            auto arguments = [&](const char* dir) {
                return waits ? std::vector<std::string>{"--wait", dir} : std::vector<std::string>{dir};
            };
            auto alpha = std::make_unique<StartedDrask>(arguments("alpha"), host.work.path());
            auto beta = std::make_unique<StartedDrask>(arguments("beta"), host.work.path());
            int alphaStatus = alpha->wait().status;
            int betaStatus = beta->wait().status;
            std::vector<std::string> wholeLogs;
            for (auto [dir, status] : {std::pair<const char*, int>{"alpha", alphaStatus}, {"beta", betaStatus}}) {
                if (waits) {
                    EXPECT_EQ(status, 0) << dir;
                }
                EXPECT_TRUE(status == 0 || status == 75) << dir << ": " << status;
                if (status == 0) wholeLogs.push_back(logOf(dir));
                EXPECT_EQ(shipCrewIn(readBytes(host.work.file(std::string(dir) + "/ship.hst")), 1),
                          status == 0 ? 250 : 100)
                    << dir;
            }
            ASSERT_FALSE(wholeLogs.empty()) << "one of them works";
            const std::string log = readTextFile(host.work.file("Drask.log"));
            EXPECT_TRUE(log == wholeLogs.front() || log == wholeLogs.back()) << log;
        }
    }
}

const std::string kBanner = "Drask versione 0.50\nBy Quentarolo\n\n";
const std::string kLogHeld =
    "Using game as game host directory\n"
    "Another Drask run is writing Drask.log in this folder: nothing done; run Drask again when it has ended.\n";

// While another run holds the log, a run with --wait says so at once and
// waits, its game locked, leaving the other's log alone; it does its work
// once the log is free. The lock is released only once the line is out, so
// that the wait is really waited whatever the machine's speed.
TEST(LogTurn, ARunWithWaitWaitsForTheLogThenWorks) {
    if (!draskProcessesAvailable()) GTEST_SKIP() << "starts drask processes without waiting";
    struct Case {
        std::vector<std::string> arguments;
        std::string waitingLine;
    } cases[] = {
        {{"--wait", "game"}, "Another Drask run is writing Drask.log in this folder: waiting for it to end.\n"},
        {{"--wait=600", "game"},
         "Another Drask run is writing Drask.log in this folder: waiting up to 600 seconds for it to end.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        GameFixture host;
        host.writeCrewReserve(80);
        host.writeGame({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 300}}, {250});
        const std::string othersLog = logOf("other");
        writeTextFile(host.work.file("Drask.log"), othersLog);
        platform::FileLock other;
        ASSERT_EQ(other.take(host.work.file("Drask.log").c_str()), platform::LockOutcome::kTaken);

        StartedDrask waiting(c.arguments, host.work.path());
        const std::string said = kBanner + c.waitingLine;
        for (int k = 0; k < kPatience && waiting.outputSoFar() != said && !waiting.ended(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(waiting.outputSoFar(), said);
        EXPECT_FALSE(waiting.ended()) << "it waits";
        EXPECT_EQ(readTextFile(host.work.file("Drask.log")), othersLog) << "the holder's log is left alone";
        // Its game is locked while it waits: a second run of the same game is
        // told so at once.
        ProcessResult second = host.runDrask();
        EXPECT_EQ(second.status, 75);

        other.release();
        DraskProcessResult run = waiting.wait();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, said + completeRunConsole(80).substr(kBanner.size()));
        EXPECT_EQ(readTextFile(host.work.file("Drask.log")), completeRunLog(80));
        EXPECT_EQ(shipCrewIn(readBytes(host.gameFile("ship.hst")), 1), 250);
    }
}

// A log lock that is never released (a run of another game hangs): without
// --wait, 75 at once; with --wait=SECONDS, its line, then 75 after that
// long. Nothing is changed, the other's log included, and the history says
// the run was locked out.
TEST(LogTurn, AHeldLogEndsWith75AtOnceOrAfterTheWait) {
    struct Case {
        std::vector<std::string> arguments;
        std::string console;
        long long leastMilliseconds;
    } cases[] = {
        {{"game"}, kBanner + kLogHeld, 0},
        {{"--wait=0", "game"}, kBanner + kLogHeld, 0},
        {{"--wait=1", "game"},
         kBanner + "Another Drask run is writing Drask.log in this folder: waiting up to 1 second for it to end.\n" +
             kLogHeld,
         1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        GameFixture host;
        host.writeCrewReserve(80);
        host.writeGame({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 300}}, {250});
        const Bytes ships = readBytes(host.gameFile("ship.hst"));
        const std::string othersLog = logOf("other");
        writeTextFile(host.work.file("Drask.log"), othersLog);
        // Under wine the first program a test process starts did not see a
        // lock the test had taken before it: one is started first.
        ASSERT_EQ(runProgram(draskExecutable(), {"--version"}, host.work.path()).status, 0);
        platform::FileLock other;
        ASSERT_EQ(other.take(host.work.file("Drask.log").c_str()), platform::LockOutcome::kTaken);
        auto started = std::chrono::steady_clock::now();
        ProcessResult run = runProgram(draskExecutable(), c.arguments, host.work.path());
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        EXPECT_EQ(run.status, 75);
        EXPECT_EQ(run.output, c.console);
        EXPECT_GE(took.count(), c.leastMilliseconds);
        if (c.leastMilliseconds == 0) {
            EXPECT_LT(took.count(), 1000) << "at once";
        }
        EXPECT_EQ(readTextFile(host.work.file("Drask.log")), othersLog);
        EXPECT_TRUE(sameBytes(ships, readBytes(host.gameFile("ship.hst"))));
        EXPECT_FALSE(fileExists(host.gameFile("Drask.jnl")));
        EXPECT_NE(readTextFile(host.work.file("Drask.history")).find(" found=locked "), std::string::npos);
        // Once the log is free, the next run works the turn.
        other.release();
        EXPECT_EQ(host.runDrask().status, 0);
        EXPECT_EQ(shipCrewIn(readBytes(host.gameFile("ship.hst")), 1), 250);
    }
}

}  // namespace
