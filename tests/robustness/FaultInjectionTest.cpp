// A whole run on a representative game once for every write, flush and close
// it makes, with exactly that one failing, until a run makes fewer than the
// one chosen. Whatever fails, the game's files must stay whole, and the run
// after it, with nothing failing, must do the turn's work once.

#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "FaultPlan.h"
#include "GameFile.h"
#include "OutgoingMessages.h"
#include "ProfileFile.h"
#include "RobustRun.h"
#include "Startup.h"

namespace {

const char* const kNothingDoneLine =
    "Nothing was done: the game is as it was before this run; mend what the lines above name, then run Drask "
    "again.\n";
const char* const kNotLockedLine = "Could not lock gen.hst in game against another Drask run: nothing done.\n";
const char* const kAlreadyDoneLine = "Drask has already worked this turn: nothing done.\n";

// More than any run of the representative game makes; only a guard against
// a loop that never ends.
constexpr long kMostOperations = 100000;

struct FaultScope {
    explicit FaultScope(long n, bool carryOut = false) { platform::failNthWriteOperation(n, carryOut); }
    ~FaultScope() { platform::disarmWriteFaults(); }
};

// Once with the failing operation's bytes lost, once with them written and
// only the result saying it failed. A run is all or nothing: it ends 0 with
// all the clean run's work, or with a status that says it did not, having
// put back what it did, its mark included. Either way the run after it, with
// nothing failing, leaves one run's work.
TEST(FaultInjection, EveryFailedWriteLeavesTheGameWholeAndTheNextRunDoesTheWorkOnce) {
    RepresentativeGame game;
    ASSERT_EQ(runInProcess(game.workDir()), kExitDone);
    const Input clean = inputOf(game);
    const Input start{game.shipsBefore, game.textsBefore, game.pointersBefore};
    auto isStart = [&start](const Input& now) {
        return now.ships == start.ships && now.texts == start.texts && now.pointers == start.pointers;
    };
    for (bool carryOut : {false, true}) {
        SCOPED_TRACE(carryOut ? "the failing operation is carried out" : "the failing operation loses its bytes");
        long injected = 0;
        long n = 1;
        for (; n <= kMostOperations; ++n) {
            SCOPED_TRACE("operation " + std::to_string(n) + " fails");
            game.reset();
            int status;
            long operations;
            {
                FaultScope fault(n, carryOut);
                status = runInProcess(game.workDir());
                operations = platform::operationsCounted();
            }
            const std::string log = readTextFile(game.fixture.work.file("Drask.log"));
            const Input left = inputOf(game);
            ASSERT_TRUE(gameIsConsistent(game));
            switch (status) {
            case kExitDone:
                EXPECT_TRUE(sameBytes(clean.ships, left.ships));
                EXPECT_TRUE(sameBytes(clean.texts, left.texts));
                EXPECT_TRUE(sameBytes(clean.pointers, left.pointers));
                break;
            case kExitStartFailed:
                // The run lock could not be taken: nothing is done.
                EXPECT_NE(log.find(kNotLockedLine), std::string::npos) << log;
                EXPECT_TRUE(isStart(left));
                break;
            case kExitCantCreate:
                EXPECT_TRUE(isStart(left)) << "a run that could not make its journal durable changed the game";
                break;
            case kExitIncomplete:
                // Put back, also when only its mark could not be written.
                EXPECT_TRUE(isStart(left)) << log;
                EXPECT_NE(log.find(kNothingDoneLine), std::string::npos) << log;
                break;
            default: ADD_FAILURE() << "status " << status << "\n" << log;
            }
            if (operations < n) break;
            ++injected;

            EXPECT_EQ(runInProcess(game.workDir()), kExitDone) << "the run after it";
            if (status == kExitDone) {
                // A run that ended well marked its work done: the next one
                // does nothing.
                std::string next = readTextFile(game.fixture.work.file("Drask.log"));
                EXPECT_NE(next.find(kAlreadyDoneLine), std::string::npos) << next;
            }
            const Input after = inputOf(game);
            EXPECT_TRUE(sameBytes(clean.ships, after.ships, shipFieldAt));
            EXPECT_TRUE(sameBytes(clean.texts, after.texts));
            EXPECT_TRUE(sameBytes(clean.pointers, after.pointers));
        }
        ASSERT_LE(n, kMostOperations);
        EXPECT_GT(injected, 0);
        // The clean run at the end did the work: crew moved and the three reports
        // (two transfers and the configuration) were added.
        EXPECT_NE(readBytes(game.fixture.gameFile("ship.hst")), game.shipsBefore);
        EXPECT_EQ(messageCount(game), 2 + 3);
        std::printf("[ robustness ] %ld injection points (%s), each left the game whole\n", injected,
                    carryOut ? "carried out" : "bytes lost");
    }
}

// The settings file is replaced in one step: whatever fails, it holds the old
// text or the new one, and no replacement is left lying beside it. The
// folder's sync, the last operation, comes after the rename: when it fails
// the new text is in place, but the call says it failed, since a power cut
// could still take it back.
TEST(FaultInjection, SettingsRewriteIsAllOrNothing) {
    TempDir folder;
    const std::string file = folder.file("Drask.ini");
    const std::string oldText = "[Drask 0.50]\nCrewRes=80\n[Other]\nKey=1\n";
    const std::string newText = "[Drask 0.50]\nCrewRes=60\n[Other]\nKey=1\n";
    writeTextFile(file, oldText);
    long operations;
    {
        FaultScope none(kMostOperations);
        ASSERT_EQ(writeProfileString("Drask 0.50", "CrewRes", "60", file.c_str()), 2);
        operations = platform::operationsCounted();
    }
    ASSERT_GT(operations, 1);
    for (long n = 1; n <= operations; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n) + " fails");
        writeTextFile(file, oldText);
        int written;
        {
            FaultScope fault(n);
            written = writeProfileString("Drask 0.50", "CrewRes", "60", file.c_str());
        }
        EXPECT_EQ(written, 0);
        EXPECT_EQ(readTextFile(file), n == operations ? newText : oldText);
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"Drask.ini"});
    }
}

// Deleting a message never loses another one: whatever fails, every message
// but the one deleted is still counted, and every counted entry points into
// mess.tmp.
TEST(FaultInjection, DeletingAMessageLosesNoOther) {
    GameFixture game;
    const std::vector<FixtureMessage> messages = {{1, "-(r0000) one"}, {2, "-(r0000) two"}, {3, "-(r0000) three"}};
    GameDir = game.gameDir().c_str();
    using Entry = std::tuple<std::uint16_t, std::uint32_t, std::uint16_t>;
    const Bytes pointersBefore = messagePointerBytes(messages);
    auto entryAt = [](const Bytes& pointers, std::size_t k) {
        std::size_t at = 2 + (k - 1) * 8;
        return Entry{getUInt16(pointers, at), getUInt32(pointers, at + 2), getUInt16(pointers, at + 6)};
    };
    for (std::uint16_t doomed : {1, 3}) {
        long n = 1;
        for (; n <= kMostOperations; ++n) {
            SCOPED_TRACE("deleting " + std::to_string(doomed) + ", operation " + std::to_string(n) + " fails");
            writeBytes(game.gameFile("mess.tmp"), messageTextBytes(messages));
            writeBytes(game.gameFile("messpnt.tmp"), pointersBefore);
            long operations;
            {
                FaultScope fault(n);
                deleteMessage(doomed);
                operations = platform::operationsCounted();
            }
            Bytes pointers = readBytes(game.gameFile("messpnt.tmp"));
            ASSERT_GE(pointers.size(), 2u);
            std::size_t count = getUInt16(pointers, 0);
            ASSERT_GE(pointers.size(), 2 + 8 * count);
            std::set<Entry> counted;
            for (std::size_t k = 1; k <= count; ++k) counted.insert(entryAt(pointers, k));
            for (std::size_t k = 1; k <= messages.size(); ++k) {
                if (k != doomed) {
                    EXPECT_EQ(counted.count(entryAt(pointersBefore, k)), 1u) << "message " << k;
                }
            }
            std::size_t textLength = readBytes(game.gameFile("mess.tmp")).size();
            for (const Entry& e : counted) EXPECT_LE(std::get<1>(e) - 1 + std::get<2>(e), textLength);
            if (operations < n) {
                EXPECT_EQ(count, messages.size() - 1) << "the run without a failure deletes";
                break;
            }
        }
        EXPECT_GT(n, 1);
    }
    GameDir.clear();
}

}  // namespace
