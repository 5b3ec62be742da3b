// The crew pass when the text type runs out of memory in the middle of a
// request: the exception ends the pass, but the records on disk must not have
// lost or gained crew.

#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "CrewTransferPass.h"

namespace {

constexpr std::uint16_t kHull = 5;
constexpr std::uint16_t kComplement = 250;

// The crew of every stored record, as a file would hold it. The n-th store
// throws the out-of-memory exception, either before anything reached the
// "file" or after the crew field did (a record cut short by a field buffer
// that could not be had). Another store may simply fail.
class ThrowingOutlets : public CrewPassOutlets {
public:
    ThrowingOutlets(long throwAt, bool afterCrew, long failAt = 0)
        : throwAt_(throwAt), failAt_(failAt), afterCrew_(afterCrew) {}

    std::map<int, std::uint16_t> disk;
    long stores = 0;

    void visiting(int) override {}
    bool hullCrew(std::uint16_t hull, std::uint16_t& crew) override {
        if (hull != kHull) return false;
        crew = kComplement;
        return true;
    }
    bool storeShip(int n, const SHIPDATA& ship) override {
        if (++stores == throwAt_) {
            if (afterCrew_) disk[n] = ship.crew;
            throw kXStringNoMemory;
        }
        if (stores == failAt_) return false;
        disk[n] = ship.crew;
        return true;
    }
    bool sendReport(OUTMESS&) override { return true; }

private:
    long throwAt_;
    long failAt_;
    bool afterCrew_;
};

struct Ship {
    int number;
    const char* code;
    std::uint16_t crew;
};

constexpr Ship kShips[] = {{2, "uc1", 200}, {4, "lcr", 100}, {6, "uce", 120}, {8, "uc5", 300}};

std::unique_ptr<SHIPDATA[]> table(std::map<int, std::uint16_t>& disk) {
    std::unique_ptr<SHIPDATA[]> ships(new SHIPDATA[kShipCount + 1]());
    for (const Ship& s : kShips) {
        SHIPDATA& ship = ships[s.number];
        ship.owner = 1;
        ship.code = s.code;
        ship.x = 10;
        ship.y = 20;
        ship.hull = kHull;
        ship.crew = s.crew;
        disk[s.number] = s.crew;
    }
    return ships;
}

long crewOn(const std::map<int, std::uint16_t>& disk) {
    long sum = 0;
    for (const auto& record : disk) sum += record.second;
    return sum;
}

TEST(CrewPassUnwind, OutOfMemoryDuringARequestPutsEveryRecordBack) {
    // Three donors and the requester: four stores when nothing fails.
    constexpr long kStores = 4;
    for (bool afterCrew : {false, true}) {
        for (long n = 1; n <= kStores; ++n) {
            SCOPED_TRACE("store " + std::to_string(n) + (afterCrew ? " throws after its crew" : " throws"));
            ThrowingOutlets outlets(n, afterCrew);
            std::unique_ptr<SHIPDATA[]> ships = table(outlets.disk);
            long before = crewOn(outlets.disk);
            OUTMESS report{};
            EXPECT_THROW(runCrewPass(ships.get(), 80, report, outlets), const char*);
            EXPECT_EQ(crewOn(outlets.disk), before);
            for (const Ship& s : kShips) EXPECT_EQ(outlets.disk[s.number], s.crew) << "ship " << s.number;
        }
    }
}

// The requester's store fails, and memory runs out while its donors are put
// back: every record still ends with the crew it had.
TEST(CrewPassUnwind, OutOfMemoryWhileUndoingAFailedRequest) {
    constexpr long kRequesterStore = 4;
    constexpr long kUndoStores = 4;  // the requester, then the three donors
    for (long n = kRequesterStore + 1; n <= kRequesterStore + kUndoStores; ++n) {
        SCOPED_TRACE("undo store " + std::to_string(n) + " throws");
        ThrowingOutlets outlets(n, true, kRequesterStore);
        std::unique_ptr<SHIPDATA[]> ships = table(outlets.disk);
        OUTMESS report{};
        EXPECT_THROW(runCrewPass(ships.get(), 80, report, outlets), const char*);
        for (const Ship& s : kShips) EXPECT_EQ(outlets.disk[s.number], s.crew) << "ship " << s.number;
    }
}

}  // namespace
