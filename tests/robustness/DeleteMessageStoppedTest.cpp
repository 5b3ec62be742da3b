// drasktool delete-message among 600 messages (a pointer file of ten
// sectors), stopped at any operation as a kill stops it, or cut by a power
// cut at any instant whatever part of its unsynced changes the disk lost:
// the pointer file is the old one or the new one, never one with a message
// lost or counted twice; mess.tmp is never touched.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FaultPlan.h"
#include "PowerCut.h"
#include "RecordFile.h"
#include "RobustRun.h"
#include "StoppedRuns.h"

namespace {

const std::vector<std::string> kDeleteMessage = {"delete-message", "game", "3"};

struct DeletionGame {
    RepresentativeGame game;
    HostFiles before, after;

    DeletionGame() {
        HostFiles files = hostFilesIn(game.fixture);
        for (int k = 0; k < 598; ++k) appendMessageOf(files, static_cast<std::uint16_t>(1 + k % 11), 8 + k % 5);
        putHostFiles(game.fixture, files);
        before = files;
        after = files;
        deleteHostMessage(after, 3);
    }

    // The pointer file is the old or the new, and mess.tmp the old.
    ::testing::AssertionResult oldOrNew(const DiskState& state) const {
        auto pointers = state.find("game/messpnt.tmp");
        auto texts = state.find("game/mess.tmp");
        if (pointers == state.end() || texts == state.end()) return ::testing::AssertionFailure() << "a file is gone";
        Bytes p(pointers->second.begin(), pointers->second.end());
        Bytes t(texts->second.begin(), texts->second.end());
        if (t != before.texts) return ::testing::AssertionFailure() << "mess.tmp changed";
        if (p != before.pointers && p != after.pointers)
            return ::testing::AssertionFailure() << "messpnt.tmp is neither the old file nor the new";
        return ::testing::AssertionSuccess();
    }
};

TEST(DeleteMessageStopped, AtEveryOperationThePointerFileIsTheOldOrTheNew) {
    SKIP_UNLESS(haveStoppableTool());
    DeletionGame g;
    const DiskState start = readTree(g.game.workDir());
    const long operations = operationsOfTool(g.game.fixture, kDeleteMessage);
    ASSERT_GT(operations, 0);
    ASSERT_TRUE(hostFilesIn(g.game.fixture) == g.after) << "the counted delete moves the last entry into slot 3";
    for (const auto& [n, afterIt] : stopPoints(operations)) {
        SCOPED_TRACE("delete-message stopped " + std::string(afterIt ? "after" : "before") + " operation " +
                     std::to_string(n) + " of " + std::to_string(operations));
        writeTree(g.game.workDir(), start);
        ASSERT_EQ(runStoppedTool(g.game.fixture, n, afterIt, kDeleteMessage).status, kStoppedStatus);
        EXPECT_TRUE(g.oldOrNew(readTree(g.game.workDir())));
    }
}

TEST(DeleteMessagePowerCut, EveryStateACutCanLeaveHoldsTheOldPointerFileOrTheNew) {
    SKIP_UNLESS(haveStoppableTool());
    DeletionGame g;
    const DiskState start = readTree(g.game.workDir());
#if defined(DRASK_MEMORY_PLATFORM)
    // The tool runs in this process: its record is read as the recorder
    // keeps it.
    platform::startRecording();
    ASSERT_EQ(runTool(g.game.fixture, kDeleteMessage).status, 0);
    PowerCutRecord record(start, platform::stopRecording());
#else
    TempDir elsewhere;
    const std::string file = elsewhere.file("record");
    ASSERT_EQ(runRecordedTool(g.game.fixture, file, kDeleteMessage).status, 0);
    PowerCutRecord record(start, loadRecord(file));
#endif
    ASSERT_GT(record.size(), 0u);
    std::mt19937 random(3);
    long states = 0;
    for (std::size_t cut = 0; cut <= record.size(); ++cut) {
        const std::vector<std::size_t> lostable = record.lostable(cut);
        std::vector<std::vector<std::size_t>> choices = {{}, lostable};
        for (std::size_t i : lostable) choices.push_back({i});
        for (int n = 0; n < 8; ++n) {
            std::vector<std::size_t> some;
            for (std::size_t i : lostable)
                if (random() % 2) some.push_back(i);
            choices.push_back(some);
        }
        for (const std::vector<std::size_t>& dropped : choices) {
            ++states;
            EXPECT_TRUE(g.oldOrNew(record.stateAt(cut, dropped))) << "cut at " << cut;
        }
    }
    // Once delete-message has ended, nothing is lost.
    DiskState end = record.stateAt(record.size(), {});
    Bytes pointers(end["game/messpnt.tmp"].begin(), end["game/messpnt.tmp"].end());
    EXPECT_TRUE(pointers == g.after.pointers);
    EXPECT_GT(states, 0);
}

}  // namespace
