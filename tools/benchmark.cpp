// drask-benchmark [RUNS]: times whole runs of drask on a worst-case and a
// typical game, next to a floor measured in the same run (a program that only
// reads ship.hst and prints 500 lines). Prints medians; sets no target.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GameMaker.h"

namespace fs = std::filesystem;

namespace {

constexpr int kReserve = 80;

// 500 ships of one owner at one spot: 250 requests and 250 donors at the
// reserve, so every request scans the whole table and writes 250 donors.
GameDescription worstCaseGame() {
    GameDescription game;
    game.hasCrewReserve = true;
    game.crewReserve = kReserve;
    game.hulls.push_back({1, "Transport", 250});
    for (int n = 1; n <= 500; ++n)
        game.ships.push_back({n, 1, n % 2 ? "lcr" : "uce", 100, 100, 1, static_cast<std::uint16_t>(n % 2 ? 10 : kReserve), ""});
    return game;
}

// Ships scattered over the map, a few dozen of them with an order code.
GameDescription typicalGame() {
    GameDescription game;
    game.hasCrewReserve = true;
    game.crewReserve = kReserve;
    game.hulls.push_back({1, "Transport", 250});
    const char* codes[] = {"lcr", "uce", "uc1", "uc5", "con"};
    unsigned seed = 12345;
    for (int n = 1; n <= 500; ++n) {
        seed = seed * 1103515245u + 12345u;
        std::uint16_t spot = static_cast<std::uint16_t>(seed % 40);
        std::string code = n % 12 == 0 ? codes[(seed >> 8) % 5] : "";
        game.ships.push_back({n, static_cast<std::uint16_t>(1 + n % 11), code, spot, spot, 1,
                              static_cast<std::uint16_t>(50 + seed % 200), ""});
    }
    return game;
}

double runOnce(const std::string& program, const std::string& gameDir, const std::string& cwd) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), gameDir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "drask-benchmark: %s exited abnormally\n", program.c_str());
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median of `runs` runs, each on a fresh copy of the game.
double timeRuns(const std::string& program, const fs::path& game, const fs::path& scratch, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        fs::copy(game, scratch / "game", fs::copy_options::recursive);
        fs::copy(game / "Drask.ini", scratch / "Drask.ini");
        times.push_back(runOnce(program, "game", scratch.string()));
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 11;
    if (runs < 1) runs = 1;
    fs::path self = fs::absolute(fs::path(argv[0])).parent_path();
    std::string drask = (self / "drask").string();
    std::string floor = (self / "drask-floor").string();
    fs::path work = fs::temp_directory_path() / ("drask-benchmark-" + std::to_string(getpid()));
    fs::create_directories(work);

    struct Game {
        const char* name;
        GameDescription description;
    } games[] = {{"worst case (62,500 record writes, 250 reports)", worstCaseGame()},
                 {"typical (scattered ships, a few dozen codes)", typicalGame()}};

    std::printf("median of %d runs each\n", runs);
    for (const Game& g : games) {
        fs::path dir = work / "source";
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string error;
        if (!writeGame(g.description, dir.string(), error)) {
            std::fprintf(stderr, "drask-benchmark: %s\n", error.c_str());
            return 1;
        }
        double full = timeRuns(drask, dir, work / "run", runs);
        double bare = timeRuns(floor, dir, work / "run", runs);
        std::printf("%-50s drask %8.2f ms   floor %8.2f ms   ratio %5.1f\n", g.name, full * 1e3, bare * 1e3,
                    full / bare);
    }
    fs::remove_all(work);
    return 0;
}
