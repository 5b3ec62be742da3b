#pragma once
// The rollback journal, Drask.jnl in the game directory: what a run needs to
// put the host's files back exactly as they were when it started, and, once
// the run has ended, a mark that says so and what the game looked like then.
//
// It is written in full, and made durable, just before the run's first
// change to a host file. A run that is stopped before its mark leaves a
// pending journal: the next run puts the files back from it and does the
// work again, so that a stopped run followed by another one leaves the game
// as one uninterrupted run would. The mark, appended after every other
// change of the run has reached the disk, is the run's commit point: a run
// that finds a marked journal and the game exactly as that run left it has
// nothing to do, since this turn's requests were served already.
//
// Only what a run can change is kept: ship.hst's records (Drask changes
// records in place and never its length), messpnt.tmp whole (reports add
// entries and raise the count) and mess.tmp's length (reports are appended).
// gen.hst's length and checksum tell which turn the journal belongs to; a
// journal is never applied to another turn's files.

#include <cstdint>

#include "Platform.h"
#include "ShipFile.h"

constexpr const char* kJournalFileName = "Drask.jnl";
// Where a journal that must not be applied is put aside.
constexpr const char* kSetAsideJournalFileName = "Drask.jnl.old";

// A length that stands for a file that was not there.
constexpr std::uint32_t kAbsentFile = 0xFFFFFFFF;

// A 64-bit number stored as two 32-bit fields, its low half first. Every
// field visitor has u32; the reader fills both halves before the number is
// put together again.
template <class Fields>
constexpr void wideField(Fields& f, std::uint64_t& value) {
    std::uint32_t low = static_cast<std::uint32_t>(value);
    std::uint32_t high = static_cast<std::uint32_t>(value >> 32);
    f.u32(low);
    f.u32(high);
    value = (std::uint64_t{high} << 32) | low;
}

// ---- The layout, in file order ----
// header | ship.hst's first shipBytesKept bytes | messpnt.tmp's bytes |
// checksum of all before it | (once the run has ended) mark | checksum of
// the mark.

// The header of a journal, at its start.
class JournalHeader {
public:
    std::uint32_t magic;            // kJournalMagic
    std::uint16_t version;          // kJournalVersion
    std::uint32_t journalLength;    // up to its checksum included; the mark comes after
    std::uint32_t turnLength;       // gen.hst's length
    std::uint32_t turnChecksum;     // and the checksum of its bytes
    std::uint32_t shipFileLength;   // ship.hst's length
    std::uint32_t shipBytesKept;    // its first bytes kept: all that a run can change
    std::uint32_t textFileLength;   // mess.tmp's length, or kAbsentFile
    std::uint32_t pointerFileLength;  // messpnt.tmp's length (all kept), or kAbsentFile
};

template <class Fields, class Header>
constexpr void journalHeaderFields(Fields& f, Header& h) {
    f.u32(h.magic);
    f.u16(h.version);
    f.u32(h.journalLength);
    f.u32(h.turnLength);
    f.u32(h.turnChecksum);
    f.u32(h.shipFileLength);
    f.u32(h.shipBytesKept);
    f.u32(h.textFileLength);
    f.u32(h.pointerFileLength);
}

// The checksum after the body, and the one after the mark.
struct JournalChecksum {
    std::uint64_t value;
};

template <class Fields, class Checksum>
constexpr void journalChecksumFields(Fields& f, Checksum& c) {
    wideField(f, c.value);
}

// The mark a run appends when it has ended: the game as it left it. gen.hst
// whole, ship.hst whole, the message files by their lengths (reports are
// only appended, and a new turn changes gen.hst).
struct JournalMark {
    std::uint32_t magic;              // kJournalMarkMagic
    std::uint64_t turnChecksum;       // gen.hst's bytes, in 64 bits
    std::uint32_t shipFileLength;
    std::uint64_t shipChecksum;       // ship.hst's bytes
    std::uint32_t textFileLength;     // or kAbsentFile
    std::uint32_t pointerFileLength;  // or kAbsentFile
};

template <class Fields, class Mark>
constexpr void journalMarkFields(Fields& f, Mark& m) {
    f.u32(m.magic);
    wideField(f, m.turnChecksum);
    f.u32(m.shipFileLength);
    wideField(f, m.shipChecksum);
    f.u32(m.textFileLength);
    f.u32(m.pointerFileLength);
}

constexpr std::uint32_t kJournalMagic = 0x4C4E4A44;      // "DJNL" in the file
constexpr std::uint32_t kJournalMarkMagic = 0x454E4F44;  // "DONE" in the file
// Version 1 journals had no mark (a run removed its journal at its end):
// one is read as a pending journal. Version 2 may carry a mark.
constexpr std::uint16_t kJournalVersionWithoutMark = 1;
constexpr std::uint16_t kJournalVersion = 2;
constexpr std::size_t kJournalHeaderSize = 34;
constexpr std::size_t kJournalChecksumSize = 8;
constexpr std::size_t kJournalMarkSize = 32;  // without its checksum

// What journalChecksum starts from. Every journal and mark a host has on
// disk was summed from it: changing it makes each of them read as damaged.
constexpr std::uint64_t kChecksumStart = 0x243F6A8885A308D3ull;

// A journal as read back: its header, the bytes it keeps and its mark.
struct JournalContents {
    JournalHeader header{};
    platform::FileBytes journal;           // the whole file
    const unsigned char* shipBytes = nullptr;     // inside `journal`
    const unsigned char* pointerBytes = nullptr;  // inside `journal`; null when messpnt.tmp was absent
    bool complete = false;                 // the mark is there, whole
    JournalMark mark{};                    // when complete
};

// The journal's checksum of `size` bytes: each 8-byte word of them (read
// little-endian), then each byte left over, is mixed into 64 bits by a step
// that is one-to-one both in the word and in the sum so far, so that any
// change within one word always changes the result. Goes on from
// `previous`, the checksum of the bytes before them, when those were a
// whole number of words.
std::uint64_t journalChecksum(const unsigned char* bytes, std::size_t size, std::uint64_t previous = kChecksumStart);

// What a journal's bytes are.
enum class JournalReading {
    kWhole,           // a whole, undamaged journal, with or without its mark
    kDamaged,         // cut short, too long, a byte changed, lengths that do not add up
    kUnknownVersion,  // a journal of a format this Drask does not know
};

// Takes a journal's bytes apart into `contents` (which takes them over when
// they are whole). A mark cut short or damaged is no mark: the run that
// wrote it had not ended.
JournalReading readJournalBytes(platform::FileBytes bytes, JournalContents& contents);

// readJournalBytes(...) == kWhole.
bool decodeJournal(platform::FileBytes bytes, JournalContents& contents);

// What is in the game directory now, read once: to judge a journal found
// there, to write one, and to mark one.
struct GameSnapshot {
    std::uint32_t turnLength = 0;
    std::uint64_t turnChecksum = 0;        // gen.hst's bytes
    std::uint32_t shipFileLength = 0;
    std::uint64_t shipChecksum = 0;        // ship.hst's bytes, all of them
    platform::FileBytes shipBytes;         // its first bytes, as many as a journal keeps
    std::uint32_t textFileLength = kAbsentFile;
    std::uint32_t pointerFileLength = kAbsentFile;
    platform::FileBytes pointerBytes;      // empty when messpnt.tmp is absent
};

// Reads the snapshot of the game directory's files; false when gen.hst or
// ship.hst cannot be read, a message file is there but cannot be read, or a
// file is too long to be journaled.
bool takeSnapshot(GameSnapshot& snapshot);

// gen.hst's checksum as the header keeps it, in 32 bits.
std::uint32_t turnChecksumOf(std::uint64_t checksum);

// What a run may change in the host's files, as the run driver states it.
// The journal keeps what undoes such changes, and takes a game whose files
// differ from the journal in anything else for a game that no run of this
// turn can have left. Ship records change in place, ship.hst never changes
// its length; messages, when a run sends any, are only ever appended: the
// journal keeps mess.tmp's length and messpnt.tmp whole, and checks that the
// entries it holds are still there.
struct RunChanges {
    // Sets the fields of a ship record that a run may change to one fixed value.
    void (*forgetChangeableShipFields)(SHIPDATA& ship);
    // Whether a run appends messages; one that does not leaves both message
    // files as they were.
    bool appendsMessages;
};

// What a journal found in the game directory means for the next run.
enum class JournalFinding {
    kNone,          // no journal: no run has left one
    kPending,       // a run of this turn was stopped: the files are to be put back
    kDone,          // a run of this turn has ended, and the game is as it left it
    kChangedSince,  // a run of this turn has ended, and the game has changed since
    kEarlierTurn,   // an ended run of another turn: nothing to do with this one
    kOtherTurn,     // a stopped run, and the host has made a new turn since, or its files hold what no run could leave
    kDamaged,       // cut short or damaged: written when no host file was touched yet
    kUnknownVersion,  // written by a Drask of another format
    kUnreadable,    // a journal, or a host file it must be checked against, cannot be read
};

// The judgement of a journal against the game as it is now: a function of
// the two alone.
JournalFinding judgeJournal(JournalReading reading, const JournalContents& journal, const GameSnapshot& now,
                            const RunChanges& changes);

// The journal bytes of the game as `snapshot` has it; false without memory.
bool assembleJournal(const GameSnapshot& snapshot, platform::FileBytes& out);

// The mark of the game as `snapshot` has it, with its checksum, which goes
// on from `journalSum`, the journal's own: the bytes that a run appends to
// its journal when it has ended.
void assembleMark(const GameSnapshot& snapshot, std::uint64_t journalSum,
                  unsigned char (&out)[kJournalMarkSize + kJournalChecksumSize]);

// What the mark of a journal just written goes on from.
struct WrittenJournal {
    std::uint32_t length = 0;        // up to its checksum included
    std::uint64_t checksum = 0;      // the one it ends with
    std::uint64_t turnChecksum = 0;  // gen.hst's bytes when it was written
};

// Writes the journal for the game as `snapshot` has it, and makes it and its
// name durable. False when it could not be written whole (the disk full, no
// memory) or made durable; no journal is then left behind, as far as it can
// be removed.
bool writeJournal(const GameSnapshot& snapshot, WrittenJournal& written);
// The same, with the snapshot taken now.
bool writeJournal();

// Appends the mark of the game as it is now to the journal that was written
// (gen.hst as it was then, which no run changes) and makes it durable; false
// when it could not be.
bool markJournalComplete(const WrittenJournal& journal);

// Makes a host file's bytes in the game directory durable; false when it
// cannot.
bool syncGameFile(const char* name);

// Removes the journal; false when it could not be removed (or was not there).
bool removeJournal();

// Looks for the journal and judges it against `now`, which it fills (when a
// journal is there) or leaves empty; `contents` holds the journal when
// pending or complete.
JournalFinding findJournal(JournalContents& contents, GameSnapshot& now, const RunChanges& changes);

// Puts ship.hst, messpnt.tmp and mess.tmp back as the journal has them,
// makes them durable, then removes the journal. False, with the journal
// kept as far as it could be, when a step failed; applying it again then
// starts over, and so does applying it after a stop.
bool applyJournal(const JournalContents& contents);

// Renames the journal to kSetAsideJournalFileName (replacing an older one);
// false when it could not be.
bool setJournalAside();

// The ship table as applying the journal would leave ship.hst, read as
// loadShips reads it; null without memory.
SHIPDATA* loadJournaledShips(const JournalContents& contents);
