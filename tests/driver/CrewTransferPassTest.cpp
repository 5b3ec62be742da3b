// The decisions of the crew pass, on a ship table in memory.

#include "CrewTransferPass.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameFixture.h"

namespace {

// Builds a table of a few ships in memory, runs one crew pass over it and compares what the pass
// stored and sent, entry by entry, with lists worked out by hand. A test describes its ships as
// short rows, runPass turns them into the ship table and hands the pass the recording outlets, and
// the records are read afterwards. The lists compare order as well as content: donors are stored
// in ship order and the requester after them. Records add up over a PassRun's life, so each case
// starts with a fresh one. This hull number is the one the outlets know a complement for.
constexpr std::uint16_t kHull = 5;

// One row of a test's ship list. The hull comes last with a default so that a row can leave it
// out; a row that names another hull, such as 121, gets one without a complement unless the test
// adds it to hullCrews.
struct Ship {
    int number;
    std::uint16_t owner;
    const char* code;
    std::uint16_t x, y;
    std::uint16_t crew;
    std::uint16_t hull = kHull;
};

// One call to storeShip: the crew the ship had at that moment, not the one it ends with.
struct Stored {
    int ship;
    std::uint16_t crew;
    bool operator==(const Stored& o) const { return ship == o.ship && crew == o.crew; }
};

// One report handed over, with the player it is addressed to.
struct Sent {
    std::uint16_t player;
    std::string text;
    bool operator==(const Sent& o) const { return player == o.player && text == o.text; }
};

// GoogleTest finds these two operators by argument lookup and uses them when a comparison fails.
// PrintToString escapes the carriage returns in a report, which would otherwise garble the printed
// line.
std::ostream& operator<<(std::ostream& out, const Stored& s) { return out << "ship " << s.ship << " crew " << s.crew; }
std::ostream& operator<<(std::ostream& out, const Sent& s) {
    return out << "to " << s.player << ": " << ::testing::PrintToString(s.text);
}

// Records what the pass stores and sends.
class MemoryOutlets : public CrewPassOutlets {
public:
    // Sets a complement of 250 for the default hull, the figure behind most expected amounts: a
    // requester with 100 aboard is missing 150. A test that needs another one overwrites the entry
    // before runPass, which leaves the outlets as it finds them.
    MemoryOutlets() { hullCrews[kHull] = 250; }

    std::map<std::uint16_t, std::uint16_t> hullCrews;
    std::vector<int> visited;
    std::vector<Stored> stored;
    std::vector<Sent> sent;

    void visiting(int n) override { visited.push_back(n); }
    // A hull without an entry returns false and leaves crew untouched; the "no hull record" case
    // relies on this.
    bool hullCrew(std::uint16_t hull, std::uint16_t& crew) override {
        auto it = hullCrews.find(hull);
        if (it == hullCrews.end()) return false;
        crew = it->second;
        return true;
    }
    // Takes the crew figure at once, so a donor stored for two requests leaves two entries, each
    // with its value at that time.
    void storeShip(int n, const SHIPDATA& ship) override { stored.push_back({n, ship.crew}); }
    // Copies the text because the report belongs to runPass and is gone when that returns, while
    // the tests compare afterwards.
    void sendReport(OUTMESS& report) override { sent.push_back({report.player, std::string(report.text)}); }
};

// Ship n sits at index n, hence the extra element; index 0 is left unused by the tests. The empty
// parentheses zero the slots, so the ships not listed have owner 0 and count as empty. Numbers are
// not checked: a row must stay within 1 to kShipCount, and a repeated number overwrites the
// earlier row.
std::unique_ptr<SHIPDATA[]> tableOf(const std::vector<Ship>& ships) {
    std::unique_ptr<SHIPDATA[]> table(new SHIPDATA[kShipCount + 1]());
    for (const Ship& s : ships) {
        SHIPDATA& r = table[s.number];
        r.owner = s.owner;
        r.code = s.code;
        r.x = s.x;
        r.y = s.y;
        r.crew = s.crew;
        r.hull = s.hull;
    }
    return table;
}

// Keeps the table alive beside the records, so a test can also look at ships the pass did not
// store.
struct PassRun {
    std::unique_ptr<SHIPDATA[]> table;
    MemoryOutlets outlets;
};

void runPass(PassRun& run, const std::vector<Ship>& ships, std::int16_t reserve) {
    run.table = tableOf(ships);
    OUTMESS report{};
    runCrewPass(run.table.get(), reserve, report, run.outlets);
}

// Expected transfer reports are built with the program's own text functions, so the transfer tests
// settle who gives how much and in which order, not the wording. The configuration tests spell
// their text out.
std::string header() { return transferHeaderText(); }
std::string line(int donor, int amount, int requester) { return transferLineText(donor, amount, requester); }

// Ships at (1200, 1500) of player 3 around requester 7, as in the players' guide.
std::vector<Ship> workedExample(const char* ship3Code) {
    return {
        {3, 3, ship3Code, 1200, 1500, 200},
        {7, 3, "lcr", 1200, 1500, 100},
        {9, 3, "uce", 1200, 1500, 120},
        {12, 3, "uc5", 1200, 1500, 300},
        {20, 4, "uce", 1200, 1500, 500},
    };
}

// Ship 7 is missing 150. Ship 3 gives its cap of 10, ship 9 the 40 it has above the reserve of 80,
// ship 12 its cap of 50: 100 in all, so ship 7 ends at 200, still short. Ship 20 has another owner
// and keeps its 500.
TEST(CrewPass, WorkedExample) {
    PassRun run;
    runPass(run, workedExample("uc1"), 80);
    EXPECT_EQ(run.outlets.stored, (std::vector<Stored>{{3, 190}, {9, 80}, {12, 250}, {7, 200}}));
    EXPECT_EQ(run.outlets.sent,
              (std::vector<Sent>{{3, header() + line(3, 10, 7) + line(9, 40, 7) + line(12, 50, 7)}}));
    EXPECT_EQ(run.table[20].crew, 500);
}

// With no cap, ship 3 gives 200 - 80 = 120, and ship 9 only the 30 still missing. Ship 12 is
// neither stored nor named in the report.
TEST(CrewPass, WorkedExampleWithAnUnlimitedFirstDonor) {
    PassRun run;
    runPass(run, workedExample("uce"), 80);
    EXPECT_EQ(run.outlets.stored, (std::vector<Stored>{{3, 80}, {9, 90}, {7, 250}}));
    EXPECT_EQ(run.outlets.sent, (std::vector<Sent>{{3, header() + line(3, 120, 7) + line(9, 30, 7)}}));
    EXPECT_EQ(run.table[12].crew, 300) << "the scan stops once the request is filled";
}

// The table is empty here, so the pass must announce slots without a ship too.
TEST(CrewPass, EveryShipIsVisitedOnceInOrder) {
    PassRun run;
    runPass(run, {}, 80);
    ASSERT_EQ(run.outlets.visited.size(), static_cast<std::size_t>(kShipCount));
    for (int n = 1; n <= kShipCount; ++n) EXPECT_EQ(run.outlets.visited[n - 1], n);
    EXPECT_TRUE(run.outlets.stored.empty());
    EXPECT_TRUE(run.outlets.sent.empty());
}

// The amount is the smallest of three figures: the code's cap if it has one, the donor's crew
// above the reserve, and what the requester is missing. For uc9 with 500 against a requester at
// 200 these are 90, 420 and 50, so 50 moves.
TEST(CrewPass, DonorAmounts) {
    // One donor beside a requester of hull complement 250.
    struct Case {
        const char* name;
        const char* code;
        std::uint16_t donorCrew;
        std::uint16_t requesterCrew;
        std::int16_t reserve;
        int amount;  // -1: the donor is not used at all
    } cases[] = {
        {"uce gives all above the reserve", "uce", 120, 100, 80, 40},
        {"uce limited by what is missing", "uce", 500, 100, 80, 150},
        {"uc1 capped at 10", "uc1", 500, 100, 80, 10},
        {"uc5 capped at 50", "uc5", 500, 100, 80, 50},
        {"uc9 capped at 90", "uc9", 500, 100, 80, 90},
        {"uc9 limited by what is missing", "uc9", 500, 200, 80, 50},
        {"uc5 limited by what it has", "uc5", 100, 100, 80, 20},
        {"at the reserve gives 0", "uce", 80, 100, 80, 0},
        {"below the reserve gives 0", "uc5", 30, 100, 80, 0},
        {"reserve 0 gives everything", "uce", 30, 100, 0, 30},
        {"negative reserve counts as 0", "uce", 30, 100, -5, 30},
        {"a donor above 32767 gives as any other", "uce", 40000, 100, 80, 150},
        {"capitals are no donor code", "Uce", 500, 100, 80, -1},
        {"longer text is no donor code", "uce5", 500, 100, 80, -1},
        {"uc2 is no donor code", "uc2", 500, 100, 80, -1},
        {"empty code", "", 500, 100, 80, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassRun run;
        runPass(run, {{1, 2, c.code, 10, 10, c.donorCrew}, {2, 2, "lcr", 10, 10, c.requesterCrew}}, c.reserve);
        // An amount of 0 differs from -1: a donor that gives 0 is still stored and named, while a
        // ship that is no donor leaves no trace, and neither does its requester.
        if (c.amount < 0) {
            EXPECT_TRUE(run.outlets.stored.empty());
            EXPECT_TRUE(run.outlets.sent.empty());
            continue;
        }
        // The subtraction is done in int, and the braces of Stored reject a narrowing conversion,
        // hence the casts.
        std::uint16_t donorAfter = static_cast<std::uint16_t>(c.donorCrew - c.amount);
        std::uint16_t requesterAfter = static_cast<std::uint16_t>(c.requesterCrew + c.amount);
        EXPECT_EQ(run.outlets.stored, (std::vector<Stored>{{1, donorAfter}, {2, requesterAfter}}));
        EXPECT_EQ(run.outlets.sent, (std::vector<Sent>{{2, header() + line(1, c.amount, 2)}}));
    }
}

// A request that finds no donor or needs no crew stores nothing and sends no report, not even a
// bare header.
TEST(CrewPass, RequestsThatGetNothing) {
    struct Case {
        const char* name;
        std::vector<Ship> ships;
    } cases[] = {
        {"already full", {{1, 2, "uce", 10, 10, 500}, {2, 2, "lcr", 10, 10, 250}}},
        {"above its complement", {{1, 2, "uce", 10, 10, 500}, {2, 2, "lcr", 10, 10, 300}}},
        {"no donor", {{2, 2, "lcr", 10, 10, 100}}},
        {"donor of another owner", {{1, 3, "uce", 10, 10, 500}, {2, 2, "lcr", 10, 10, 100}}},
        {"donor at another x", {{1, 2, "uce", 11, 10, 500}, {2, 2, "lcr", 10, 10, 100}}},
        {"donor at another y", {{1, 2, "uce", 10, 11, 500}, {2, 2, "lcr", 10, 10, 100}}},
        {"no hull record", {{1, 2, "uce", 10, 10, 500}, {2, 2, "lcr", 10, 10, 100, 121}}},
        {"capital request code", {{1, 2, "uce", 10, 10, 500}, {2, 2, "LCR", 10, 10, 100}}},
        {"donors without a requester", {{1, 2, "uce", 10, 10, 500}, {2, 2, "uc5", 10, 10, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassRun run;
        runPass(run, c.ships, 80);
        EXPECT_TRUE(run.outlets.stored.empty());
        EXPECT_TRUE(run.outlets.sent.empty());
    }
}

// Crew and complements are unsigned 16-bit: nothing wraps at 32768, and a
// requester above its complement asks for nothing, however far above.
TEST(CrewPass, CrewAndComplementsAbove32767) {
    // At 32768 of 65535 the requester is missing 32767, and the donor falls from 65535 to 32768.
    // In signed 16-bit arithmetic these crews would turn negative and the amounts would come out
    // wrong.
    struct Case {
        const char* name;
        std::uint16_t complement, requesterCrew, donorCrew;
        std::int16_t reserve;
        std::vector<Stored> stored;
        int amount;  // in the report; -1: none
    } cases[] = {
        {"a complement above 32767", 40000, 100, 500, 80, {{1, 80}, {2, 520}}, 420},
        {"all of 65535 given", 65535, 0, 65535, 0, {{1, 0}, {2, 65535}}, 65535},
        {"a requester far above its complement", 250, 65535, 500, 80, {}, -1},
        {"a requester at 32768 of 65535", 65535, 32768, 65535, 80, {{1, 32768}, {2, 65535}}, 32767},
        {"a negative reserve and a donor above 32767", 65535, 0, 32768, -5, {{1, 0}, {2, 32768}}, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassRun run;
        run.outlets.hullCrews[kHull] = c.complement;
        runPass(run, {{1, 2, "uce", 10, 10, c.donorCrew}, {2, 2, "lcr", 10, 10, c.requesterCrew}}, c.reserve);
        EXPECT_EQ(run.outlets.stored, c.stored);
        std::vector<Sent> sent;
        if (c.amount >= 0) sent.push_back({2, header() + line(1, c.amount, 2)});
        EXPECT_EQ(run.outlets.sent, sent);
    }
}

// A slot of owner 0 holds no ship, whatever its code: it asks nothing,
// gives nothing and is sent nothing.
TEST(CrewPass, EmptySlotsTakeNoPart) {
    struct Case {
        const char* name;
        std::vector<Ship> ships;
    } cases[] = {
        {"a request and a donor in empty slots", {{1, 0, "lcr", 10, 10, 100}, {2, 0, "uce", 10, 10, 200}}},
        {"a configuration request in an empty slot", {{1, 0, "con", 10, 10, 100}}},
        {"an empty slot's donor code beside a ship's request",
         {{1, 2, "lcr", 10, 10, 100}, {2, 0, "uce", 10, 10, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassRun run;
        runPass(run, c.ships, 80);
        EXPECT_TRUE(run.outlets.stored.empty());
        EXPECT_TRUE(run.outlets.sent.empty());
        // The visits must cover the empty slots as well, since they are announced whatever the
        // slot holds.
        EXPECT_EQ(run.outlets.visited.size(), static_cast<std::size_t>(kShipCount)) << "still told, one by one";
    }
}

TEST(CrewPass, DonorsThatGiveNothingAreWrittenAndNamed) {
    PassRun run;
    runPass(run, {{1, 2, "uce", 10, 10, 80}, {2, 2, "uc5", 10, 10, 20}, {3, 2, "lcr", 10, 10, 100}}, 80);
    EXPECT_EQ(run.outlets.stored, (std::vector<Stored>{{1, 80}, {2, 20}, {3, 100}}));
    EXPECT_EQ(run.outlets.sent, (std::vector<Sent>{{2, header() + line(1, 0, 3) + line(2, 0, 3)}}));
}

// The second request sees what the first left. Ship 2 gives its 30 to ship 1 and stands at the
// reserve, so ship 3 gets 0, yet ship 2 is stored again and each request has its own report.
TEST(CrewPass, TwoRequestsAtOnePlaceShareTheDonors) {
    PassRun run;
    runPass(run, {{1, 2, "lcr", 10, 10, 200}, {2, 2, "uce", 10, 10, 110}, {3, 2, "lcr", 10, 10, 200}}, 80);
    EXPECT_EQ(run.outlets.stored, (std::vector<Stored>{{2, 80}, {1, 230}, {2, 80}, {3, 200}}));
    EXPECT_EQ(run.outlets.sent,
              (std::vector<Sent>{{2, header() + line(2, 30, 1)}, {2, header() + line(2, 0, 3)}}));
}

// Guards the last slot on both sides: a scan that stopped at 499 would miss ship 500 as a donor,
// leaving ship 1 at 210 instead of 250, and would skip its request in the second run. Ship 250 has
// no donor at its place, so its request leaves no entry.
TEST(CrewPass, ShipFiveHundredAsRequesterAndDonor) {
    PassRun run;
    runPass(run, {{1, 2, "lcr", 10, 10, 200}, {499, 2, "uc1", 10, 10, 300}, {500, 2, "uce", 10, 10, 300},
                  {250, 4, "lcr", 7, 7, 0}},
            80);
    EXPECT_EQ(run.outlets.stored, (std::vector<Stored>{{499, 290}, {500, 260}, {1, 250}}));
    PassRun last;
    runPass(last, {{1, 2, "uc1", 10, 10, 300}, {500, 2, "lcr", 10, 10, 200}}, 80);
    EXPECT_EQ(last.outlets.stored, (std::vector<Stored>{{1, 290}, {500, 210}}));
    EXPECT_EQ(last.outlets.sent, (std::vector<Sent>{{2, header() + line(1, 10, 500)}}));
}

// Unlike the request and donor codes, con is taken in either case, but it must be the whole code.
// The report goes to the ship's owner and no ship is stored.
TEST(CrewPass, ConfigurationReports) {
    struct Case {
        const char* code;
        bool reported;
    } cases[] = {{"con", true}, {"CoN", true}, {"CON", true}, {"co", false}, {"cons", false}, {"c0n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PassRun run;
        runPass(run, {{12, 6, c.code, 1, 1, 10}}, 80);
        std::vector<Sent> expected;
        if (c.reported)
            expected.push_back(
                {6, "-(c0000) Drask version 0.50 active.\r\rAs requested from ship ID#12Configurazione CrewRes : 80\r"});
        EXPECT_EQ(run.outlets.sent, expected);
        EXPECT_TRUE(run.outlets.stored.empty());
    }
}

// Transfers count a negative reserve as 0, but the report must show the -5 itself.
TEST(CrewPass, ConfigurationReportShowsTheReserveAsRead) {
    PassRun run;
    runPass(run, {{1, 6, "con", 1, 1, 10}}, -5);
    ASSERT_EQ(run.outlets.sent.size(), 1u);
    EXPECT_EQ(run.outlets.sent[0].text,
              "-(c0000) Drask version 0.50 active.\r\rAs requested from ship ID#1Configurazione CrewRes : -5\r");
}

// Numbers are signed 16-bit decimals: every width, both signs, both ends.
TEST(CrewPass, ReportNumbersAtEveryWidth) {
    // -32768 is the awkward end: its positive counterpart does not fit in 16 bits, so turning the
    // sign before writing the digits would go wrong there.
    const std::int16_t reserves[] = {0, 7, -1, 10, 99, -100, 1000, 32767, -32768};
    for (std::int16_t reserve : reserves) {
        SCOPED_TRACE(reserve);
        PassRun run;
        runPass(run, {{1, 6, "con", 1, 1, 10}}, reserve);
        EXPECT_EQ(run.outlets.sent,
                  (std::vector<Sent>{{6, "-(c0000) Drask version 0.50 active.\r\rAs requested from ship ID#1"
                                         "Configurazione CrewRes : " +
                                             std::to_string(reserve) + "\r"}}));
    }
    // The largest ship number and amount, and a donor at the reserve giving 0.
    PassRun widest;
    // The donor holds 32767 above the reserve of 80 and the empty requester is missing exactly
    // that, so the whole amount moves in one line.
    widest.outlets.hullCrews[kHull] = 32767;
    runPass(widest, {{1, 2, "lcr", 5, 5, 0}, {500, 2, "uce", 5, 5, 32767 + 80}}, 80);
    EXPECT_EQ(widest.outlets.sent, (std::vector<Sent>{{2, header() + line(500, 32767, 1)}}));
    PassRun nothing;
    runPass(nothing, {{9, 2, "uce", 5, 5, 80}, {10, 2, "lcr", 5, 5, 100}}, 80);
    EXPECT_EQ(nothing.outlets.sent, (std::vector<Sent>{{2, header() + line(9, 0, 10)}}));
}

}  // namespace
