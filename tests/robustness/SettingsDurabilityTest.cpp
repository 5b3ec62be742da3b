// A settings rewrite cut short: by a power cut at any instant, whatever part
// of its unsynced changes the disk lost, the settings file holds its old
// text or its new one, and once the call has returned, the new one; by a
// kill of drasktool config set at any operation, the old text or the new,
// and the command run again gives the new.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FaultPlan.h"
#include "GameFixture.h"
#include "PowerCut.h"
#include "ProfileFile.h"
#include "StoppedRuns.h"
#include "TestSupport.h"

namespace {

const std::string kOldText = "; notes\n[Drask 0.50]\nCrewRes=80\n";
const std::string kNewText = "; notes\n[Drask 0.50]\nCrewRes=60\n";

// Every subset of `items`, as lists.
std::vector<std::vector<std::size_t>> subsetsOf(const std::vector<std::size_t>& items) {
    std::vector<std::vector<std::size_t>> subsets;
    for (unsigned long mask = 0; mask < (1ul << items.size()); ++mask) {
        std::vector<std::size_t> subset;
        for (std::size_t k = 0; k < items.size(); ++k)
            if (mask & (1ul << k)) subset.push_back(items[k]);
        subsets.push_back(subset);
    }
    return subsets;
}

TEST(SettingsPowerCut, TheFileHoldsTheOldTextOrTheNewAndTheNewOnceWritten) {
    struct Case {
        const char* typed;   // as the writer is given it
        const char* stored;  // where the file lies below the working folder
    } cases[] = {
        {"Drask.ini", "Drask.ini"},
        {"host\\Drask.ini", "host/Drask.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TempDir dir;
        WorkingDirectory here(dir.path());
        makeDirectory("host");
        writeTextFile(c.stored, kOldText);
        const DiskState start = readTree(dir.path());
        platform::startRecording();
        int written = writeProfileString("Drask 0.50", "CrewRes", "60", c.typed);
        PowerCutRecord record(start, platform::stopRecording());
        ASSERT_EQ(written, 2);
        ASSERT_EQ(readTextFile(c.stored), kNewText);

        for (std::size_t cut = 0; cut <= record.size(); ++cut) {
            std::vector<std::size_t> lostable = record.lostable(cut);
            ASSERT_LE(lostable.size(), 12u) << "a record far longer than one rewrite makes";
            for (const std::vector<std::size_t>& dropped : subsetsOf(lostable)) {
                DiskState state = record.stateAt(cut, dropped);
                std::string lost;
                for (std::size_t i : dropped) lost += "\n  lost: " + record.describe(i);
                SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(record.size()) +
                             " changes" + lost);
                auto file = state.find(c.stored);
                ASSERT_NE(file, state.end()) << "the settings file is gone";
                if (cut == record.size()) {
                    EXPECT_EQ(file->second, kNewText) << "the call returned, and the new text was lost";
                } else {
                    EXPECT_TRUE(file->second == kOldText || file->second == kNewText) << file->second;
                }
            }
        }
    }
}

TEST(SettingsStopped, ConfigSetStoppedAnywhereLeavesTheOldTextOrTheNewAndRunsAgain) {
    if (!haveStoppableTool()) GTEST_SKIP() << "this build has no drasktool";
    // Another add-on's section with a long value, and CR LF lines.
    const std::string oldText = "[Other]\r\nPath=" + std::string(300, 'p') + "\r\n[Drask 0.50]\r\nCrewRes=80\r\n";
    const std::string newText = "[Other]\r\nPath=" + std::string(300, 'p') + "\r\n[Drask 0.50]\r\nCrewRes=60\r\n";
    const std::vector<std::string> set = {"config", "set", "CrewRes", "60"};
    GameFixture fixture;
    const std::string file = fixture.work.file("Drask.ini");
    fixture.writeSettings(oldText);
    const long operations = operationsOfTool(fixture, set);
    ASSERT_GT(operations, 0);
    ASSERT_EQ(readTextFile(file), newText);
    for (const auto& stop : stopPoints(operations)) {
        SCOPED_TRACE("stopped " + std::string(stop.second ? "after" : "before") + " operation " +
                     std::to_string(stop.first));
        fixture.writeSettings(oldText);
        runStoppedTool(fixture, stop.first, stop.second, set);
        const std::string left = readTextFile(file);
        EXPECT_TRUE(left == oldText || left == newText) << left;
        ProcessResult again = runTool(fixture, set);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(readTextFile(file), newText);
    }
}

}  // namespace
