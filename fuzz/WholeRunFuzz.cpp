// A whole run of drask, in this process, on a game directory that the input
// changes. The game starts as a small working game (requests, donors, a
// "con" ship); the input is a list of edits on its files:
//   selector byte: file = selector % 6 (ship.hst, hullspec.dat, mess.tmp,
//     messpnt.tmp, Drask.ini, gen.hst);
//   selector & 0x80: cut the file at the 16-bit offset that follows;
//   otherwise: 16-bit offset, a length byte and that many bytes written
//     there (the file grows as needed).
// Standard output goes to /dev/null. The exit status must be a documented
// one, ship.hst must keep its length and header, and the crew of its complete
// records must add up as before (in 16 bits, the width crew is kept in).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "GameMaker.h"
#include "Run.h"
#include "Startup.h"

namespace {

const char* const kGame =
    "reserve 80\n"
    "hull 1 crew 250 name Medium Transport\n"
    "hull 2 crew 120 name Light Scout\n"
    "ship 3 owner 3 at 1200 1500 hull 1 crew 200 code uc1 name Quartermaster\n"
    "ship 7 owner 3 at 1200 1500 hull 1 crew 100 code lcr name Hope\n"
    "ship 9 owner 3 at 1200 1500 hull 1 crew 120 code uce name Reserve Wing\n"
    "ship 12 owner 3 at 1200 1500 hull 1 crew 300 code uc5 name Barracks\n"
    "ship 40 owner 5 at 50 60 hull 2 crew 120 code con name Flagship\n";

const char* const kFiles[] = {"ship.hst", "hullspec.dat", "mess.tmp", "messpnt.tmp", "Drask.ini", "gen.hst"};
constexpr int kFileCount = sizeof kFiles / sizeof kFiles[0];

std::string fileIn(int f) {
    // Drask.ini lies in the working folder, the rest in the game folder.
    return f == 4 ? fuzz::scratchFile(kFiles[f]) : fuzz::scratchFile(std::string("game/") + kFiles[f]);
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return bytes;
    int c;
    while ((c = std::fgetc(in)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(in);
    return bytes;
}

struct BaseGame {
    std::vector<std::uint8_t> files[kFileCount];
};

const BaseGame& baseGame() {
    static const BaseGame base = [] {
        BaseGame game;
        std::string gameDir = fuzz::scratchFile("game");
        if (mkdir(gameDir.c_str(), 0777) != 0) std::abort();
        std::istringstream description(kGame);
        GameDescription parsed;
        std::string error;
        if (!parseGameDescription(description, parsed, error) || !writeGame(parsed, gameDir, error)) std::abort();
        std::rename((gameDir + "/Drask.ini").c_str(), fileIn(4).c_str());
        for (int f = 0; f < kFileCount; ++f) game.files[f] = readFile(fileIn(f));
        // The console is of no interest; libFuzzer reports on standard error.
        int sink = open("/dev/null", O_WRONLY);
        if (sink < 0 || dup2(sink, STDOUT_FILENO) < 0) std::abort();
        close(sink);
        return game;
    }();
    return base;
}

void applyEdits(fuzz::InputReader& input, std::vector<std::uint8_t> (&files)[kFileCount]) {
    while (!input.atEnd()) {
        std::uint8_t selector = input.byte();
        std::vector<std::uint8_t>& file = files[(selector & 0x7F) % kFileCount];
        std::size_t offset = input.u16();
        if (selector & 0x80) {
            if (offset < file.size()) file.resize(offset);
            continue;
        }
        const std::uint8_t* bytes = nullptr;
        std::size_t length = input.take(input.byte(), bytes);
        if (file.size() < offset + length) file.resize(offset + length);
        for (std::size_t i = 0; i < length; ++i) file[offset + i] = bytes[i];
    }
}

constexpr std::size_t kShipRecord = 107;
constexpr std::size_t kShipHeader = 2;
constexpr std::size_t kShipCount = 500;
constexpr std::size_t kCrewAt = 41;

std::uint16_t crewTotal(const std::vector<std::uint8_t>& ships) {
    std::uint16_t total = 0;
    for (std::size_t n = 0; n < kShipCount && kShipHeader + (n + 1) * kShipRecord <= ships.size(); ++n) {
        std::size_t at = kShipHeader + n * kShipRecord + kCrewAt;
        total = static_cast<std::uint16_t>(total + ships[at] + (ships[at + 1] << 8));
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const BaseGame& base = baseGame();
    std::vector<std::uint8_t> files[kFileCount];
    for (int f = 0; f < kFileCount; ++f) files[f] = base.files[f];
    fuzz::InputReader input(data, size);
    applyEdits(input, files);
    for (int f = 0; f < kFileCount; ++f) fuzz::writeFile(fileIn(f), files[f].data(), files[f].size());

    std::string program = "drask";
    std::string argument = "game";
    char* argv[] = {&program[0], &argument[0], nullptr};
    int status = runDrask(2, argv);
    std::fflush(stdout);
    if (status != kExitDone && status != kExitIncomplete && status != kExitNoShips && status != kExitStartFailed)
        std::abort();
    const std::vector<std::uint8_t>& before = files[0];
    std::vector<std::uint8_t> after = readFile(fileIn(0));
    if (after.size() != before.size()) std::abort();
    for (std::size_t i = 0; i < kShipHeader && i < after.size(); ++i)
        if (after[i] != before[i]) std::abort();
    if (crewTotal(after) != crewTotal(before)) std::abort();
    return 0;
}
