#pragma once
// The host's outgoing message files: mess.tmp holds the texts back to back,
// each byte stored +13; messpnt.tmp a 16-bit count and one entry per
// message. Both belong to the host: Drask never creates them.
//
// Every player's inbox depends on them, so a writer that fails leaves the
// count and the entries as they were; texts no entry refers to may stay in
// mess.tmp, as the format allows. A pointer file of no bytes holds no
// messages; one of a single byte, or too short for the entries its count
// announces, is damaged: writers refuse it, readers read nothing past it.

#include <cstddef>
#include <cstdint>

#include "Platform.h"
#include "XString.h"

constexpr const char* kMessageTextFile = "mess.tmp";
constexpr const char* kMessagePointerFile = "messpnt.tmp";
constexpr int kMessageEntrySize = 8;
constexpr int kMessageCountSize = 2;

class OUTMESS {
public:
    std::uint16_t player;   // who the message is for
    std::uint32_t offset;   // the text's first byte in mess.tmp, counted from 1
    std::uint16_t length;   // the text's length in bytes
    XString text;           // the plain, decoded text
};

// The pointer file's first field: how many entries follow.
struct MessageCount {
    std::uint16_t count;
};

template <class Fields, class Count>
constexpr void messageCountFields(Fields& f, Count& c) {
    f.u16(c.count);
}

// A pointer file entry's fields, in file order.
template <class Fields, class Message>
constexpr void messageEntryFields(Fields& f, Message& m) {
    f.u16(m.player);
    f.u32(m.offset);
    f.u16(m.length);
}

constexpr long messageEntryOffset(long k) { return kMessageCountSize + kMessageEntrySize * (k - 1); }

// An entry's numbers alone.
struct MessageEntryShape {
    std::uint16_t player;
    std::uint32_t offset;
    std::uint16_t length;
};

// ---- The message files as bytes, for code that reads them whole ----

// The count the pointer file's bytes hold; 0 when they are too short for one.
std::uint16_t messageCountIn(const unsigned char* pointers, std::size_t size);
// Entry k; its bytes past the end read as zero, as a power cut that kept
// a file's length but not its bytes leaves them.
MessageEntryShape messageEntryIn(const unsigned char* pointers, std::size_t size, long k);
void messageEntryBytesIn(const unsigned char* pointers, std::size_t size, long k,
                         unsigned char (&entry)[kMessageEntrySize]);
void encodeMessageEntry(const MessageEntryShape& entry, unsigned char (&bytes)[kMessageEntrySize]);
// Into pointer file bytes that hold them.
void putMessageCount(unsigned char* pointers, std::uint16_t count);
void putMessageEntry(unsigned char* pointers, long k, const MessageEntryShape& entry);
// Where its text starts in mess.tmp, from 0; false for offset 0.
bool messageTextStart(const MessageEntryShape& entry, std::size_t& start);
// Stored text bytes, every one decoded (line ends and trailing spaces
// kept, unlike the readers); one that decodes to zero reads as a space.
XString decodedStoredText(const unsigned char* encoded, std::size_t length);
bool readMessageTextBytes(platform::FileBytes& texts);
// The stored text of those of an entry's bytes that lie inside `texts`;
// false when none do.
bool storedMessageText(const platform::FileBytes& texts, const MessageEntryShape& entry, XString& text);

// Appends m (n = 0 or above the count) or replaces message n, setting
// m.length and m.offset; true only when every write reached both files.
// The text and the entry are written, the text's file closed, before an
// append raises the count. A replacement reuses the old text's bytes when
// it fits in them and they lie wholly inside mess.tmp. Refused without a
// change: a damaged pointer file, a full count, a text over 65535 bytes or
// one that would start past the 32-bit offset range.
bool sendMessage(std::uint16_t n, OUTMESS& m);

// How many of `reports` messages appended now sendMessage would refuse for
// the pointer file alone: every one when it is damaged or cannot be read,
// those past the largest count otherwise. Changes nothing.
std::size_t appendsRefused(std::size_t reports);

// The bytes messpnt.tmp grows by when `reports` messages are appended to it:
// what the room a run needs counts for it.
std::uint64_t pointerGrowthFor(std::size_t reports);

// The count in messpnt.tmp; 0 when it cannot be read.
std::uint16_t countMessages();

// A new record holding message k, owned by the caller; null when the files
// cannot be opened, k is not 1 to the count, the entry does not lie wholly
// inside the pointer file, or its offset is 0.
OUTMESS* readMessage(std::uint16_t k);

// A new array of count + 1 records, element k message k, released with
// delete[]; null when the files cannot be opened or the pointer file is
// damaged. An entry whose offset is 0 is kept, with an empty text.
OUTMESS* readAllMessages();

// Deletes message k, in the pointer file alone: the last entry moves into
// k's place, its old bytes left behind the new count; deleting the last
// message zeroes its entry. False without a change when message k or the
// last cannot be read. The new pointer file is written beside the old one,
// synced, given the old one's owner, group and mode, and renamed over it:
// stopped anywhere, or cut by a power cut, the file is the old one or the
// new one, never one with a message lost or counted twice.
bool deleteMessage(std::uint16_t k);
