/*
 * Reads, sends and deletes the numbered messages held in a text file and a file of pointers to it,
 * either through streams or in byte arrays already loaded. The field lists in the header drive
 * every reader and writer here, so both routes share one layout. Stream operations first learn the
 * pointer file's length and count, and reach an entry only after that. Sending works in place and
 * relies on its write order: text, entry, then count. Deleting edits a copy of the whole pointer
 * file in memory and swaps it in by a rename, leaving the text file alone.
 */
#include "OutgoingMessages.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "FieldCodec.h"
#include "GameFile.h"
#include "Platform.h"

namespace {

using platform::OpenStream;

// These are the largest values the 16-bit count, the 16-bit length and the 32-bit offset can hold.
// Offsets count from 1, so the last start a text can have is byte 4294967294.
constexpr std::uint16_t kMaxMessageCount = 0xFFFF;
constexpr int kMaxTextLength = 0xFFFF;
constexpr std::int64_t kMaxTextOffset = 0xFFFFFFFF;

// Runs the field list at compile time: 2 + 4 + 2 bytes make 8. The struct itself may be larger
// through padding, which is why entries go through the field list and are not copied whole.
static_assert(numberLayoutSize<MessageEntryShape>(messageEntryFields<FieldSizer, MessageEntryShape>) ==
                  kMessageEntrySize,
              "a pointer file entry is the fields it lists");
static_assert(numberLayoutSize<MessageCount>(messageCountFields<FieldSizer, MessageCount>) == kMessageCountSize,
              "the pointer file's count is the field it lists");

// Both files, or neither: mess.tmp is opened first and closed first.
class MessageFiles {
public:
    // The pointer file is not tried when the text file fails to open, and the text file is closed
    // again when the pointer file fails, so a caller needs only isOpen.
    explicit MessageFiles(char mode)
        : texts_(openGameFile(kMessageTextFile, false, mode)),
          pointers_(texts_.get() ? openGameFile(kMessagePointerFile, false, mode) : nullptr) {
        if (!pointers_.get()) texts_.close();
    }
    // The members would go in the opposite order.
    ~MessageFiles() { texts_.close(); }
    MessageFiles(const MessageFiles&) = delete;
    MessageFiles& operator=(const MessageFiles&) = delete;

    bool isOpen() const { return texts_.get() && pointers_.get(); }
    std::FILE* texts() const { return texts_.get(); }
    std::FILE* pointers() const { return pointers_.get(); }
    // Reports the result of the close, which the destructor drops, so a writer has to call it to
    // learn of a late failure. The destructor closes the texts again afterwards.
    bool closeTexts() { return texts_.close(); }
    bool closePointers() { return pointers_.close(); }

private:
    // Must stay declared before pointers_, whose initializer looks at it.
    OpenStream texts_;
    OpenStream pointers_;
};

// What the pointer file's length allows to be read of it.
struct PointerFileState {
    std::int64_t length = 0;
    std::uint16_t count = 0;  // 0 when the file is too short to hold one
};

// Entry 3 starts at byte 18, so the file must be at least 26 bytes long to hold it.
bool holdsEntry(std::int64_t length, long k) { return messageEntryOffset(k) + kMessageEntrySize <= length; }

// Checking the last counted entry covers those before it. A length of 0 passes, as a file without
// messages; a length of 1 does not.
bool isDamaged(const PointerFileState& state) {
    return (state.length > 0 && state.length < kMessageCountSize) ||
           (state.count > 0 && !holdsEntry(state.length, state.count));
}

// The count is read from where a stream just opened starts, at byte 0.
bool readPointerFileState(std::FILE* pointers, PointerFileState& state) {
    // False means only that the length could not be found. A file too short for a count still
    // gives true with count 0, and isDamaged then tells an empty file from a cut one.
    state.length = platform::fileLength(pointers);
    if (state.length < 0) return false;
    state.count = 0;
    if (state.length < kMessageCountSize) return true;
    MessageCount count{};
    FieldReader reader(pointers);
    messageCountFields(reader, count);
    state.count = count.count;
    return true;
}

bool readEntry(std::FILE* pointers, long k, OUTMESS& m) {
    if (!platform::seekStream(pointers, messageEntryOffset(k))) return false;
    FieldReader reader(pointers);
    messageEntryFields(reader, m);
    return true;
}

bool writeEntry(std::FILE* pointers, long k, const OUTMESS& m) {
    if (!platform::seekStream(pointers, messageEntryOffset(k))) return false;
    FieldWriter writer(pointers);
    messageEntryFields(writer, m);
    return writer.ok();
}

bool writeCount(std::FILE* pointers, std::uint16_t count) {
    if (!platform::seekStream(pointers, 0)) return false;
    FieldWriter writer(pointers);
    MessageCount field{count};
    messageCountFields(writer, field);
    return writer.ok();
}

bool readTextOf(std::FILE* texts, OUTMESS& m) {
    if (m.offset == 0) return false;
    if (!platform::seekStream(texts, std::int64_t{m.offset} - 1)) return false;
    m.text = readEncodedText(texts, m.length);
    return true;
}

// A replacement may reuse the old text's bytes only when it fits in them and
// they are really there: an entry pointing before or past mess.tmp would
// otherwise send the new text over another message or into a gap.
bool fitsInPlace(const OUTMESS& stored, int newLength, std::int64_t textsLength) {
    // With offset 101 and length 40 the old text fills bytes 100 to 139, so mess.tmp must be at
    // least 140 bytes long and the new text at most 40.
    if (stored.length < newLength || stored.offset == 0) return false;
    return std::int64_t{stored.offset} - 1 + stored.length <= textsLength;
}

}  // namespace

std::uint16_t messageCountIn(const unsigned char* pointers, std::size_t size) {
    if (size < kMessageCountSize) return 0;
    MessageCount count{};
    ByteFieldReader reader(pointers, kMessageCountSize);
    messageCountFields(reader, count);
    return count.count;
}

void messageEntryBytesIn(const unsigned char* pointers, std::size_t size, long k,
                         unsigned char (&entry)[kMessageEntrySize]) {
    std::size_t at = static_cast<std::size_t>(messageEntryOffset(k));
    // Entry 3 of a 20-byte file gets its first two bytes from the file and six zeros. k counts
    // from 1; there is no entry 0 to ask for.
    for (std::size_t b = 0; b < kMessageEntrySize; ++b) entry[b] = at + b < size ? pointers[at + b] : 0;
}

MessageEntryShape messageEntryIn(const unsigned char* pointers, std::size_t size, long k) {
    unsigned char bytes[kMessageEntrySize];
    messageEntryBytesIn(pointers, size, k, bytes);
    MessageEntryShape entry{};
    ByteFieldReader reader(bytes, kMessageEntrySize);
    messageEntryFields(reader, entry);
    return entry;
}

void encodeMessageEntry(const MessageEntryShape& entry, unsigned char (&bytes)[kMessageEntrySize]) {
    ByteFieldWriter writer(bytes, kMessageEntrySize);
    MessageEntryShape fields = entry;
    messageEntryFields(writer, fields);
}

void putMessageCount(unsigned char* pointers, std::uint16_t count) {
    ByteFieldWriter writer(pointers, kMessageCountSize);
    MessageCount field{count};
    messageCountFields(writer, field);
}

void putMessageEntry(unsigned char* pointers, long k, const MessageEntryShape& entry) {
    unsigned char bytes[kMessageEntrySize];
    encodeMessageEntry(entry, bytes);
    std::memcpy(pointers + messageEntryOffset(k), bytes, kMessageEntrySize);
}

bool messageTextStart(const MessageEntryShape& entry, std::size_t& start) {
    if (entry.offset == 0) return false;
    // Offset 1 is byte 0. Offset 0 was turned away above, as subtracting from it would wrap to the
    // top of the 32-bit range.
    start = entry.offset - 1;
    return true;
}

XString decodedStoredText(const unsigned char* encoded, std::size_t length) {
    std::unique_ptr<char[]> plain(new (std::nothrow) char[length + 1]);
    if (!plain) throw kXStringNoMemory;
    for (std::size_t i = 0; i < length; ++i) {
        // The shift is undone modulo 256, so a stored byte below it wraps to a high value. A zero
        // would end the string early when the XString is built from it, hence the space.
        char c = static_cast<char>(static_cast<unsigned char>(encoded[i] - kEncodingShift));
        plain[i] = c == 0 ? ' ' : c;
    }
    plain[length] = 0;
    return XString(plain.get());
}

bool readMessageTextBytes(platform::FileBytes& texts) {
    return platform::readFileBytes(gameFilePath(XString(kMessageTextFile)), texts);
}

bool storedMessageText(const platform::FileBytes& texts, const MessageEntryShape& entry, XString& text) {
    std::size_t start;
    if (!messageTextStart(entry, start) || start >= texts.size) return false;
    // Cuts the length to what the file holds: a text of 30 bytes starting at byte 90 of a 100-byte
    // file yields 10.
    std::size_t inFile = texts.size - start;
    text = decodedStoredText(texts.bytes.get() + start, entry.length < inFile ? entry.length : inFile);
    return true;
}

bool sendMessage(std::uint16_t n, OUTMESS& m) {
    MessageFiles files(kOpenInPlace);
    if (!files.isOpen()) return false;

    int textLength = m.text.length();
    if (textLength > kMaxTextLength) return false;
    PointerFileState state;
    if (!readPointerFileState(files.pointers(), state) || isDamaged(state)) return false;
    // Any number above the count appends at the next free place, so n = 9 with 4 messages makes
    // message 5, not 9.
    bool append = n == 0 || n > state.count;
    if (append && state.count == kMaxMessageCount) return false;
    // Kept as a long so that the count plus 1 is worked out without wrapping at 16 bits.
    long number = append ? long{state.count} + 1 : long{n};

    std::int64_t textsLength = platform::fileLength(files.texts());
    if (textsLength < 0) return false;
    // The end of mess.tmp is the default place. A replacement that does not fit also goes there,
    // and its old bytes stay behind with this entry no longer pointing at them.
    std::int64_t position = textsLength;
    if (!append) {
        OUTMESS stored;
        if (!readEntry(files.pointers(), number, stored)) return false;
        if (fitsInPlace(stored, textLength, textsLength)) position = std::int64_t{stored.offset} - 1;
    }
    if (position + 1 > kMaxTextOffset) return false;

    // Both fields are set before the first write, so m carries them even when a later step fails.
    m.length = static_cast<std::uint16_t>(textLength);
    m.offset = static_cast<std::uint32_t>(position + 1);

    // The text must be in mess.tmp before an entry points at it, and the
    // entry in place before the count counts it.
    if (!platform::seekStream(files.texts(), position)) return false;
    if (!writeEncodedText(files.texts(), m.length, m.text)) return false;
    // Closing can still fail on buffered bytes, so its result is checked before any entry is
    // written that relies on the text.
    if (!files.closeTexts()) return false;
    if (!writeEntry(files.pointers(), number, m)) return false;
    if (append) {
        // Keeps the entry ahead of the count, which goes through the same stream. In an empty file
        // entry 1 is written at byte 2, and the count then fills bytes 0 and 1.
        if (!platform::flushStream(files.pointers())) return false;
        if (!writeCount(files.pointers(), static_cast<std::uint16_t>(number))) return false;
    }
    return files.closePointers();
}

std::size_t appendsRefused(std::size_t reports) {
    if (reports == 0) return 0;
    OpenStream pointers(openGameFile(kMessagePointerFile, false, kOpenRead));
    PointerFileState state;
    if (!pointers.get() || !readPointerFileState(pointers.get(), state) || isDamaged(state)) return reports;
    // With 65530 messages counted there is room for 5, so 8 reports give 3 refused.
    std::size_t room = static_cast<std::size_t>(kMaxMessageCount - state.count);
    return reports > room ? reports - room : 0;
}

std::uint64_t pointerGrowthFor(std::size_t reports) { return std::uint64_t{kMessageEntrySize} * reports; }

std::uint16_t countMessages() {
    OpenStream pointers(openGameFile(kMessagePointerFile, false, kOpenRead));
    if (!pointers.get()) return 0;
    PointerFileState state;
    // A 0 can mean no messages or an unreadable file. The count is not checked against the file's
    // length, so entries up to it may be absent.
    if (!readPointerFileState(pointers.get(), state)) return 0;
    return state.count;
}

OUTMESS* readMessage(std::uint16_t k) {
    MessageFiles files(kOpenRead);
    if (!files.isOpen()) return nullptr;
    PointerFileState state;
    if (!readPointerFileState(files.pointers(), state)) return nullptr;
    // Only entry k has to lie inside the file, so messages before the cut in a shortened pointer
    // file can still be read.
    if (k == 0 || k > state.count || !holdsEntry(state.length, k)) return nullptr;

    std::unique_ptr<OUTMESS> record(new (std::nothrow) OUTMESS);
    if (!record) return nullptr;
    if (!readEntry(files.pointers(), k, *record)) return nullptr;
    if (!readTextOf(files.texts(), *record)) return nullptr;
    return record.release();
}

OUTMESS* readAllMessages() {
    MessageFiles files(kOpenRead);
    if (!files.isOpen()) return nullptr;
    PointerFileState state;
    if (!readPointerFileState(files.pointers(), state) || isDamaged(state)) return nullptr;

    // Element 0 is unused so that indexes match message numbers; with no messages the array still
    // has that one element.
    std::unique_ptr<OUTMESS[]> all(new (std::nothrow) OUTMESS[std::size_t{state.count} + 1]);
    if (!all) return nullptr;
    if (state.count > 0 && !platform::seekStream(files.pointers(), messageEntryOffset(1))) return nullptr;
    for (long k = 1; k <= state.count; ++k) {
        // The entries lie one after another; reading them in turn needs no seek.
        FieldReader reader(files.pointers());
        messageEntryFields(reader, all[k]);
        // Moves only the text stream, so the pointer stream stays at the next entry. A false
        // result is passed over, and one entry without a text does not lose the rest.
        readTextOf(files.texts(), all[k]);
    }
    return all.release();
}

namespace {

// Writes `bytes` as the file `target`, through a replacement renamed over
// it: at every moment `target` names the old file or the whole new one.
bool replaceDurably(const char* target, const unsigned char* bytes, std::size_t size) {
    // Taken from the old file while its name still leads to it; after the rename it could no
    // longer be asked.
    platform::FileOwnership ownership = platform::ownershipOf(target);
    XString temp;
    std::FILE* out = platform::createReplacementStream(target, temp);
    if (!out) return false;
    bool written = platform::writeBlock(out, bytes, size);
    // The close comes first in the chain so that the stream is closed even when the write failed.
    // The rename comes last, once the new file is complete and has its owner.
    bool replaced = platform::closeStreamDurably(out) && written && platform::restoreOwnership(temp, ownership) &&
                    platform::replaceFile(temp, target);
    if (!replaced) {
        platform::removeFile(temp);
        return false;
    }
    // A false from here comes after the rename, so the target already has the new contents.
    return platform::syncDirectory(platform::folderOf(target));
}

}  // namespace

bool deleteMessage(std::uint16_t k) {
    // Read only to prove that message k exists and can be read; the record is then dropped.
    std::unique_ptr<OUTMESS> doomed(readMessage(k));
    if (!doomed) return false;
    doomed.reset();
    // The last message moves into k's place, so without it there is nothing
    // to fill the gap with.
    std::unique_ptr<OUTMESS> last(readMessage(countMessages()));
    if (!last) return false;

    // The file a link names is replaced, so that the link stays.
    XString target = platform::linkTarget(gameFilePath(XString(kMessagePointerFile)));
    platform::FileBytes pointers;
    if (!platform::readFileBytes(target, pointers)) return false;
    unsigned char* bytes = pointers.bytes.get();
    long count = messageCountIn(bytes, pointers.size);
    // The count is taken afresh from these bytes, since the checks above read the file separately.
    // From here on count is at least 1, so lowering it cannot wrap.
    if (k > count || messageEntryOffset(count + 1) > static_cast<long>(pointers.size)) return false;
    // Deleting message 2 of 5 puts entry 5 in slot 2 and sets the count to 4, so the former
    // message 5 is now number 2. The file keeps its length.
    MessageEntryShape moved = k < count ? messageEntryIn(bytes, pointers.size, count) : MessageEntryShape{0, 0, 0};
    putMessageEntry(bytes, k, moved);
    putMessageCount(bytes, static_cast<std::uint16_t>(count - 1));
    return replaceDurably(target, bytes, pointers.size);
}
