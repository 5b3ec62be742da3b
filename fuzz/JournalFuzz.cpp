// The rollback journal's decoder on any bytes. The first byte says what the
// harness makes right before decoding, so that the fuzzer gets past the
// checks it could hardly meet by chance: bit 0 puts the header's length of
// the whole journal right, bit 1 appends the checksum of the bytes (the rest
// of the input) instead of taking the input's own last bytes as one. Both
// go through the journal's own header field list and checksum, so the
// harness follows the format as it changes. A journal that decodes must
// keep what it points to inside its bytes, and read back as a ship table.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FieldCodec.h"
#include "FuzzSupport.h"
#include "JournalSupport.h"
#include "RollbackJournal.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void putJournalLength(std::vector<std::uint8_t>& journal, std::size_t length) {
    if (journal.size() < kJournalHeaderSize) return;
    JournalHeader header{};
    ByteFieldReader reader(journal.data(), kJournalHeaderSize);
    journalHeaderFields(reader, header);
    header.journalLength = static_cast<std::uint32_t>(length);
    ByteFieldWriter writer(journal.data(), kJournalHeaderSize);
    journalHeaderFields(writer, header);
}

// The decoder's reading of `journal`; false when it takes it for no journal.
bool decodeJournalBytes(const std::vector<std::uint8_t>& journal, JournalContents& contents) {
    platform::FileBytes bytes;
    bytes.bytes.reset(new unsigned char[journal.size() + 1]);
    bytes.size = journal.size();
    std::copy(journal.begin(), journal.end(), bytes.bytes.get());
    return decodeJournal(std::move(bytes), contents);
}

// Whether [from, from + size) lies inside the journal's bytes.
bool inside(const JournalContents& contents, const unsigned char* from, std::size_t size) {
    const unsigned char* start = contents.journal.bytes.get();
    return from >= start && from <= start + contents.journal.size &&
           size <= static_cast<std::size_t>(start + contents.journal.size - from);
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
    if (!decodeJournalBytes(journal, contents)) return 0;

    const JournalHeader& header = contents.header;
    require(contents.journal.size == journal.size());
    require(inside(contents, contents.shipBytes, header.shipBytesKept));
    if (contents.pointerBytes) require(inside(contents, contents.pointerBytes, header.pointerFileLength));
    std::unique_ptr<SHIPDATA[]> ships(loadJournaledShips(contents));
    require(ships != nullptr);
    return 0;
}
