// Runs of different games from one host folder take turns with Drask.log: a
// run waits while another holds it, so that the log is always one whole
// run's, never lines of two runs mixed.

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "DraskProcess.h"
#include "GameFixture.h"
#include "Platform.h"

namespace {

// Looks, 10 ms apart, before a test stops waiting for a process to block.
constexpr int kPatience = 1000;

// Whether the system lists a process blocked on a lock ("->" in Linux's
// /proc/locks); where it lists none, the test only waits its patience out.
bool someoneWaitsForALock() {
    std::ifstream locks("/proc/locks");
    if (!locks) return false;
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos) return true;
    return false;
}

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

TEST(LogTurn, TwoGamesRunTogetherLeaveOneWholeRunsLog) {
    if (!draskProcessesAvailable()) GTEST_SKIP() << "starts drask processes without waiting";
    constexpr int kTries = 30;
    for (int t = 0; t < kTries; ++t) {
        SCOPED_TRACE("try " + std::to_string(t));
        GameFixture host;
        host.writeCrewReserve(80);
        writeGameIn(host, "alpha");
        writeGameIn(host, "beta");
        auto alpha = std::make_unique<StartedDrask>(std::vector<std::string>{"alpha"}, host.work.path());
        auto beta = std::make_unique<StartedDrask>(std::vector<std::string>{"beta"}, host.work.path());
        EXPECT_EQ(alpha->wait().status, 0);
        EXPECT_EQ(beta->wait().status, 0);
        const std::string log = readTextFile(host.work.file("Drask.log"));
        EXPECT_TRUE(log == logOf("alpha") || log == logOf("beta")) << log;
        for (const char* dir : {"alpha", "beta"})
            EXPECT_EQ(shipCrewIn(readBytes(host.work.file(std::string(dir) + "/ship.hst")), 1), 250) << dir;
    }
}

// While another run holds the log, a run waits, its game locked, and leaves
// the other's log alone; it does its work once the log is free.
TEST(LogTurn, ARunWaitsForTheLogRatherThanFailing) {
    if (!draskProcessesAvailable()) GTEST_SKIP() << "starts drask processes without waiting";
    GameFixture host;
    host.writeCrewReserve(80);
    host.writeGame({{1, 3, "lcr", 10, 20, 1, 100}, {2, 3, "uce", 10, 20, 1, 300}}, {250});
    const std::string othersLog = logOf("other");
    writeTextFile(host.work.file("Drask.log"), othersLog);
    platform::FileLock other;
    ASSERT_EQ(other.takeWaiting(host.work.file("Drask.log").c_str()), platform::LockOutcome::kTaken);

    StartedDrask waiting({"game"}, host.work.path());
    // It has locked its game once it waits for the log.
    for (int k = 0; k < kPatience && !someoneWaitsForALock() && !waiting.ended(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(waiting.ended()) << "it waits";
    EXPECT_EQ(readTextFile(host.work.file("Drask.log")), othersLog) << "the holder's log is left alone";
    // Its game is locked while it waits: a second run of the same game is
    // told so at once.
    ProcessResult second = host.runDrask();
    EXPECT_EQ(second.status, 75);

    other.release();
    DraskProcessResult run = waiting.wait();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, completeRunConsole(80));
    EXPECT_EQ(readTextFile(host.work.file("Drask.log")), completeRunLog(80));
    EXPECT_EQ(shipCrewIn(readBytes(host.gameFile("ship.hst")), 1), 250);
}

}  // namespace
