// Writes the seed corpus of every fuzz target: make-fuzz-seeds DIR writes
// DIR/<target>/<seed> files, each a small well-formed or nearly well-formed
// input, so that fuzzing starts from the shapes the readers expect.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FieldCodec.h"
#include "JournalFormat.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// These sizes are written out here rather than taken from the readers' headers, so a change of
// format there has to be repeated here by hand.
constexpr std::size_t kShipRecord = 107;
constexpr std::size_t kShips = 500;
constexpr std::size_t kHullRecord = 60;

// Low byte first, whatever machine makes the seeds. The buffer grows with zeros to reach `at + 2`
// and never shrinks, so fields may be put in any order.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Puts the characters alone, with no terminator or padding; what follows them in the record stays
// as it was.
void putText(Bytes& b, std::size_t at, const std::string& text) {
    if (b.size() < at + text.size()) b.resize(at + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) b[at + i] = static_cast<std::uint8_t>(text[i]);
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Neither mkdir is checked: a folder that is already there is fine, and one that could not be made
// shows when fopen fails. The first seed that cannot be written in full ends the program with
// status 1.
void writeSeed(const std::string& dir, const std::string& target, const std::string& name, const Bytes& bytes) {
    std::string folder = dir + "/" + target;
    mkdir(dir.c_str(), 0777);
    mkdir(folder.c_str(), 0777);
    std::string path = folder + "/" + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || (bytes.size() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) ||
        std::fclose(out) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// A ship record at ship n's place: owner, code, position, hull, crew, name.
void putShip(Bytes& file, std::size_t n, std::uint16_t owner, const std::string& code, std::uint16_t x, std::uint16_t y,
             std::uint16_t crew) {
    // Ships count from 1 and follow a 2-byte header: ship 2 starts at 2 + 107 = 109, so its crew
    // lies at 109 + 41 = 150.
    std::size_t at = 2 + (n - 1) * kShipRecord;
    put16(file, at + 2, owner);
    putText(file, at + 4, code);
    put16(file, at + 13, x);
    put16(file, at + 15, y);
    put16(file, at + 19, 1);
    put16(file, at + 41, crew);
    putText(file, at + 45, "Seed ship");
}

void shipSeeds(const std::string& dir) {
    Bytes full(2 + kShips * kShipRecord, 0);
    putShip(full, 1, 3, "lcr", 10, 10, 5);
    putShip(full, 2, 3, "uce", 10, 10, 300);
    putShip(full, kShips, 4, "con", 1, 1, 9);
    writeSeed(dir, "ship_file", "full", full);
    writeSeed(dir, "ship_file", "empty", {});
    writeSeed(dir, "ship_file", "header-only", {0x01, 0x00});
    // 2 + 321 - 5 = 318 bytes: the header, two whole records and the first 102 bytes of the third.
    Bytes three(full.begin(), full.begin() + 2 + 3 * kShipRecord - 5);
    writeSeed(dir, "ship_file", "cut-in-record-three", three);
}

void specSeeds(const std::string& dir) {
    // Selector byte, record number, row, then the file.
    const std::size_t sizes[] = {kHullRecord, 36, 38, 66, 40};
    // In the order of the file table in the spec_files target, since `f` becomes the selector byte
    // there; `sizes` runs parallel to it.
    const char* names[] = {"hullspec", "beamspec", "torpspec", "engspec", "truehull"};
    for (std::uint8_t f = 0; f < 5; ++f) {
        Bytes file(3 * sizes[f], 0);
        // Bytes that differ along the record and from file to file, so that fields are not all
        // zero. The text then covers the first 11 of them.
        for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7 + f);
        putText(file, 0, "Seed record");
        // Record number 2 and row 1, each 16 bits with the low byte first. Three records were
        // made, so number 2 has a whole record on either side. The head alone, written below as
        // the "-empty" seed, gives a file of no bytes.
        Bytes head = {f, 2, 0, 1, 0};
        writeSeed(dir, "spec_files", names[f], join({head, file}));
        writeSeed(dir, "spec_files", std::string(names[f]) + "-empty", head);
    }
}

// Each character is stored 13 higher, so '-' (45) becomes 58. The length does not change, which
// lets the pointers below use the plain texts' sizes.
Bytes encoded(const std::string& plain) {
    Bytes b;
    for (char c : plain) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) + 13));
    return b;
}

// Length of mess.tmp, a choice byte, mess.tmp, messpnt.tmp.
Bytes messageInput(const Bytes& texts, const Bytes& pointers, std::uint8_t choice) {
    Bytes head;
    put16(head, 0, static_cast<std::uint16_t>(texts.size()));
    head.push_back(choice);
    return join({head, texts, pointers});
}

void messageSeeds(const std::string& dir) {
    std::string first = "-(r0000) First\r";
    std::string second = "-(r0000) Second message\r";
    Bytes texts = join({encoded(first), encoded(second)});
    Bytes pointers;
    // A 16-bit count, then 8 bytes for each message: a 16-bit number, a 32-bit offset and a 16-bit
    // length. Offsets count from 1: the first text takes 15 bytes, so the second begins at 16.
    put16(pointers, 0, 2);
    put16(pointers, 2, 1);
    put32(pointers, 4, 1);
    put16(pointers, 8, static_cast<std::uint16_t>(first.size()));
    put16(pointers, 10, 2);
    put32(pointers, 12, static_cast<std::uint32_t>(first.size() + 1));
    put16(pointers, 16, static_cast<std::uint16_t>(second.size()));
    writeSeed(dir, "messages", "two", messageInput(texts, pointers, 0));
    // The choice byte picks what the harness replaces and deletes. If its append makes three
    // messages, 0 puts a longer text in message 1 and then deletes message 1, while 3 puts "x" in
    // message 1 and deletes message 2.
    writeSeed(dir, "messages", "two-other-choice", messageInput(texts, pointers, 3));
    writeSeed(dir, "messages", "empty", messageInput({}, {}, 0));
    writeSeed(dir, "messages", "count-only", messageInput({}, {0, 0}, 0));
    Bytes beyond = pointers;
    // 900 messages claimed by a pointer file of 18 bytes, which holds two.
    put16(beyond, 0, 900);
    writeSeed(dir, "messages", "count-beyond-length", messageInput(texts, beyond, 1));
}

void settingsSeeds(const std::string& dir) {
    writeSeed(dir, "settings", "plain", join({{0}, text("[Drask 0.50]\nCrewRes=60\n")}));
    writeSeed(dir, "settings", "crlf-quotes",
              join({{0}, text("; settings\r\n[Other]\r\nCrewRes=1\r\n[Drask 0.50]\r\nCrewRes=\"70\"\r\n")}));
    writeSeed(dir, "settings", "no-key", join({{5}, text("[Drask 0.50]\nOther=1\n[Next]\nK=2\n")}));
    writeSeed(dir, "settings", "long-line",
              join({{0}, text("[Drask 0.50]\n" + std::string(300, 'x') + "CrewRes=5\nCrewRes=9\n")}));
    writeSeed(dir, "settings", "mixed-ends-long-value",
              join({{0}, text("[Other]\r\nPath=" + std::string(260, 'p') + "\n[Drask 0.50]\r\n;" +
                              std::string(254, 'c') + "K=1\nCrewRes=5\r")}));
    writeSeed(dir, "settings", "empty", {0x10});
}

// Edit lists for the whole run: selector, offset, length, bytes; or
// selector | 0x80 and the offset to cut at.
Bytes edit(std::uint8_t file, std::uint16_t offset, const std::string& bytes) {
    Bytes e = {file};
    put16(e, 1, offset);
    // The length is one byte, so an edit carries at most 255 bytes. `file` must stay below 0x80,
    // the bit that marks a cut.
    e.push_back(static_cast<std::uint8_t>(bytes.size()));
    return join({e, text(bytes)});
}

Bytes cut(std::uint8_t file, std::uint16_t offset) {
    Bytes e = {static_cast<std::uint8_t>(file | 0x80)};
    put16(e, 1, offset);
    return e;
}

void wholeRunSeeds(const std::string& dir) {
    writeSeed(dir, "whole_run", "unchanged", {});
    // Ship 12 (uc5) becomes another request; ship 9 turns into a "uc1".
    writeSeed(dir, "whole_run", "more-requests",
              join({edit(0, static_cast<std::uint16_t>(2 + 11 * kShipRecord + 4), "lcr"),
                    edit(0, static_cast<std::uint16_t>(2 + 8 * kShipRecord + 4), "uc1")}));
    // Keeps the header and ten whole records, so the base game's ships 12 and 40 fall away.
    writeSeed(dir, "whole_run", "short-ship-file", cut(0, 2 + 10 * kShipRecord));
    writeSeed(dir, "whole_run", "short-hull-file", cut(1, 3 * kHullRecord));
    // Sets the count to 16. The length is given to the string because the zero byte would
    // otherwise end it.
    writeSeed(dir, "whole_run", "messages-counted-beyond", join({edit(3, 0, std::string("\x10\x00", 2))}));
    // An edit overwrites and does not cut: this replaces the first 28 bytes, and whatever a longer
    // file holds after them stays.
    writeSeed(dir, "whole_run", "settings", edit(4, 0, "[Drask 0.50]\nCrewRes=-5\n\n\n\n\n"));
    // The journal that a stopped run leaves, untouched (an edit of no bytes),
    // with ship 3's crew changed since, cut short, and of another turn.
    const std::uint8_t journal = 6;
    writeSeed(dir, "whole_run", "journal-pending", edit(journal, 0, ""));
    writeSeed(dir, "whole_run", "journal-crew-changed-since",
              join({edit(0, static_cast<std::uint16_t>(2 + 2 * kShipRecord + 41), std::string("\x07\x00", 2)),
                    edit(journal, 0, "")}));
    // The harness then writes a matching checksum over the last of these 20 bytes, so the checksum
    // does not give the cut away.
    writeSeed(dir, "whole_run", "journal-cut", cut(journal, 20));
    writeSeed(dir, "whole_run", "journal-other-turn", join({edit(5, 0, "x"), edit(journal, 0, "")}));
}

// The journal target's input: the byte that tells the harness what to put
// right, then a journal that the journal's own encoder made for a small
// plan: two ships, one of them written twice, and a report, without its
// checksum when the harness is to append it.
Bytes journalInput(std::uint8_t make, bool withPointerFile, bool withReport) {
    Bytes ships(2 + kShips * kShipRecord, 0);
    putShip(ships, 1, 3, "lcr", 10, 10, 5);
    putShip(ships, 2, 3, "uce", 10, 10, 200);
    RunPlan plan;
    unsigned char image[kShipRecord];
    for (std::uint16_t crew : {120, 110}) {
        std::copy(ships.begin() + 2 + kShipRecord, ships.begin() + 2 + 2 * kShipRecord, image);
        image[41] = static_cast<unsigned char>(crew);
        image[42] = 0;
        plan.addShipWrite(2, image);
    }
    std::copy(ships.begin() + 2, ships.begin() + 2 + kShipRecord, image);
    image[41] = 95;
    plan.addShipWrite(1, image);
    if (withReport) plan.addReport(3, XString("-(z0000) Drask\rShip ID#2 give 90 of crew to ship ID#1\r"));
    Bytes pointerFile = {0, 0};
    JournalSource source;
    source.before.turnLength = 40;
    source.before.turnChecksum = 0x1234567890ABCDEFull;
    source.before.turnPrefixChecksum = 0x12345678;
    source.before.ships = FileState{static_cast<std::uint32_t>(ships.size()), 1};
    source.before.texts = FileState{withPointerFile ? 0u : kAbsentFile, kAbsentChecksum};
    source.before.pointers = FileState{withPointerFile ? 2u : kAbsentFile, 2};
    source.shipBytes = ships.data();
    source.shipSize = ships.size();
    source.pointerBytes = pointerFile.data();
    source.plan = &plan;
    platform::FileBytes journal;
    if (!assembleJournal(source, journal)) return {};
    Bytes bytes(journal.bytes.get(), journal.bytes.get() + journal.size);
    if (make & 2) bytes.resize(bytes.size() - kJournalChecksumSize);
    return join({{make}, bytes});
}

void journalSeeds(const std::string& dir) {
    writeSeed(dir, "journal", "two-ships-a-report", journalInput(3, true, true));
    writeSeed(dir, "journal", "no-message-files", journalInput(3, false, false));
    writeSeed(dir, "journal", "whole-judged-this-turn", journalInput(4, true, true));
    // A journal of the version before (only its prefix is read): version 3
    // kept today's layout with checksums of its own.
    Bytes earlier = journalInput(4, true, true);
    earlier[1 + 4] = 3;
    writeSeed(dir, "journal", "previous-version-this-turn", earlier);
    // As the input has them: a checksum of zeros at the end.
    Bytes unchecked = journalInput(0, true, true);
    std::fill(unchecked.end() - kJournalChecksumSize, unchecked.end(), 0);
    writeSeed(dir, "journal", "checksum-wrong", unchecked);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds DIR\n");
        return 2;
    }
    // The groups write to separate folders and do not depend on each other's order. Seeds of the
    // same name from an earlier run are overwritten.
    std::string dir = argv[1];
    shipSeeds(dir);
    specSeeds(dir);
    messageSeeds(dir);
    settingsSeeds(dir);
    wholeRunSeeds(dir);
    journalSeeds(dir);
    return 0;
}
