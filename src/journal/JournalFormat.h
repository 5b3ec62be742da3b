#pragma once
// The rollback journal's format: Drask.jnl in the game directory.
//
// The journal keeps its promises through these invariants:
//  1. The journal, then the game folder's entry for it, are durable before
//     the first change to a host file. A journal cut short or damaged was
//     therefore left before any host file was touched: it is set aside and
//     the turn is worked.
//  2. The journal holds every ship record image the run writes, with the
//     record's image before, and every report it sends: a rollback puts back
//     only bytes it can prove are Drask's own, and keeps everyone else's.
//  3. Every change of the run is durable before its mark. The mark is the
//     commit point: a marked journal is a completed run, an unmarked one a
//     pending run whose work is rolled back before anything else is done.
//  4. A mark is taken off (undo) durably, by cutting the file to its journal
//     length, only once the whole rollback has been worked out and accepted,
//     and before the first write that puts the game back: a refused undo
//     leaves the journal as it was, and an undo that stops after the cut is
//     a pending journal like any other, decided again on the same files.
//  5. The first kFrozenPrefixSize bytes never change, in any version past or
//     future: magic, version, journal length (whatever follows it is the
//     mark), gen.hst's length and 32-bit checksum (TurnPrefixSum, frozen
//     with the prefix). Every version tells a journal of another turn, and a
//     marked one, from them alone, whichever version wrote it.
//  6. Every other checksum is XXH3-64, as xxhsum -H3 gives it: of each host
//     file whole, of the journal up to its checksum, and of the mark with the
//     journal's checksum before it. Changing it, or the layout, means a new
//     version: a journal of another version is judged by its prefix alone,
//     except version 4, whose layout is this one's without a rollback's
//     record, and which is read whole.
//  7. A rollback that changes a message file first appends its record where
//     a mark would stand (an undo takes the mark off first), durably: the
//     pointer file as the rollback found it and as it is to be, and mess.tmp's
//     length then and what it is cut to. Its step (the pointer file is as the
//     record has it) follows it, durably, before mess.tmp is cut. Neither is
//     ever cut back or rewritten before the journal goes, so that a rollback
//     stopped anywhere is finished from what it decided, never judged afresh
//     from a half-written file, and nothing that appears at a report's old
//     place after the cut is taken for Drask's. A record or step cut short is
//     none: it was not yet durable, so nothing it protects had begun.

#include <cstddef>
#include <cstdint>

#include "Platform.h"
#include "RunPlan.h"
#include "ShipFile.h"

// A length that stands for a file that was not there.
constexpr std::uint32_t kAbsentFile = 0xFFFFFFFF;

constexpr std::uint32_t kJournalMagic = 0x4C4E4A44;      // "DJNL" in the file
constexpr std::uint32_t kJournalMarkMagic = 0x454E4F44;  // "DONE" in the file
constexpr std::uint16_t kJournalVersion = 5;
// The version before, read whole: the same layout, never with a record.
constexpr std::uint16_t kJournalVersionWithoutRecord = 4;
constexpr std::uint32_t kRollbackRecordMagic = 0x4B434142;  // "BACK" in the file
constexpr std::uint32_t kRollbackStepMagic = 0x50455453;    // "STEP" in the file

// The checksum a journal keeps for a file that was not there (its length,
// kAbsentFile, says so already).
constexpr std::uint64_t kAbsentChecksum = 0;

// XXH3-64 of `size` bytes.
std::uint64_t journalChecksum(const unsigned char* bytes, std::size_t size);

// XXH3-64 of bytes given in pieces: the same as journalChecksum of the
// pieces joined.
class ChecksumStream {
public:
    ChecksumStream();
    void add(const unsigned char* bytes, std::size_t size);
    std::uint64_t value() const;

private:
    // XXH3's state, whose header only the format's own file includes.
    alignas(64) unsigned char state_[640];
};

// gen.hst's checksum as the frozen prefix keeps it, in 32 bits. Every
// version computes it the same way, so that each tells a journal of another
// turn from the prefix alone, whichever version wrote it: a mix of the
// project's own, kept for that field only. Bytes may come in pieces, each
// but the last a whole number of 8-byte words.
class TurnPrefixSum {
public:
    void add(const unsigned char* bytes, std::size_t size);
    std::uint32_t value() const;

private:
    std::uint64_t sum_ = 0x243F6A8885A308D3ull;
};

// A 64-bit number stored as two 32-bit fields, its low half first.
template <class Fields>
constexpr void wideField(Fields& f, std::uint64_t& value) {
    std::uint32_t low = static_cast<std::uint32_t>(value);
    std::uint32_t high = static_cast<std::uint32_t>(value >> 32);
    f.u32(low);
    f.u32(high);
    value = (std::uint64_t{high} << 32) | low;
}

// ---- The layout, in file order ----
// prefix | body | messpnt.tmp's bytes before | ship images | reports |
// checksum of all before it | then either (once the run has ended) mark |
// checksum of the mark and of the journal's checksum before it; or (a
// rollback under way) its record | checksum of it and of the journal's |
// its step | checksum of it and of the record's.

// The frozen prefix.
struct JournalPrefix {
    std::uint32_t magic;
    std::uint16_t version;
    std::uint32_t journalLength;  // up to its checksum included; the mark comes after
    std::uint32_t turnLength;     // gen.hst's length
    std::uint32_t turnChecksum;   // gen.hst's TurnPrefixSum
};

template <class Fields, class Prefix>
constexpr void journalPrefixFields(Fields& f, Prefix& p) {
    f.u32(p.magic);
    f.u16(p.version);
    f.u32(p.journalLength);
    f.u32(p.turnLength);
    f.u32(p.turnChecksum);
}

constexpr std::size_t kFrozenPrefixSize = 18;

// The host files before the run, and how much of the plan follows.
struct JournalBody {
    std::uint32_t shipFileLength;
    std::uint64_t shipChecksum;     // ship.hst whole
    std::uint32_t textFileLength;   // mess.tmp's, or kAbsentFile
    std::uint64_t textChecksum;     // mess.tmp whole
    std::uint32_t pointerFileLength;  // messpnt.tmp's (all kept), or kAbsentFile
    std::uint64_t pointerChecksum;
    std::uint32_t shipCount;    // ships the plan writes
    std::uint32_t reportCount;  // reports the plan sends
};

template <class Fields, class Body>
constexpr void journalBodyFields(Fields& f, Body& b) {
    f.u32(b.shipFileLength);
    wideField(f, b.shipChecksum);
    f.u32(b.textFileLength);
    wideField(f, b.textChecksum);
    f.u32(b.pointerFileLength);
    wideField(f, b.pointerChecksum);
    f.u32(b.shipCount);
    f.u32(b.reportCount);
}

constexpr std::size_t kJournalBodySize = 44;

// One ship the plan writes: its number, how many distinct images the plan
// writes to it, which of them it ends with (0: the image before), then the
// image before and the images written, in the order first written.
struct ShipImagesHead {
    std::uint16_t shipNumber;
    std::uint16_t imageCount;
    std::uint16_t finalImage;
};

template <class Fields, class Head>
constexpr void shipImagesHeadFields(Fields& f, Head& h) {
    f.u16(h.shipNumber);
    f.u16(h.imageCount);
    f.u16(h.finalImage);
}

constexpr std::size_t kShipImagesHeadSize = 6;

// One report: its player and its text's length, then the text as mess.tmp
// holds it (encoded).
struct ReportHead {
    std::uint16_t player;
    std::uint16_t length;
};

template <class Fields, class Head>
constexpr void reportHeadFields(Fields& f, Head& h) {
    f.u16(h.player);
    f.u16(h.length);
}

constexpr std::size_t kReportHeadSize = 4;

struct JournalChecksum {
    std::uint64_t value;
};

template <class Fields, class Checksum>
constexpr void journalChecksumFields(Fields& f, Checksum& c) {
    wideField(f, c.value);
}

constexpr std::size_t kJournalChecksumSize = 8;

// The mark: the host files as the completed run left them.
struct JournalMark {
    std::uint32_t magic;  // kJournalMarkMagic
    std::uint64_t turnChecksum;  // gen.hst in 64 bits
    std::uint32_t shipFileLength;
    std::uint64_t shipChecksum;
    std::uint32_t textFileLength;  // or kAbsentFile
    std::uint64_t textChecksum;
    std::uint32_t pointerFileLength;  // or kAbsentFile
    std::uint64_t pointerChecksum;
};

template <class Fields, class Mark>
constexpr void journalMarkFields(Fields& f, Mark& m) {
    f.u32(m.magic);
    wideField(f, m.turnChecksum);
    f.u32(m.shipFileLength);
    wideField(f, m.shipChecksum);
    f.u32(m.textFileLength);
    wideField(f, m.textChecksum);
    f.u32(m.pointerFileLength);
    wideField(f, m.pointerChecksum);
}

constexpr std::size_t kJournalMarkSize = 48;  // without its checksum
constexpr std::size_t kMarkBytes = kJournalMarkSize + kJournalChecksumSize;

// A rollback's record, after the journal (version 5): the head, then the
// pointer file as found and as it is to be, then the checksum of the
// journal's checksum, the head and those bytes.
struct RollbackRecordHead {
    std::uint32_t magic;          // kRollbackRecordMagic
    std::uint32_t flags;          // kRecordOfCompletedRun
    std::uint32_t pointersFound;  // messpnt.tmp's length as the rollback found it
    std::uint32_t pointersMade;   // its length as the rollback leaves it
    std::uint32_t textsFound;     // mess.tmp's length as the rollback found it
    std::uint32_t textsCutTo;     // what mess.tmp is cut to, or kAbsentFile: not cut
};

template <class Fields, class Head>
constexpr void rollbackRecordHeadFields(Fields& f, Head& h) {
    f.u32(h.magic);
    f.u32(h.flags);
    f.u32(h.pointersFound);
    f.u32(h.pointersMade);
    f.u32(h.textsFound);
    f.u32(h.textsCutTo);
}

constexpr std::size_t kRollbackRecordHeadSize = 24;
// The rollback undoes a completed run: every report's text had been written.
constexpr std::uint32_t kRecordOfCompletedRun = 1;

// The step after the record: messpnt.tmp is as the record has it. Its
// checksum covers the record's.
struct RollbackStep {
    std::uint32_t magic;  // kRollbackStepMagic
    std::uint32_t step;   // kPointersDone
};

template <class Fields, class Step>
constexpr void rollbackStepFields(Fields& f, Step& s) {
    f.u32(s.magic);
    f.u32(s.step);
}

constexpr std::size_t kRollbackStepSize = 8;
constexpr std::size_t kRollbackStepBytes = kRollbackStepSize + kJournalChecksumSize;
constexpr std::uint32_t kPointersDone = 1;

// A rollback's record as read back; the pointers lie inside the journal's
// bytes.
struct RollbackRecord {
    bool present = false;
    bool pointersDone = false;  // its step follows it
    RollbackRecordHead head{};
    const unsigned char* pointersFound = nullptr;  // head.pointersFound bytes
    const unsigned char* pointersMade = nullptr;   // head.pointersMade bytes
    std::uint64_t checksum = 0;
};

// A host file as a journal or a mark names it.
struct FileState {
    std::uint32_t length = kAbsentFile;
    std::uint64_t checksum = kAbsentChecksum;
};

inline bool operator==(const FileState& a, const FileState& b) {
    return a.length == b.length && a.checksum == b.checksum;
}

// The four host files the judgement looks at.
struct HostFileStates {
    std::uint32_t turnLength = 0;
    std::uint32_t turnPrefixChecksum = 0;  // as the frozen prefix keeps it
    std::uint64_t turnChecksum = 0;        // as the mark keeps it
    FileState ships, texts, pointers;
};

// What the bytes of a file found under the journal's name are.
enum class JournalReading {
    kWhole,           // a whole journal of this version, marked or not
    kDamaged,         // cut short, a byte changed, lengths that do not add up
    kOtherVersion,    // a journal of another version: only its prefix is read
};

// A journal as read back. The pointers lie inside `bytes`.
struct JournalContents {
    platform::FileBytes bytes;
    JournalPrefix prefix{};
    bool marked = false;  // whole: its mark is whole; other versions: the file runs past the journal
    JournalBody body{};
    JournalMark mark{};
    const unsigned char* pointerBytes = nullptr;  // body.pointerFileLength of them, when not absent
    const unsigned char* shipImages = nullptr;    // body.shipCount groups
    const unsigned char* reports = nullptr;       // body.reportCount reports
    std::uint64_t checksum = 0;                   // the one that ends the journal
    RollbackRecord record;                        // a rollback's, stopped before the journal went
};

// Takes a file's bytes apart into `contents`, which takes them over.
JournalReading readJournalBytes(platform::FileBytes bytes, JournalContents& contents);

// The images of one ship in a journal, walked in file order.
struct ShipImages {
    int shipNumber = 0;
    int imageCount = 0;  // images written, the image before not counted
    int finalImage = 0;  // 0: the image before
    const unsigned char* before = nullptr;
    const unsigned char* written = nullptr;  // imageCount images, kShipRecordSize each
    const unsigned char* image(int k) const {  // 0: before
        return k == 0 ? before : written + static_cast<std::size_t>(k - 1) * kShipRecordSize;
    }
};

// One report in a journal.
struct JournalReport {
    std::uint16_t player = 0;
    std::uint16_t length = 0;
    const unsigned char* encoded = nullptr;
};

// Walks the ship groups and the reports of a whole journal.
class JournalWalk {
public:
    explicit JournalWalk(const JournalContents& journal);
    // False once every ship has been given.
    bool nextShip(ShipImages& ship);
    bool nextReport(JournalReport& report);

private:
    const unsigned char* ship_;
    std::uint32_t shipsLeft_;
    const unsigned char* report_;
    std::uint32_t reportsLeft_;
};

// The mark bytes of the files as `after` has them, with their checksum,
// which covers the journal's own checksum too.
void assembleMark(const HostFileStates& after, std::uint64_t journalSum, unsigned char (&out)[kMarkBytes]);

// What a rollback's record is made from.
struct RollbackRecordSource {
    std::uint64_t journalChecksum = 0;
    std::uint32_t flags = 0;
    const unsigned char* pointersFound = nullptr;
    std::size_t pointersFoundSize = 0;
    const unsigned char* pointersMade = nullptr;
    std::size_t pointersMadeSize = 0;
    std::size_t textsFound = 0;
    std::uint32_t textsCutTo = kAbsentFile;
};

// The record's bytes, and in `checksum` the one that ends them; false when a
// length does not fit its field. Without memory the text type's
// out-of-memory exception is thrown.
bool assembleRollbackRecord(const RollbackRecordSource& source, platform::FileBytes& out, std::uint64_t& checksum);

// The step's bytes after the record whose checksum is `recordChecksum`.
void assembleRollbackStep(std::uint64_t recordChecksum, unsigned char (&out)[kRollbackStepBytes]);

// What a journal is made from: the host files before the run (ship.hst's
// bytes, for the images before, and messpnt.tmp's, kept whole) and the plan.
struct JournalSource {
    HostFileStates before;
    const unsigned char* shipBytes = nullptr;
    std::size_t shipSize = 0;
    const unsigned char* pointerBytes = nullptr;  // before.pointers.length of them, when not absent
    const RunPlan* plan = nullptr;
};

// The journal's bytes; false when a ship the plan writes lies outside
// ship.hst or the journal would be too long for its length field. Without
// memory the text type's out-of-memory exception is thrown.
bool assembleJournal(const JournalSource& source, platform::FileBytes& out);

// The length assembleJournal gives the journal of `plan` when messpnt.tmp
// holds `pointerFileLength` bytes (kAbsentFile: none), its mark not counted;
// worked out from the same layout without assembling it.
std::size_t journalLengthFor(const RunPlan& plan, std::uint32_t pointerFileLength);
