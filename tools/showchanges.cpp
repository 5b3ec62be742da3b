// drask-changes BEFORE AFTER: tells a host, in words, what a run changed
// between two copies of a game directory: every ship whose crew changed, and
// every report that was added, decoded, with its recipient.

#include <cstdio>
#include <memory>
#include <string>

#include "GameFile.h"
#include "OutgoingMessages.h"
#include "ShipFile.h"

namespace {

// Sets the global GameDir and leaves it set, so the message calls that follow in main depend on
// which directory was loaded last. The caller owns the array; a null result is passed on for main
// to check.
std::unique_ptr<SHIPDATA[]> shipsIn(const char* directory) {
    GameDir = directory;
    return std::unique_ptr<SHIPDATA[]>(loadShips());
}

// Splits the text at carriage returns. For "A\rB" (size 3) start goes 0, 2, 4, printing A and B;
// an empty text still prints one blank line.
void printReport(const OUTMESS& m) {
    std::printf("Report for player %u:\n", static_cast<unsigned>(m.player));
    std::string text(m.text);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\r', start);
        if (end == std::string::npos) end = text.size();
        std::printf("    %s\n", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: drask-changes BEFORE AFTER\n");
        return 2;
    }
    std::unique_ptr<SHIPDATA[]> before = shipsIn(argv[1]);
    // Must come before the second shipsIn call, which moves GameDir to the other directory.
    std::uint16_t reportsBefore = countMessages();
    std::unique_ptr<SHIPDATA[]> after = shipsIn(argv[2]);
    if (!before || !after) {
        std::fprintf(stderr, "drask-changes: cannot read ship.hst in both directories\n");
        return 1;
    }
    int changed = 0;
    // Ship numbers index the array directly, starting at 1.
    for (int n = 1; n <= kShipCount; ++n) {
        if (before[n].crew == after[n].crew) continue;
        if (changed++ == 0) std::printf("Ships whose crew changed:\n");
        std::printf("    ship %3d (player %u, order \"%s\"): crew %u -> %u\n", n,
                    static_cast<unsigned>(after[n].owner), static_cast<const char*>(after[n].code),
                    static_cast<unsigned>(before[n].crew), static_cast<unsigned>(after[n].crew));
    }
    if (changed == 0) std::printf("No ship's crew changed.\n");

    std::uint16_t reportsAfter = countMessages();
    std::unique_ptr<OUTMESS[]> messages(readAllMessages());
    if (!messages) {
        std::fprintf(stderr, "drask-changes: cannot read the message files\n");
        return 1;
    }
    std::printf("\n%u new report(s):\n", static_cast<unsigned>(reportsAfter - reportsBefore));
    // Messages count from 1 and new ones are taken to follow the old: with 3 before and 5 after, 4
    // and 5 are printed. An unsigned k can pass 65535, so the loop ends even at the largest 16-bit
    // count.
    for (unsigned k = reportsBefore + 1u; k <= reportsAfter; ++k) printReport(messages[k]);
    return 0;
}
