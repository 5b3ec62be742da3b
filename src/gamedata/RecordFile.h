#pragma once
// How the game data readers take records out of a host file: open, check the
// number, position, allocate, read through the record's layout, close. The
// ship file and every specification table share these steps, so each reader
// only names its table and its layout. Internal to the game data module.

#include <cstdio>
#include <memory>
#include <new>

#include "FieldCodec.h"
#include "GameFile.h"
#include "Platform.h"

// Where a table of fixed-size records, numbered from 1, lies in a host file.
struct RecordTable {
    const char* fileName;
    bool fallback;     // also look in the working directory when reading
    long firstRecord;  // byte where record 1 starts
    long recordSize;
    int recordCount;
};

constexpr bool holdsRecord(const RecordTable& table, int n) { return n >= 1 && n <= table.recordCount; }

constexpr long recordOffset(const RecordTable& table, int n) {
    return table.firstRecord + (n - 1) * table.recordSize;
}

// Each record is read from its stream in one block into a buffer of this
// size, then taken apart from there; every table's records fit.
constexpr long kLargestRecordSize = 128;

constexpr bool fitsRecordBuffer(const RecordTable& table) {
    return table.recordSize > 0 && table.recordSize <= kLargestRecordSize;
}

// The fields of a record, in file order, as a function of the in-memory
// codec: the readers below call it directly, so that it is compiled into them.
template <class Record>
using RecordLayout = void (*)(ByteFieldReader&, Record&);

// Reads `count` consecutive records from byte `offset` of the table's file
// into records[0] to records[count - 1], all of them in one block, so that a
// table costs one read of the file. False when the file cannot be opened or
// positioned, or there is no memory for the block; past the end of a short
// file the fields take the codec's end-of-file values, as when read field by
// field from the stream. `wholeRecords`, when given, gets how many of them
// lay wholly inside the file.
template <class Record, RecordLayout<Record> Layout>
bool readRecordsAt(const RecordTable& table, long offset, Record* records, int count, int* wholeRecords = nullptr) {
    if (!fitsRecordBuffer(table) || count < 1) return false;
    platform::OpenStream stream(openGameFile(table.fileName, table.fallback, kOpenRead));
    if (!stream || !platform::seekStream(stream.get(), offset)) return false;
    const std::size_t size = static_cast<std::size_t>(table.recordSize);
    const std::size_t total = size * static_cast<std::size_t>(count);
    unsigned char one[kLargestRecordSize];
    std::unique_ptr<unsigned char[]> many;
    unsigned char* bytes = one;
    if (count > 1) {
        many.reset(new (std::nothrow) unsigned char[total]);
        if (!many) return false;
        bytes = many.get();
    }
    const std::size_t got = std::fread(bytes, 1, total, stream.get());
    if (wholeRecords) *wholeRecords = static_cast<int>(got / size);
    for (int i = 0; i < count; ++i) {
        std::size_t start = static_cast<std::size_t>(i) * size;
        std::size_t held = got > start ? got - start : 0;
        ByteFieldReader reader(bytes + start, held < size ? held : size);
        Layout(reader, records[i]);
    }
    return true;
}

// A new record n, owned by the caller (plain delete); null when n is not in
// the table, without memory, or when the file cannot be opened.
template <class Record, RecordLayout<Record> Layout>
Record* readRecord(const RecordTable& table, int n) {
    if (!holdsRecord(table, n)) return nullptr;
    std::unique_ptr<Record> record(new (std::nothrow) Record);
    if (!record || !readRecordsAt<Record, Layout>(table, recordOffset(table, n), record.get(), 1)) return nullptr;
    return record.release();
}

// A new array of recordCount + 1 records, element n holding record n and
// element 0 left as constructed, owned by the caller (delete[]). Null without
// memory or when the file cannot be opened; the array is then released.
template <class Record, RecordLayout<Record> Layout>
Record* readTable(const RecordTable& table) {
    std::unique_ptr<Record[]> records(new (std::nothrow) Record[table.recordCount + 1]);
    if (!records || !readRecordsAt<Record, Layout>(table, table.firstRecord, records.get() + 1, table.recordCount))
        return nullptr;
    return records.release();
}
