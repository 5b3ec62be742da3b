#pragma once
// What the fuzz targets that make journals share: the checksum put at a
// journal's end.

#include <cstdint>
#include <vector>

#include "FieldCodec.h"
#include "JournalFormat.h"

namespace fuzz {

// Writes, in the last kJournalChecksumSize bytes of `journal`, the checksum
// of the bytes before them, as the journal keeps it (its low half first).
inline void putJournalChecksum(std::vector<std::uint8_t>& journal) {
    if (journal.size() < kJournalChecksumSize) return;
    std::size_t summed = journal.size() - kJournalChecksumSize;
    std::uint64_t checksum = journalChecksum(journal.data(), summed);
    ByteFieldWriter trailer(journal.data() + summed, kJournalChecksumSize);
    trailer.u32(static_cast<std::uint32_t>(checksum));
    trailer.u32(static_cast<std::uint32_t>(checksum >> 32));
}

}  // namespace fuzz
