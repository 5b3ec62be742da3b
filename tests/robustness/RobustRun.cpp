/*
 * Sets up a known game on disk, runs drask on it inside the test process, and judges the files the
 * run leaves behind. The constructor writes the game and keeps the bytes of its three main files,
 * and those snapshots are the baseline for the later checks. The runners share one helper that
 * redirects standard output for the length of a run and restores it on return or exception. The
 * consistency check then compares the files on disk with the snapshots, so a test resets, runs and
 * checks in that order.
 */
#include "RobustRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <limits>

#include "FailingAllocator.h"
#include "Platform.h"
#include "Run.h"

namespace {

constexpr int kShips = 500;
constexpr std::size_t kShipFileBytes = 2 + kShips * kFixtureShipRecord;
constexpr std::size_t kCountBytes = 2;
// An entry's offset is read at byte 2 (four bytes) and its length at byte 6 (two bytes), which
// fills the eight.
constexpr std::size_t kEntryBytes = 8;

std::vector<FixtureShip> representativeShips() {
    return {
        // Player 3 at one place: a request served by three donors in turn.
        {3, 3, "uc1", 1200, 1500, 2, 200},
        {7, 3, "lcr", 1200, 1500, 2, 100},
        {9, 3, "uce", 1200, 1500, 2, 120},
        {12, 3, "uc5", 1200, 1500, 2, 300},
        // Player 4 at the same place gives nothing to player 3 but serves
        // its own request elsewhere.
        {20, 4, "uce", 1200, 1500, 2, 500},
        {30, 4, "lcr", 500, 500, 1, 10},
        {31, 4, "uce", 500, 500, 1, 200},
        {32, 4, "uc5", 500, 500, 1, 90},
        // A request without donors, and one for the configuration.
        {50, 3, "lcr", 9, 9, 2, 5},
        {60, 5, "con", 1, 1, 1, 30},
    };
}

std::vector<FixtureMessage> waitingMessages() {
    return {{1, "-(r0000) Welcome\r"}, {2, "-(r0000) Second message\rwith two lines\r"}};
}

// Flushing comes before dup2, since text still buffered from the run would otherwise appear on the
// real console.
void restoreConsole(int saved) {
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

}  // namespace

RepresentativeGame::RepresentativeGame(TempDir::Reach reach) : fixture(reach) {
    reset();
    shipsBefore = readBytes(fixture.gameFile("ship.hst"));
    textsBefore = readBytes(fixture.gameFile("mess.tmp"));
    pointersBefore = readBytes(fixture.gameFile("messpnt.tmp"));
}

// The snapshots are not read again here, so this must write the same starting game each time for
// them to stay a valid baseline.
void RepresentativeGame::reset() {
    // A journal that an earlier run left would make the next run start by
    // rolling back.
    for (const char* journal : {"Drask.jnl", "Drask.jnl.old"}) platform::removeFile(fixture.gameFile(journal).c_str());
    fixture.writeGame(representativeShips(), {100, 250});
    writeBytes(fixture.gameFile("mess.tmp"), messageTextBytes(waitingMessages()));
    writeBytes(fixture.gameFile("messpnt.tmp"), messagePointerBytes(waitingMessages()));
    fixture.writeCrewReserve(80);
}

namespace {

// Runs drask with its console silenced; `beforeRun` and `afterRun` bracket
// runDrask alone, also when it throws.
template <class Before, class After>
int silencedRun(const std::string& workDir, const char* gameArgument, Before beforeRun, After afterRun) {
    WorkingDirectory here(workDir);
    // Text buffered before the run is flushed while the descriptor still points at the console, or
    // it would be lost in /dev/null.
    std::cout.flush();
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int sink = open("/dev/null", O_WRONLY);
    dup2(sink, STDOUT_FILENO);
    close(sink);
    std::string program = "drask";
    std::string argument = gameArgument;
    char* argv[] = {&program[0], &argument[0], nullptr};
    try {
        // The argument strings are built before this hook, so an allocation count started here
        // does not include them.
        beforeRun();
        int status = runDrask(2, argv);
        afterRun();
        restoreConsole(saved);
        return status;
    } catch (...) {
        afterRun();
        restoreConsole(saved);
        throw;
    }
}

}  // namespace

int runInProcess(const std::string& workDir, const char* gameArgument) {
    return silencedRun(
        workDir, gameArgument, [] {}, [] {});
}

// With k of 0 or less no allocation is made to fail, but the count is still reported, so one such
// run tells a caller how far k can usefully go. The count is also set when the run throws, because
// the closing hook runs on that path too.
int runInProcessFailingAllocation(const std::string& workDir, long k, long& allocations) {
    constexpr long kNeverFails = std::numeric_limits<long>::max();
    return silencedRun(
        workDir, "game", [k] { failNthAllocation(k > 0 ? k : kNeverFails); },
        [&allocations] {
            allocations = allocationsCounted();
            disarmAllocationFailure();
        });
}

// Ships are numbered from 1, and the buffer must hold all 500 records.
long crewOnDisk(const Bytes& ships) {
    long sum = 0;
    for (int n = 1; n <= kShips; ++n) sum += shipCrewIn(ships, n);
    return sum;
}

int messageCount(const RepresentativeGame& game) {
    Bytes pointers = readBytes(game.fixture.gameFile("messpnt.tmp"));
    return pointers.size() < kCountBytes ? 0 : getUInt16(pointers, 0);
}

::testing::AssertionResult gameIsConsistent(const RepresentativeGame& game) {
    Bytes ships = readBytes(game.fixture.gameFile("ship.hst"));
    if (ships.size() != kShipFileBytes)
        return ::testing::AssertionFailure() << "ship.hst is " << ships.size() << " bytes";
    long before = crewOnDisk(game.shipsBefore);
    long after = crewOnDisk(ships);
    if (before != after) return ::testing::AssertionFailure() << "crew on disk went from " << before << " to " << after;
    // The old crew values are written into a copy of the new file, so any difference that remains
    // lies in another field.
    Bytes unchangedButCrew = ships;
    for (int n = 1; n <= kShips; ++n) setShipCrewIn(unchangedButCrew, n, shipCrewIn(game.shipsBefore, n));
    ::testing::AssertionResult sameFields = sameBytes(game.shipsBefore, unchangedButCrew);
    if (!sameFields)
        return ::testing::AssertionFailure() << "a field other than crew changed: " << sameFields.message();

    Bytes texts = readBytes(game.fixture.gameFile("mess.tmp"));
    Bytes pointers = readBytes(game.fixture.gameFile("messpnt.tmp"));
    if (pointers.size() < kCountBytes) return ::testing::AssertionFailure() << "messpnt.tmp lost its count";
    std::size_t count = getUInt16(pointers, 0);
    std::size_t countBefore = getUInt16(game.pointersBefore, 0);
    // The count may grow, as a run can add messages, but it may not fall.
    if (count < countBefore)
        return ::testing::AssertionFailure() << "message count fell from " << countBefore << " to " << count;
    if (pointers.size() < kCountBytes + count * kEntryBytes)
        return ::testing::AssertionFailure()
               << "count " << count << " but messpnt.tmp is " << pointers.size() << " bytes";
    // Offsets count from 1: offset 1 with length 17 needs a text file of at least 17 bytes. Offset
    // 0 is rejected first, because subtracting 1 from it would wrap round.
    for (std::size_t k = 1; k <= count; ++k) {
        std::size_t at = kCountBytes + (k - 1) * kEntryBytes;
        std::uint32_t offset = getUInt32(pointers, at + 2);
        std::uint16_t length = getUInt16(pointers, at + 6);
        if (offset == 0 || offset - 1 + std::size_t{length} > texts.size())
            return ::testing::AssertionFailure() << "message " << k << " at " << offset << ", " << length
                                                 << " bytes, lies outside mess.tmp of " << texts.size();
    }
    // The comparison skips the count, which may have grown. The earlier size check keeps the index
    // in range as long as the snapshot ends with its last counted entry: two messages give 2 + 2 *
    // 8 = 18 bytes.
    for (std::size_t i = kCountBytes; i < game.pointersBefore.size(); ++i)
        if (pointers[i] != game.pointersBefore[i])
            return ::testing::AssertionFailure() << "a waiting message's entry changed at byte " << i;
    // New text may follow the old, but the old bytes must remain as a prefix; a shortened file
    // fails at its first missing byte.
    for (std::size_t i = 0; i < game.textsBefore.size(); ++i)
        if (i >= texts.size() || texts[i] != game.textsBefore[i])
            return ::testing::AssertionFailure() << "a waiting message's text changed at byte " << i;
    return ::testing::AssertionSuccess();
}

// Reads the files as they are now, not the snapshots, so the result depends on whether it is
// called before or after a run.
Input inputOf(const RepresentativeGame& game) {
    return {readBytes(game.fixture.gameFile("ship.hst")), readBytes(game.fixture.gameFile("mess.tmp")),
            readBytes(game.fixture.gameFile("messpnt.tmp"))};
}
