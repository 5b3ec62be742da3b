#pragma once
// What the fuzz targets that make journals share: the checksum put at a
// journal's end, and a journal's bytes handed to the decoder.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "FieldCodec.h"
#include "RollbackJournal.h"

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

// The decoder's reading of `journal`; false when it takes it for no journal.
inline bool decodeJournalBytes(const std::vector<std::uint8_t>& journal, JournalContents& contents) {
    platform::FileBytes bytes;
    bytes.bytes.reset(new unsigned char[journal.size() + 1]);
    bytes.size = journal.size();
    std::copy(journal.begin(), journal.end(), bytes.bytes.get());
    return decodeJournal(std::move(bytes), contents);
}

}  // namespace fuzz
