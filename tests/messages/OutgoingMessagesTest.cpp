/*
 * Checks how outgoing messages are sent, replaced, read, counted and deleted in a pair of files:
 * the texts, and a pointer file of a two-byte count followed by eight-byte entries. Most tests
 * build an in-memory image of both files, install it in a temporary directory, run one operation
 * and compare the files byte for byte with an image edited by hand to the expected state. Damaged,
 * missing and unwritable files go through the same path, with the old image as the expected result
 * where the operation must refuse. The last tests call the functions that work on bytes in memory,
 * with no files. Message numbers and text offsets both count from 1, while positions in the
 * vectors count from 0.
 */
#include "OutgoingMessages.h"

#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FieldCodec.h"
#include "GameFile.h"
#include "GameDirScope.h"
#include "LayoutSize.h"
#include "TestSupport.h"

namespace {


// Placed in the offset and length of a message about to be sent. No test expects these values, so
// a field that sendMessage fails to fill in shows up in the checks after the call.
constexpr std::uint32_t kUnset32 = 0xDEADBEEF;
constexpr std::uint16_t kUnset16 = 0xBEEF;

// The cast to unsigned char comes first so that characters above 127 do not turn negative, and the
// sum wraps at 256: 0xF3 (243) becomes 0.
Bytes encoded(const std::string& plain) {
    Bytes bytes;
    for (char c : plain) bytes.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(c) + 13));
    return bytes;
}

// Entries follow the two-byte count, so entry 1 is at byte 2 and entry 4 at byte 26. k must be at
// least 1, since the subtraction is unsigned.
std::size_t entryAt(std::size_t k) { return 2 + 8 * (k - 1); }

// An entry is the player in two bytes, the text's offset in four and its length in two, in that
// order.
void putEntry(Bytes& pointers, std::size_t k, std::uint16_t player, std::uint32_t offset, std::uint16_t length) {
    putUInt16(pointers, entryAt(k), player);
    putUInt32(pointers, entryAt(k) + 2, offset);
    putUInt16(pointers, entryAt(k) + 6, length);
}

// Names the field a differing byte belongs to, for the failure output of sameBytes. Byte 12 gives
// (12 - 2) / 8 + 1 = 2 with 2 left over, which is "entry 2 offset".
std::string pointerFieldAt(std::size_t offset) {
    if (offset < 2) return "count";
    std::size_t k = (offset - 2) / 8 + 1;
    std::size_t within = (offset - 2) % 8;
    const char* field = within < 2 ? "player" : within < 6 ? "offset" : "length";
    return "entry " + std::to_string(k) + " " + field;
}

// The text is plain here; imageOf encodes it.
struct Stored {
    std::uint16_t player;
    std::string text;
};

// The two files as the host leaves them: texts back to back, one entry each.
struct MessageImage {
    Bytes texts;
    Bytes pointers;
};

// Builds the expected layout without calling the functions under test, so a mistake in them cannot
// hide in the expectation.
MessageImage imageOf(const std::vector<Stored>& messages) {
    MessageImage image;
    appendUInt16(image.pointers, static_cast<std::uint16_t>(messages.size()));
    for (const Stored& m : messages) {
        appendUInt16(image.pointers, m.player);
        // Taken before the text is added, so it is the position of the text's first byte, counted
        // from 1. For threeMessages the offsets are 1, 101 and 151.
        appendUInt32(image.pointers, static_cast<std::uint32_t>(image.texts.size() + 1));
        appendUInt16(image.pointers, static_cast<std::uint16_t>(m.text.size()));
        Bytes text = encoded(m.text);
        image.texts.insert(image.texts.end(), text.begin(), text.end());
    }
    return image;
}

// Three messages filling 300 bytes of mess.tmp; message 2 is 50 bytes long.
std::vector<Stored> threeMessages() {
    // A different letter for each text makes bytes written into the wrong message visible.
    return {{1, std::string(100, 'a')}, {2, std::string(50, 'b')}, {3, std::string(150, 'c')}};
}

// The fourth text starts at offset 301, and the pointer file is 2 + 4 * 8 = 34 bytes long.
std::vector<Stored> fourMessages() {
    std::vector<Stored> messages = threeMessages();
    messages.push_back({4, "dddd"});
    return messages;
}

// Three messages small enough that a file-size limit can fall between the
// texts and the entries: mess.tmp ends at byte 15, messpnt.tmp at byte 26.
std::vector<Stored> threeShortMessages() { return {{1, "aaaaa"}, {2, "bbbbb"}, {3, "ccccc"}}; }

OUTMESS outgoing(std::uint16_t player, const std::string& text) {
    OUTMESS m;
    m.player = player;
    m.offset = kUnset32;
    m.length = kUnset16;
    m.text = text.c_str();
    return m;
}

// Runs `operation` and gives back its result. With a limit, it runs in a
// child process that may not write at or past byte `limit` of any file: such
// writes fail (the signal they raise is ignored) instead of ending it.
bool runWithFileSizeLimit(long limit, const std::function<bool()>& operation) {
    // A negative limit means none, and the operation runs in this process. With a limit only the
    // exit status comes back from the child, so whatever the operation changes in captured
    // variables is lost to the caller.
    if (limit < 0) return operation();
    int status = runInChild([&] {
        // Exit codes: 0 and 1 are the operation's true and false, 2 an exception, 3 a limit that
        // could not be set.
        if (!limitFileSize(limit)) return 3;
        try {
            return operation() ? 0 : 1;
        } catch (...) {
            return 2;
        }
    });
    // Without this check an exception or an unset limit would look like a plain false, which is
    // just what the callers expect.
    EXPECT_LE(status, 1) << "child status " << status;
    return status == 0;
}

class OutgoingMessagesTest : public ::testing::Test {
protected:
    std::string textsPath() const { return dir_.file(kMessageTextFile); }
    std::string pointersPath() const { return dir_.file(kMessagePointerFile); }
    Bytes texts() const { return readBytes(textsPath()); }
    Bytes pointers() const { return readBytes(pointersPath()); }

    void install(const MessageImage& image) {
        writeBytes(textsPath(), image.texts);
        writeBytes(pointersPath(), image.pointers);
    }
    // Returns the installed image so that a test can turn its copy into the expected one by
    // editing the few bytes that should change.
    MessageImage install(const std::vector<Stored>& messages) {
        MessageImage image = imageOf(messages);
        install(image);
        return image;
    }

    // Compares whole files, so a stray write outside the message concerned fails as well.
    void expectFiles(const MessageImage& expected) const {
        EXPECT_TRUE(sameBytes(expected.texts, texts())) << "mess.tmp";
        EXPECT_TRUE(sameBytes(expected.pointers, pointers(), pointerFieldAt)) << "messpnt.tmp";
    }

    // The missing file was not created, and the other one is as it was.
    void expectOnlyTheOtherFile(const char* missing, const MessageImage& before) const {
        EXPECT_FALSE(fileExists(dir_.file(missing))) << "never created";
        // Made a std::string so that the names are compared by content and not by address.
        if (std::string(missing) == kMessagePointerFile) {
            EXPECT_TRUE(sameBytes(before.texts, texts())) << "mess.tmp";
        } else {
            EXPECT_TRUE(sameBytes(before.pointers, pointers(), pointerFieldAt)) << "messpnt.tmp";
        }
    }

    // Declared before scope_, which is constructed from its path. Members are destroyed in reverse
    // order, so the scope ends while the directory still exists.
    TempDir dir_;
    GameDirScope scope_{dir_.path()};
};

TEST(MessageEntry, LayoutFillsEightBytesAtItsOffset) {
    EXPECT_EQ((layoutSize<OUTMESS>([](FieldSizer& f, OUTMESS& m) { messageEntryFields(f, m); })),
              std::size_t{kMessageEntrySize});
    struct Case {
        long k;
        long offset;
    } cases[] = {{1, 2}, {4, 26}, {5000, 39994}};
    // Entry 5000 is at 2 + 8 * 4999 = 39994, beyond what a signed 16-bit offset could hold.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(messageEntryOffset(c.k), c.offset);
    }
}

TEST_F(OutgoingMessagesTest, AppendsAfterTheLastTextWhateverNumberAboveTheCount) {
    const std::string text(40, 'x');
    // 0, the next free number and a number well past it all append as message 4; a high number
    // leaves no empty entries in between.
    for (std::uint16_t number : {0, 4, 9}) {
        SCOPED_TRACE(number);
        // Sending changes both files, so each pass installs them afresh.
        MessageImage expected = install(threeMessages());
        ASSERT_EQ(expected.texts.size(), 300u);
        putUInt16(expected.pointers, 0, 4);
        putEntry(expected.pointers, 4, 7, 301, 40);
        Bytes tail = encoded(text);
        expected.texts.insert(expected.texts.end(), tail.begin(), tail.end());

        OUTMESS m = outgoing(7, text);
        EXPECT_TRUE(sendMessage(number, m));
        EXPECT_EQ(m.offset, 301u);
        EXPECT_EQ(m.length, 40u);
        expectFiles(expected);

        // The test owns the message returned and deletes it through the unique_ptr.
        std::unique_ptr<OUTMESS> back(readMessage(4));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->player, 7u);
        EXPECT_STREQ(back->text, text.c_str());
    }
}

TEST_F(OutgoingMessagesTest, FirstMessageOfEmptyFilesStartsAtOffsetOne) {
    struct Case {
        const char* name;
        Bytes pointers;
    } cases[] = {{"count 0", {0, 0}}, {"pointer file of no bytes", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(MessageImage{{}, c.pointers});
        OUTMESS m = outgoing(3, "Hi");
        EXPECT_TRUE(sendMessage(0, m));
        EXPECT_EQ(m.offset, 1u);
        MessageImage expected{encoded("Hi"), {}};
        // The expected pointer bytes start empty and grow to 10 through these two calls. Both
        // cases must end the same, so a file of no bytes gains its count as well as its entry.
        putUInt16(expected.pointers, 0, 1);
        putEntry(expected.pointers, 1, 3, 1, 2);
        expectFiles(expected);
    }
}

// The entry still gets the offset one past the last text byte, 301, although nothing is stored
// there. Reading it back gives a message with an empty text, not null.
TEST_F(OutgoingMessagesTest, EmptyTextIsAMessageOfLengthZero) {
    MessageImage expected = install(threeMessages());
    putUInt16(expected.pointers, 0, 4);
    putEntry(expected.pointers, 4, 5, 301, 0);

    OUTMESS m = outgoing(5, "");
    EXPECT_TRUE(sendMessage(0, m));
    EXPECT_EQ(m.length, 0u);
    EXPECT_EQ(m.offset, 301u);
    expectFiles(expected);

    std::unique_ptr<OUTMESS> back(readMessage(4));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->text.isEmpty());
}

// Message 2 has 50 bytes at offset 101. Texts of 30 and 50 bytes go there; one of 60 is added at
// 301, and the old 50 bytes stay in the file with no entry naming them.
TEST_F(OutgoingMessagesTest, ReplacesInPlaceWhenTheNewTextFitsElseAtTheEnd) {
    struct Case {
        std::size_t length;
        std::uint32_t offset;  // where the new text starts, from 1
    } cases[] = {{30, 101}, {50, 101}, {60, 301}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        MessageImage expected = install(threeMessages());
        const std::string text(c.length, 'z');
        Bytes stored = encoded(text);
        std::size_t at = c.offset - 1;
        // Grows the expected file only for the 60-byte text, to 360 bytes. After the 30-byte one
        // the last 20 bytes of the old text remain, outside the new length.
        if (expected.texts.size() < at + stored.size()) expected.texts.resize(at + stored.size());
        std::copy(stored.begin(), stored.end(), expected.texts.begin() + static_cast<long>(at));
        putEntry(expected.pointers, 2, 9, c.offset, static_cast<std::uint16_t>(c.length));

        OUTMESS m = outgoing(9, text);
        EXPECT_TRUE(sendMessage(2, m));
        EXPECT_EQ(m.offset, c.offset);
        expectFiles(expected);
        EXPECT_EQ(countMessages(), 3u);
    }
}

TEST_F(OutgoingMessagesTest, ReplacementNeverOverwritesOutsideTheOldText) {
    // An entry pointing before mess.tmp or past its end has no bytes to reuse:
    // writing there would land on message 1 or leave a gap.
    for (std::uint32_t storedOffset : {0u, 290u}) {
        SCOPED_TRACE(storedOffset);
        MessageImage image = imageOf(threeMessages());
        putUInt32(image.pointers, entryAt(2) + 2, storedOffset);
        install(image);
        MessageImage expected = image;
        Bytes stored = encoded("new");
        expected.texts.insert(expected.texts.end(), stored.begin(), stored.end());
        putEntry(expected.pointers, 2, 2, 301, 3);

        OUTMESS m = outgoing(2, "new");
        EXPECT_TRUE(sendMessage(2, m));
        expectFiles(expected);
    }
}

TEST_F(OutgoingMessagesTest, TextsAreStoredThirteenHigherAndReadBackTrimmed) {
    struct Case {
        const char* plain;
        Bytes stored;
        const char* readBack;
    } cases[] = {
        {"AB\r", {78, 79, 26}, "AB"},
        {"\xFA", {7}, "\xFA"},
        {"A\rB", {78, 26, 79}, "A\rB"},
        {"\xF3", {0}, "\xF3"},
    };
    // The high characters wrap: 0xFA is stored as 250 + 13 - 256 = 7 and 0xF3 as 0, and both must
    // read back unchanged. A line end is dropped at the end of the text but kept between "A" and
    // "B".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        install(MessageImage{{}, {0, 0}});
        OUTMESS m = outgoing(1, c.plain);
        ASSERT_TRUE(sendMessage(0, m));
        EXPECT_TRUE(sameBytes(c.stored, texts()));
        std::unique_ptr<OUTMESS> back(readMessage(1));
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->text, c.readBack);
    }
}

// A stored 13 decodes to zero, which would end a C string early, so it is read as a blank. The
// files are made by hand because outgoing takes its text from c_str() and cannot carry a zero
// character.
TEST_F(OutgoingMessagesTest, StoredThirteenReadsAsABlankAndIsTrimmedAtTheEnd) {
    struct Case {
        Bytes stored;
        const char* readBack;
    } cases[] = {{{78, 13, 79}, "A B"}, {{78, 79, 13}, "AB"}, {{78, 79, 26, 26}, "AB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored));
        MessageImage image{c.stored, {}};
        putUInt16(image.pointers, 0, 1);
        putEntry(image.pointers, 1, 1, 1, static_cast<std::uint16_t>(c.stored.size()));
        install(image);
        std::unique_ptr<OUTMESS> back(readMessage(1));
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->text, c.readBack);
    }
}

TEST_F(OutgoingMessagesTest, CountIsZeroWithoutAReadableCount) {
    Bytes threeCounted = imageOf(threeMessages()).pointers;
    // Ten bytes are the count and entry 1 alone. The count is still reported as 3: countMessages
    // does not check that the entries are there.
    Bytes cutShort(threeCounted.begin(), threeCounted.begin() + 10);
    struct Case {
        const char* name;
        bool present;
        Bytes pointers;
        std::uint16_t count;
    } cases[] = {
        {"missing", false, {}, 0},
        {"no bytes", true, {}, 0},
        {"one byte", true, {0x05}, 0},
        {"three messages", true, threeCounted, 3},
        {"count as stored when entries are missing", true, cutShort, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the pass before, so that the missing case really has none. No text
        // file is written in this test, as counting does not need one.
        std::remove(pointersPath().c_str());
        if (c.present) writeBytes(pointersPath(), c.pointers);
        EXPECT_EQ(countMessages(), c.count);
    }
}

TEST_F(OutgoingMessagesTest, ReadsOneMessage) {
    install(threeMessages());
    std::unique_ptr<OUTMESS> m(readMessage(2));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->player, 2u);
    EXPECT_EQ(m->offset, 101u);
    EXPECT_EQ(m->length, 50u);
    EXPECT_STREQ(m->text, std::string(50, 'b').c_str());
}

// A message number asked for on files of `count` messages, with the damage
// done to them first: a number out of range, or a file missing or cut down.
struct DamageCase {
    const char* name;
    std::uint16_t k;
    // Applied to the image before it is installed; null for no damage.
    std::function<void(MessageImage&)> damage;
    // Name of a file to delete after the install, or null.
    const char* remove;
};

// What every operation on one message must refuse, on files of `count`
// messages, followed by the operation's own cases.
std::vector<DamageCase> damageCases(std::uint16_t count, std::vector<DamageCase> own) {
    // The one byte left holds the low byte of the count, so code that accepted a one-byte count
    // would find message 1 in range. The lambda copies count because it runs after this function
    // has returned.
    std::vector<DamageCase> cases = {
        {"number 0", 0, nullptr, nullptr},
        {"count + 1", static_cast<std::uint16_t>(count + 1), nullptr, nullptr},
        {"pointer file of one byte", 1,
         [count](MessageImage& i) { i.pointers = {static_cast<unsigned char>(count)}; }, nullptr},
        {"pointer file missing", 1, nullptr, kMessagePointerFile},
        {"text file missing", 1, nullptr, kMessageTextFile},
    };
    cases.insert(cases.end(), own.begin(), own.end());
    return cases;
}

// Entry 3 covers bytes 18 to 25, and the cut to 25 bytes takes its last one. An entry with one
// byte missing is refused like one that is absent.
TEST_F(OutgoingMessagesTest, ReadMessageGivesNullForWhatIsNotThere) {
    std::vector<DamageCase> cases = damageCases(
        3, {{"entry past the end of a short pointer file", 3,
             [](MessageImage& i) { i.pointers.resize(entryAt(3) + 7); }, nullptr},
            {"offset 0", 2, [](MessageImage& i) { putUInt32(i.pointers, entryAt(2) + 2, 0); }, nullptr}});
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageImage image = imageOf(threeMessages());
        if (c.damage) c.damage(image);
        install(image);
        // Has to follow install, which writes both files again.
        if (c.remove) std::remove(dir_.file(c.remove).c_str());
        std::unique_ptr<OUTMESS> m(readMessage(c.k));
        EXPECT_EQ(m, nullptr);
    }
    // Entries before the cut are still readable.
    MessageImage image = imageOf(threeMessages());
    image.pointers.resize(entryAt(3) + 7);
    install(image);
    std::unique_ptr<OUTMESS> second(readMessage(2));
    EXPECT_NE(second, nullptr);
}

// Unlike readMessage, which gives null for an entry with offset 0, reading all messages keeps such
// an entry and leaves its text empty. Its stored length stays 150, so the length alone does not
// tell how much text there is.
TEST_F(OutgoingMessagesTest, ReadsAllMessagesIntoElementsOneToCount) {
    MessageImage image = imageOf(threeMessages());
    putUInt32(image.pointers, entryAt(3) + 2, 0);  // kept as stored, with no text
    install(image);
    std::unique_ptr<OUTMESS[]> all(readAllMessages());
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all[1].player, 1u);
    EXPECT_STREQ(all[1].text, std::string(100, 'a').c_str());
    EXPECT_EQ(all[2].offset, 101u);
    EXPECT_STREQ(all[2].text, std::string(50, 'b').c_str());
    EXPECT_EQ(all[3].player, 3u);
    EXPECT_EQ(all[3].offset, 0u);
    EXPECT_EQ(all[3].length, 150u);
    EXPECT_TRUE(all[3].text.isEmpty());
}

// An array comes back even for no messages; null is for a file that is damaged or missing.
// countMessages gives 0 both for a file of no bytes and for one of a single byte, but here the
// first gives an array and the second null.
TEST_F(OutgoingMessagesTest, ReadAllMessagesOfEmptyAndDamagedFiles) {
    struct Case {
        const char* name;
        Bytes pointers;
        bool present;
        bool array;
    } cases[] = {
        {"no bytes", {}, true, true},
        {"count 0", {0, 0}, true, true},
        {"one byte", {0}, true, false},
        {"count 2 with one entry", {2, 0, 1, 0, 1, 0, 0, 0, 0, 0}, true, false},
        {"missing", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(pointersPath().c_str());
        writeBytes(textsPath(), {});
        if (c.present) writeBytes(pointersPath(), c.pointers);
        std::unique_ptr<OUTMESS[]> all(readAllMessages());
        EXPECT_EQ(all != nullptr, c.array);
    }
}

// Neither file gets shorter and the texts are not touched. Deleting 2 of 4 copies entry 4 over
// entry 2, so the order becomes 1, 4, 3, and the old copy of entry 4 stays behind the lowered
// count. Deleting the last message sets its entry to zeros instead.
TEST_F(OutgoingMessagesTest, DeleteMovesTheLastMessageIntoTheGap) {
    struct Case {
        std::uint16_t k;
        std::size_t messages;
    } cases[] = {{4, 4}, {2, 4}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        std::vector<Stored> messages = fourMessages();
        messages.resize(c.messages);
        MessageImage expected = install(messages);
        std::uint16_t count = static_cast<std::uint16_t>(c.messages);
        putUInt16(expected.pointers, 0, static_cast<std::uint16_t>(count - 1));
        if (c.k == count) {
            putEntry(expected.pointers, count, 0, 0, 0);
        } else {
            Bytes last(expected.pointers.begin() + static_cast<long>(entryAt(count)),
                       expected.pointers.begin() + static_cast<long>(entryAt(count) + 8));
            std::copy(last.begin(), last.end(), expected.pointers.begin() + static_cast<long>(entryAt(c.k)));
        }
        EXPECT_TRUE(deleteMessage(c.k));
        expectFiles(expected);
    }
}

// Message 2 is intact in the two cases added here. The delete is refused because message 4, which
// would have to move into its place, cannot be read whole.
TEST_F(OutgoingMessagesTest, DeleteRefusesWithoutAChange) {
    std::vector<DamageCase> cases = damageCases(
        4, {{"last message unreadable", 2, [](MessageImage& i) { putUInt32(i.pointers, entryAt(4) + 2, 0); },
             nullptr},
            {"last entry cut off", 2, [](MessageImage& i) { i.pointers.resize(entryAt(4) + 4); }, nullptr}});
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageImage image = imageOf(fourMessages());
        if (c.damage) c.damage(image);
        install(image);
        if (c.remove) std::remove(dir_.file(c.remove).c_str());
        EXPECT_FALSE(deleteMessage(c.k));
        if (c.remove)
            expectOnlyTheOtherFile(c.remove, image);
        else
            expectFiles(image);
    }
}

TEST_F(OutgoingMessagesTest, SendWithAFileMissingChangesNothingAndCreatesNothing) {
    for (const char* missing : {kMessagePointerFile, kMessageTextFile}) {
        SCOPED_TRACE(missing);
        MessageImage image = install(threeMessages());
        std::remove(dir_.file(missing).c_str());
        OUTMESS m = outgoing(1, "hello");
        EXPECT_FALSE(sendMessage(0, m));
        expectOnlyTheOtherFile(missing, image);
    }
}

// Every counted entry must be present, even when message 1 is replaced and its own entry is whole.
// A count of 65535 would wrap to 0 when raised, and so would a text length of 65536 in its
// two-byte field.
TEST_F(OutgoingMessagesTest, SendRefusesWhatItCannotRecordFaithfully) {
    struct Case {
        const char* name;
        std::uint16_t number;
        std::size_t textLength;
        std::function<void(MessageImage&)> damage;
    } cases[] = {
        {"pointer file of one byte", 0, 5, [](MessageImage& i) { i.pointers = {3}; }},
        {"append with entries missing", 0, 5, [](MessageImage& i) { i.pointers.resize(entryAt(3) + 7); }},
        {"replace with entries missing", 1, 5, [](MessageImage& i) { i.pointers.resize(entryAt(3)); }},
        {"count already 65535", 0, 5,
         [](MessageImage& i) {
             i.pointers.assign(entryAt(65535) + 8, 0);
             putUInt16(i.pointers, 0, 65535);
         }},
        {"text longer than a length field holds", 0, 65536, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageImage image = imageOf(threeMessages());
        if (c.damage) c.damage(image);
        install(image);
        OUTMESS m = outgoing(1, std::string(c.textLength, 'q'));
        EXPECT_FALSE(sendMessage(c.number, m));
        expectFiles(image);
    }
}

TEST_F(OutgoingMessagesTest, SendRefusesATextThatWouldStartPastTheOffsetRange) {
    SKIP_UNLESS(platformHasSparseFiles());
    MessageImage image = install(threeMessages());
    const std::int64_t fourGiB = 0x100000000LL;
    // The next text would start at offset 4294967296, one more than four bytes can hold.
    ASSERT_TRUE(setFileLength(textsPath(), fourGiB - 1));  // sparse: costs no space
    OUTMESS m = outgoing(1, "late");
    EXPECT_FALSE(sendMessage(0, m));
    // Only the length is compared, which avoids reading back 4 GiB.
    EXPECT_EQ(fileLength(textsPath()), fourGiB - 1);
    EXPECT_TRUE(sameBytes(image.pointers, pointers(), pointerFieldAt));
}

constexpr long kUnchecked = -2;  // mess.tmp is a device: there is nothing to compare
constexpr long kUnchanged = -1;

// The text is written before its entry, so a failure at the entry may leave new bytes in mess.tmp,
// but the pointer file must stay as it was. With the limit at 26 the count at byte 0 could still
// be written, so raising it after the failed entry would be caught.
TEST_F(OutgoingMessagesTest, FailedSendLeavesCountAndEntriesAsTheyWere) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    struct Case {
        const char* name;
        std::vector<Stored> messages;
        const char* deviceFull;  // the file replaced by a link to /dev/full
        long sizeLimit;          // no write at or past this byte; -1: none
        std::uint16_t number;
        std::size_t textLength;
        long newTextAt;  // where the new text lies in mess.tmp afterwards
    } cases[] = {
        {"append, mess.tmp full", threeMessages(), kMessageTextFile, -1, 0, 40, kUnchecked},
        {"append, mess.tmp may not grow", threeMessages(), nullptr, 300, 0, 40, kUnchanged},
        {"append, messpnt.tmp full", threeMessages(), kMessagePointerFile, -1, 0, 40, 300},
        // The text fits below the limit, the entry at byte 26 does not.
        {"append, messpnt.tmp may not grow", threeShortMessages(), nullptr, 26, 0, 10, 15},
        {"replace, mess.tmp full", threeMessages(), kMessageTextFile, -1, 2, 40, kUnchecked},
        {"replace by a longer text, mess.tmp may not grow", threeMessages(), nullptr, 300, 2, 60, kUnchanged},
        // The text overwrites message 3's at byte 10; entry 3 at byte 18 fails.
        // The old entry then covers the new text and the rest of the old one.
        {"replace in place, entry not written", threeShortMessages(), nullptr, 18, 3, 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A link to /dev/full left by the pass before must go first, or install would write
        // through it to the device.
        std::remove(textsPath().c_str());
        std::remove(pointersPath().c_str());
        MessageImage before = install(c.messages);
        if (c.deviceFull) {
            std::remove(dir_.file(c.deviceFull).c_str());
            makeSymlink("/dev/full", dir_.file(c.deviceFull));
        }
        const std::string text(c.textLength, 'n');
        bool sent = runWithFileSizeLimit(c.sizeLimit, [&] {
            // Made inside the lambda because the send may run in the child process; only its
            // result is needed here.
            OUTMESS m = outgoing(8, text);
            return sendMessage(c.number, m);
        });
        EXPECT_FALSE(sent);

        // Skipped when the pointer file is the device, which cannot be compared: reading /dev/full
        // gives zeros without end.
        if (c.deviceFull != kMessagePointerFile) {
            EXPECT_TRUE(sameBytes(before.pointers, pointers(), pointerFieldAt)) << "messpnt.tmp";
        }
        if (c.newTextAt != kUnchecked) {
            Bytes expected = before.texts;
            if (c.newTextAt != kUnchanged) {
                Bytes stored = encoded(text);
                std::size_t at = static_cast<std::size_t>(c.newTextAt);
                // Appended text lengthens the expected file: 10 bytes at byte 15 make 25. The 3
                // bytes put at byte 10 fit inside it and leave the last two of the old text.
                if (expected.size() < at + stored.size()) expected.resize(at + stored.size());
                std::copy(stored.begin(), stored.end(), expected.begin() + c.newTextAt);
            }
            EXPECT_TRUE(sameBytes(expected, texts())) << "mess.tmp";
        }
    }
}

// A delete whose new pointer file cannot be written whole changes nothing:
// the old file stays, and no replacement is left beside it.
TEST_F(OutgoingMessagesTest, FailedDeleteReportsFalse) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    struct Case {
        const char* name;
        std::uint16_t k;
        long sizeLimit;
    } cases[] = {
        {"middle message", 2, 10},
        {"last message", 4, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageImage before = install(fourMessages());
        // Both limits fall inside the 34-byte pointer file, at the start of entry 2 and of entry
        // 4, while its first bytes could still be written.
        EXPECT_FALSE(runWithFileSizeLimit(c.sizeLimit, [&] { return deleteMessage(c.k); }));
        expectFiles(before);
        // The directory should hold just the two message files.
        long files = std::distance(std::filesystem::directory_iterator(dir_.path()), {});
        EXPECT_EQ(files, 2) << "no replacement left behind";
    }
}

}  // namespace

namespace {

// The readers of pointer file bytes in memory read a count as the file
// readers do, and an entry cut short by the file's end as its bytes there
// and zeros past it; the writers put back what they read.
TEST(MessageBytes, PointerBytesReadAsTheFileReadersReadAFile) {
    struct Case {
        const char* what;
        Bytes pointers;
        std::uint16_t count;
    };
    Bytes two(2 + 16, 0);
    putUInt16(two, 0, 2);
    putEntry(two, 1, 3, 1, 10);
    // The length has two different bytes, so reading or writing them in the wrong order shows.
    putEntry(two, 2, 4, 11, 0x0123);
    // Leaves 15 bytes. Entry 2 starts at byte 10, so its player and three of its four offset bytes
    // remain, and its length is gone.
    Bytes cut(two.begin(), two.end() - 3);
    const Case cases[] = {
        {"no bytes", {}, 0},
        {"one byte", {1}, 0},
        {"a count of none", {0, 0}, 0},
        {"two whole entries", two, 2},
        {"the second entry cut short", cut, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(messageCountIn(c.pointers.data(), c.pointers.size()), c.count);
    }
    MessageEntryShape whole = messageEntryIn(two.data(), two.size(), 2);
    EXPECT_EQ(whole.player, 4);
    EXPECT_EQ(whole.offset, 11u);
    EXPECT_EQ(whole.length, 0x0123);
    MessageEntryShape shortened = messageEntryIn(cut.data(), cut.size(), 2);
    EXPECT_EQ(shortened.player, 4);
    EXPECT_EQ(shortened.offset, 11u & 0xFFFFFF) << "its last offset byte is past the end";
    EXPECT_EQ(shortened.length, 0);

    // Filled with a value other than zero, so a byte the writers leave out differs from the
    // expected zeros.
    Bytes written(2 + 16, 0xAA);
    putMessageCount(written.data(), 2);
    putMessageEntry(written.data(), 1, MessageEntryShape{3, 1, 10});
    putMessageEntry(written.data(), 2, MessageEntryShape{4, 11, 0x0123});
    EXPECT_TRUE(sameBytes(two, written, pointerFieldAt));
}

// A stored text as a player gets it: every byte its entry names that lies
// in mess.tmp, line ends kept, a byte that decodes to zero as a space.
TEST(MessageBytes, StoredTextsKeepEveryByteTheEntryNames) {
    Bytes stored = encoded("-(r0000) One\r");
    // Decodes to zero and must come out as a space. The first text takes bytes 1 to 13, this byte
    // is 14 and "Two" starts at 15, 18 bytes in all.
    stored.push_back(13);
    Bytes more = encoded("Two\r");
    stored.insert(stored.end(), more.begin(), more.end());
    platform::FileBytes texts;
    texts.bytes.reset(new unsigned char[stored.size()]);
    std::copy(stored.begin(), stored.end(), texts.bytes.get());
    texts.size = stored.size();
    struct Case {
        MessageEntryShape entry;
        bool found;
        const char* text;
    };
    const Case cases[] = {
        {{1, 1, 13}, true, "-(r0000) One\r"},
        {{1, 1, 18}, true, "-(r0000) One\r Two\r"},
        {{1, 15, 40}, true, "Two\r"},  // cut short by the file's end
        {{1, 0, 4}, false, ""},        // points before the file
        {{1, 19, 4}, false, ""},       // wholly past its end
    };
    // The line end at the end of a text is kept here, while readMessage trims it. An entry that
    // starts inside the file but runs past its end gives the bytes that are there: offset 15 with
    // length 40 gives four.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entry.offset) + "+" + std::to_string(c.entry.length));
        XString text;
        EXPECT_EQ(storedMessageText(texts, c.entry, text), c.found);
        if (c.found) {
            EXPECT_STREQ(text, c.text);
        }
    }
}

}  // namespace
