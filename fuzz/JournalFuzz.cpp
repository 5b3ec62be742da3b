// The rollback journal's decoder and judgement on any bytes. The first byte
// says what the harness makes right before decoding, so that the fuzzer gets
// past the checks it could hardly meet by chance: bit 0 puts the prefix's
// journal length right, bit 1 appends the checksum of the bytes (the rest of
// the input) instead of taking the input's own last bytes as one, bit 2
// judges it as a journal of the turn its prefix names. Both go through the
// journal's own field lists and checksum, so the harness follows the format
// as it changes. A journal that decodes must keep everything it points to
// inside its bytes; every reading is judged, and a pending one's rollback
// decided against a game made from its own images, then decided again on
// what it left, which must change nothing more.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FieldCodec.h"
#include "FuzzSupport.h"
#include "ImageRollback.h"
#include "JournalFindings.h"
#include "JournalJudgement.h"
#include "JournalSupport.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void putJournalLength(std::vector<std::uint8_t>& journal, std::size_t length) {
    if (journal.size() < kFrozenPrefixSize) return;
    JournalPrefix prefix{};
    ByteFieldReader reader(journal.data(), kFrozenPrefixSize);
    journalPrefixFields(reader, prefix);
    prefix.journalLength = static_cast<std::uint32_t>(length);
    ByteFieldWriter writer(journal.data(), kFrozenPrefixSize);
    journalPrefixFields(writer, prefix);
}

platform::FileBytes fileBytesOf(const std::vector<std::uint8_t>& bytes) {
    platform::FileBytes file;
    file.bytes.reset(new unsigned char[bytes.size() + 1]);
    file.size = bytes.size();
    std::copy(bytes.begin(), bytes.end(), file.bytes.get());
    return file;
}

// Whether [from, from + size) lies inside the journal's bytes.
bool inside(const JournalContents& contents, const unsigned char* from, std::size_t size) {
    const unsigned char* start = contents.bytes.bytes.get();
    return from >= start && from <= start + contents.bytes.size &&
           size <= static_cast<std::size_t>(start + contents.bytes.size - from);
}

// The host files as the journal's run left them: its images after, its
// reports appended.
RollbackInputs gameLeftBy(const JournalContents& journal) {
    RollbackInputs now;
    std::size_t shipSize = journal.body.shipFileLength < (1u << 20) ? journal.body.shipFileLength : 0;
    std::vector<std::uint8_t> ships(shipSize, 0);
    JournalWalk walk(journal);
    ShipImages ship;
    while (walk.nextShip(ship)) {
        std::size_t at = static_cast<std::size_t>(shipOffset(ship.shipNumber));
        if (at + kShipRecordSize <= ships.size())
            std::memcpy(ships.data() + at, ship.image(ship.finalImage), kShipRecordSize);
    }
    now.ships = fileBytesOf(ships);
    std::uint32_t pointers = journal.body.pointerFileLength;
    if (pointers != kAbsentFile && journal.pointerBytes)
        now.pointers = fileBytesOf(std::vector<std::uint8_t>(journal.pointerBytes, journal.pointerBytes + pointers));
    now.pointersThere = pointers != kAbsentFile;
    std::size_t texts = journal.body.textFileLength < (1u << 20) ? journal.body.textFileLength : 0;
    now.texts = fileBytesOf(std::vector<std::uint8_t>(texts, 0));
    now.textsThere = journal.body.textFileLength != kAbsentFile;
    return now;
}

// The files as the rollback `plan` leaves `now`.
RollbackInputs appliedTo(const RollbackInputs& now, const RollbackPlan& plan) {
    RollbackInputs left;
    std::vector<std::uint8_t> ships(now.ships.bytes.get(), now.ships.bytes.get() + now.ships.size);
    for (int r = 0; r < plan.restoreCount; ++r)
        std::memcpy(ships.data() + shipOffset(plan.restores[r].shipNumber), plan.restores[r].image, kShipRecordSize);
    left.ships = fileBytesOf(ships);
    const ReportRemoval& m = plan.messages;
    std::vector<std::uint8_t> pointers(now.pointers.bytes.get(), now.pointers.bytes.get() + now.pointers.size);
    if (m.rewritePointers || m.cutPointers)
        pointers.assign(m.pointers.bytes.get(), m.pointers.bytes.get() + m.pointers.size);
    left.pointers = fileBytesOf(pointers);
    std::vector<std::uint8_t> texts(now.texts.bytes.get(), now.texts.bytes.get() + now.texts.size);
    if (m.cutTexts) texts.resize(m.textLength);
    left.texts = fileBytesOf(texts);
    left.pointersThere = now.pointersThere;
    left.textsThere = now.textsThere;
    return left;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    std::uint8_t make = input.byte();
    const std::uint8_t* rest = nullptr;
    std::size_t length = input.rest(rest);
    std::vector<std::uint8_t> journal(rest, rest + length);
    if (make & 1) putJournalLength(journal, journal.size() + ((make & 2) ? kJournalChecksumSize : 0));
    if (make & 2) {
        journal.resize(journal.size() + kJournalChecksumSize);
        fuzz::putJournalChecksum(journal);
    }

    JournalContents contents;
    JournalReading reading = readJournalBytes(fileBytesOf(journal), contents);
    HostFileStates now;
    now.turnLength = (make & 4) ? contents.prefix.turnLength : 7;
    now.turnChecksum = (make & 4) ? contents.mark.turnChecksum : 1;
    now.turnPrefixChecksum = (make & 4) ? contents.prefix.turnChecksum : 1;
    JournalFinding finding = judgeJournal(reading, contents, now);
    require(findingRow(finding).action != JournalAction::kStopNoReadableFile);
    if (reading != JournalReading::kWhole) return 0;

    require(contents.bytes.size == journal.size());
    if (contents.pointerBytes) require(inside(contents, contents.pointerBytes, contents.body.pointerFileLength));
    JournalWalk walk(contents);
    ShipImages ship;
    while (walk.nextShip(ship)) require(inside(contents, ship.before, (std::size_t(ship.imageCount) + 1) * kShipRecordSize));
    JournalReport report;
    while (walk.nextReport(report)) require(inside(contents, report.encoded, report.length));

    RollbackPlan plan;
    RollbackInputs game = gameLeftBy(contents);
    // A completed run's records judged on the ship file it left.
    int changedShip = 0;
    judgeJournal(reading, contents, now, ShipBytesNow{game.ships.bytes.get(), game.ships.size}, &changedShip);
    require(changedShip >= 0 && changedShip <= kShipCount);
    decideRollback(contents, game, plan);
    for (int r = 0; r < plan.restoreCount; ++r) require(inside(contents, plan.restores[r].image, kShipRecordSize));
    if (plan.verdict != RollbackVerdict::kPutBack) return 0;
    // Applying twice is applying once.
    RollbackInputs left = appliedTo(game, plan);
    RollbackPlan again;
    decideRollback(contents, left, again);
    require(again.verdict == RollbackVerdict::kPutBack && again.changesNothing());
    return 0;
}
