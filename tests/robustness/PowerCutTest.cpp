// Power cuts at any instant of a step that changes the game (a run, a run
// that rolls another back, a run that puts its own work back, drasktool undo
// and forget), followed by what the host does next: whatever part of the
// step's unsynced changes the disk lost, the game must end byte for byte as
// the step alone, or nothing of it, would leave it.

#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FaultPlan.h"
#include "Platform.h"
#include "PowerCut.h"
#include "RecordFile.h"
#include "RobustRun.h"
#include "StoppedRuns.h"

namespace {

const char* const kHostFiles[] = {"game/ship.hst", "game/mess.tmp", "game/messpnt.tmp"};

// A few random combinations of lost changes per cut point, on top of none,
// each one alone and all of them: enough to meet the orders a disk may
// reorder writes in, without a test that runs for minutes.
constexpr int kSampledSubsetsPerCut = 4;
constexpr unsigned kSeed = 19;

// Under wine every file call costs tens of times what it costs natively, and
// the whole sample took minutes on a busy machine: the Windows build tries
// every third cut point, the last one always. Under AddressSanitizer each
// run costs several times a native one: that build tries every second cut
// point, since the release build, with the same code, tries them all.
#if defined(_WIN32)
constexpr std::size_t kCutStride = 3;
#elif defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kCutStride = 2;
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

std::string droppedText(const PowerCutRecord& record, std::size_t cut, const std::vector<std::size_t>& dropped) {
    std::string text = "cut before change " + std::to_string(cut) + ", lost:";
    if (dropped.empty()) text += " none";
    for (std::size_t i : dropped) text += "\n    " + record.describe(i);
    return text;
}

// What changes the game, recorded and then done again after every cut.
enum class Step { kRun, kUndo, kForget };

const char* nameOf(Step step) {
    switch (step) {
    case Step::kRun: return "the run";
    case Step::kUndo: return "drasktool undo";
    case Step::kForget: return "drasktool forget";
    }
    return "";
}

// The host files a step must leave.
enum class Expect {
    kStart,           // the game before any run
    kOneRun,          // one run on it
    kPrepared,        // as the scenario set the game up for its step
    kPreparedWorked,  // that, without its journal, worked by one run
    kStepDone,        // as the step left it when nothing stopped it
    kStepDoneWorked,  // that, worked by one run
};

struct Stage {
    Step step;
    Expect expect;
};

// The files every expectation names, for one scenario.
struct Outcomes {
    DiskState start, oneRun, prepared, preparedWorked, stepDone, stepDoneWorked;
    const DiskState& of(Expect e) const {
        switch (e) {
        case Expect::kStart: return start;
        case Expect::kOneRun: return oneRun;
        case Expect::kPrepared: return prepared;
        case Expect::kPreparedWorked: return preparedWorked;
        case Expect::kStepDone: return stepDone;
        case Expect::kStepDoneWorked: break;
        }
        return stepDoneWorked;
    }
};

int statusOf(Step step, RepresentativeGame& game) {
    if (step == Step::kRun) return runInProcess(game.workDir());
    return runTool(game.fixture, {step == Step::kUndo ? "undo" : "forget", "game"}).status;
}

// What `stages` make of `state`: empty when each leaves what it must, else
// why not. `onDisk` is what the game's folder holds, before and after.
std::string recoveryOf(RepresentativeGame& game, DiskState& onDisk, const DiskState& state,
                       const std::vector<Stage>& stages, const Outcomes& outcomes) {
    writeTreeOver(game.workDir(), onDisk, state);
    std::string problem;
    for (const Stage& stage : stages) {
        int status = -1;
        try {
            status = statusOf(stage.step, game);
        } catch (...) {
            problem = std::string(nameOf(stage.step)) + " threw";
            break;
        }
        // A tool's second try may find nothing left to do.
        bool statusFine = status == 0 || (stage.step != Step::kRun && status == 1);
        if (!statusFine) {
            problem = std::string(nameOf(stage.step)) + " ended with status " + std::to_string(status);
            break;
        }
        ::testing::AssertionResult same = sameHostFiles(outcomes.of(stage.expect), readTree(game.workDir()));
        if (!same) {
            problem = std::string("after ") + nameOf(stage.step) + ": " + same.message();
            break;
        }
    }
    onDisk = readTree(game.workDir());
    return problem;
}

// The disk states a cut can leave anywhere in `record`, each followed by
// `stages`; failures are counted into `failed` and the first few described.
struct Verdicts {
    std::map<DiskState, std::string> known;
    long states = 0;
    long failed = 0;
    std::string firstFailures;
};

void tryEveryCut(RepresentativeGame& game, const PowerCutRecord& record, const std::vector<Stage>& stages,
                 const Outcomes& outcomes, Verdicts& verdicts) {
    DiskState onDisk = readTree(game.workDir());
    std::mt19937 random(kSeed);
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
            auto verdict = verdicts.known.find(state);
            if (verdict == verdicts.known.end())
                verdict = verdicts.known.emplace(state, recoveryOf(game, onDisk, state, stages, outcomes)).first;
            ++verdicts.states;
            if (verdict->second.empty()) continue;
            if (++verdicts.failed <= 3)
                verdicts.firstFailures += "\n" + droppedText(record, cut, dropped) + "\n  " + verdict->second;
        }
    }
}

// ---- How each scenario sets the game up for its step ----

void leaveAsItIs(RepresentativeGame&) {}

// A run stopped right before its mark: all its changes made, none of them
// marked. The mark is written and then synced, so the latest stop that
// leaves the journal unmarked is found from the end.
void stopARunBeforeItsMark(RepresentativeGame& game, void (*setUp)(RepresentativeGame&)) {
    setUp(game);
    long operations = operationsOfARun(game.fixture);
    for (long n = operations; n > 0; --n) {
        game.reset();
        setUp(game);
        ASSERT_EQ(runStoppedDrask(game.fixture, n, false).status, kStoppedStatus);
        if (fileExists(game.fixture.gameFile("Drask.jnl")) && !journalMarkedComplete(game.fixture)) return;
    }
    FAIL() << "no stop leaves the run's journal unmarked";
}

void stopARunBeforeItsMark(RepresentativeGame& game) { stopARunBeforeItsMark(game, leaveAsItIs); }

void completeARun(RepresentativeGame& game) { ASSERT_EQ(runInProcess(game.workDir()), 0); }

// 600 messages waiting: a pointer file of ten sectors, which a rollback
// rewrites in more than one 4096-byte write.
void waitManyMessages(RepresentativeGame& game) {
    HostFiles files = hostFilesIn(game.fixture);
    for (int k = 0; k < 598; ++k) appendMessageOf(files, static_cast<std::uint16_t>(1 + k % 11), 8 + k % 5);
    putHostFiles(game.fixture, files);
}

// Three messages of another add-on after Drask's reports, which a rollback
// must move into the reports' slots.
void addThreeMessages(RepresentativeGame& game) {
    HostFiles files = hostFilesIn(game.fixture);
    for (int k = 0; k < 3; ++k) appendOthersMessage(files);
    putHostFiles(game.fixture, files);
}

void completeARunAmongManyThenAddMessages(RepresentativeGame& game) {
    waitManyMessages(game);
    completeARun(game);
    addThreeMessages(game);
}

void stopARunAmongManyThenAddMessages(RepresentativeGame& game) {
    stopARunBeforeItsMark(game, waitManyMessages);
    addThreeMessages(game);
}


// The host makes a new turn on the files a completed run left.
void completeARunThenANewTurn(RepresentativeGame& game) {
    completeARun(game);
    writeTextFile(game.fixture.gameFile("gen.hst"), "turn 2");
}

void addOthersMessage(RepresentativeGame& game) {
    HostFiles files = hostFilesIn(game.fixture);
    appendOthersMessage(files);
    putHostFiles(game.fixture, files);
}

// Another add-on appends a message after the stopped run's reports.
void stopARunThenAddAMessage(RepresentativeGame& game) {
    stopARunBeforeItsMark(game);
    addOthersMessage(game);
}

void completeARunThenAddAMessage(RepresentativeGame& game) {
    completeARun(game);
    addOthersMessage(game);
}

// The host renames a ship that no request involves, after a completed run:
// the run then refuses to work until the host forgets the journal.
void completeARunThenEditAShip(RepresentativeGame& game) {
    completeARun(game);
    Bytes ships = readBytes(game.fixture.gameFile("ship.hst"));
    ships[fixtureShipOffset(20) + kFixtureShipName] ^= 0x01;
    writeBytes(game.fixture.gameFile("ship.hst"), ships);
}

void deleteTheFirstMessage(RepresentativeGame& game) {
    HostFiles files = hostFilesIn(game.fixture);
    deleteHostMessage(files, 1);
    putHostFiles(game.fixture, files);
}

// The host deletes message 1 after a completed run: Drask's last report
// moves into its slot.
void completeARunThenDeleteAMessage(RepresentativeGame& game) {
    completeARun(game);
    deleteTheFirstMessage(game);
}

void stopARunThenDeleteAMessage(RepresentativeGame& game) {
    stopARunBeforeItsMark(game);
    deleteTheFirstMessage(game);
}

// Another program renames a ship the stopped run wrote: the rollback
// refuses, and forget is the way on.
void stopARunThenEditAShipItWrote(RepresentativeGame& game) {
    stopARunBeforeItsMark(game);
    Bytes ships = readBytes(game.fixture.gameFile("ship.hst"));
    ships[fixtureShipOffset(3) + kFixtureShipName] ^= 0x01;
    writeBytes(game.fixture.gameFile("ship.hst"), ships);
}

struct Scenario {
    const char* what;
    void (*prepare)(RepresentativeGame& game);
    Step recorded;
    // The recorded run has one of its ship record writes fail part-way
    // through its pass.
    bool recordWriteFails;
    int recordedStatus;
    std::vector<Stage> afterCut;
};

const char* const kRecordNotWritten = "could not be written to ship.hst.";

// The operation whose failure costs the run a ship record half-way through
// its record writes: the middle one of those that do.
long aRecordWriteHalfWay(RepresentativeGame& game) {
    std::vector<long> recordFailures;
    for (long n = 1;; ++n) {
        game.reset();
        platform::failNthWriteOperation(n);
        runInProcess(game.workDir());
        long operations = platform::operationsCounted();
        platform::disarmWriteFaults();
        if (operations < n) break;
        if (contains(readTextFile(game.fixture.work.file("Drask.log")), kRecordNotWritten)) recordFailures.push_back(n);
    }
    game.reset();
    return recordFailures.empty() ? 0 : recordFailures[recordFailures.size() / 2];
}

std::vector<platform::RecordedChange> recordStep(RepresentativeGame& game, const Scenario& s, long failingOperation,
                                                 int& status) {
    if (s.recorded == Step::kRun) {
        if (failingOperation > 0) platform::failNthWriteOperation(failingOperation);
        platform::startRecording();
        status = runInProcess(game.workDir());
        std::vector<platform::RecordedChange> record = platform::stopRecording();
        platform::disarmWriteFaults();
        return record;
    }
    const std::vector<std::string> tool{s.recorded == Step::kUndo ? "undo" : "forget", "game"};
#if defined(DRASK_MEMORY_PLATFORM)
    // The tool runs in this process: its record is read as the recorder
    // keeps it.
    platform::startRecording();
    status = runTool(game.fixture, tool).status;
    return platform::stopRecording();
#else
    TempDir elsewhere;
    const std::string file = elsewhere.file("record");
    status = runRecordedTool(game.fixture, file, tool).status;
    return loadRecord(file);
#endif
}

TEST(PowerCut, EveryStateACutCanLeaveRecoversToTheStepOrNothingOfIt) {
    const Scenario scenarios[] = {
        {"a run", leaveAsItIs, Step::kRun, false, 0, {{Step::kRun, Expect::kOneRun}}},
        {"a run that rolls an interrupted run back, then works", stopARunBeforeItsMark, Step::kRun, false, 0,
         {{Step::kRun, Expect::kOneRun}}},
        {"a run that puts its work back when a record write fails", leaveAsItIs, Step::kRun, true, 74,
         {{Step::kRun, Expect::kOneRun}}},
        {"a run on an earlier turn's marked journal", completeARunThenANewTurn, Step::kRun, false, 0,
         {{Step::kRun, Expect::kPreparedWorked}}},
        {"a run that rolls an interrupted run back, another add-on's message kept", stopARunThenAddAMessage,
         Step::kRun, false, 0, {{Step::kRun, Expect::kStepDone}}},
        {"drasktool undo, then a run", completeARun, Step::kUndo, false, 0,
         {{Step::kUndo, Expect::kStart}, {Step::kRun, Expect::kOneRun}}},
        {"drasktool undo with another add-on's message kept, then a run", completeARunThenAddAMessage, Step::kUndo,
         false, 0, {{Step::kUndo, Expect::kStepDone}, {Step::kRun, Expect::kStepDoneWorked}}},
        {"drasktool forget, then a run", completeARunThenEditAShip, Step::kForget, false, 0,
         {{Step::kForget, Expect::kPrepared}, {Step::kRun, Expect::kPreparedWorked}}},
        {"drasktool undo after the host deleted message 1, then a run", completeARunThenDeleteAMessage, Step::kUndo,
         false, 0, {{Step::kUndo, Expect::kStepDone}, {Step::kRun, Expect::kStepDoneWorked}}},
        {"a run that rolls an interrupted run back after the host deleted message 1", stopARunThenDeleteAMessage,
         Step::kRun, false, 0, {{Step::kRun, Expect::kStepDone}}},
        {"drasktool undo among 600 messages, moving another add-on's 3 messages, then a run",
         completeARunAmongManyThenAddMessages, Step::kUndo, false, 0,
         {{Step::kUndo, Expect::kStepDone}, {Step::kRun, Expect::kStepDoneWorked}}},
        {"a run that rolls an interrupted run back among 600 messages, moving another add-on's 3 messages",
         stopARunAmongManyThenAddMessages, Step::kRun, false, 0, {{Step::kRun, Expect::kStepDone}}},
        {"drasktool forget of an interrupted run that cannot be rolled back, then a run",
         stopARunThenEditAShipItWrote, Step::kForget, false, 0,
         {{Step::kForget, Expect::kPrepared}, {Step::kRun, Expect::kPreparedWorked}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        if (s.recorded != Step::kRun && !haveStoppableTool()) {
            std::cout << "power cut: " << s.what << ": this build has no drasktool\n";
            continue;
        }
        RepresentativeGame game;
        Outcomes outcomes;
        outcomes.start = readTree(game.workDir());
        ASSERT_EQ(runInProcess(game.workDir()), 0);
        outcomes.oneRun = readTree(game.workDir());
        game.reset();
        s.prepare(game);
        outcomes.prepared = readTree(game.workDir());
        for (const char* journal : {"Drask.jnl", "Drask.jnl.old"}) platform::removeFile(game.fixture.gameFile(journal).c_str());
        ASSERT_EQ(runInProcess(game.workDir()), 0);
        outcomes.preparedWorked = readTree(game.workDir());

        long failing = 0;
        if (s.recordWriteFails) {
            failing = aRecordWriteHalfWay(game);
            ASSERT_GT(failing, 0) << "no failing operation costs the run a record";
        }
        writeTree(game.workDir(), outcomes.prepared);
        int recordedStatus = -1;
        PowerCutRecord record(outcomes.prepared, recordStep(game, s, failing, recordedStatus));
        EXPECT_EQ(recordedStatus, s.recordedStatus);
        ASSERT_GT(record.size(), 0u);
        const DiskState recordedEnd = readTree(game.workDir());
        outcomes.stepDone = recordedEnd;
        ASSERT_EQ(runInProcess(game.workDir()), 0);
        outcomes.stepDoneWorked = readTree(game.workDir());
        writeTree(game.workDir(), recordedEnd);
        if (s.recordWriteFails) {
            EXPECT_TRUE(sameHostFiles(outcomes.start, recordedEnd)) << "the failed run put its work back";
        }
        // Nothing lost, the record replayed must give the disk the step left:
        // otherwise the states below would not be the step's. The log's lines
        // are printed to its stream directly, past the recorder; the next run
        // starts it afresh, so what it holds does not matter here. The
        // history's line, a run's very last write, is not recorded either: no
        // recovery reads it.
        DiskState replayed = record.stateAt(record.size(), {});
        DiskState left = recordedEnd;
        for (const char* outsideTheRecord : {"Drask.log", "Drask.history"}) {
            replayed.erase(outsideTheRecord);
            left.erase(outsideTheRecord);
        }
        ASSERT_TRUE(sameTree(left, replayed));
        // A run's 0 is its mark's; drasktool's undo and forget end by
        // removing the journal, and their 0 holds only once that removal
        // is durable.
        if (s.recordedStatus == 0) {
            EXPECT_TRUE(committedAtTheEnd(record));
        }

        Verdicts verdicts;
        tryEveryCut(game, record, s.afterCut, outcomes, verdicts);
        std::cout << "power cut states of " << s.what << ": " << verdicts.states << " (" << verdicts.known.size()
                  << " distinct), " << verdicts.failed << " not recovered\n";
        EXPECT_EQ(verdicts.failed, 0) << verdicts.failed << " of " << verdicts.states
                                      << " states a power cut can leave do not recover:" << verdicts.firstFailures;
    }
}

// A run that takes a failed operation for harmless and ends 0 must have lost
// nothing by it: the states a cut could leave of that run recover all the
// same. A sync whose failure is taken for success is the fault this finds,
// since the changes it should have made durable can then be lost.
TEST(PowerCut, ARunThatEndsWellDespiteAFailedOperationLeavesNoStateThatCannotRecover) {
    RepresentativeGame game;
    Outcomes outcomes;
    outcomes.start = readTree(game.workDir());
    ASSERT_EQ(runInProcess(game.workDir()), 0);
    outcomes.oneRun = readTree(game.workDir());
    const std::vector<Stage> nextRun = {{Step::kRun, Expect::kOneRun}};
    Verdicts verdicts;
    long endedWell = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n) + " fails");
        writeTree(game.workDir(), outcomes.start);
        platform::failNthWriteOperation(n);
        platform::startRecording();
        int status = runInProcess(game.workDir());
        PowerCutRecord record(outcomes.start, platform::stopRecording());
        long operations = platform::operationsCounted();
        platform::disarmWriteFaults();
        if (operations < n) break;
        if (status != 0) continue;
        ++endedWell;
        EXPECT_TRUE(committedAtTheEnd(record));
        tryEveryCut(game, record, nextRun, outcomes, verdicts);
    }
    std::cout << "power cut states of runs that ended well despite a failure: " << endedWell << " runs, "
              << verdicts.states << " states, " << verdicts.failed << " not recovered\n";
    EXPECT_EQ(verdicts.failed, 0) << verdicts.failed << " of " << verdicts.states
                                  << " states a power cut can leave do not recover:" << verdicts.firstFailures;
}

}  // namespace

namespace {

// The durable order a run that changes the game follows, as its own record
// of changes and barriers shows it: the journal and its folder's entry on
// the disk before the first change to a host file; every host file it
// changed synced after its last write to it and before the mark; the mark
// synced, and nothing of the game changed after it.
TEST(PowerCut, AGoodRunChangesTheGameInTheDurableOrder) {
    using platform::ChangeKind;
    RepresentativeGame game;
    platform::startRecording();
    ASSERT_EQ(runInProcess(game.workDir()), 0);
    const std::vector<platform::RecordedChange> record = platform::stopRecording();
    auto named = [](const platform::RecordedChange& c, const std::string& name) {
        const std::string& p = c.path;
        return p.size() >= name.size() + 1 && p.compare(p.size() - name.size(), name.size(), name) == 0 &&
               (p[p.size() - name.size() - 1] == '/' || p[p.size() - name.size() - 1] == '\\');
    };
    const char* const hostFiles[] = {"ship.hst", "mess.tmp", "messpnt.tmp"};
    const long none = -1;
    long journalSynced = none, folderSynced = none, firstHostChange = none, mark = none, markSynced = none,
         lastGameChange = none;
    std::map<std::string, long> lastWrite, synced;
    for (long k = 0; k < static_cast<long>(record.size()); ++k) {
        const platform::RecordedChange& c = record[static_cast<std::size_t>(k)];
        bool journal = named(c, "Drask.jnl");
        bool host = false;
        for (const char* name : hostFiles) {
            if (!named(c, name)) continue;
            host = true;
            if (c.kind == ChangeKind::kFileSynced)
                synced[name] = k;
            else
                lastWrite[name] = k;
        }
        if (c.kind == ChangeKind::kDirectorySynced && folderSynced == none && journalSynced != none) folderSynced = k;
        if (host && c.kind != ChangeKind::kFileSynced && firstHostChange == none) firstHostChange = k;
        if (journal && c.kind == ChangeKind::kFileSynced && firstHostChange == none) journalSynced = k;
        if (journal && c.kind == ChangeKind::kWritten && firstHostChange != none) mark = k;
        if (journal && c.kind == ChangeKind::kFileSynced && mark != none) markSynced = k;
        if ((journal || host) && c.kind != ChangeKind::kFileSynced) lastGameChange = k;
    }
    ASSERT_NE(firstHostChange, none) << "the run changed no host file";
    EXPECT_NE(journalSynced, none) << "the journal synced before the first host change";
    EXPECT_LT(journalSynced, folderSynced);
    EXPECT_LT(folderSynced, firstHostChange) << "the folder's entry synced before the first host change";
    ASSERT_NE(mark, none);
    for (const auto& [name, at] : lastWrite) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(synced.count(name)) << "a host file changed and never synced";
        EXPECT_LT(at, synced[name]);
        EXPECT_LT(synced[name], mark) << "a host file synced after the mark";
    }
    EXPECT_LT(mark, markSynced) << "the mark synced";
    EXPECT_EQ(lastGameChange, mark) << "the mark is the run's last change to the game";
}

}  // namespace
