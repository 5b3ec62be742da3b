#include "CrewTransferPass.h"

#include <cstring>
#include <new>

namespace {

// The report texts are listed once, as pieces, and walked twice: to measure
// the text, then to copy it into one block made for it. Worth about 5% of the
// worst-case run (250 reports of 250 lines) against appending line by line.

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

// A donor written back before the requester, remembered so that its crew can
// be put back if the requester cannot be written.
struct Gift {
    int donor;
    std::int16_t amount;
    std::uint16_t crewBefore;  // what the donor had; putting it back is the same however often it is done
};

// Puts a ship's crew back to what it was and stores the record again, so that
// a failed write leaves no crew created or destroyed on disk.
void undoCrewChange(SHIPDATA& ship, int shipNumber, std::uint16_t crewBefore, CrewPassOutlets& outlets) {
    ship.crew = crewBefore;
    outlets.storeShip(shipNumber, ship);
}

// The ships a request has changed on disk so far, so that they can be put
// back when the request cannot be completed. It lives in memory for one
// request only; the run as a whole is guarded by the rollback journal.
class RequestUndoList {
public:
    explicit RequestUndoList(SHIPDATA* ships) : ships_(ships) {}
    // Ship n is about to be stored; until done() its record on disk may hold
    // anything between its crew before and the new crew.
    void storing(int n, std::uint16_t crewBefore) {
        inFlight_ = n;
        inFlightCrew_ = crewBefore;
    }
    void done() { inFlight_ = 0; }
    void gave(int donor, std::int16_t amount, std::uint16_t crewBefore) {
        gifts_[giftCount_++] = Gift{donor, amount, crewBefore};
    }
    int giftCount() const { return giftCount_; }
    const Gift& gift(int g) const { return gifts_[g]; }

    // Every donor that gave takes its crew back, and a record whose write was
    // cut short gets its old crew again.
    void undoAll(CrewPassOutlets& outlets) {
        if (inFlight_) undoCrewChange(ships_[inFlight_], inFlight_, inFlightCrew_, outlets);
        inFlight_ = 0;
        for (int g = 0; g < giftCount_; ++g)
            undoCrewChange(ships_[gifts_[g].donor], gifts_[g].donor, gifts_[g].crewBefore, outlets);
        giftCount_ = 0;
    }

    // The same when the text type has run out of memory, also half-way
    // through undoAll: each record is tried in turn, as the unwinding has just
    // given back the blocks of the operation that failed.
    void undoAllWithoutMemory(CrewPassOutlets& outlets) noexcept {
        if (inFlight_) tryUndo(inFlight_, inFlightCrew_, outlets);
        for (int g = 0; g < giftCount_; ++g) tryUndo(gifts_[g].donor, gifts_[g].crewBefore, outlets);
    }

private:
    void tryUndo(int n, std::uint16_t crew, CrewPassOutlets& outlets) noexcept {
        try {
            undoCrewChange(ships_[n], n, crew, outlets);
        } catch (...) {
            // Nothing more can be done for this record.
        }
    }

    SHIPDATA* ships_;
    Gift gifts_[kShipCount];
    int giftCount_ = 0;
    int inFlight_ = 0;
    std::uint16_t inFlightCrew_ = 0;
};

// Moves crew from the donors at ship i's place to it, on disk and in the
// table; true when some crew arrived. The undo list tells who gave.
bool moveCrew(SHIPDATA* ships, int i, std::int16_t crewReserve, std::int16_t missing, RequestUndoList& undoList,
              CrewPassOutlets& outlets) {
    SHIPDATA& requester = ships[i];
    std::uint16_t given = 0;
    for (int j = 1; j <= kShipCount && missing > 0; ++j) {
        SHIPDATA& donor = ships[j];
        if (!samePlace(donor, requester)) continue;
        const DonorRule* rule = donorRuleFor(donor.code);
        if (!rule) continue;
        std::int16_t amount = donorAmount(donor, *rule, crewReserve, missing);
        std::uint16_t crewBefore = donor.crew;
        undoList.storing(j, crewBefore);
        donor.crew = static_cast<std::uint16_t>(donor.crew - amount);
        if (!outlets.storeShip(j, donor)) {
            // A donor that cannot be written gives nothing and is not named.
            undoCrewChange(donor, j, crewBefore, outlets);
            undoList.done();
            continue;
        }
        undoList.done();
        missing = sixteenBits(missing - amount);
        given = static_cast<std::uint16_t>(given + amount);
        undoList.gave(j, amount, crewBefore);
    }
    if (undoList.giftCount() == 0) return false;

    std::uint16_t crewBefore = requester.crew;
    undoList.storing(i, crewBefore);
    requester.crew = static_cast<std::uint16_t>(requester.crew + given);
    if (!outlets.storeShip(i, requester)) {
        // The crew could not arrive: the donors take theirs back, and no
        // report tells of a transfer that did not happen.
        undoList.undoAll(outlets);
        return false;
    }
    undoList.done();
    return true;
}

// Serves ship i's request for crew from the donors at its place.
void serveRequest(SHIPDATA* ships, int i, std::int16_t crewReserve, OUTMESS& report, CrewPassOutlets& outlets) {
    SHIPDATA& requester = ships[i];
    std::uint16_t complement = 0;
    // Without a hull record there is no complement to fill: nothing happens.
    if (!outlets.hullCrew(requester.hull, complement)) return;
    std::int16_t missing = sixteenBits(complement - requester.crew);
    if (missing <= 0) return;

    RequestUndoList undoList(ships);
    try {
        if (!moveCrew(ships, i, crewReserve, missing, undoList, outlets)) return;
    } catch (...) {
        // Out of memory half-way (building a path, a field buffer): the run
        // ends, but not with donors' crew gone and the requester without it.
        undoList.undoAllWithoutMemory(outlets);
        throw;
    }

    report.text = textOf([&undoList, i](auto& out) {
        transferHeaderPieces(out);
        for (int g = 0; g < undoList.giftCount(); ++g)
            transferLinePieces(out, undoList.gift(g).donor, undoList.gift(g).amount, i);
    });
    outlets.sendReport(report);
}

}  // namespace

const DonorRule* donorRuleFor(const XString& code) {
    for (const DonorRule& rule : kDonorRules)
        if (code == rule.code) return &rule;
    return nullptr;
}

XString configurationReport(int shipNumber, std::int16_t crewReserve) {
    return textOf([=](auto& out) { configurationPieces(out, shipNumber, crewReserve); });
}

XString transferReportHeader() {
    return textOf([](auto& out) { transferHeaderPieces(out); });
}

XString transferReportLine(int donor, std::int16_t amount, int requester) {
    return textOf([=](auto& out) { transferLinePieces(out, donor, amount, requester); });
}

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
