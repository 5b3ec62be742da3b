#include "LastRun.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "FieldCodec.h"
#include "GameFile.h"
#include "Gather.h"
#include "JournalFile.h"
#include "OutgoingMessages.h"
#include "ShipFile.h"

namespace {

std::string gameDirName() { return std::string(static_cast<const char*>(GameDir)); }

SHIPDATA shipOf(const unsigned char* image) {
    SHIPDATA ship;
    ByteFieldReader reader(image, kShipRecordSize);
    shipFields(reader, ship);
    return ship;
}

// Why the game holds no completed run of this turn, in one line.
[[noreturn]] void refuse(JournalFinding finding) {
    const std::string none = gameDirName() + " holds no completed run of drask of this turn";
    const std::string journal = std::string(kJournalFileName) + " in " + gameDirName();
    switch (finding) {
    case JournalFinding::kNone:
        throw ToolFailure(none + " (a run that had nothing to do leaves no journal, and an undo removes it)");
    case JournalFinding::kOtherTurnMarked:
    case JournalFinding::kOtherTurnPending:
        throw ToolFailure(none + ": " + journal + " is from another turn");
    case JournalFinding::kDamaged:
        throw ToolFailure(none + ": " + journal + " is incomplete or damaged");
    case JournalFinding::kPending:
        throw ToolFailure(none + ": " + journal +
                          " holds an interrupted one, which the next run of drask rolls back first");
    case JournalFinding::kPutBackSinceThisTurn:
        throw ToolFailure(none + ": this turn's run was put back, and the game is as it was before it");
    case JournalFinding::kOtherVersionMarked:
    case JournalFinding::kOtherVersionPending:
        throw ToolFailure(none + " that this version can read: " + journal + " was written by another version");
    case JournalFinding::kNotAFile:
        throw ToolFailure(none + ": " + journal + " is not a readable regular file");
    case JournalFinding::kUnreadable:
        throw ToolFailure("cannot check " + journal + " against the game files");
    default:
        break;
    }
    throw ToolFailure(none);
}

}  // namespace

LastRun gatherLastRun() {
    FoundJournal found;
    findJournal(found);
    if (found.finding != JournalFinding::kDoneThisTurn && found.finding != JournalFinding::kChangedSinceThisTurn)
        refuse(found.finding);
    LastRun last;
    last.changedSince = found.finding == JournalFinding::kChangedSinceThisTurn;
    JournalWalk walk(found.contents);
    ShipImages images;
    while (walk.nextShip(images)) {
        const unsigned char* final = images.image(images.finalImage <= images.imageCount ? images.finalImage : 0);
        // A record written back as it was (a donor that gave nothing) is
        // not one the run changed.
        if (std::memcmp(final, images.before, kShipRecordSize) == 0) continue;
        SHIPDATA before = shipOf(images.before);
        last.ships.push_back(ShipWrite{images.shipNumber, before.owner, before.crew, shipOf(final).crew});
    }
    std::sort(last.ships.begin(), last.ships.end(),
              [](const ShipWrite& a, const ShipWrite& b) { return a.ship < b.ship; });
    JournalReport report;
    while (walk.nextReport(report))
        last.reports.push_back(PreviewReport{report.player, std::string(decodedStoredText(report.encoded, report.length))});
    return last;
}
