#pragma once
// The host's outgoing message files in the game directory: mess.tmp holds the
// texts back to back, each byte stored +13; messpnt.tmp holds a 16-bit count
// and one 8-byte entry per message (player, offset from 1, length). Both
// belong to the host: Drask never creates them.
//
// Every player's inbox depends on these two files, so a writer that fails
// leaves the pointer file's count and entries as they were. Texts that no
// entry refers to may stay behind in mess.tmp (the format allows them: a
// replaced or deleted text stays too).
//
// A pointer file of no bytes holds no messages. One of a single byte, or one
// too short for the entries its count announces, is damaged: the writers
// refuse it and change nothing, and the readers read nothing past its end.

#include <cstddef>
#include <cstdint>

#include "Platform.h"
#include "XString.h"

constexpr const char* kMessageTextFile = "mess.tmp";
constexpr const char* kMessagePointerFile = "messpnt.tmp";
constexpr int kMessageEntrySize = 8;
// The message count at the start of messpnt.tmp, before the entries.
constexpr int kMessageCountSize = 2;

class OUTMESS {
public:
    std::uint16_t player;   // who the message is for
    std::uint32_t offset;   // the text's first byte in mess.tmp, counted from 1
    std::uint16_t length;   // the text's length in bytes
    XString text;           // the plain, decoded text
};

// The fields of a pointer file entry in file order; the reader, the writer
// and the size check all walk this list.
template <class Fields, class Message>
constexpr void messageEntryFields(Fields& f, Message& m) {
    f.u16(m.player);
    f.u32(m.offset);
    f.u16(m.length);
}

// Byte offset of message k's entry in messpnt.tmp.
constexpr long messageEntryOffset(long k) { return kMessageCountSize + kMessageEntrySize * (k - 1); }

// The numbers of an entry, as a rollback reads them and the layout's size
// check counts them.
struct MessageEntryShape {
    std::uint16_t player;
    std::uint32_t offset;
    std::uint16_t length;
};

// ---- The message files as bytes, for code that reads them whole ----

// The count the pointer file's bytes hold; 0 when they are too short for one.
std::uint16_t messageCountIn(const unsigned char* pointers, std::size_t size);
// Whether pointer file bytes of `size` are damaged, as the readers judge a file.
bool pointerBytesDamaged(const unsigned char* pointers, std::size_t size);
// Entry k of the pointer file's bytes; the bytes of it past their end read
// as zero, as a power cut that kept a file's length but not its bytes
// leaves them.
MessageEntryShape messageEntryIn(const unsigned char* pointers, std::size_t size, long k);
// The same entry's bytes as they stand; zero past the end.
void messageEntryBytesIn(const unsigned char* pointers, std::size_t size, long k,
                         unsigned char (&entry)[kMessageEntrySize]);
void encodeMessageEntry(const MessageEntryShape& entry, unsigned char (&bytes)[kMessageEntrySize]);
// Writes the count, or entry k, into pointer file bytes that hold it.
void putMessageCount(unsigned char* pointers, std::uint16_t count);
void putMessageEntry(unsigned char* pointers, long k, const MessageEntryShape& entry);
// Where the text an entry names starts in mess.tmp, counted from 0; false
// for offset 0, which points before the file.
bool messageTextStart(const MessageEntryShape& entry, std::size_t& start);
// Text bytes as mess.tmp stores them, every one decoded, line ends and
// trailing spaces kept; a zero byte reads as a space.
XString decodedStoredText(const unsigned char* encoded, std::size_t length);
// mess.tmp's bytes, whole; false when it cannot be read.
bool readMessageTextBytes(platform::FileBytes& texts);
// The text an entry names, as stored (decodedStoredText), of those of its
// bytes that lie inside `texts`; false when none do or its offset is 0.
bool storedMessageText(const platform::FileBytes& texts, const MessageEntryShape& entry, XString& text);

// Appends m as a new message (n = 0 or n above the count) or replaces message
// n. Sets m.length and m.offset unless the send is refused. True only when
// every write reached both files.
//
// The text and the entry are written, and the text's file closed, before an
// append raises the count, so a failed send leaves the count and the entries
// as they were. A replacement overwrites the old text in place when it is no
// longer than the old one and the old one lies wholly inside mess.tmp;
// otherwise it goes to the end. An empty text is a message of length 0.
// Refused without a change: a damaged pointer file, a count already at
// 65535 when appending, a text longer than 65535 bytes, and a text that
// would start past the 32-bit offset range.
bool sendMessage(std::uint16_t n, OUTMESS& m);

// The count in messpnt.tmp, or 0 when it cannot be opened or is too short to
// hold a count.
std::uint16_t countMessages();

// A new record holding message k, owned by the caller; or null when the files
// cannot be opened, k is not 1 to the count, the entry does not lie wholly
// inside the pointer file, or the entry's offset is 0 (no text can start
// before the first byte).
OUTMESS* readMessage(std::uint16_t k);

// A new array of count + 1 records, element k holding message k (element 0
// default), released with delete[]; or null when the files cannot be opened
// or the pointer file is damaged (never an array shorter than the count). An
// entry whose offset is 0 is kept as stored, with an empty text.
OUTMESS* readAllMessages();

// Deletes message k; the last message takes its number. Only the pointer
// file changes. Deleting the last message itself zeroes its entry; deleting
// another one moves the last entry into k's place and leaves the old last
// entry's bytes as they were, behind the new count. False without a change
// when message k or the last message cannot be read or the pointer file is
// damaged. True only when every write reached the file; deleting the last
// message writes the lowered count before zeroing its old entry, so a
// failure of that zeroing alone gives false with the message already gone.
bool deleteMessage(std::uint16_t k);
