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

constexpr int kNumberRoom = 6;  // "-32768"

// Signed 16-bit decimal as "%d" writes it (a minus sign when negative, no
// leading zeros or blanks), without a terminator; its length.
int formatNumber(std::int16_t value, char* out) {
    int v = value;
    unsigned magnitude = static_cast<unsigned>(v < 0 ? -v : v);
    char reversed[kNumberRoom];
    int digits = 0;
    do {
        reversed[digits++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    int length = 0;
    if (v < 0) out[length++] = '-';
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
    void number(std::int16_t value) {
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
    void number(std::int16_t value) { next_ += formatNumber(value, next_); }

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

std::int16_t sixteenBits(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// The reports' texts are frozen: players and their tools read them byte for
// byte, spelling ("Configurazione"), the blank before "\r\r" and the version
// included. RunVersion.EveryTextThatNamesTheVersionNamesTheProjectVersion
// fails when the project's version moves away from the one they name.
template <class Out>
void configurationPieces(Out& out, int shipNumber, std::int16_t crewReserve) {
    out.text("-(c0000) Drask version 0.50 active.\r\r");
    out.text("As requested from ship ID#");
    out.number(sixteenBits(shipNumber));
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
void transferLinePieces(Out& out, int donor, std::int16_t amount, int requester) {
    out.text("Ship ID#");
    out.number(sixteenBits(donor));
    out.text(" give ");
    out.number(amount);
    out.text(" of crew to ship ID#");
    out.number(sixteenBits(requester));
    out.text("\r");
}

// The crew a donor gives: what it has above the reserve, no more than is
// missing and no more than its rule's cap. A negative reserve counts as 0 so
// that no donor ever gives more crew than it has.
std::int16_t donorAmount(const SHIPDATA& donor, const DonorRule& rule, std::int16_t crewReserve,
                         std::int16_t missing) {
    std::int16_t reserve = crewReserve < 0 ? std::int16_t{0} : crewReserve;
    std::int16_t available = sixteenBits(donor.crew - reserve);
    if (available < 0) available = 0;
    std::int16_t amount = available < missing ? available : missing;
    if (rule.cap != kNoCap && amount > rule.cap) amount = rule.cap;
    return amount;
}

bool samePlace(const SHIPDATA& a, const SHIPDATA& b) { return a.owner == b.owner && a.x == b.x && a.y == b.y; }

// What one donor gave to a request, for the request's report.
struct Donation {
    int donor;
    std::int16_t amount;
};

// Moves crew from the donors at ship i's place to it, in the table and
// through the outlets, and notes in `donations` who gave what, in ship
// order; the number of donors noted. A donor at its reserve gives 0 and is
// named all the same.
int moveCrew(SHIPDATA* ships, int i, std::int16_t crewReserve, std::int16_t missing, Donation* donations,
             CrewPassOutlets& outlets) {
    SHIPDATA& requester = ships[i];
    std::uint16_t given = 0;
    int donors = 0;
    for (int j = 1; j <= kShipCount && missing > 0; ++j) {
        SHIPDATA& donor = ships[j];
        if (!samePlace(donor, requester)) continue;
        const DonorRule* rule = donorRuleFor(donor.code);
        if (!rule) continue;
        std::int16_t amount = donorAmount(donor, *rule, crewReserve, missing);
        donor.crew = static_cast<std::uint16_t>(donor.crew - amount);
        outlets.storeShip(j, donor);
        missing = sixteenBits(missing - amount);
        given = static_cast<std::uint16_t>(given + amount);
        donations[donors++] = Donation{j, amount};
    }
    if (donors == 0) return 0;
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
    std::int16_t missing = sixteenBits(complement - requester.crew);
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
        report.player = ship.owner;
        if (equalsNoCase(ship.code, kConfigurationCode)) {
            report.text = configurationReport(i, crewReserve);
            outlets.sendReport(report);
        } else if (ship.code == kCrewRequestCode) {
            serveRequest(ships, i, crewReserve, report, outlets);
        }
    }
}
