// A disk that fills up while a run writes its journal, the host files or the
// journal's mark: the run ends with a status that is not 0, and once space
// is freed the next run leaves one run's work. The disk fills for real:
// through a file-size limit placed right below the first byte of the write
// that is to fail, so that every write the run made before it still fits;
// and, where the machine allows one, on a small file system of its own,
// with less and less room left.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "FaultPlan.h"
#include "JournalFormat.h"
#include "OutgoingMessages.h"
#include "PowerCut.h"
#include "RobustRun.h"
#include "SmallFileSystem.h"
#include "Startup.h"
#include "StoppedRuns.h"

namespace {

// More than the log of any run of these games holds: the log, written past
// the recorder, must not be what fills the disk.
constexpr long kLongestLog = 512;

// A request with two donors and a "con" ship, all in the first records, so
// that the run's in-place writes to ship.hst end early in the file.
// `pointerPadding` zero bytes follow messpnt.tmp's entries, as a deletion
// leaves them behind the count; the journal keeps them with the file.
// `waitingCount` messages wait, the first of `waitingTextLength` bytes.
void writeSmallGame(GameFixture& fixture, std::size_t waitingTextLength, std::size_t pointerPadding = 0,
                    std::size_t waitingCount = 1) {
    fixture.writeGame({{1, 3, "uc1", 10, 10, 1, 200},
                       {2, 3, "lcr", 10, 10, 1, 100},
                       {3, 3, "uce", 10, 10, 1, 150},
                       {4, 5, "con", 0, 0, 1, 30}},
                      {250});
    std::string text = "-(r0000) Waiting\r";
    text.resize(std::max(text.size(), waitingTextLength), 'w');
    std::vector<FixtureMessage> waiting = {{3, text}};
    while (waiting.size() < waitingCount) waiting.push_back({5, "-(r0000) W\r"});
    writeBytes(fixture.gameFile("mess.tmp"), messageTextBytes(waiting));
    Bytes pointers = messagePointerBytes(waiting);
    pointers.resize(pointers.size() + pointerPadding, 0);
    writeBytes(fixture.gameFile("messpnt.tmp"), pointers);
    fixture.writeCrewReserve(80);
    for (const char* journal : {"Drask.jnl", "Drask.jnl.old"}) std::remove(fixture.gameFile(journal).c_str());
}

bool isJournal(const std::string& path) { return path.rfind("game/Drask.jnl", 0) == 0; }

// Which write of a recorded run is to fail.
enum class Target { kFirstJournalWrite, kFirstTextWrite, kLastJournalWrite };

std::size_t targetWrite(const std::vector<platform::RecordedChange>& record, Target target) {
    std::size_t found = record.size();
    for (std::size_t i = 0; i < record.size(); ++i) {
        const platform::RecordedChange& c = record[i];
        if (c.kind != platform::ChangeKind::kWritten) continue;
        std::string path = normalPath(c.path);
        bool wanted = target == Target::kFirstTextWrite ? path == "game/mess.tmp" : isJournal(path);
        if (!wanted) continue;
        found = i;
        if (target != Target::kLastJournalWrite) break;
    }
    return found;
}

long endOf(const platform::RecordedChange& c) { return c.offset + static_cast<long>(c.bytes.size()); }

// The file-size limit under which the recorded run's `failing` write is the
// first to fail: just past every write before it. 0 when an earlier write
// reaches as far.
long limitFailing(const std::vector<platform::RecordedChange>& record, std::size_t failing) {
    long limit = kLongestLog;
    for (std::size_t i = 0; i < failing; ++i)
        if (record[i].kind == platform::ChangeKind::kWritten) limit = std::max(limit, endOf(record[i]));
    return endOf(record[failing]) > limit ? limit : 0;
}

constexpr const char* kNothingDone =
    "Nothing was done: the game is as it was before this run; mend what the lines above name, then run Drask "
    "again.\n";

// The last line of Drask.history.
std::string lastHistoryLine(const GameFixture& game) {
    std::string history = readTextFile(game.work.file("Drask.history"));
    std::size_t end = history.rfind('\n');
    if (end == std::string::npos) return history;
    std::size_t before = history.rfind('\n', end - 1);
    std::size_t start = before == std::string::npos ? 0 : before + 1;
    return history.substr(start, end - start);
}

struct Case {
    const char* what;
    std::size_t waitingTextLength;  // mess.tmp's length before the run
    Target target;
    int status;            // of the run on the full disk
    const char* endLines;  // the console's last lines
};

TEST(DiskFull, AtTheJournalTheHostFilesOrTheMarkTheRunAfterSpaceIsFreedLeavesOneRun) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    const std::string nothingDone = kNothingDone;
    const std::string reportsNotAdded =
        "2 reports could not be added to mess.tmp and messpnt.tmp: a write failed, or messpnt.tmp is damaged or "
        "full.\n" + nothingDone;
    const std::string notMarked = "Could not mark Drask.jnl complete: a write or a sync failed.\n" + nothingDone;
    const Case cases[] = {
        {"at the journal", 0, Target::kFirstJournalWrite, kExitCantCreate,
         "Could not write Drask.jnl in game: nothing done; free space on its disk or make the folder writable, then "
         "run Drask again.\n"},
        // mess.tmp longer than the journal and every record written before
        // it, so that its first report alone reaches past the limit.
        {"at the host files", 60000, Target::kFirstTextWrite, kExitIncomplete, reportsNotAdded.c_str()},
        // Every byte of the run's work fits; only the mark, after it, does
        // not: the work is put back all the same.
        {"at the mark", 0, Target::kLastJournalWrite, kExitIncomplete, notMarked.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        writeSmallGame(game, c.waitingTextLength);
        const HostFiles start = hostFilesIn(game);
        platform::startRecording();
        const int recorded = runInProcess(game.work.path());
        const std::vector<platform::RecordedChange> record = platform::stopRecording();
        ASSERT_EQ(recorded, 0);
        const HostFiles oneRun = hostFilesIn(game);
        ASSERT_NE(oneRun, start);

        const std::size_t failing = targetWrite(record, c.target);
        ASSERT_LT(failing, record.size()) << "the run makes no such write";
        const long limit = limitFailing(record, failing);
        ASSERT_GT(limit, 0) << "an earlier write reaches as far as the one that is to fail";

        writeSmallGame(game, c.waitingTextLength);
        const std::string consoleFile = game.work.file("console.txt");
        int status = runInChild([&] {
            if (!limitFileSize(limit)) return 100;
            ProcessResult full = game.runDrask();
            if (!limitFileSize(std::numeric_limits<long>::max())) return 101;
            writeTextFile(consoleFile, full.output);
            return full.status;
        });
        const std::string console = readTextFile(consoleFile);
        std::remove(consoleFile.c_str());
        ASSERT_LT(status, 100) << "could not set the limit";
        EXPECT_EQ(status, c.status) << console;
        const std::string endLines = c.endLines;
        ASSERT_GE(console.size(), endLines.size()) << console;
        EXPECT_EQ(console.substr(console.size() - endLines.size()), endLines) << console;
        EXPECT_TRUE(sameHostFiles(start, hostFilesIn(game))) << "nothing of the run is left";
        EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl"))) << "nothing is left for the next run to roll back";
        EXPECT_NE(lastHistoryLine(game).find(" transfers=0 "), std::string::npos) << lastHistoryLine(game);

        ProcessResult freed = game.runDrask();
        EXPECT_EQ(freed.status, 0) << freed.output;
        EXPECT_TRUE(sameHostFiles(oneRun, hostFilesIn(game)));
        ProcessResult again = game.runDrask();
        EXPECT_EQ(again.status, 0);
        EXPECT_TRUE(sameHostFiles(oneRun, hostFilesIn(game))) << "a repeat does nothing";
    }
}

// The mark does not fit, and then one operation of the put-back fails too,
// each in turn: a run that cannot put its work back says that the next run
// rolls it back, leaves the journal unmarked, and the next run does so and
// works the turn once.
TEST(DiskFull, AMarkThatDoesNotFitAndAPutBackThatFailsLeaveItToTheNextRun) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    const std::string notPutBack =
        "Could not put back what this run wrote: Drask.jnl is kept, and the next run rolls it back first; mend what "
        "the lines above name, then run Drask again.\n";
    GameFixture game;
    writeSmallGame(game, 0);
    const HostFiles start = hostFilesIn(game);
    platform::startRecording();
    ASSERT_EQ(runInProcess(game.work.path()), 0);
    const std::vector<platform::RecordedChange> record = platform::stopRecording();
    const HostFiles oneRun = hostFilesIn(game);
    const long limit = limitFailing(record, targetWrite(record, Target::kLastJournalWrite));
    ASSERT_GT(limit, 0);

    const std::string countFile = game.work.file("operations.txt");
    int leftToTheNextRun = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n) + " fails too");
        ASSERT_LT(n, 1000) << "a run that never ends its operations";
        writeSmallGame(game, 0);
        int status = runInChild([&] {
            if (!limitFileSize(limit)) return 100;
            platform::failNthWriteOperation(n);
            int ended = runInProcess(game.work.path());
            writeTextFile(countFile, std::to_string(platform::operationsCounted()));
            return ended;
        });
        ASSERT_LT(status, 100);
        const std::string log = readTextFile(game.work.file("Drask.log"));
        EXPECT_TRUE(status == kExitIncomplete || status == kExitCantCreate || status == kExitStartFailed)
            << status << "\n" << log;
        if (log.find(kNothingDone) != std::string::npos) {
            EXPECT_TRUE(sameHostFiles(start, hostFilesIn(game))) << "put back";
        } else if (log.find(notPutBack) != std::string::npos) {
            ++leftToTheNextRun;
            EXPECT_TRUE(fileExists(game.gameFile("Drask.jnl")));
            ProcessResult next = game.runDrask();
            EXPECT_EQ(next.status, 0) << next.output;
            EXPECT_NE(next.output.find("Rolled back an interrupted run of this turn from Drask.jnl.\n"),
                      std::string::npos)
                << next.output;
            EXPECT_TRUE(sameHostFiles(oneRun, hostFilesIn(game)));
        }
        if (std::stol(readTextFile(countFile)) < n) break;
    }
    EXPECT_GT(leftToTheNextRun, 0) << "no failed operation kept a put-back from its end";
}

// The mark does not fit, and the run is killed at each operation in turn,
// its put-back included: whatever it left, the next run, with room again,
// leaves one run's work.
TEST(DiskFull, AMarkThatDoesNotFitAndARunKilledAnywhereLeaveOneRun) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    GameFixture game;
    writeSmallGame(game, 0);
    platform::startRecording();
    ASSERT_EQ(runInProcess(game.work.path()), 0);
    const std::vector<platform::RecordedChange> record = platform::stopRecording();
    const HostFiles oneRun = hostFilesIn(game);
    const long limit = limitFailing(record, targetWrite(record, Target::kLastJournalWrite));
    ASSERT_GT(limit, 0);

    constexpr int kKilled = 128 + 9;
    int killed = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("killed at operation " + std::to_string(n));
        ASSERT_LT(n, 1000) << "a run that never ends its operations";
        writeSmallGame(game, 0);
        int status = runInChild([&] {
            if (!limitFileSize(limit)) return 100;
            platform::stopProcessAtNthOperation(n, false);
            return runInProcess(game.work.path());
        });
        ASSERT_LT(status == kKilled ? 0 : status, 100);
        ProcessResult next = game.runDrask();
        EXPECT_EQ(next.status, 0) << next.output;
        EXPECT_TRUE(sameHostFiles(oneRun, hostFilesIn(game)));
        if (status != kKilled) break;
        ++killed;
    }
    EXPECT_GT(killed, 0);
}

// The game directory on a file system of its own, with `room` bytes left
// free by a file that takes up the rest.
constexpr long kSmallDisk = 1024 * 1024;
constexpr long kPage = 4096;
const char* const kFiller = "filler";

bool fillAllBut(const GameFixture& game, long room) {
    long free = freeSpaceAt(game.gameDir());
    if (free < room) return false;
    std::FILE* filler = std::fopen(game.gameFile(kFiller).c_str(), "wb");
    if (!filler) return false;
    std::vector<char> zeros(static_cast<std::size_t>(free - room));
    bool written = std::fwrite(zeros.data(), 1, zeros.size(), filler) == zeros.size();
    return std::fclose(filler) == 0 && written;
}

TEST(DiskFull, OnAFileSystemWithLessAndLessRoomEveryRunIsAllOrNothing) {
    GameFixture game;
    SmallFileSystem disk(game.gameDir(), kSmallDisk);
    if (!disk.mounted()) GTEST_SKIP() << "this machine lets no test mount a file system";
    writeSmallGame(game, 0);
    const HostFiles start = hostFilesIn(game);
    ASSERT_EQ(game.runDrask().status, 0);
    const HostFiles oneRun = hostFilesIn(game);

    std::set<int> statuses;
    for (long pages = 0;; ++pages) {
        SCOPED_TRACE(std::to_string(pages) + " pages free");
        ASSERT_LT(pages, kSmallDisk / kPage) << "no room is enough for a run";
        writeSmallGame(game, 0);
        ASSERT_TRUE(fillAllBut(game, pages * kPage));
        ProcessResult full = game.runDrask();
        statuses.insert(full.status);
        const HostFiles left = hostFilesIn(game);
        if (full.status == 0) {
            EXPECT_TRUE(sameHostFiles(oneRun, left));
            break;
        }
        EXPECT_TRUE(full.status == kExitCantCreate || full.status == kExitIncomplete) << full.output;
        EXPECT_TRUE(left == start || left == oneRun) << "neither nothing nor all of the run";

        std::remove(game.gameFile(kFiller).c_str());
        ProcessResult freed = game.runDrask();
        EXPECT_EQ(freed.status, 0) << freed.output;
        EXPECT_TRUE(sameHostFiles(oneRun, hostFilesIn(game)));
    }
    std::remove(game.gameFile(kFiller).c_str());
    EXPECT_TRUE(statuses.count(kExitCantCreate)) << "no run found the disk too full for its journal";
}

// The room a run asks for is the room it takes: on a disk whose room nobody
// else takes, every run with less than that ends 73 having changed nothing,
// and the first with enough works the turn; none runs out of room part-way
// (74). The game is laid out so that the journal's mark alone, or
// messpnt.tmp's new entries alone, need a page more: a figure that left
// either out would let a run start that cannot finish.
TEST(DiskFull, TheRoomARunAsksForIsTheRoomItTakes) {
    GameFixture game;
    SmallFileSystem disk(game.gameDir(), kSmallDisk);
    if (!disk.mounted()) GTEST_SKIP() << "this machine lets no test mount a file system";
    // The unpadded game's journal and pointer file, as a run leaves them.
    writeSmallGame(game, 0);
    const std::size_t pointersBefore = readBytes(game.gameFile("messpnt.tmp")).size();
    ASSERT_EQ(game.runDrask().status, 0);
    const std::size_t pointersAfter = readBytes(game.gameFile("messpnt.tmp")).size();
    const std::size_t journal = readBytes(game.gameFile("Drask.jnl")).size() - kMarkBytes;
    const std::size_t page = static_cast<std::size_t>(kPage);
    auto paddingToEnd = [page](std::size_t length, std::size_t before) { return (page - (length + before) % page) % page; };
    // The reports' entries go after the count's last one: 511 waiting
    // messages end messpnt.tmp 6 bytes before a page's end.
    const std::size_t entriesToPageEnd = (page - kMessageCountSize) / kMessageEntrySize;
    ASSERT_GT(pointersAfter - pointersBefore, page - kMessageCountSize - kMessageEntrySize * entriesToPageEnd);
    struct Case {
        const char* what;
        std::size_t padding;
        std::size_t waitingCount;
    } cases[] = {
        {"as it is", 0, 1},
        // The journal without its mark ends half a mark before a page's end.
        {"the mark alone needs a page more", paddingToEnd(journal, kMarkBytes / 2), 1},
        {"messpnt.tmp's entries alone need a page more", 0, entriesToPageEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeSmallGame(game, 0, c.padding, c.waitingCount);
        const HostFiles start = hostFilesIn(game);
        ASSERT_EQ(game.runDrask().status, 0);
        const HostFiles oneRun = hostFilesIn(game);
        for (long pages = 0;; ++pages) {
            SCOPED_TRACE(std::to_string(pages) + " pages free");
            ASSERT_LT(pages, kSmallDisk / kPage) << "no room is enough for a run";
            writeSmallGame(game, 0, c.padding, c.waitingCount);
            ASSERT_TRUE(fillAllBut(game, pages * kPage));
            ProcessResult run = game.runDrask();
            std::remove(game.gameFile(kFiller).c_str());
            if (run.status == 0) {
                EXPECT_TRUE(sameHostFiles(oneRun, hostFilesIn(game)));
                break;
            }
            ASSERT_EQ(run.status, kExitCantCreate) << run.output;
            EXPECT_TRUE(sameHostFiles(start, hostFilesIn(game)));
            EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl")));
        }
    }
}

// The figure after `words` in `line`; -1 when there is none.
long long figureAfter(const std::string& line, const std::string& words) {
    std::size_t at = line.find(words);
    if (at == std::string::npos) return -1;
    return std::atoll(line.c_str() + at + words.size());
}

// With less room than its journal and its reports need, a run asks the disk
// first and stops there: one line with both figures, 73, and not a byte of
// the game changed, no journal either. Freed, the next run is one run.
TEST(DiskFull, TooLittleRoomForTheJournalAndTheReportsStopsTheRunBeforeItChangesAnything) {
    GameFixture game;
    SmallFileSystem disk(game.gameDir(), kSmallDisk);
    if (!disk.mounted()) GTEST_SKIP() << "this machine lets no test mount a file system";
    // mess.tmp fills its last page, so that the reports need one more.
    writeSmallGame(game, static_cast<std::size_t>(kPage));
    const HostFiles start = hostFilesIn(game);
    ASSERT_EQ(game.runDrask().status, 0);
    const HostFiles oneRun = hostFilesIn(game);

    writeSmallGame(game, static_cast<std::size_t>(kPage));
    ASSERT_TRUE(fillAllBut(game, kPage));
    const HostFiles full = hostFilesIn(game);
    ProcessResult run = game.runDrask();
    EXPECT_EQ(run.status, kExitCantCreate) << run.output;
    const std::string lastLine = run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1);
    EXPECT_EQ(lastLine.rfind("Not enough room on the disk of game: this run needs ", 0), 0u) << lastLine;
    EXPECT_NE(lastLine.find(" bytes for its journal and its reports, and 4096 are free; nothing done. Free space "
                            "on it, then run Drask again.\n"),
              std::string::npos)
        << lastLine;
    // A page for the journal, and one for the reports: mess.tmp fills its
    // last page, while messpnt.tmp's entries fit in the room left in its own.
    EXPECT_EQ(figureAfter(lastLine, "this run needs "), 2 * kPage) << lastLine;
    EXPECT_EQ(run.output.find("Debug: 500\n") + std::strlen("Debug: 500\n"), run.output.size() - lastLine.size())
        << "the one line after the pass";
    EXPECT_TRUE(sameHostFiles(full, hostFilesIn(game)));
    EXPECT_TRUE(sameHostFiles(start, hostFilesIn(game)));
    EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl")));

    std::remove(game.gameFile(kFiller).c_str());
    ProcessResult freed = game.runDrask();
    EXPECT_EQ(freed.status, 0) << freed.output;
    EXPECT_TRUE(sameHostFiles(oneRun, hostFilesIn(game)));
}

// A disk that had room when the run asked and fills while it adds its
// reports (another program took the room in between, which the disk's
// answer stands for here): the lines say the disk is full and count every
// report not added, the run puts its work back and ends 74.
TEST(DiskFull, ADiskThatFillsDuringTheApplyIsSaidAsFullAndNothingIsDone) {
    GameFixture game;
    SmallFileSystem disk(game.gameDir(), kSmallDisk);
    if (!disk.mounted()) GTEST_SKIP() << "this machine lets no test mount a file system";
    // mess.tmp fills its last page, so that a report needs a page of its own,
    // and one page is left: the journal's.
    writeSmallGame(game, static_cast<std::size_t>(kPage));
    ASSERT_EQ(readBytes(game.gameFile("mess.tmp")).size(), static_cast<std::size_t>(kPage));
    const HostFiles start = hostFilesIn(game);
    ASSERT_TRUE(fillAllBut(game, kPage));
    const HostFiles full = hostFilesIn(game);

    platform::answerDiskSpaceQueries({kSmallDisk});
    int status = runInProcess(game.work.path());
    const long queries = platform::diskSpaceQueries();
    platform::answerDiskSpaceQueries({});
    EXPECT_EQ(status, kExitIncomplete);
    EXPECT_EQ(queries, 2) << "asked before the journal and once the write failed";
    const std::string log = readTextFile(game.work.file("Drask.log"));
    const std::string endLines =
        "2 reports could not be added to mess.tmp and messpnt.tmp: the disk of game is full; free space on it.\n" +
        std::string(kNothingDone);
    ASSERT_GE(log.size(), endLines.size()) << log;
    EXPECT_EQ(log.substr(log.size() - endLines.size()), endLines) << log;
    EXPECT_TRUE(sameHostFiles(full, hostFilesIn(game)));
    EXPECT_FALSE(fileExists(game.gameFile("Drask.jnl")));

    std::remove(game.gameFile(kFiller).c_str());
    EXPECT_TRUE(sameHostFiles(start, hostFilesIn(game)));
    EXPECT_EQ(game.runDrask().status, 0);
}

}  // namespace
