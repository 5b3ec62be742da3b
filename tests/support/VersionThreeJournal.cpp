/*
 * Builds a journal as bytes in memory: a fixed header, a body describing the files before the run,
 * the ships written and the reports, then a checksum over all of it. Given the files after the
 * run, it appends a closing mark whose checksum continues from the journal's. Integers go through
 * one little-endian writer, so the layout doesn't depend on the host's byte order.
 */
#include "VersionThreeJournal.h"

#include "GameFixture.h"

namespace {

// Low byte first, and bits above `width` bytes are dropped: put(out, 3, 2) appends 03 00.
void put(Bytes& out, std::uint64_t value, int width) {
    for (int k = 0; k < width; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

void putFile(Bytes& out, const Bytes& file) {
    put(out, file.size(), 4);
    put(out, versionThreeChecksum(file), 8);
}

}  // namespace

std::uint64_t versionThreeChecksum(const Bytes& bytes, std::uint64_t sum) {
    auto mix = [&sum](std::uint64_t word) {
        sum ^= word;
        sum = ((sum << 29) | (sum >> 35)) * 0x9E3779B97F4A7C15ull;
    };
    std::size_t at = 0;
    for (; bytes.size() - at >= 8; at += 8) {
        std::uint64_t word = 0;
        for (int k = 7; k >= 0; --k) word = (word << 8) | bytes[at + std::size_t(k)];
        mix(word);
    }
    // Each leftover byte is mixed as a word of its own, so 11 bytes take one full word and three
    // single ones.
    for (; at < bytes.size(); ++at) mix(bytes[at]);
    return sum;
}

std::uint32_t versionThreePrefixChecksum(const Bytes& turn) {
    std::uint64_t sum = versionThreeChecksum(turn);
    return static_cast<std::uint32_t>(sum ^ (sum >> 32));
}

Bytes versionThreeJournal(const VersionThreeRun& run, const VersionThreeFiles* after) {
    const VersionThreeFiles& before = run.before;
    Bytes body;
    putFile(body, before.ships);
    putFile(body, before.texts);
    putFile(body, before.pointers);
    put(body, run.writes.size(), 4);
    put(body, run.reports.size(), 4);
    body.insert(body.end(), before.pointers.begin(), before.pointers.end());
    for (const auto& [ship, image] : run.writes) {
        put(body, static_cast<std::uint64_t>(ship), 2);
        put(body, 1, 2);  // one image written
        put(body, 1, 2);  // and the ship ends with it
        // `ship` must have a record in before.ships; its old bytes go ahead of the new image.
        auto record = before.ships.begin() + static_cast<long>(fixtureShipOffset(ship));
        body.insert(body.end(), record, record + static_cast<long>(kFixtureShipRecord));
        body.insert(body.end(), image.begin(), image.end());
    }
    for (const auto& [player, text] : run.reports) {
        put(body, player, 2);
        put(body, text.size(), 2);
        // The sum wraps at 256: 'A' (65) is stored as 78, 250 as 7.
        for (char c : text) body.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) + 13));
    }
    Bytes journal;
    put(journal, 0x4C4E4A44, 4);  // "DJNL"
    put(journal, 3, 2);
    // 18 is the header's size (4+2+4+4+4) and 8 the checksum's; the mark is not counted.
    put(journal, 18 + body.size() + 8, 4);
    put(journal, before.turn.size(), 4);
    put(journal, versionThreePrefixChecksum(before.turn), 4);
    journal.insert(journal.end(), body.begin(), body.end());
    std::uint64_t journalSum = versionThreeChecksum(journal);
    put(journal, journalSum, 8);
    if (!after) return journal;
    Bytes mark;
    put(mark, 0x454E4F44, 4);  // "DONE"
    put(mark, versionThreeChecksum(after->turn), 8);
    putFile(mark, after->ships);
    putFile(mark, after->texts);
    putFile(mark, after->pointers);
    journal.insert(journal.end(), mark.begin(), mark.end());
    // Starting from journalSum ties the mark to this very journal.
    put(journal, versionThreeChecksum(mark, journalSum), 8);
    return journal;
}
