#include "CrewTransferPass.h"

#include <cstring>

namespace {

// The order codes a player can set on a ship.
constexpr const char* kConfigurationCode = "con";  // matched in any case
constexpr const char* kCrewRequestCode = "lcr";    // matched exactly

// A donor code and the most crew one donor gives per request.
struct DonorRule {
    const char* code;
    std::int16_t cap;  // kNoCap: everything above the reserve
};
constexpr std::int16_t kNoCap = -1;

// Tested in this order, each exactly and case-sensitively.
constexpr DonorRule kDonorRules[] = {
    {"uce", kNoCap},
    {"uc1", 10},
    {"uc5", 50},
    {"uc9", 90},
};

// The rule for a donor code, or null when the code is no donor code.
const DonorRule* donorRuleFor(const XString& code) {
    for (const DonorRule& rule : kDonorRules)
        if (code == rule.code) return &rule;
    return nullptr;
}

// The report texts are listed once, as pieces, and walked twice: to measure
// the text, then to copy it into one block made for it, rather than growing
// it line by line (its worth: the optimisations' table in docs/developing.md).

constexpr int kNumberRoom = 11;  // "-2147483648"

// Decimal as "%d" writes it (a minus sign when negative, no leading zeros or
// blanks), without a terminator; its length.
int formatNumber(std::int32_t value, char* out) {
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    char reversed[kNumberRoom];
    int digits = 0;
    do {
        reversed[digits++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    int length = 0;
    if (value < 0) out[length++] = '-';
    while (digits) out[length++] = reversed[--digits];
    return length;
}

// The pieces of text are literals: their lengths are known where they are
// listed.
class TextLength {
public:
    template <std::size_t N>
    void text(const char (&)[N]) {
        length_ += N - 1;
    }
    void number(std::int32_t value) {
        char digits[kNumberRoom];
        length_ += static_cast<std::size_t>(formatNumber(value, digits));
    }
    int length() const { return static_cast<int>(length_); }

private:
    std::size_t length_ = 0;
};

class TextCopy {
public:
    explicit TextCopy(char* block) : next_(block) {}
    template <std::size_t N>
    void text(const char (&piece)[N]) {
        std::memcpy(next_, piece, N - 1);
        next_ += N - 1;
    }
    void number(std::int32_t value) { next_ += formatNumber(value, next_); }

private:
    char* next_;
};

// The text that `pieces` lists, built in one block.
template <class Pieces>
XString textOf(const Pieces& pieces) {
    TextLength measure;
    pieces(measure);
    XString text;
    TextCopy copy(text.resizedBuffer(measure.length()));
    pieces(copy);
    return text;
}

// The reports' texts are frozen: players and their tools read them byte for
// byte, spelling ("Configurazione"), the blank before "\r\r" and the version
// included. RunVersion.EveryTextThatNamesTheVersionNamesTheProjectVersion
// fails when the project's version moves away from the one they name.
template <class Out>
void configurationPieces(Out& out, int shipNumber, std::int16_t crewReserve) {
    out.text("-(c0000) Drask version 0.50 active.\r\r");
    out.text("As requested from ship ID#");
    out.number(shipNumber);
    out.text("Configurazione CrewRes : ");
    out.number(crewReserve);
    out.text("\r");
}

XString configurationReport(int shipNumber, std::int16_t crewReserve) {
    return textOf([=](auto& out) { configurationPieces(out, shipNumber, crewReserve); });
}

template <class Out>
void transferHeaderPieces(Out& out) {
    out.text("-(z0000) Drask version 0.50 \r\r");
}

template <class Out>
void transferLinePieces(Out& out, int donor, std::int32_t amount, int requester) {
    out.text("Ship ID#");
    out.number(donor);
    out.text(" give ");
    out.number(amount);
    out.text(" of crew to ship ID#");
    out.number(requester);
    out.text("\r");
}

// Crew, complements and what is missing are worked out in 32 bits, which
// hold every value of the unsigned 16-bit fields and of the reserve, so that
// nothing wraps: a requester never ends above its complement, nor a donor
// below its reserve. On values up to 32767 this gives what 16 bits give.
using CrewCount = std::int32_t;

// The crew a donor gives: what it has above the reserve, no more than is
// missing and no more than its rule's cap. A negative reserve counts as 0 so
// that no donor ever gives more crew than it has.
CrewCount donorAmount(const SHIPDATA& donor, const DonorRule& rule, std::int16_t crewReserve, CrewCount missing) {
    CrewCount reserve = crewReserve < 0 ? 0 : crewReserve;
    CrewCount available = donor.crew > reserve ? donor.crew - reserve : 0;
    CrewCount amount = available < missing ? available : missing;
    if (rule.cap != kNoCap && amount > rule.cap) amount = rule.cap;
    return amount;
}

// A slot of owner 0 holds no ship: it neither asks, nor gives, nor is told.
bool holdsShip(const SHIPDATA& ship) { return ship.owner != 0; }

bool samePlace(const SHIPDATA& a, const SHIPDATA& b) { return a.owner == b.owner && a.x == b.x && a.y == b.y; }

// What one donor gave to a request, for the request's report.
struct Donation {
    int donor;
    CrewCount amount;
};

// Moves crew from the donors at ship i's place to it, in the table and
// through the outlets, and notes in `donations` who gave what, in ship
// order; the number of donors noted. A donor at its reserve gives 0 and is
// named all the same.
int moveCrew(SHIPDATA* ships, int i, std::int16_t crewReserve, CrewCount missing, Donation* donations,
             CrewPassOutlets& outlets) {
    SHIPDATA& requester = ships[i];
    CrewCount given = 0;
    int donors = 0;
    for (int j = 1; j <= kShipCount && missing > 0; ++j) {
        SHIPDATA& donor = ships[j];
        // The requester holds a ship, so an empty slot is never at its place.
        if (!samePlace(donor, requester)) continue;
        const DonorRule* rule = donorRuleFor(donor.code);
        if (!rule) continue;
        CrewCount amount = donorAmount(donor, *rule, crewReserve, missing);
        donor.crew = static_cast<std::uint16_t>(donor.crew - amount);
        outlets.storeShip(j, donor);
        missing -= amount;
        given += amount;
        donations[donors++] = Donation{j, amount};
    }
    if (donors == 0) return 0;
    // At most what was missing: the sum stays within the complement.
    requester.crew = static_cast<std::uint16_t>(requester.crew + given);
    outlets.storeShip(i, requester);
    return donors;
}

// Serves ship i's request for crew from the donors at its place.
void serveRequest(SHIPDATA* ships, int i, std::int16_t crewReserve, OUTMESS& report, CrewPassOutlets& outlets) {
    SHIPDATA& requester = ships[i];
    std::uint16_t complement = 0;
    // Without a hull record there is no complement to fill: nothing happens.
    if (!outlets.hullCrew(requester.hull, complement)) return;
    CrewCount missing = CrewCount{complement} - CrewCount{requester.crew};
    if (missing <= 0) return;

    Donation donations[kShipCount];
    int donors = moveCrew(ships, i, crewReserve, missing, donations, outlets);
    if (donors == 0) return;
    report.text = textOf([&donations, donors, i](auto& out) {
        transferHeaderPieces(out);
        for (int d = 0; d < donors; ++d) transferLinePieces(out, donations[d].donor, donations[d].amount, i);
    });
    outlets.sendReport(report);
}

}  // namespace

void runCrewPass(SHIPDATA* ships, std::int16_t crewReserve, OUTMESS& report, CrewPassOutlets& outlets) {
    for (int i = 1; i <= kShipCount; ++i) {
        outlets.visiting(i);
        const SHIPDATA& ship = ships[i];
        if (!holdsShip(ship)) continue;
        report.player = ship.owner;
        if (equalsNoCase(ship.code, kConfigurationCode)) {
            report.text = configurationReport(i, crewReserve);
            outlets.sendReport(report);
        } else if (ship.code == kCrewRequestCode) {
            serveRequest(ships, i, crewReserve, report, outlets);
        }
    }
}
