// drask-benchmark [RUNS [--against OTHER-DRASK]]
// drask-benchmark --games DIR
//
// Times whole runs of drask on a typical and a
// worst-case game, taking turns with the design floor (drask-floor: the least
// work that leaves the game as drask leaves it while following drask's
// design), and prints the medians, their ratio and drask's peak memory. The
// physical least (drask-floor --least) is timed beside them as a reference.
//
// Before the timing, for each game: one drask run gives the game as drask
// leaves it; the crew pass run in memory, with the outlets recording instead
// of writing, gives the plan of every file operation of that run, which is
// all the floors are told; each floor is then run once and must leave the
// game and the log beside it byte for byte as drask did. Sets no target.
//
// With --games, only writes both games and their plans into DIR (DIR/typical
// and DIR/typical.plan, DIR/worst-case and DIR/worst-case.plan), to run,
// trace or profile drask and the floors by hand.

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CrewTransferPass.h"
#include "FloorPlan.h"
#include "GameFile.h"
#include "GameMaker.h"
#include "HullSpecFile.h"
#include "RunConfiguration.h"
#include "ShipFile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kReserve = 80;
// The typical game's runs take a millisecond or two; they get this many
// times the runs of the worst case, so that their medians settle.
constexpr int kTypicalRunFactor = 10;

// 500 ships of eleven players scattered over the map. Ten ask for crew, each
// with two donors of its owner beside it; five ask for the settings; a few
// donors wait where nobody asks: 30 record writes and 15 reports.
GameDescription typicalGame() {
    GameDescription game;
    game.hasCrewReserve = true;
    game.crewReserve = kReserve;
    game.hulls.push_back({1, "Transport", 250});
    unsigned seed = 12345;
    auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint16_t>((seed >> 8) % range);
    };
    for (int n = 1; n <= 500; ++n) {
        std::uint16_t x = next(2000), y = next(2000);
        game.ships.push_back({n, static_cast<std::uint16_t>(1 + n % 11), "", x, y, 1,
                              static_cast<std::uint16_t>(50 + next(200)), ""});
    }
    const char* donorCodes[] = {"uce", "uc1", "uc5", "uc9"};
    for (int k = 0; k < 10; ++k) {
        ShipLine& requester = game.ships[static_cast<std::size_t>(20 + 45 * k)];
        requester.code = "lcr";
        requester.crew = 20;
        for (int d : {3, 7}) {
            // Two donors of another ship's number but the requester's owner and spot.
            ShipLine& donor = game.ships[static_cast<std::size_t>(20 + 45 * k + d)];
            donor.owner = requester.owner;
            donor.x = requester.x;
            donor.y = requester.y;
            donor.code = donorCodes[(k + d) % 4];
            donor.crew = 200;
        }
    }
    for (int k = 0; k < 5; ++k) game.ships[static_cast<std::size_t>(42 + 90 * k)].code = "con";
    for (int k = 0; k < 6; ++k) game.ships[static_cast<std::size_t>(61 + 70 * k)].code = "uce";
    return game;
}

// 500 ships of one owner at one spot: 250 requests and 250 donors at the
// reserve, so every request scans the whole table and writes 250 donors.
GameDescription worstCaseGame() {
    GameDescription game;
    game.hasCrewReserve = true;
    game.crewReserve = kReserve;
    game.hulls.push_back({1, "Transport", 250});
    for (int n = 1; n <= 500; ++n)
        game.ships.push_back(
            {n, 1, n % 2 ? "lcr" : "uce", 100, 100, 1, static_cast<std::uint16_t>(n % 2 ? 10 : kReserve), ""});
    return game;
}

// --- the plan ------------------------------------------------------------------

void put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// The pass's outlets recording the run's file operations as a plan: the
// hull lookup reads the game's hull file as the run does, every record write
// and report is kept instead of made.
class PlanOutlets : public CrewPassOutlets {
public:
    void visiting(int) override {}

    bool hullCrew(std::uint16_t hull, std::uint16_t& crew) override {
        plan.push_back(kPlanHullRead);
        put16(plan, hull);
        return lookUpHullCrew(static_cast<std::int16_t>(hull), crew) == HullCrewLookup::kFound;
    }

    void storeShip(int shipNumber, const SHIPDATA& ship) override {
        plan.push_back(kPlanShipWrite);
        put16(plan, static_cast<unsigned>(shipNumber));
        put16(plan, ship.crew);
        ++writes;
    }

    void sendReport(OUTMESS& report) override {
        const char* text = report.text;
        unsigned length = static_cast<unsigned>(report.text.length());
        plan.push_back(kPlanReport);
        put16(plan, report.player);
        put16(plan, length);
        plan.insert(plan.end(), text, text + length);
        ++reports;
    }

    std::vector<unsigned char> plan;
    long writes = 0, reports = 0;
};

bool writePlan(const std::vector<unsigned char>& plan, const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(plan.data()), static_cast<std::streamsize>(plan.size()));
    return static_cast<bool>(out);
}

bool makePlan(const fs::path& game, PlanOutlets& outlets) {
    GameDir = game.string().c_str();
    std::unique_ptr<SHIPDATA[]> ships(loadShips());
    if (!ships) return false;
    CrewReserveSetting setting = lookUpCrewReserve((game / kSettingsFileName).string().c_str());
    OUTMESS report{};
    runCrewPass(ships.get(), setting.crewReserve, report, outlets);
    GameDir.clear();
    return true;
}

// --- runs ------------------------------------------------------------------------

struct RunResult {
    double seconds = 0;
    long peakKiB = 0;  // the child's largest resident set
    int status = 0;    // as wait4 gives it
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "drask-benchmark: %s\n", message.c_str());
    std::exit(1);
}

bool readAll(int fd, void* to, std::size_t size) {
    char* p = static_cast<char*>(to);
    while (size > 0) {
        ssize_t got = read(fd, p, size);
        if (got <= 0) return false;
        p += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const void* from, std::size_t size) {
    const char* p = static_cast<const char*>(from);
    while (size > 0) {
        ssize_t put = write(fd, p, size);
        if (put <= 0) return false;
        p += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The runs are started by a helper forked before the benchmark holds any
// game in memory. A child's peak resident set counts the memory of the
// process it was forked from, so children of the benchmark itself would
// count the benchmark's games and plans as their own.
class Spawner {
public:
    Spawner() {
        int requests[2], replies[2];
        if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) fail("cannot make the helper's pipes");
        helper_ = fork();
        if (helper_ < 0) fail("cannot start the helper");
        if (helper_ == 0) {
            close(requests[1]);
            close(replies[0]);
            serve(requests[0], replies[1]);
        }
        close(requests[0]);
        close(replies[1]);
        requests_ = requests[1];
        replies_ = replies[0];
    }
    ~Spawner() {
        close(requests_);
        close(replies_);
        waitpid(helper_, nullptr, 0);
    }
    Spawner(const Spawner&) = delete;
    Spawner& operator=(const Spawner&) = delete;

    // One run of `argv` in `cwd`, its console thrown away.
    RunResult run(const std::vector<std::string>& argv, const fs::path& cwd) {
        std::string request = cwd.string() + '\0';
        for (const std::string& a : argv) request += a + '\0';
        std::uint32_t size = static_cast<std::uint32_t>(request.size());
        RunResult result;
        if (!writeAll(requests_, &size, sizeof size) || !writeAll(requests_, request.data(), size) ||
            !readAll(replies_, &result, sizeof result))
            fail("the helper that starts the runs is gone");
        return result;
    }

private:
    static constexpr std::size_t kRequestRoom = 1 << 16;
    static constexpr int kMostArguments = 15;

    // The helper's loop: a request is the working directory and the
    // arguments, each ended by a zero byte.
    [[noreturn]] static void serve(int requests, int replies) {
        static char request[kRequestRoom];
        for (;;) {
            std::uint32_t size = 0;
            if (!readAll(requests, &size, sizeof size) || size >= kRequestRoom || !readAll(requests, request, size))
                _exit(0);
            request[size] = '\0';
            char* args[kMostArguments + 1];
            int count = 0;
            const char* cwd = request;
            for (char* p = request + std::strlen(request) + 1; p < request + size && count < kMostArguments;
                 p += std::strlen(p) + 1)
                args[count++] = p;
            args[count] = nullptr;
            RunResult result;
            auto start = std::chrono::steady_clock::now();
            pid_t child = fork();
            if (child == 0) {
                int sink = open("/dev/null", O_WRONLY);
                dup2(sink, STDOUT_FILENO);
                if (chdir(cwd) != 0) _exit(126);
                execv(args[0], args);
                _exit(127);
            }
            struct rusage usage {};
            if (child < 0 || wait4(child, &result.status, 0, &usage) != child) result.status = -1;
            result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            result.peakKiB = usage.ru_maxrss;
            if (!writeAll(replies, &result, sizeof result)) _exit(0);
        }
    }

    pid_t helper_ = -1;
    int requests_ = -1;
    int replies_ = -1;
};

// A run that must exit 0.
RunResult runOnce(Spawner& spawner, const std::vector<std::string>& argv, const fs::path& cwd) {
    RunResult result = spawner.run(argv, cwd);
    if (result.status == -1 || !WIFEXITED(result.status) || WEXITSTATUS(result.status) != 0)
        fail(argv[0] + " exited abnormally");
    return result;
}

// A fresh copy of the game for one run: the game folder, and the settings
// file in the working directory as a host keeps it.
void freshCopy(const fs::path& game, const fs::path& scratch) {
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    fs::copy(game, scratch / "game", fs::copy_options::recursive);
    fs::copy(game / kSettingsFileName, scratch / kSettingsFileName);
}

using Snapshot = std::map<std::string, std::string>;  // path in the scratch folder -> bytes

// Every file of a run's scratch folder: the game, and beside it the settings
// and the log.
Snapshot snapshot(const fs::path& dir) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        // Each leaves a journal of its own making, and a history line with
        // its own time; the host's files must agree.
        if (entry.path().filename() == "Drask.jnl" || entry.path().filename() == "Drask.history") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().lexically_relative(dir).generic_string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Empty when the two games are the same byte for byte; otherwise where they
// first differ.
std::string difference(const Snapshot& expected, const Snapshot& got) {
    for (const auto& [name, bytes] : expected) {
        auto found = got.find(name);
        if (found == got.end()) return name + " is missing";
        const std::string& other = found->second;
        if (other == bytes) continue;
        std::size_t at = 0;
        while (at < bytes.size() && at < other.size() && bytes[at] == other[at]) ++at;
        return name + " differs first at byte " + std::to_string(at) + " (lengths " +
               std::to_string(bytes.size()) + " and " + std::to_string(other.size()) + ")";
    }
    for (const auto& entry : got)
        if (!expected.count(entry.first)) return entry.first + " was left behind";
    return "";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Contender {
    const char* name;
    std::vector<std::string> argv;  // "game" is the game folder, relative to the scratch folder
    std::vector<double> seconds;
    long peakKiB = 0;
};

struct Game {
    const char* name;
    const char* folder;
    GameDescription description;
    int runs;
};

}  // namespace

int main(int argc, char** argv) {
    Spawner spawner;
    int runs = argc > 1 ? std::atoi(argv[1]) : 11;
    // Another build of drask timed in the same turns, to weigh a change side
    // by side under the same load.
    std::string against = argc == 4 && std::string(argv[2]) == "--against" ? fs::absolute(argv[3]).string() : "";
    if (runs < 1) runs = 1;
    Game games[] = {{"typical", "typical", typicalGame(), runs * kTypicalRunFactor},
                    {"worst case", "worst-case", worstCaseGame(), runs}};
    if (argc == 3 && std::string(argv[1]) == "--games") {
        for (const Game& g : games) {
            fs::path dir = fs::path(argv[2]) / g.folder;
            fs::remove_all(dir);
            fs::create_directories(dir);
            std::string error;
            if (!writeGame(g.description, dir.string(), error)) fail(error);
            PlanOutlets outlets;
            if (!makePlan(dir, outlets)) fail("cannot read the ship file in " + dir.string());
            if (!writePlan(outlets.plan, dir.string() + ".plan")) fail("cannot write " + dir.string() + ".plan");
        }
        return 0;
    }
    fs::path self = fs::absolute(fs::path(argv[0])).parent_path();
    std::string drask = (self / "drask").string();
    std::string floor = (self / "drask-floor").string();
    fs::path work = fs::temp_directory_path() / ("drask-benchmark-" + std::to_string(getpid()));
    fs::create_directories(work);
    fs::path scratch = work / "run";

    std::printf("median of %d runs on the typical game and %d on the worst case, drask and the floors taking turns\n",
                runs * kTypicalRunFactor, runs);
    std::string ratios;
    for (Game& g : games) {
        fs::path source = work / "source";
        fs::remove_all(source);
        fs::create_directories(source);
        std::string error;
        if (!writeGame(g.description, source.string(), error)) fail(error);

        PlanOutlets outlets;
        if (!makePlan(source, outlets)) fail("cannot read the game's ship.hst");
        fs::path planFile = work / "plan";
        if (!writePlan(outlets.plan, planFile)) fail("cannot write the plan");

        std::vector<Contender> contenders = {{"drask", {drask, "game"}, {}, 0},
                                             {"design floor", {floor, planFile.string(), "game"}, {}, 0},
                                             {"physical least", {floor, "--least", planFile.string(), "game"}, {}, 0},
                                             {"design floor without the journal",
                                              {floor, "--no-journal", planFile.string(), "game"}, {}, 0},
                                             {"design floor without its syncs",
                                              {floor, "--no-sync", planFile.string(), "game"}, {}, 0}};
        constexpr int kAgainst = 5;
        if (!against.empty()) contenders.push_back({"the other drask", {against, "game"}, {}, 0});
        const int kContenders = static_cast<int>(contenders.size());

        // The game as drask leaves it, and each floor leaving it so too.
        freshCopy(source, scratch);
        runOnce(spawner, contenders[0].argv, scratch);
        const Snapshot expected = snapshot(scratch);
        for (int c = 1; c < kContenders; ++c) {
            freshCopy(source, scratch);
            runOnce(spawner, contenders[c].argv, scratch);
            std::string differs = difference(expected, snapshot(scratch));
            if (!differs.empty())
                fail(std::string(contenders[c].name) + " does not leave the game as drask does: " + differs);
        }

        // Turns: each round runs every contender once, the order rotating.
        for (int r = 0; r < g.runs; ++r) {
            for (int k = 0; k < kContenders; ++k) {
                Contender& c = contenders[(r + k) % kContenders];
                freshCopy(source, scratch);
                RunResult result = runOnce(spawner, c.argv, scratch);
                c.seconds.push_back(result.seconds);
                c.peakKiB = std::max(c.peakKiB, result.peakKiB);
            }
        }
        double full = median(contenders[0].seconds);
        double design = median(contenders[1].seconds);
        double least = median(contenders[2].seconds);
        double unjournaled = median(contenders[3].seconds);
        double unsynced = median(contenders[4].seconds);
        std::printf(
            "%-10s (%ld record writes, %ld reports): drask %8.2f ms, design floor %8.2f ms, ratio %.2fx; "
            "drask peak memory %.1f MiB; physical least %7.2f ms (the design floor is %.1fx that); "
            "design floor without its journal %.2f ms, without its syncs %.2f ms (they cost %.2f ms)\n",
            g.name, outlets.writes, outlets.reports, full * 1e3, design * 1e3, full / design,
            static_cast<double>(contenders[0].peakKiB) / 1024.0, least * 1e3, design / least,
            unjournaled * 1e3, unsynced * 1e3, (design - unsynced) * 1e3);
        if (!against.empty()) {
            double other = median(contenders[kAgainst].seconds);
            std::printf("%-10s the other drask %8.2f ms, ratio %.2fx to the design floor; drask is %.3fx that\n", g.name,
                        other * 1e3, other / design, full / other);
        }
        char ratio[64];
        std::snprintf(ratio, sizeof ratio, "%s%s %.2fx", ratios.empty() ? "" : ", ", g.name, full / design);
        ratios += ratio;
        std::fflush(stdout);
    }
    std::printf("drask to the design floor: %s\n", ratios.c_str());
    fs::remove_all(work);
    return 0;
}
