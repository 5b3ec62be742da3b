#pragma once
// The rollback journal, Drask.jnl in the game directory: what a run needs to
// put the host's files back exactly as they were when it started, should it
// be stopped half-way (killed, timed out, the machine restarted). It is
// written in full just before the run's first change to a host file and
// removed after its last one; a run that finds it at start-up puts the files
// back from it before doing its work, so that a stopped run followed by
// another one leaves the game as one uninterrupted run would.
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

// The header of a journal, at its start. After it come the first
// `shipBytesKept` bytes of ship.hst, then the bytes of messpnt.tmp, then the
// 64-bit checksum of every byte before it (its low half first).
class JournalHeader {
public:
    std::uint32_t magic;            // kJournalMagic
    std::uint16_t version;          // kJournalVersion
    std::uint32_t journalLength;    // the whole journal, checksum included
    std::uint32_t turnLength;       // gen.hst's length
    std::uint32_t turnChecksum;     // and the checksum of its bytes
    std::uint32_t shipFileLength;   // ship.hst's length
    std::uint32_t shipBytesKept;    // its first bytes kept: all that a run can change
    std::uint32_t textFileLength;   // mess.tmp's length, or kAbsentFile
    std::uint32_t pointerFileLength;  // messpnt.tmp's length (all kept), or kAbsentFile
};

constexpr std::uint32_t kJournalMagic = 0x4C4E4A44;  // "DJNL" in the file
constexpr std::uint16_t kJournalVersion = 1;
constexpr std::size_t kJournalHeaderSize = 34;
constexpr std::size_t kJournalChecksumSize = 8;

// The fields of the header in file order; the reader, the writer and the
// size check all walk this list.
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

// What journalChecksum starts from.
constexpr std::uint64_t kChecksumStart = 0x243F6A8885A308D3ull;

// A journal as read back: its header and the bytes it keeps.
struct JournalContents {
    JournalHeader header{};
    platform::FileBytes journal;           // the whole file
    const unsigned char* shipBytes = nullptr;     // inside `journal`
    const unsigned char* pointerBytes = nullptr;  // inside `journal`; null when messpnt.tmp was absent
};

// The journal's checksum of `size` bytes: each 8-byte word of them (read
// little-endian), then each byte left over, is mixed into 64 bits by a step
// that is one-to-one both in the word and in the sum so far, so that any
// change within one word always changes the result. Goes on from
// `previous`, the checksum of the bytes before them, when those were a
// whole number of words.
std::uint64_t journalChecksum(const unsigned char* bytes, std::size_t size, std::uint64_t previous = kChecksumStart);

// Takes a journal's bytes apart into `contents` (which takes them over).
// False when they are no whole, undamaged journal: cut short, too long, a
// byte changed, or lengths that do not add up.
bool decodeJournal(platform::FileBytes bytes, JournalContents& contents);

// Writes the journal for the game directory's files as they are now. False
// when it could not be written whole (a file unreadable, the disk full, no
// memory); no journal is then left behind, as far as it can be removed.
bool writeJournal();

// Removes the journal; false when it could not be removed (or was not there).
bool removeJournal();

// What start-up finds in the game directory.
enum class JournalFinding {
    kNone,         // no journal: the last run was not interrupted
    kPending,      // a journal of this turn: the files are to be put back
    kDamaged,      // cut short or damaged: written when no host file was touched yet
    kOtherTurn,    // the host has made a new turn since, or its files hold what no run could leave
    kUnreadable,   // a journal, or a host file it must be checked against, cannot be read
};

// Looks for the journal and tells what it is; `contents` holds it when
// pending.
JournalFinding findJournal(JournalContents& contents);

// Puts ship.hst, messpnt.tmp and mess.tmp back as the journal has them, then
// removes the journal. False, with the journal kept, when a step failed;
// applying it again then starts over, and so does applying it after a stop.
bool applyJournal(const JournalContents& contents);

// Renames the journal to kSetAsideJournalFileName (replacing an older one);
// false when it could not be.
bool setJournalAside();

// The ship table as applying the journal would leave ship.hst, read as
// loadShips reads it; null without memory.
SHIPDATA* loadJournaledShips(const JournalContents& contents);
