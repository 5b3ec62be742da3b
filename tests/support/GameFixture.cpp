/*
 * Builds the host's game files as byte vectors, writes them into a scratch game folder and decodes
 * them again for comparison. Every multi-byte number is stored low byte first at the offsets of
 * the header file, so the builders and the readers must agree on them. GameFixture joins the
 * parts: its constructor makes the folders, writeGame fills them, and runDrask then works on them.
 * The expected console and log texts and the journal cut stand beside these as helpers for judging
 * or preparing a run.
 */
#include "GameFixture.h"

#include <cstdio>

namespace {

// Sets the length of the ship file and also the number of Debug lines in completeRunConsole, so
// the two change together.
constexpr int kFixtureShips = 500;
constexpr int kFixtureHulls = 120;

// The low bit is forced on, so filler is odd and never zero: offset 0 gives 11, offset 1 gives 48
// | 1 = 49.
std::uint8_t fillerAt(std::size_t offset) { return static_cast<std::uint8_t>((offset * 37 + 11) | 1); }

}  // namespace

// Ships count from 1 and follow a two-byte header: ship 1 starts at 2, ship 3 at 2 + 2 * 107 =
// 216.
std::size_t fixtureShipOffset(int n) { return 2 + static_cast<std::size_t>(n - 1) * kFixtureShipRecord; }

// The order matters: filler goes everywhere, then every slot is emptied, then the listed ships are
// laid over that. Ship numbers must lie in 1 to 500, and when one is listed twice the later entry
// wins.
Bytes shipFileBytes(const std::vector<FixtureShip>& ships) {
    Bytes file(2 + kFixtureShips * kFixtureShipRecord);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = fillerAt(i);
    for (int n = 1; n <= kFixtureShips; ++n) {
        std::size_t at = fixtureShipOffset(n);
        putUInt16(file, at + kFixtureShipOwner, 0);
        file[at + kFixtureShipCode] = 0;
    }
    for (const FixtureShip& s : ships) {
        std::size_t at = fixtureShipOffset(s.number);
        putUInt16(file, at + kFixtureShipOwner, s.owner);
        for (std::size_t k = 0; k < 3; ++k)
            file[at + kFixtureShipCode + k] = k < s.code.size() ? static_cast<std::uint8_t>(s.code[k]) : fillerAt(k);
        // The zero ends a short code and the filler after it stays: "A" is stored as 65, 0, 85. A
        // code of three bytes has no terminator.
        if (s.code.size() < 3) file[at + kFixtureShipCode + s.code.size()] = 0;
        putUInt16(file, at + kFixtureShipX, s.x);
        putUInt16(file, at + kFixtureShipY, s.y);
        putUInt16(file, at + kFixtureShipHull, s.hull);
        putUInt16(file, at + kFixtureShipCrew, s.crew);
        // A name that fills its field: reading trims trailing white space, so
        // a name ending in filler that happens to be white space would not
        // come back byte for byte when the record is written.
        char name[21];
        std::snprintf(name, sizeof name, "Ship %03d-----------", s.number);
        for (std::size_t k = 0; k < 20; ++k) file[at + kFixtureShipName + k] = static_cast<std::uint8_t>(name[k]);
    }
    return file;
}

// The inverse of fixtureShipOffset: offset 257 is 255 past the header, and 255 / 107 leaves 41, so
// it reads "ship 3, byte 41", the crew field.
std::string shipFieldAt(std::size_t offset) {
    if (offset < 2) return "header";
    return "ship " + std::to_string((offset - 2) / kFixtureShipRecord + 1) + ", byte " +
           std::to_string((offset - 2) % kFixtureShipRecord);
}

// A file too short for ship n makes getUInt16 throw, while the setter below would lengthen it.
std::uint16_t shipCrewIn(const Bytes& shipFile, int n) {
    return getUInt16(shipFile, fixtureShipOffset(n) + kFixtureShipCrew);
}

void setShipCrewIn(Bytes& shipFile, int n, std::uint16_t crew) {
    putUInt16(shipFile, fixtureShipOffset(n) + kFixtureShipCrew, crew);
}

// Hull records have no header, so hull 3 starts at 120 and its crew lies at 162. Entries of
// `crews` past the 120th are ignored.
Bytes hullFileBytes(const std::vector<std::uint16_t>& crews) {
    Bytes file(kFixtureHulls * kFixtureHullRecord, 0);
    for (int n = 1; n <= kFixtureHulls; ++n) {
        std::size_t at = static_cast<std::size_t>(n - 1) * kFixtureHullRecord;
        std::snprintf(reinterpret_cast<char*>(&file[at]), 30, "Hull %d", n);
        std::uint16_t crew = static_cast<std::size_t>(n) <= crews.size() ? crews[n - 1] : 0;
        putUInt16(file, at + kFixtureHullCrew, crew);
    }
    return file;
}

std::string transferHeaderText() { return "-(z0000) Drask version 0.50 \r\r"; }

std::string transferLineText(int donor, int amount, int requester) {
    return "Ship ID#" + std::to_string(donor) + " give " + std::to_string(amount) + " of crew to ship ID#" +
           std::to_string(requester) + "\r";
}

// Each character is stored 13 higher, so "A" (65) becomes 78 and "\r" becomes 26; messagesIn takes
// the 13 off again. Nothing separates the texts, so only the pointer entries tell where one ends.
Bytes messageTextBytes(const std::vector<FixtureMessage>& messages) {
    Bytes bytes;
    for (const FixtureMessage& m : messages)
        for (char c : m.text) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) + 13));
    return bytes;
}

Bytes messagePointerBytes(const std::vector<FixtureMessage>& messages) {
    Bytes bytes;
    appendUInt16(bytes, static_cast<std::uint16_t>(messages.size()));
    // Offsets count from 1: texts of 31 and 50 bytes get offsets 1 and 32, in a pointer file of 2
    // + 2 * 8 = 18 bytes.
    std::uint32_t offset = 1;
    for (const FixtureMessage& m : messages) {
        appendUInt16(bytes, m.player);
        appendUInt32(bytes, offset);
        appendUInt16(bytes, static_cast<std::uint16_t>(m.text.size()));
        offset += static_cast<std::uint32_t>(m.text.size());
    }
    return bytes;
}

GameFixture::GameFixture(TempDir::Reach reach) : work(reach) { makeDirectory(work.file("game")); }

// Replaces these five files whole and touches nothing else, so settings, a log or a journal from
// an earlier run stay. The two zero bytes of messpnt.tmp are a message count of 0.
void GameFixture::writeGame(const std::vector<FixtureShip>& ships, const std::vector<std::uint16_t>& hullCrews) {
    writeTextFile(gameFile("gen.hst"), "");
    writeBytes(gameFile("ship.hst"), shipFileBytes(ships));
    writeBytes(gameFile("hullspec.dat"), hullFileBytes(hullCrews));
    writeBytes(gameFile("mess.tmp"), {});
    writeBytes(gameFile("messpnt.tmp"), {0, 0});
}

void GameFixture::writeCrewReserve(int reserve) {
    writeSettings("[Drask 0.50]\nCrewRes=" + std::to_string(reserve) + "\n");
}

// The reserve is shown as an unsigned 16-bit number, so -1 is expected as 65535, here and in the
// log.
std::string completeRunConsole(int reserve) {
    std::string console = "Drask versione 0.50\nBy Quentarolo\n\nUsing game as game host directory\n";
    console += "CrewRes used: " + std::to_string(static_cast<std::uint16_t>(reserve)) + " \n";
    for (int n = 1; n <= kFixtureShips; ++n) console += "Debug: " + std::to_string(n) + "\n";
    return console;
}

std::string completeRunLog(int reserve) {
    return "Drask 0.50 started...\nAt game directory game\nUsing " +
           std::to_string(static_cast<std::uint16_t>(reserve)) + " ad CrewRes parameter.\n";
}

// False means fewer than ten bytes, or fewer than the length stated in bytes 6 to 9. A journal
// already at that length gives true and keeps its bytes.
bool unmarkJournalAt(const std::string& path) {
    Bytes journal = readBytes(path);
    if (journal.size() < 10) return false;
    // The top byte is widened before the shift, since 128 or more shifted by 24 does not fit an
    // int.
    std::size_t length = journal[6] | (journal[7] << 8) | (journal[8] << 16) | (std::size_t{journal[9]} << 24);
    if (length > journal.size()) return false;
    journal.resize(length);
    writeBytes(path, journal);
    return true;
}

std::vector<FixtureMessage> messagesIn(const Bytes& texts, const Bytes& pointers) {
    std::vector<FixtureMessage> messages;
    if (pointers.size() < 2) return messages;
    std::size_t count = pointers[0] | (pointers[1] << 8);
    // The file's size also bounds the loop: a count of 3 in a file of 18 bytes gives two messages.
    for (std::size_t k = 0; k < count && 2 + 8 * (k + 1) <= pointers.size(); ++k) {
        const std::uint8_t* e = pointers.data() + 2 + 8 * k;
        std::uint16_t player = static_cast<std::uint16_t>(e[0] | (e[1] << 8));
        std::size_t offset = e[2] | (e[3] << 8) | (e[4] << 16) | (std::size_t{e[5]} << 24);
        std::size_t length = e[6] | (e[7] << 8);
        std::string text;
        // An entry that points outside the text file keeps its place in the list, with its text
        // cut short or empty.
        for (std::size_t b = 0; b < length && offset >= 1 && offset - 1 + b < texts.size(); ++b)
            text.push_back(static_cast<char>(texts[offset - 1 + b] - 13));
        messages.push_back(FixtureMessage{player, text});
    }
    return messages;
}

bool operator==(const FixtureMessage& a, const FixtureMessage& b) { return a.player == b.player && a.text == b.text; }

