// drasktool check and the preview's "nextRun" against real runs: for every
// way a run can end before or at its pre-check, and for every journal it can
// find, the status and the lines they foretell are those a run of drask then
// ends with on the same game, and asking changes nothing.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "Platform.h"
#include "SmallFileSystem.h"
#include "ToolProcess.h"

namespace {

using Json = nlohmann::ordered_json;

// Two requests a hull table serves and a configuration report, so that the
// run writes ships and sends reports.
void writeGame(GameFixture& game) {
    game.writeGame({{3, 3, "uc1", 1200, 1500, 1, 200}, {7, 3, "lcr", 1200, 1500, 1, 100}, {9, 5, "con", 0, 0, 1, 0}},
                   {250});
    writeTextFile(game.gameFile("gen.hst"), "turn 4");
    game.writeCrewReserve(80);
}

// Every file of the working folder and the game folder, with its bytes, and
// every other entry by its name: what asking must leave as it was.
std::string folderState(const std::string& folder) {
    std::ostringstream state;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> list(
        popen(("cd '" + folder + "' && find . -print | LC_ALL=C sort").c_str(), "r"), pclose);
    char name[4096];
    while (list && std::fgets(name, sizeof name, list.get())) {
        std::string path = folder + "/" + std::string(name, std::strlen(name) - 1);
        struct stat info {};
        lstat(path.c_str(), &info);
        state << name << std::oct << (info.st_mode & 0177777) << std::dec;
        if (S_ISREG(info.st_mode)) {
            Bytes bytes = readBytes(path);
            state << " " << bytes.size() << ":" << std::string(bytes.begin(), bytes.end());
        }
        state << "\n";
    }
    return state.str();
}

// The lines a run told of how it ended: its console without the lines every
// run prints on its way (banner, game directory, crew reserve, Debug lines).
std::vector<std::string> endLinesOf(const std::string& console) {
    std::vector<std::string> lines;
    std::istringstream in(console);
    for (std::string line; std::getline(in, line);) {
        bool routine = line.empty() || line.rfind("Drask versione ", 0) == 0 || line == "By Quentarolo" ||
                       line.rfind("Using ", 0) == 0 || line.rfind("CrewRes used: ", 0) == 0 ||
                       line == "INI file not found!!" || line.rfind("Debug: ", 0) == 0;
        if (!routine) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> linesOf(const Json& lines) {
    std::vector<std::string> texts;
    for (const Json& line : lines) texts.push_back(line.get<std::string>());
    return texts;
}

std::vector<std::string> linesOf(const std::string& text) { return endLinesOf(text); }

enum class Runner { kAsRoot, kUnprivileged };

// Runs `program` with `arguments` in the working folder, as root or as the
// unprivileged user (a copy of it that user can run), standard error kept.
ToolRun runAs(Runner runner, const std::string& program, const std::vector<std::string>& arguments,
              const GameFixture& game) {
    if (runner == Runner::kAsRoot) return runToolAt(program, arguments, game.work.path());
    std::vector<std::string> dropped{"--reuid=65534", "--regid=65534", "--clear-groups", runnableByAnyUser(program)};
    dropped.insert(dropped.end(), arguments.begin(), arguments.end());
    return runToolAt("/usr/bin/setpriv", dropped, game.work.path());
}

// The message files and the game folder open to the unprivileged user, so
// that only what a case takes away stops its run.
void openToAll(GameFixture& game) {
    chmod(game.work.path().c_str(), 0777);
    chmod(game.gameDir().c_str(), 0777);
    for (const char* name : {"ship.hst", "mess.tmp", "messpnt.tmp"}) chmod(game.gameFile(name).c_str(), 0666);
    chmod(game.work.file("Drask.ini").c_str(), 0644);
}

void removeFile(const GameFixture& game, const char* name) { std::remove(game.gameFile(name).c_str()); }

void completedRun(GameFixture& game) { ASSERT_EQ(game.runDrask().status, 0); }

void stoppedRun(GameFixture& game) {
    completedRun(game);
    ASSERT_TRUE(unmarkJournalAt(game.gameFile("Drask.jnl")));
}

// The journal's version in its frozen prefix, as another version writes it.
void setJournalVersion(GameFixture& game, std::uint16_t version) {
    Bytes journal = readBytes(game.gameFile("Drask.jnl"));
    putUInt16(journal, 4, version);
    writeBytes(game.gameFile("Drask.jnl"), journal);
}

void editShipName(GameFixture& game, int ship) {
    Bytes ships = readBytes(game.gameFile("ship.hst"));
    ships[fixtureShipOffset(ship) + kFixtureShipName] ^= 1;
    writeBytes(game.gameFile("ship.hst"), ships);
}

// messpnt.tmp with `count` in its count and `entries` entries of zeros.
void writePointerFile(GameFixture& game, std::uint16_t count, std::size_t entries) {
    Bytes pointers(2 + 8 * entries, 0);
    putUInt16(pointers, 0, count);
    writeBytes(game.gameFile("messpnt.tmp"), pointers);
}

TEST(RunForecast, CheckAndThePreviewSayHowTheRunThenEnds) {
    struct Case {
        const char* what;
        Runner runner;
        std::function<void(GameFixture&)> state;
        int status;            // what the run ends with: a check that the case is what it says
        bool previewed = true;  // the preview takes the game directory
        bool lockHeld = false;  // another run holds the game's lock, for the check and the run
    };
    const Case cases[] = {
        {"a plain game", Runner::kAsRoot, [](GameFixture&) {}, 0},
        {"nothing to do", Runner::kAsRoot, [](GameFixture& g) { g.writeGame({{1, 2, "uce", 5, 5, 1, 300}}, {200}); },
         0},
        {"mess.tmp missing", Runner::kAsRoot, [](GameFixture& g) { removeFile(g, "mess.tmp"); }, 74},
        {"messpnt.tmp missing", Runner::kAsRoot, [](GameFixture& g) { removeFile(g, "messpnt.tmp"); }, 74},
        {"both message files missing", Runner::kAsRoot,
         [](GameFixture& g) {
             removeFile(g, "mess.tmp");
             removeFile(g, "messpnt.tmp");
         },
         74},
        {"ship.hst read-only", Runner::kUnprivileged,
         [](GameFixture& g) { chmod(g.gameFile("ship.hst").c_str(), 0444); }, 74},
        {"messpnt.tmp of one byte", Runner::kAsRoot,
         [](GameFixture& g) { writeBytes(g.gameFile("messpnt.tmp"), Bytes{1}); }, 74},
        {"messpnt.tmp shorter than its count says", Runner::kAsRoot, [](GameFixture& g) { writePointerFile(g, 5, 2); },
         74},
        {"messpnt.tmp full", Runner::kAsRoot, [](GameFixture& g) { writePointerFile(g, 65535, 65535); }, 74},
        {"messpnt.tmp with room for one of the two reports", Runner::kAsRoot,
         [](GameFixture& g) { writePointerFile(g, 65534, 65534); }, 74},
        {"messpnt.tmp read-only", Runner::kUnprivileged,
         [](GameFixture& g) { chmod(g.gameFile("messpnt.tmp").c_str(), 0444); }, 74},
        {"ship.hst cut short before the requester", Runner::kAsRoot,
         [](GameFixture& g) {
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             ships.resize(fixtureShipOffset(7) + 50);
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         74},
        {"no hull table anywhere", Runner::kAsRoot, [](GameFixture& g) { removeFile(g, "hullspec.dat"); }, 74},
        {"a folder for the hull table", Runner::kAsRoot,
         [](GameFixture& g) {
             removeFile(g, "hullspec.dat");
             makeDirectory(g.gameFile("hullspec.dat"));
         },
         74},
        {"no ship file", Runner::kAsRoot, [](GameFixture& g) { removeFile(g, "ship.hst"); }, 22},
        {"no gen.hst", Runner::kAsRoot, [](GameFixture& g) { removeFile(g, "gen.hst"); }, 1, false},
        {"another run holds the lock", Runner::kAsRoot, [](GameFixture&) {}, 75, true, true},
        {"this turn's completed run", Runner::kAsRoot, completedRun, 0},
        {"this turn's completed run, mess.tmp lost since", Runner::kAsRoot,
         [](GameFixture& g) {
             completedRun(g);
             removeFile(g, "mess.tmp");
         },
         0},
        {"this turn's completed run, ship.hst unreadable since", Runner::kUnprivileged,
         [](GameFixture& g) {
             completedRun(g);
             chmod(g.gameFile("ship.hst").c_str(), 0);
             for (const char* name : {"Drask.log", "Drask.history"}) chmod(g.work.file(name).c_str(), 0666);
         },
         1},
        {"the log left read-only", Runner::kUnprivileged,
         [](GameFixture& g) {
             writeTextFile(g.work.file("Drask.log"), "");
             chmod(g.work.file("Drask.log").c_str(), 0444);
         },
         1},
        {"a working folder where the log cannot be made", Runner::kUnprivileged,
         [](GameFixture& g) { chmod(g.work.path().c_str(), 0555); }, 1},
        {"a folder in the log's place", Runner::kAsRoot, [](GameFixture& g) { makeDirectory(g.work.file("Drask.log")); },
         1},
        {"the history left read-only", Runner::kUnprivileged,
         [](GameFixture& g) {
             writeTextFile(g.work.file("Drask.history"), "");
             chmod(g.work.file("Drask.history").c_str(), 0444);
         },
         0},
        {"the history read-only, and messpnt.tmp missing", Runner::kUnprivileged,
         [](GameFixture& g) {
             writeTextFile(g.work.file("Drask.history"), "");
             chmod(g.work.file("Drask.history").c_str(), 0444);
             removeFile(g, "messpnt.tmp");
         },
         74},
        {"last turn's completed run", Runner::kAsRoot,
         [](GameFixture& g) {
             completedRun(g);
             writeTextFile(g.gameFile("gen.hst"), "turn 5");
         },
         0},
        {"last turn's interrupted run", Runner::kAsRoot,
         [](GameFixture& g) {
             stoppedRun(g);
             writeTextFile(g.gameFile("gen.hst"), "turn 5");
         },
         0},
        {"an interrupted run", Runner::kAsRoot, stoppedRun, 0},
        {"an interrupted run, then the hull table lost", Runner::kAsRoot,
         [](GameFixture& g) {
             stoppedRun(g);
             removeFile(g, "hullspec.dat");
         },
         74},
        {"an interrupted run, ship.hst read-only since", Runner::kUnprivileged,
         [](GameFixture& g) {
             stoppedRun(g);
             chmod(g.gameFile("ship.hst").c_str(), 0444);
             for (const char* name : {"Drask.log", "Drask.history"}) chmod(g.work.file(name).c_str(), 0666);
         },
         1},
        {"an interrupted run, messpnt.tmp read-only since", Runner::kUnprivileged,
         [](GameFixture& g) {
             stoppedRun(g);
             chmod(g.gameFile("messpnt.tmp").c_str(), 0444);
             for (const char* name : {"Drask.log", "Drask.history"}) chmod(g.work.file(name).c_str(), 0666);
         },
         1},
        {"an interrupted run, Drask.jnl read-only since", Runner::kUnprivileged,
         [](GameFixture& g) {
             stoppedRun(g);
             chmod(g.gameFile("Drask.jnl").c_str(), 0444);
             for (const char* name : {"Drask.log", "Drask.history"}) chmod(g.work.file(name).c_str(), 0666);
         },
         1},
        {"an interrupted run, a ship it wrote edited since", Runner::kAsRoot,
         [](GameFixture& g) {
             stoppedRun(g);
             editShipName(g, 3);
         },
         65},
        {"an interrupted run, ship.hst cut since", Runner::kAsRoot,
         [](GameFixture& g) {
             stoppedRun(g);
             Bytes ships = readBytes(g.gameFile("ship.hst"));
             ships.pop_back();
             writeBytes(g.gameFile("ship.hst"), ships);
         },
         65},
        {"an interrupted run, mess.tmp missing since", Runner::kAsRoot,
         [](GameFixture& g) {
             stoppedRun(g);
             removeFile(g, "mess.tmp");
         },
         65},
        {"a completed run, a ship edited since", Runner::kAsRoot,
         [](GameFixture& g) {
             completedRun(g);
             editShipName(g, 7);
         },
         65},
        {"a completed run, the game put back since", Runner::kAsRoot,
         [](GameFixture& g) {
             std::vector<Bytes> before;
             for (const char* name : {"ship.hst", "mess.tmp", "messpnt.tmp"}) before.push_back(readBytes(g.gameFile(name)));
             completedRun(g);
             writeBytes(g.gameFile("ship.hst"), before[0]);
             writeBytes(g.gameFile("mess.tmp"), before[1]);
             writeBytes(g.gameFile("messpnt.tmp"), before[2]);
         },
         0},
        {"another version's completed run", Runner::kAsRoot,
         [](GameFixture& g) {
             completedRun(g);
             setJournalVersion(g, 2);
         },
         65},
        {"another version's interrupted run", Runner::kAsRoot,
         [](GameFixture& g) {
             stoppedRun(g);
             setJournalVersion(g, 2);
         },
         65},
        {"a damaged journal", Runner::kAsRoot, [](GameFixture& g) { writeTextFile(g.gameFile("Drask.jnl"), "DJNL"); },
         0},
        {"a damaged journal, and no hull table", Runner::kAsRoot,
         [](GameFixture& g) {
             writeTextFile(g.gameFile("Drask.jnl"), "DJNL");
             removeFile(g, "hullspec.dat");
         },
         74},
        {"a folder in the journal's place", Runner::kAsRoot,
         [](GameFixture& g) { makeDirectory(g.gameFile("Drask.jnl")); }, 73},
        {"a link to nothing in the journal's place", Runner::kAsRoot,
         [](GameFixture& g) { makeSymlink("nowhere", g.gameFile("Drask.jnl")); }, 73},
        {"a journal its user cannot read", Runner::kUnprivileged,
         [](GameFixture& g) {
             completedRun(g);
             chmod(g.gameFile("Drask.jnl").c_str(), 0);
             for (const char* name : {"Drask.log", "Drask.history"}) chmod(g.work.file(name).c_str(), 0666);
         },
         73},
    };
    const std::string drask = draskExecutable();
    const std::string tool = drasktoolExecutable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.runner == Runner::kUnprivileged && !platformCanMakeWritesFail()) {
            std::printf("[ skipped  ] %s: needs a run as an unprivileged user\n", c.what);
            continue;
        }
        GameFixture game;
        writeGame(game);
        if (c.runner == Runner::kUnprivileged) openToAll(game);
        c.state(game);
        platform::FileLock otherRun;
        if (c.lockHeld) {
            ASSERT_EQ(otherRun.take(game.gameFile("gen.hst").c_str()), platform::LockOutcome::kTaken);
        }
        const std::string before = folderState(game.work.path());

        ToolRun check = runAs(c.runner, tool, {"check", "game"}, game);
        ToolRun checkJson = runAs(c.runner, tool, {"check", "game", "--json"}, game);
        EXPECT_EQ(check.err, "");
        Json document = Json::parse(checkJson.out, nullptr, false);
        ASSERT_FALSE(document.is_discarded()) << checkJson.out;
        Json preview;
        if (c.previewed) {
            ToolRun previewJson = runAs(c.runner, tool, {"preview", "game", "--json"}, game);
            EXPECT_EQ(previewJson.status, c.lockHeld ? 75 : 0) << previewJson.err;
            preview = Json::parse(previewJson.out, nullptr, false);
            ASSERT_FALSE(preview.is_discarded()) << previewJson.out;
            ToolRun human = runAs(c.runner, tool, {"preview", "game"}, game);
            EXPECT_NE(human.out.find("The next run would end with status " + std::to_string(c.status)),
                      std::string::npos)
                << human.out;
        }
        EXPECT_EQ(folderState(game.work.path()), before) << "asking changed a file, its mode or a folder";

        // The proof: the run itself, on the same game.
        ToolRun run = runAs(c.runner, drask, {"game"}, game);
        EXPECT_EQ(run.status, c.status) << run.out;
        std::vector<std::string> told = endLinesOf(run.out);
        EXPECT_EQ(check.status, run.status);
        EXPECT_EQ(linesOf(check.out), told);
        EXPECT_EQ(check.out.empty(), told.empty()) << "check prints the run's lines and nothing else";
        EXPECT_EQ(checkJson.status, run.status);
        EXPECT_EQ(document["status"], run.status);
        EXPECT_EQ(linesOf(document["lines"]), told);
        if (c.previewed) {
            EXPECT_EQ(preview["nextRun"], document) << "the preview and check tell one story";
            // Writes are listed only for a run that goes on to its pass.
            if (run.out.find("Debug: ") == std::string::npos) {
                EXPECT_TRUE(preview["writes"].empty()) << preview["writes"];
                EXPECT_TRUE(preview["reports"].empty()) << preview["reports"];
            }
        }
    }
}

// A check is for a script before its batch: it prints nothing when the run
// would end 0 without a word, its lines exactly as the run prints them
// otherwise, and its status either way.
TEST(RunForecast, CheckPrintsTheRunsLinesOnlyAndExitsWithItsStatus) {
    GameFixture game;
    writeGame(game);
    ToolRun quiet = runTool({"check", "game"}, game.work.path());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");

    removeFile(game, "mess.tmp");
    ToolRun refused = runTool({"check", "game"}, game.work.path());
    ProcessResult run = game.runDrask();
    ASSERT_EQ(run.status, 74);
    EXPECT_EQ(refused.status, 74);
    // Byte for byte the end of the run's console.
    ASSERT_LE(refused.out.size(), run.output.size());
    EXPECT_EQ(run.output.substr(run.output.size() - refused.out.size()), refused.out);
    EXPECT_EQ(lineCount(refused.out), 2) << refused.out;

    ToolRun human = runTool({"preview", "game"}, game.work.path());
    EXPECT_EQ(human.status, 0);
    std::string shown = "The next run would end with status 74, saying:\n";
    for (const std::string& line : linesOf(refused.out)) shown += "    " + line + "\n";
    ASSERT_GE(human.out.size(), shown.size());
    EXPECT_EQ(human.out.substr(human.out.size() - shown.size()), shown) << human.out;
}

// The refusals the run makes after its pass, before its journal, are
// foreseen with the run's line and status: a disk with less room than the
// journal and the reports need, and a mess.tmp the reports would make too
// long for its offsets (a sparse file, which costs no disk).
TEST(RunForecast, ARunRefusedForRoomOrForMessTmpsLengthIsForeseen) {
    struct Case {
        const char* what;
        bool smallDisk;  // the game on a small file system of its own, full
        std::function<void(GameFixture&)> state;
    } cases[] = {
        {"a full disk", true, [](GameFixture&) {}},
        {"a mess.tmp its reports would make too long", false,
         [](GameFixture& g) {
             ASSERT_EQ(truncate(g.gameFile("mess.tmp").c_str(), static_cast<off_t>(0xFFFFFFFEll)), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture game;
        std::unique_ptr<SmallFileSystem> disk;
        if (c.smallDisk) {
            disk = std::make_unique<SmallFileSystem>(game.gameDir(), 256 * 1024);
            if (!disk->mounted()) {
                std::printf("[ skipped  ] %s: this machine lets no test mount a file system\n", c.what);
                continue;
            }
        }
        writeGame(game);
        c.state(game);
        if (c.smallDisk) {
            // Every byte but the game's taken by another file.
            std::FILE* filler = std::fopen(game.gameFile("filler").c_str(), "wb");
            ASSERT_NE(filler, nullptr);
            std::vector<char> zeros(static_cast<std::size_t>(freeSpaceAt(game.gameDir())));
            std::fwrite(zeros.data(), 1, zeros.size(), filler);
            std::fclose(filler);
        }
        ToolRun check = runTool({"check", "game"}, game.work.path());
        ToolRun previewJson = runTool({"preview", "game", "--json"}, game.work.path());
        Json preview = Json::parse(previewJson.out, nullptr, false);
        ASSERT_FALSE(preview.is_discarded()) << previewJson.out;
        ProcessResult run = game.runDrask();
        ASSERT_EQ(run.status, 73) << run.output;
        EXPECT_EQ(check.status, 73);
        EXPECT_EQ(linesOf(check.out), endLinesOf(run.output));
        EXPECT_EQ(preview["nextRun"]["status"], 73);
        EXPECT_EQ(linesOf(preview["nextRun"]["lines"]), endLinesOf(run.output));
    }
}

// A run of another game of the folder holds the log: the run ends 75 at
// once, and check and the preview say so with its line.
TEST(RunForecast, ALogHeldByAnotherGamesRunIsForeseen) {
    GameFixture game;
    writeGame(game);
    writeTextFile(game.work.file("Drask.log"), "another game's run\n");
    platform::FileLock otherGame;
    ASSERT_EQ(otherGame.take(game.work.file("Drask.log").c_str()), platform::LockOutcome::kTaken);
    const std::string before = folderState(game.work.path());
    ToolRun check = runTool({"check", "game"}, game.work.path());
    ToolRun previewJson = runTool({"preview", "game", "--json"}, game.work.path());
    EXPECT_EQ(folderState(game.work.path()), before) << "asking changed a file";
    ProcessResult run = game.runDrask();
    ASSERT_EQ(run.status, 75) << run.output;
    EXPECT_EQ(check.status, 75);
    EXPECT_EQ(linesOf(check.out), endLinesOf(run.output));
    Json preview = Json::parse(previewJson.out, nullptr, false);
    ASSERT_FALSE(preview.is_discarded()) << previewJson.out;
    EXPECT_EQ(preview["nextRun"]["status"], 75);
    EXPECT_EQ(linesOf(preview["nextRun"]["lines"]), endLinesOf(run.output));
}

}  // namespace
