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

// Reads `count` consecutive records from byte `offset` of the table's file
// into records[0] to records[count - 1]. False when the file cannot be opened
// or positioned; past the end of a short file the fields take the codec's
// end-of-file values.
template <class Record, class Layout>
bool readRecordsAt(const RecordTable& table, long offset, Record* records, int count, Layout layout) {
    platform::OpenStream stream(openGameFile(table.fileName, table.fallback, kOpenRead));
    if (!stream || std::fseek(stream.get(), offset, SEEK_SET) != 0) return false;
    FieldReader reader(stream.get());
    for (int i = 0; i < count; ++i) layout(reader, records[i]);
    return true;
}

// A new record n, owned by the caller (plain delete); null when n is not in
// the table, without memory, or when the file cannot be opened.
template <class Record, class Layout>
Record* readRecord(const RecordTable& table, int n, Layout layout) {
    if (!holdsRecord(table, n)) return nullptr;
    std::unique_ptr<Record> record(new (std::nothrow) Record);
    if (!record || !readRecordsAt(table, recordOffset(table, n), record.get(), 1, layout)) return nullptr;
    return record.release();
}

// A new array of recordCount + 1 records, element n holding record n and
// element 0 left as constructed, owned by the caller (delete[]). Null without
// memory or when the file cannot be opened; the array is then released.
template <class Record, class Layout>
Record* readTable(const RecordTable& table, Layout layout) {
    std::unique_ptr<Record[]> records(new (std::nothrow) Record[table.recordCount + 1]);
    if (!records || !readRecordsAt(table, table.firstRecord, records.get() + 1, table.recordCount, layout))
        return nullptr;
    return records.release();
}
