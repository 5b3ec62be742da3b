#include "LastRun.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "GameFile.h"
#include "Gather.h"
#include "JournalFile.h"
#include "JournalFindings.h"
#include "OutgoingMessages.h"
#include "ShipFile.h"

LastRun gatherLastRun() {
    FoundJournal found;
    findJournal(found);
    // Why the game holds no completed run of this turn, in one line.
    if (const char* refusal = findingRow(found.finding).refusals.last)
        throw ToolFailure(std::string(findingText(refusal, GameDir, found.kind, found.changedShip)));
    LastRun last;
    last.changedSince = found.finding == JournalFinding::kChangedSinceThisTurn ||
                       found.finding == JournalFinding::kPartlyPutBackThisTurn;
    JournalWalk walk(found.contents);
    ShipImages images;
    while (walk.nextShip(images)) {
        const unsigned char* final = images.image(images.finalImage <= images.imageCount ? images.finalImage : 0);
        // A record written back as it was (a donor that gave nothing) is
        // not one the run changed.
        if (std::memcmp(final, images.before, kShipRecordSize) == 0) continue;
        SHIPDATA before = shipFromRecord(images.before);
        last.ships.push_back(ShipWrite{images.shipNumber, before.owner, before.crew, shipFromRecord(final).crew});
    }
    std::sort(last.ships.begin(), last.ships.end(),
              [](const ShipWrite& a, const ShipWrite& b) { return a.ship < b.ship; });
    JournalReport report;
    while (walk.nextReport(report))
        last.reports.push_back(PreviewReport{report.player, std::string(decodedStoredText(report.encoded, report.length))});
    return last;
}
