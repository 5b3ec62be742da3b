// Drask.history: the line each run appends, as assembled from a run's
// summary, and as whole runs of drask leave it: after a good run, a repeat,
// runs that end early, a run locked out, and games run together from one
// folder, which keep whole lines.

#include <cctype>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "DraskProcess.h"
#include "GameFixture.h"
#include "Platform.h"
#include "JournalFindings.h"
#include "RunHistory.h"

namespace {

// 2026-12-25T19:30:05Z
constexpr std::time_t kChristmasEvening = 1798227005;

TEST(RunHistory, TheLineHoldsEveryFieldInItsPlace) {
    struct Case {
        const char* name;
        RunSummary summary;
        const char* resolved;
        const char* line;
    } cases[] = {
        {"a good run",
         {kChristmasEvening, 0, "none", 12, 340, 5, 0, "games/alpha", 7, 4242, {}},
         "/srv/game-host/games/alpha",
         "2026-12-25T19:30:05Z status=0 found=none transfers=12 crew=340 reports=5 failures=0 drask=0.50 ms=7 pid=4242 "
         "dir=/srv/game-host/games/alpha game=games/alpha\n"},
        {"a game directory with spaces, last so that it needs no quotes, resolved as one field",
         {kChristmasEvening, 74, "rolled-back", 1, 2, 3, 4, "my games/the alpha", 1234567, 1, {}},
         "/host/my games/the alpha 100%",
         "2026-12-25T19:30:05Z status=74 found=rolled-back transfers=1 crew=2 reports=3 failures=4 drask=0.50 "
         "ms=1234567 pid=1 dir=/host/my%20games/the%20alpha%20100%25 game=my games/the alpha\n"},
        {"control characters shown as ?, and escaped in the resolved path",
         {kChristmasEvening, 0, "already-done", 0, 0, 0, 0, "a\nb\rc\td\x7f" "e", 0, 99, {}},
         "/h/a\nb\rc\td\x7f" "e",
         "2026-12-25T19:30:05Z status=0 found=already-done transfers=0 crew=0 reports=0 failures=0 drask=0.50 ms=0 "
         "pid=99 dir=/h/a%0Ab%0Dc%09d%7Fe game=a?b?c?d?e\n"},
        {"no argument, nothing resolved", {0, 1, kFoundNotLooked, 0, 0, 0, 0, nullptr, 3, 17, {}}, "",
         "1970-01-01T00:00:00Z status=1 found=- transfers=0 crew=0 reports=0 failures=0 drask=0.50 ms=3 pid=17 dir=- "
         "game=\n"},
        {"bytes past ASCII escaped in the resolved path, as they are in the game directory",
         {kChristmasEvening, 75, kFoundLocked, 0, 0, 0, 0, "caf\xc3\xa9", 1000, 4294967295ul, {}},
         "C:\\Host\\caf\xc3\xa9\x80\xff~!",
         "2026-12-25T19:30:05Z status=75 found=locked transfers=0 crew=0 reports=0 failures=0 drask=0.50 ms=1000 "
         "pid=4294967295 dir=C:\\Host\\caf%C3%A9%80%FF~! game=caf\xc3\xa9\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.summary.resolvedGame = c.resolved;
        EXPECT_STREQ(historyLine(c.summary), c.line);
    }
}

// The times sit on the edges of the calendar: the last second of 1999, the day after the leap day
// of 2000, the last second of a leap day, and 4102444800, which is past 2147483647 and so does not
// fit in a signed 32-bit count.
TEST(RunHistory, TheTimeIsUtcOnEveryDayOfTheCalendar) {
    struct Case {
        std::time_t time;
        const char* shown;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {946684799, "1999-12-31T23:59:59Z"},
        {951868800, "2000-03-01T00:00:00Z"},
        {1835481599, "2028-02-29T23:59:59Z"},
        {4102444800, "2100-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        RunSummary summary;
        summary.time = c.time;
        // The time fills the first 20 characters of the line, so the other fields, left at their
        // defaults here, do not matter.
        EXPECT_EQ(std::string(historyLine(summary)).substr(0, 20), c.shown);
    }
}

// The words are the guide's grammar of found=: each finding's row gives its
// own, and a rollback that was not made its second.
TEST(RunHistory, EveryFindingHasItsWord) {
    struct Case {
        JournalFinding finding;
        const char* word;
        const char* wordIfNotDone;
    } cases[] = {
        {JournalFinding::kNone, "none", "none"},
        {JournalFinding::kDamaged, "damaged", "damaged"},
        {JournalFinding::kOtherTurnMarked, "other-turn", "other-turn"},
        {JournalFinding::kOtherTurnPending, "other-turn", "other-turn"},
        {JournalFinding::kOtherVersionMarked, "other-version", "other-version"},
        {JournalFinding::kOtherVersionPending, "other-version", "other-version"},
        {JournalFinding::kPending, "rolled-back", "not-rolled-back"},
        {JournalFinding::kDoneThisTurn, "already-done", "already-done"},
        {JournalFinding::kPutBackSinceThisTurn, "put-back", "put-back"},
        {JournalFinding::kChangedSinceThisTurn, "changed-since", "changed-since"},
        {JournalFinding::kNoReadableFile, "not-a-file", "not-a-file"},
        {JournalFinding::kUnreadable, "unreadable", "unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const FindingRow& row = findingRow(c.finding);
        EXPECT_STREQ(row.history.word, c.word);
        EXPECT_STREQ(row.history.wordIfNotDone, c.wordIfNotDone);
        RunSummary summary;
        summary.found = row.history.word;
        summary.game = "g";
        std::string line(historyLine(summary));
        EXPECT_NE(line.find(std::string(" found=") + c.word + " "), std::string::npos) << line;
    }
}

// ---- As whole runs leave it ----

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // An empty text gives no lines at all, and a last line without its line break still counts as
    // one.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A missing file counts as no lines, so a caller can compare the number of lines whether or not a
// run has created the history yet.
std::vector<std::string> historyOf(const GameFixture& game) {
    const std::string path = game.work.file("Drask.history");
    return fileExists(path) ? linesOf(readTextFile(path)) : std::vector<std::string>();
}

// Seconds since the epoch of a calendar time in UTC, counted by hand so
// that the check does not lean on the library that wrote the time.
std::time_t utcSeconds(const std::tm& t) {
    // std::tm counts years from 1900 and months from 0.
    long y = t.tm_year + 1900L;
    long m = t.tm_mon + 1L;
    // The year is taken to begin in March, which puts the leap day at its very end; January and
    // February therefore belong to the year before.
    if (m <= 2) --y;
    // An era is 400 years, after which the calendar repeats. Division in C++ cuts towards zero, so
    // a negative year is first moved down by 399 to land in the right era.
    long era = (y >= 0 ? y : y - 399) / 400;
    long yearOfEra = y - era * 400;
    // Days since 1 March. For 25 December the month index is 9, which gives (153 * 9 + 2) / 5 =
    // 275, and 275 + 25 - 1 = 299.
    long dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + t.tm_mday - 1;
    long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1 January
    // 1970. 25 December 2026 has era 5 and day 9795 of it, so 730485 + 9795 - 719468 = 20812 days;
    // with 19:30:05 added that is kChristmasEvening.
    long days = era * 146097 + dayOfEra - 719468;
    return static_cast<std::time_t>(((days * 24 + t.tm_hour) * 60 + t.tm_min) * 60 + t.tm_sec);
}

// sizeof counts the closing zero, hence the - 1, which leaves 20. What follows the time starts
// with a blank, as the expected texts below do.
constexpr std::size_t kTimeLength = sizeof "2026-12-25T19:30:05Z" - 1;

// A line's time must be UTC to the second, between `from` and `to`; the
// rest of the line is given back.
std::string afterTheTime(const std::string& line, std::time_t from, std::time_t to) {
    EXPECT_GT(line.size(), kTimeLength) << line;
    // EXPECT_GT lets the function go on, and ASSERT_GT cannot be used in a function that returns a
    // value, so a short line leaves here before substr can throw.
    if (line.size() <= kTimeLength) return line;
    std::tm parsed{};
    std::istringstream time(line.substr(0, kTimeLength));
    time >> std::get_time(&parsed, "%Y-%m-%dT%H:%M:%SZ");
    EXPECT_FALSE(time.fail()) << line;
    EXPECT_EQ(line[kTimeLength - 1], 'Z');
    // Both bounds are inclusive, since a run can begin and end within the same second.
    EXPECT_GE(utcSeconds(parsed), from) << line;
    EXPECT_LE(utcSeconds(parsed), to) << line;
    return line.substr(kTimeLength);
}

// The game directory as the system resolves it, for what dir= must say.
std::string resolvedDir(const std::string& path) { return std::filesystem::canonical(path).string(); }

// Whether a dir= field names `dir`. Where there are drive letters the test
// runs drask on a drive of its own for the working folder, which names the
// same folder by another letter: there the field must be an absolute path
// to a folder of that name.
bool namesDir(const std::string& field, const std::string& dir) {
    if (field == dir) return true;
    if (!platformHasDriveLetters() || dir == "-") return false;
    const std::string name = std::filesystem::path(dir).filename().string();
    return field.size() >= 3 + name.size() && field[1] == ':' && field[2] == '\\' &&
           field.compare(field.size() - name.size() - 1, std::string::npos, "\\" + name) == 0;
}

// The four facts of the run that no two runs share (the version too, which
// every run shares, so that all four are looked at in one place): checked,
// then taken out of the line so that the rest can be compared whole. `dir`
// is what dir= must hold.
std::string withoutRunFacts(const std::string& line, const std::string& dir) {
    const std::string version = std::string(" drask=") + DRASK_PROJECT_VERSION + " ms=";
    std::size_t from = line.find(version);
    std::size_t gameAt = line.rfind(" game=");
    EXPECT_NE(from, std::string::npos) << line;
    EXPECT_NE(gameAt, std::string::npos) << line;
    if (from == std::string::npos || gameAt == std::string::npos || gameAt < from) return line;
    std::istringstream facts(line.substr(from + version.size(), gameAt - from - version.size()));
    long long ms = -1;
    unsigned long pid = 0;
    std::string pidKey, dirField;
    facts >> ms >> std::ws;
    std::getline(facts, pidKey, '=');
    facts >> pid >> dirField;
    EXPECT_GE(ms, 0) << line;
    EXPECT_EQ(pidKey, "pid") << line;
    EXPECT_GT(pid, 0u) << line;
    EXPECT_EQ(dirField.substr(0, 4), "dir=") << line;
    EXPECT_TRUE(namesDir(dirField.substr(4), dir)) << line << " names no " << dir;
    return line.substr(0, from) + line.substr(gameAt);
}

// A request served by two donors (60 and 50 crew of ship 1's 150) and a
// configuration report.
void writeSmallGame(GameFixture& game, const std::string& dir = "game") {
    // Ship 2 has 140 crew and keeps the reserve of 80, so it gives 60; ship 3 gives 50. Ship 1
    // goes from 100 to 210, still below its limit of 250.
    game.writeGame({{1, 3, "lcr", 10, 20, 1, 100},
                    {2, 3, "uce", 10, 20, 1, 140},
                    {3, 3, "uc5", 10, 20, 1, 300},
                    {4, 5, "con", 1, 1, 1, 10}},
                   {250});
    game.writeCrewReserve(80);
    // The fixture writes its files into "game", so another folder gets copies of the five files.
    // Each such call also writes "game" anew.
    if (dir != "game") {
        makeDirectory(game.work.file(dir));
        for (const char* name : {"gen.hst", "ship.hst", "hullspec.dat", "mess.tmp", "messpnt.tmp"})
            writeBytes(game.work.file(dir + "/" + name), readBytes(game.gameFile(name)));
    }
}

// The two transfers of 60 and 50 make crew=110; the two reports are the one on transfers and the
// one on the configuration.
const char* const kGoodRun = " status=0 found=none transfers=2 crew=110 reports=2 failures=0 game=game";
// A repeat counts what it did itself, so its numbers are all 0 although it ends with status 0.
const char* const kRepeat = " status=0 found=already-done transfers=0 crew=0 reports=0 failures=0 game=game";

TEST(RunHistory, EachRunAppendsItsLine) {
    struct Step {
        const char* name;
        std::vector<std::string> arguments;
        void (*before)(GameFixture& game);
        int status;
        const char* rest;  // the line after its time, run facts out; null for a run that leaves none
        // dir= is the game directory's absolute path, not "-". A directory
        // that does not exist has none on POSIX systems; GetFullPathNameW
        // makes one all the same.
        bool resolved;
    };
    const Step steps[] = {
        {"a good run", {"game"}, nullptr, 0, kGoodRun, true},
        {"a repeat", {"game", "ignored"}, nullptr, 0, kRepeat, true},
        {"help leaves none", {"--help"}, nullptr, 0, nullptr, false},
        {"the version leaves none", {"--version"}, nullptr, 0, nullptr, false},
        {"an option refused leaves none", {"game", "--dry-run"}, nullptr, 64, nullptr, false},
        {"a wait refused leaves none", {"--wait=soon", "game"}, nullptr, 64, nullptr, false},
        {"no argument", {}, nullptr, 1, " status=1 found=- transfers=0 crew=0 reports=0 failures=0 game=", false},
        {"no game there", {"no\twhere"}, nullptr, 1,
         " status=1 found=- transfers=0 crew=0 reports=0 failures=0 game=no?where", platformHasDriveLetters()},
        {"a failed run",
         {"game"},
         [](GameFixture& game) {
             // A new turn, and the pointer file gone: neither report can be
             // stored, so the run does nothing and counts the two failures.
             writeTextFile(game.gameFile("gen.hst"), "turn 2");
             Bytes ships = readBytes(game.gameFile("ship.hst"));
             setShipCrewIn(ships, 1, 100);
             setShipCrewIn(ships, 2, 140);
             setShipCrewIn(ships, 3, 300);
             writeBytes(game.gameFile("ship.hst"), ships);
             std::remove(game.gameFile("messpnt.tmp").c_str());
         },
         74, " status=74 found=other-turn transfers=0 crew=0 reports=0 failures=2 game=game", true},
        {"a folder in the journal's place",
         {"game"},
         [](GameFixture& game) {
             std::remove(game.gameFile("Drask.jnl").c_str());
             makeDirectory(game.gameFile("Drask.jnl"));
         },
         73, " status=73 found=not-a-file transfers=0 crew=0 reports=0 failures=0 game=game", true},
        {"the log not created",
         {"game"},
         [](GameFixture& game) {
             std::remove(game.work.file("Drask.log").c_str());
             makeDirectory(game.work.file("Drask.log"));
         },
         1, " status=1 found=- transfers=0 crew=0 reports=0 failures=0 game=game", true},
    };
    GameFixture game;
    writeSmallGame(game);
    const std::string gameDir = resolvedDir(game.gameDir());
    // Each kept line's rest and its dir=.
    std::vector<std::pair<std::string, std::string>> expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.before) step.before(game);
        std::time_t from = std::time(nullptr);
        ProcessResult run = runProgram(draskExecutable(), step.arguments, game.work.path());
        std::time_t to = std::time(nullptr);
        EXPECT_EQ(run.status, step.status) << run.output;
        std::vector<std::string> lines = historyOf(game);
        const std::string dir = step.arguments.empty() ? "" : step.arguments[0];
        const std::string resolved = dir == "game" ? gameDir : game.work.file(dir == "no\twhere" ? "no%09where" : dir);
        if (step.rest) expected.emplace_back(step.rest, step.resolved ? resolved : "-");
        ASSERT_EQ(lines.size(), expected.size());
        for (std::size_t k = 0; k + 1 < lines.size(); ++k)
            EXPECT_EQ(withoutRunFacts(lines[k].substr(kTimeLength), expected[k].second), expected[k].first) << "kept";
        if (step.rest) {
            EXPECT_EQ(withoutRunFacts(afterTheTime(lines.back(), from, to), expected.back().second), step.rest);
        }
    }
}

// The dir= field of a history line, with its escapes undone; empty when a
// byte of it is no printable ASCII, or an escape is not % and two hex digits.
std::string unescapedDirField(const std::string& line) {
    std::size_t from = line.find(" dir=");
    std::size_t to = line.rfind(" game=");
    if (from == std::string::npos || to == std::string::npos || to < from) return "";
    const std::string field = line.substr(from + 5, to - from - 5);
    std::string dir;
    for (std::size_t i = 0; i < field.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        if (c < 0x21 || c > 0x7E) return "";
        if (c != '%') {
            dir += field[i];
            continue;
        }
        const std::string hex = field.substr(i + 1, 2);
        if (hex.size() != 2 || hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) return "";
        dir += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
    }
    return dir;
}

// dir= is one field of printable ASCII whatever the folder is called, and
// where names are told apart without regard to case it is one field for
// one folder however its letters were typed.
TEST(RunHistory, TheResolvedFolderIsOnePrintableFieldForOneFolder) {
    for (const std::string name : {"caf\xc3\xa9", "my Games 100%", "Alpha"}) {
        SCOPED_TRACE(name);
        GameFixture game;
        writeSmallGame(game, name);
        std::vector<std::string> spellings{name};
        if (platformHasDriveLetters()) {
            std::string upper = name, lower = name;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            spellings.push_back(upper);
            spellings.push_back(lower);
        }
        for (const std::string& typed : spellings)
            EXPECT_EQ(runProgram(draskExecutable(), {typed}, game.work.path()).status, 0) << typed;
        std::vector<std::string> lines = historyOf(game);
        ASSERT_EQ(lines.size(), spellings.size());
        const std::string first = unescapedDirField(lines[0]);
        // Where there are drive letters the folder lies on a drive of the
        // test's own, under its name as typed.
        if (!platformHasDriveLetters())
            EXPECT_EQ(first, resolvedDir(game.work.file(name))) << lines[0];
        else
            EXPECT_TRUE(first.size() > 3 && first[1] == ':' && first.size() >= name.size() + 1 &&
                        first.compare(first.size() - name.size() - 1, std::string::npos, "\\" + name) == 0)
                << lines[0];
        for (const std::string& line : lines) EXPECT_EQ(unescapedDirField(line), first) << line;
    }
}

TEST(RunHistory, ARunLockedOutLeavesItsLineAndTheLogAlone) {
    GameFixture game;
    writeSmallGame(game);
    platform::FileLock other;
    ASSERT_EQ(other.take(game.gameFile("gen.hst").c_str()), platform::LockOutcome::kTaken);
    std::time_t from = std::time(nullptr);
    EXPECT_EQ(game.runDrask().status, 75);
    std::vector<std::string> lines = historyOf(game);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(withoutRunFacts(afterTheTime(lines[0], from, std::time(nullptr)), resolvedDir(game.gameDir())),
              " status=75 found=locked transfers=0 crew=0 reports=0 failures=0 game=game");
    EXPECT_FALSE(fileExists(game.work.file("Drask.log")));
}

// A record that cannot be written is said on the console; the run's work,
// its log and its status are as ever.
TEST(RunHistory, ARecordThatCannotBeWrittenChangesNothingElse) {
    // The same game run without hindrance gives the files that the second run is measured against.
    GameFixture good;
    writeSmallGame(good);
    ASSERT_EQ(good.runDrask().status, 0);

    GameFixture game;
    writeSmallGame(game);
    // A folder of that name keeps the history from being opened as a file.
    makeDirectory(game.work.file("Drask.history"));
    ProcessResult run = game.runDrask();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, completeRunConsole(80) + "Could not add this run's line to Drask.history.\n");
    EXPECT_EQ(readTextFile(game.work.file("Drask.log")), completeRunLog(80));
    for (const char* name : {"ship.hst", "mess.tmp", "messpnt.tmp"})
        EXPECT_TRUE(sameBytes(readBytes(good.gameFile(name)), readBytes(game.gameFile(name)))) << name;
}

// Several games run from one host folder at once, each waiting for the
// log's turn: every run's line is there, whole.
TEST(RunHistory, GamesRunTogetherKeepWholeLines) {
    if (!draskProcessesAvailable()) GTEST_SKIP() << "starts drask processes without waiting";
    const std::vector<std::string> games = {"alpha", "beta", "gamma", "delta"};
    constexpr int kRounds = 10;
    GameFixture host;
    writeSmallGame(host);
    for (const std::string& name : games) writeSmallGame(host, name);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<StartedDrask>> runs;
        for (const std::string& name : games) runs.push_back(std::make_unique<StartedDrask>(std::vector<std::string>{"--wait", name}, host.work.path()));
        for (auto& run : runs) EXPECT_EQ(run->wait().status, 0);
    }
    std::vector<std::string> lines = historyOf(host);
    ASSERT_EQ(lines.size(), games.size() * kRounds);
    std::map<std::string, int> runsOf;
    for (const std::string& line : lines) {
        std::string rest = line.size() > kTimeLength ? line.substr(kTimeLength) : line;
        const std::string gameField = rest.substr(rest.rfind(" game=") + 6);
        rest = withoutRunFacts(rest, resolvedDir(host.work.file(gameField)));
        ++runsOf[gameField];
        const bool first = rest.find("found=none") != std::string::npos;
        EXPECT_EQ(rest, first ? " status=0 found=none transfers=2 crew=110 reports=2 failures=0 game=" + gameField
                              : " status=0 found=already-done transfers=0 crew=0 reports=0 failures=0 game=" + gameField);
    }
    for (const std::string& name : games) EXPECT_EQ(runsOf[name], kRounds) << name;
}

}  // namespace
