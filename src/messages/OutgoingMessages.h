#pragma once
// The host's outgoing message files in the game directory: mess.tmp holds the
// texts back to back, each byte stored +13; messpnt.tmp holds a 16-bit count
// and one 8-byte entry per message (player, offset from 1, length). Both
// belong to the host: Drask never creates them.

#include <cstdint>

#include "XString.h"

constexpr const char* kMessageTextFile = "mess.tmp";
constexpr const char* kMessagePointerFile = "messpnt.tmp";
constexpr int kMessageEntrySize = 8;

class OUTMESS {
public:
    std::uint16_t player;   // who the message is for
    std::uint32_t offset;   // the text's first byte in mess.tmp, counted from 1
    std::uint16_t length;   // the text's length in bytes
    XString text;           // the plain, decoded text
};

// Byte offset of message k's entry in messpnt.tmp.
constexpr long messageEntryOffset(long k) { return 8 * k - 6; }

// Appends m as a new message (n = 0 or n above the count) or replaces message
// n. Sets m.length and m.offset. True only when every write reached both files.
bool sendMessage(std::uint16_t n, OUTMESS& m);

// The count in messpnt.tmp, or 0 when it cannot be opened.
std::uint16_t countMessages();

// A new record holding message k, owned by the caller; or null.
OUTMESS* readMessage(std::uint16_t k);

// A new array of count + 1 records, element k holding message k (element 0
// default), released with delete[]; or null.
OUTMESS* readAllMessages();

// Deletes message k; the last message takes its number. True only when every
// write reached the file.
bool deleteMessage(std::uint16_t k);
