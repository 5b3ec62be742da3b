// Power cuts at any instant of a run, followed by a run: whatever part of
// the run's unsynced changes the disk lost, the game must end byte for byte
// as one uninterrupted run leaves it, with no crew created or destroyed.

#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FaultPlan.h"
#include "PowerCut.h"
#include "RobustRun.h"

namespace {

const char* const kHostFiles[] = {"game/ship.hst", "game/mess.tmp", "game/messpnt.tmp"};

// A few random combinations of lost changes per cut point, on top of none,
// each one alone and all of them: enough to meet the orders a disk may
// reorder writes in, without a test that runs for minutes.
constexpr int kSampledSubsetsPerCut = 4;
constexpr unsigned kSeed = 19;

// Under wine every file call costs tens of times what it costs natively, and
// the whole sample took minutes on a busy machine: the Windows build tries
// every third cut point, the last one always, and the native builds, where
// the platform's code is the same but for the calls themselves, try them all.
#if defined(_WIN32)
constexpr std::size_t kCutStride = 3;
#else
constexpr std::size_t kCutStride = 1;
#endif

bool triesCut(std::size_t cut, std::size_t last) { return cut % kCutStride == 0 || cut == last; }

std::string fileIn(const DiskState& state, const char* name) {
    auto found = state.find(name);
    return found == state.end() ? std::string("(missing)") : found->second;
}

::testing::AssertionResult sameHostFiles(const DiskState& expected, const DiskState& actual) {
    for (const char* name : kHostFiles) {
        std::string want = fileIn(expected, name);
        std::string got = fileIn(actual, name);
        if (want == got) continue;
        Bytes wantBytes(want.begin(), want.end());
        Bytes gotBytes(got.begin(), got.end());
        return ::testing::AssertionFailure() << name << ": " << sameBytes(wantBytes, gotBytes).message();
    }
    return ::testing::AssertionSuccess();
}

// Names the first file that differs between the two states.
::testing::AssertionResult sameTree(const DiskState& expected, const DiskState& actual) {
    for (const auto& [name, bytes] : expected) {
        auto found = actual.find(name);
        if (found == actual.end()) return ::testing::AssertionFailure() << name << " is missing";
        if (found->second != bytes)
            return ::testing::AssertionFailure()
                   << name << ": " << sameBytes(Bytes(bytes.begin(), bytes.end()),
                                                Bytes(found->second.begin(), found->second.end()))
                                          .message();
    }
    for (const auto& entry : actual)
        if (!expected.count(entry.first)) return ::testing::AssertionFailure() << entry.first << " is extra";
    return ::testing::AssertionSuccess();
}

// What a run on `state` makes of it: empty when it recovers to one run's
// result, else why not. `onDisk` is what the game's folder holds, before
// and after.
std::string recoveryOf(RepresentativeGame& game, DiskState& onDisk, const DiskState& state,
                       const DiskState& oneRun) {
    writeTreeOver(game.workDir(), onDisk, state);
    int status = -1;
    try {
        status = runInProcess(game.workDir());
    } catch (...) {
        onDisk = readTree(game.workDir());
        return "the run threw";
    }
    onDisk = readTree(game.workDir());
    if (status != 0) return "the run ended with status " + std::to_string(status);
    ::testing::AssertionResult same = sameHostFiles(oneRun, onDisk);
    if (!same) return same.message();
    ::testing::AssertionResult whole = gameIsConsistent(game);
    return whole ? std::string() : whole.message();
}

std::string droppedText(const PowerCutRecord& record, std::size_t cut, const std::vector<std::size_t>& dropped) {
    std::string text = "cut before change " + std::to_string(cut) + ", lost:";
    if (dropped.empty()) text += " none";
    for (std::size_t i : dropped) text += "\n    " + record.describe(i);
    return text;
}

TEST(PowerCut, EveryStateACutCanLeaveRecoversToOneRun) {
    RepresentativeGame game;
    const DiskState start = readTree(game.workDir());
    ASSERT_EQ(runInProcess(game.workDir()), 0);
    const DiskState oneRun = readTree(game.workDir());

    writeTree(game.workDir(), start);
    platform::startRecording();
    int recordedStatus = runInProcess(game.workDir());
    PowerCutRecord record(start, platform::stopRecording());
    ASSERT_EQ(recordedStatus, 0);
    const DiskState recordedEnd = readTree(game.workDir());
    ASSERT_TRUE(sameHostFiles(oneRun, recordedEnd)) << "the recorded run does the same work";
    ASSERT_GT(record.size(), 0u);
    // Nothing lost, the record replayed must give the disk the run left:
    // otherwise the states below would not be the run's. The log's lines
    // are printed to its stream directly, past the recorder; the next run
    // starts it afresh, so what it holds does not matter here. The history's
    // line, the run's very last write, is not recorded either: no recovery
    // reads it.
    DiskState replayed = record.stateAt(record.size(), {});
    DiskState left = recordedEnd;
    for (const char* outsideTheRecord : {"Drask.log", "Drask.history"}) {
        replayed.erase(outsideTheRecord);
        left.erase(outsideTheRecord);
    }
    ASSERT_TRUE(sameTree(left, replayed));

    DiskState onDisk = recordedEnd;
    std::mt19937 random(kSeed);
    std::map<DiskState, std::string> verdicts;
    long states = 0;
    long failed = 0;
    std::string firstFailures;
    for (std::size_t cut = 0; cut <= record.size(); ++cut) {
        if (!triesCut(cut, record.size())) continue;
        const std::vector<std::size_t> lostable = record.lostable(cut);
        std::vector<std::vector<std::size_t>> choices = {{}};
        for (std::size_t i : lostable) choices.push_back({i});
        if (lostable.size() > 1) choices.push_back(lostable);
        for (int n = 0; n < kSampledSubsetsPerCut && lostable.size() > 2; ++n) {
            std::vector<std::size_t> some;
            for (std::size_t i : lostable)
                if (random() % 2) some.push_back(i);
            choices.push_back(some);
        }
        for (const std::vector<std::size_t>& dropped : choices) {
            DiskState state = record.stateAt(cut, dropped);
            auto known = verdicts.find(state);
            if (known == verdicts.end()) known = verdicts.emplace(state, recoveryOf(game, onDisk, state, oneRun)).first;
            ++states;
            if (known->second.empty()) continue;
            if (++failed <= 3) firstFailures += "\n" + droppedText(record, cut, dropped) + "\n  " + known->second;
        }
    }
    std::cout << "power cut states: " << states << " (" << verdicts.size() << " distinct), " << failed
              << " not recovered\n";
    EXPECT_EQ(failed, 0) << failed << " of " << states << " states a power cut can leave do not recover:"
                         << firstFailures;
}

}  // namespace
