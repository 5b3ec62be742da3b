// A whole run of drask, in this process, on a game directory that the input
// changes. The game starts as a small working game (requests, donors, a
// "con" ship); the input is a list of edits on its files:
//   selector byte: file = selector % 7 (ship.hst, hullspec.dat, mess.tmp,
//     messpnt.tmp, Drask.ini, gen.hst, Drask.jnl);
//   selector & 0x80: cut the file at the 16-bit offset that follows;
//   otherwise: 16-bit offset, a length byte and that many bytes written
//     there (the file grows as needed).
// Drask.jnl is there only when an edit touches it. It starts as the journal
// of a run on the unchanged game stopped before its first write (its mark
// cut off); after the edits its checksum is made right again, so that the
// run gets past it to the journal's other checks.
// Standard output goes to /dev/null. The exit status must be a documented
// one, ship.hst must keep its length and header, and the crew of its complete
// records must add up as before (in 16 bits, the width crew is kept in), or,
// when the library finds the journal one to roll back, as in the game that
// the rollback leaves.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "CrewTransferPass.h"
#include "FuzzSupport.h"
#include "GameFile.h"
#include "GameMaker.h"
#include "JournalSupport.h"
#include "JournalFile.h"
#include "MemoryFileSystem.h"
#include "Platform.h"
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

const char* const kFiles[] = {"ship.hst", "hullspec.dat", "mess.tmp", "messpnt.tmp", "Drask.ini", "gen.hst",
                              kJournalFileName};
constexpr int kFileCount = sizeof kFiles / sizeof kFiles[0];
constexpr int kJournal = kFileCount - 1;

std::string fileIn(int f) {
    // Drask.ini lies in the working folder, the rest in the game folder.
    return f == 4 ? fuzz::scratchFile(kFiles[f]) : fuzz::scratchFile(std::string("game/") + kFiles[f]);
}

struct BaseGame {
    std::vector<std::uint8_t> files[kFileCount];
};

const BaseGame& baseGame() {
    static const BaseGame base = [] {
        BaseGame game;
        std::string gameDir = fuzz::scratchFile("game");
        if (!platform::memory::makeFolders(gameDir)) std::abort();
        std::istringstream description(kGame);
        GameDescription parsed;
        std::string error;
        if (!parseGameDescription(description, parsed, error) || !writeGame(parsed, gameDir, error)) std::abort();
        if (!platform::replaceFile((gameDir + "/Drask.ini").c_str(), fileIn(4).c_str())) std::abort();
        for (int f = 0; f < kJournal; ++f) game.files[f] = fuzz::readFile(fileIn(f));
        // The console is of no interest; libFuzzer reports on standard error.
        int sink = open("/dev/null", O_WRONLY);
        if (sink < 0 || dup2(sink, STDOUT_FILENO) < 0) std::abort();
        close(sink);
        // The journal of a run on this game, its mark cut off: the journal
        // of a run stopped before its first write, once the files are put
        // back as they were.
        std::string program = "drask";
        std::string argument = "game";
        char* argv[] = {&program[0], &argument[0], nullptr};
        if (runDrask(2, argv) != kExitDone) std::abort();
        std::vector<std::uint8_t> journal = fuzz::readFile(fileIn(kJournal));
        if (journal.size() < 10) std::abort();
        std::size_t length = journal[6] | (journal[7] << 8) | (journal[8] << 16) | (std::size_t{journal[9]} << 24);
        journal.resize(length);
        game.files[kJournal] = journal;
        fuzz::removeFile(fileIn(kJournal));
        for (int f = 0; f < kJournal; ++f) fuzz::writeFile(fileIn(f), game.files[f].data(), game.files[f].size());
        return game;
    }();
    return base;
}

// The edits of the input; true when one of them touched the journal.
bool applyEdits(fuzz::InputReader& input, std::vector<std::uint8_t> (&files)[kFileCount]) {
    bool journalTouched = false;
    while (!input.atEnd()) {
        std::uint8_t selector = input.byte();
        int f = (selector & 0x7F) % kFileCount;
        journalTouched = journalTouched || f == kJournal;
        std::vector<std::uint8_t>& file = files[f];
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
    return journalTouched;
}

// ship.hst as the rollback of the journal in the game folder would leave
// it, when the library finds it one to roll back; empty otherwise.
std::vector<std::uint8_t> shipsFromJournal(const std::vector<std::uint8_t>& ships) {
    FoundJournal found;
    GameDir = "game";
    findJournal(found);
    if (found.finding != JournalFinding::kPending) return {};
    RollbackInputs now;
    if (!readRollbackInputs(now)) return {};
    RollbackPlan plan;
    decideRollback(found.contents, now, plan);
    if (plan.verdict != RollbackVerdict::kPutBack) return {};
    std::vector<std::uint8_t> restored = ships;
    for (int r = 0; r < plan.restoreCount; ++r)
        std::copy(plan.restores[r].image, plan.restores[r].image + kShipRecordSize,
                  restored.begin() + static_cast<long>(shipOffset(plan.restores[r].shipNumber)));
    return restored;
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

// A run leaves its own journal only when it was stopped, and sets a bad one
// aside: neither is to be found by the next input. Every run appends a line
// to its history: one per input would grow without end. Removed once the
// run has ended, so that every input starts and ends with the same files:
// the memory system's allocations then balance within an input, and
// libFuzzer does not take the difference for a leak to look into.
void removeWhatARunLeaves() {
    fuzz::removeFile(fileIn(kJournal));
    fuzz::removeFile(fuzz::scratchFile(std::string("game/") + kSetAsideJournalFileName));
    fuzz::removeFile(fuzz::scratchFile("Drask.history"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const BaseGame& base = baseGame();
    std::vector<std::uint8_t> files[kFileCount];
    for (int f = 0; f < kFileCount; ++f) files[f] = base.files[f];
    fuzz::InputReader input(data, size);
    bool withJournal = applyEdits(input, files);
    if (withJournal) fuzz::putJournalChecksum(files[kJournal]);
    for (int f = 0; f < kFileCount; ++f)
        if (f != kJournal || withJournal) fuzz::writeFile(fileIn(f), files[f].data(), files[f].size());
    std::vector<std::uint8_t> journaledShips;
    if (withJournal) journaledShips = shipsFromJournal(files[0]);

    std::string program = "drask";
    std::string argument = "game";
    char* argv[] = {&program[0], &argument[0], nullptr};
    int status = runDrask(2, argv);
    std::fflush(stdout);
    removeWhatARunLeaves();
    // 74 covers a run that fell short (and put itself back) and one that
    // could not mark its journal; 73 one that found no usable journal file
    // or could not write its own; 65 a journal whose rollback others' work
    // is in the way of. A lock held elsewhere cannot happen in one process
    // that runs one run at a time: 75 would mean a run left its lock behind.
    if (status != kExitDone && status != kExitIncomplete && status != kExitNoShips && status != kExitStartFailed &&
        status != kExitCantCreate && status != kExitHostMustDecide)
        std::abort();
    const std::vector<std::uint8_t>& before = files[0];
    std::vector<std::uint8_t> after = fuzz::readFile(fileIn(0));
    if (after.size() != before.size()) std::abort();
    for (std::size_t i = 0; i < kShipHeader && i < after.size(); ++i)
        if (after[i] != before[i]) std::abort();
    const std::vector<std::uint8_t>& started = journaledShips.empty() ? before : journaledShips;
    if (crewTotal(after) != crewTotal(started)) std::abort();
    return 0;
}
