#pragma once
// The host files as they are now, read for the journal: their lengths and
// whole-file checksums, and, where the journal or a rollback needs them,
// their bytes.

#include "JournalFormat.h"

// The files a journal is written from.
struct HostSnapshot {
    HostFileStates states;
    platform::FileBytes shipBytes;     // ship.hst whole
    platform::FileBytes pointerBytes;  // messpnt.tmp whole; empty when absent
};

// Reads gen.hst's state alone; false when it cannot be read.
bool readTurnState(HostFileStates& now);

// Reads the states of ship.hst, mess.tmp and messpnt.tmp; false when
// ship.hst cannot be read, a message file is there but cannot be read, or a
// file is too long to be journaled.
bool readChangeableStates(HostFileStates& now);

// ship.hst's bytes whole; false when it cannot be read.
bool readShipBytes(platform::FileBytes& ships);

// gen.hst's state, then ship.hst's and messpnt.tmp's bytes with every state;
// false as the two above. Without memory the text type's out-of-memory
// exception is thrown.
bool takeSnapshot(HostSnapshot& snapshot);

// The bytes a rollback decides from: ship.hst and messpnt.tmp whole,
// mess.tmp whole up to 256 MiB and beyond that from `textsFrom` on (its
// length before the run: every report's text is written past it, and a
// mess.tmp of gigabytes is not read into memory, which a 32-bit build could
// not hold), each marked absent when it is not there.
struct RollbackInputs {
    platform::FileBytes ships, texts, pointers;
    std::size_t textsFrom = 0;  // mess.tmp's offset of texts' first byte
    bool textsThere = false, pointersThere = false;
    const char* unreadFile = nullptr;  // the first that could not be read, if one
};

// False when ship.hst cannot be read, or a message file is there but cannot
// be read. A mess.tmp longer than 256 MiB is read from `textsFrom` on, or
// from its end when it is shorter.
bool readRollbackInputs(RollbackInputs& now, std::uint32_t textsFrom = 0);
