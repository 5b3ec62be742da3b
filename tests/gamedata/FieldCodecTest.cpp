/*
 * Checks how the fields of a binary record are turned into bytes and back, both through a stream
 * and in memory. The tests put known bytes into a scratch stream with streamOf and read fields
 * from it, or write fields and collect the bytes with contentsOf. Integers go low byte first, and
 * text is cut, trimmed or filled to a fixed length and, when encoded, shifted by 13. The last
 * tests pass one list of fields to readers, writers and a size counter, which must all agree on
 * it. Whoever gets a stream from streamOf closes it.
 */
#include "FieldCodec.h"

#include <gtest/gtest.h>

#include "LayoutSize.h"
#include "TestSupport.h"

namespace {

// A scratch read-write stream holding `bytes`, positioned at the start.
std::FILE* streamOf(const Bytes& bytes) {
    std::FILE* f = scratchStream();
    // An empty vector may have a null data pointer, so nothing is written for it. The rewind is
    // also what allows reading after writing on the same stream.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

Bytes contentsOf(std::FILE* f) {
    // Written bytes must be flushed and the position moved before the stream may be read. The
    // stream is left at its end and open.
    std::fflush(f);
    std::rewind(f);
    Bytes bytes;
    // c is an int so that a stored 0xFF is not mistaken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
}

// A byte past the end counts as -1 and is added in its place. With only 0x05 stored the result is
// 5 - 256 = -251, or 0xFF05; with nothing stored it is -1 - 256 = -257, or 0xFEFF.
TEST(FieldCodecIntegers, ReadLittleEndianWithEndOfFileValues) {
    struct Case {
        Bytes stored;
        std::uint16_t u16;
        std::int16_t i16;
    } cases[] = {
        {{0x34, 0x12}, 0x1234, 0x1234},
        {{0xFF, 0xFF}, 65535, -1},
        {{0x05}, 0xFF05, static_cast<std::int16_t>(0xFF05)},
        {{}, 0xFEFF, -257},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored));
        std::FILE* f = streamOf(c.stored);
        EXPECT_EQ(readUInt16(f), c.u16);
        // Going back to the start also clears the end-of-file mark, so the signed reader meets the
        // same bytes under the same conditions.
        std::rewind(f);
        EXPECT_EQ(readInt16(f), c.i16);
        std::fclose(f);
    }
}

TEST(FieldCodecIntegers, ThirtyTwoBitAndBytes) {
    std::FILE* f = streamOf({0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_EQ(readUInt32(f), 0x01020304u);
    EXPECT_EQ(readInt32(f), -2);
    EXPECT_EQ(readByte(f), 0x7F);
    EXPECT_EQ(readByte(f), -1);
    // Four missing bytes add up the same way: -1 - 256 - 65536 - 16777216, which is 0xFEFEFEFF as
    // an unsigned number.
    EXPECT_EQ(readUInt32(f), 0xFEFEFEFFu);
    std::fclose(f);
}

TEST(FieldCodecIntegers, WriteLowByteFirst) {
    std::FILE* f = streamOf({});
    EXPECT_TRUE(writeInt16(f, -2));
    EXPECT_TRUE(writeUInt16(f, 0xABCD));
    EXPECT_TRUE(writeUInt32(f, 0x01020304));
    EXPECT_TRUE(writeInt32(f, -2));
    EXPECT_TRUE(writeByte(f, std::int8_t{-1}));
    EXPECT_TRUE(writeByte(f, std::uint8_t{7}));
    EXPECT_EQ(contentsOf(f), (Bytes{0xFE, 0xFF, 0xCD, 0xAB, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 7}));
    std::fclose(f);
}

// Plain text ends at the first zero and then loses its trailing white space, while leading blanks
// stay. Encoded bytes are lowered by 13 first, wrapping below zero: 0x07 becomes 0xFA. A stored 13
// would become zero but is read as a blank, so it survives between letters and is trimmed at the
// end.
TEST(FieldCodecText, ReadCutsAtZeroTrimsAndDecodes) {
    struct Case {
        const char* name;
        bool encoded;  // each stored byte lowered by 13
        Bytes stored;
        int length;
        const char* text;
    } cases[] = {
        {"five letters then zero", false, bytesOf(std::string("hello\0junkjunkjunkju", 20)), 20, "hello"},
        {"leading blanks kept", false, bytesOf("  abcd              "), 20, "  abcd"},
        {"all blanks", false, bytesOf("                    "), 20, ""},
        {"full field", false, bytesOf("uc5"), 3, "uc5"},
        {"cut by end of file", false, bytesOf("ab"), 5, "ab"},
        {"wholly past the end", false, {}, 20, ""},
        {"trailing controls", false, bytesOf("ab\t\r\n\v\f"), 7, "ab"},
        {"stored 13 is a blank, 26 a carriage return", true, {0x4E, 0x4F, 0x0D, 0x1A}, 4, "AB"},
        {"blank inside survives", true, {0x4E, 0x0D, 0x4F}, 3, "A B"},
        {"wraps below zero", true, {0x07, 0x4E}, 2, "\xFA" "A"},
        {"cut by end of file reads only what is there", true, {0x4E, 0x4F}, 6, "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* f = streamOf(c.stored);
        EXPECT_STREQ(c.encoded ? readEncodedText(f, c.length) : readText(f, c.length), c.text);
        std::fclose(f);
        // The reader of bytes in memory reads the field as the stream reader does.
        XString fromMemory;
        ByteFieldReader memory(c.stored.data(), c.stored.size());
        if (c.encoded)
            memory.encodedText(fromMemory, c.length);
        else
            memory.text(fromMemory, c.length);
        EXPECT_STREQ(fromMemory, c.text);
    }
}

// A text as long as the field gets no closing zero, so a reader has to know the length. In an
// encoded field the zero filler is raised as well and stored as 13, which reads back as blanks
// that are trimmed away.
TEST(FieldCodecText, WriteCutsTerminatesAndFills) {
    struct Case {
        const char* name;
        int length;
        const char* text;
        bool encoded;
        Bytes stored;
    } cases[] = {
        {"longer text cut", 3, "abcd", false, bytesOf("abc")},
        {"exact fit has no terminator", 3, "uc5", false, bytesOf("uc5")},
        {"shorter gets terminator and zero filler", 5, "ab", false, {'a', 'b', 0, 0, 0}},
        {"empty text", 2, "", false, {0, 0}},
        {"encoded", 2, "AB", true, {0x4E, 0x4F}},
        {"encoded filler raised too", 4, "A", true, {0x4E, 13, 13, 13}},
        {"encoded wraps", 1, "\xFA", true, {0x07}},
        {"no bytes", 0, "", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* f = streamOf({});
        XString text(c.text);
        EXPECT_TRUE(c.encoded ? writeEncodedText(f, c.length, text) : writeText(f, c.length, text));
        EXPECT_EQ(contentsOf(f), c.stored);
        EXPECT_STREQ(text, c.text) << "the caller's text is not shortened";
        std::fclose(f);
    }
}

TEST(FieldCodecText, RoundTripOfEveryByteValue) {
    std::string all;
    // Zero is left out because it would end the text, and white space because it would be trimmed
    // at the end. The value 243 is stored as 0 (243 + 13 = 256), so an encoded field must not be
    // cut at a stored zero.
    for (int b = 1; b < 256; ++b)
        if (!isTextWhiteSpace(static_cast<unsigned char>(b))) all.push_back(static_cast<char>(b));
    std::FILE* f = streamOf({});
    ASSERT_TRUE(writeEncodedText(f, static_cast<int>(all.size()), XString(all.c_str())));
    std::rewind(f);
    XString back = readEncodedText(f, static_cast<int>(all.size()));
    EXPECT_EQ(std::string(back), all);
    std::fclose(f);
}

TEST(FieldCodecWrites, FailuresAreReported) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    TempDir dir;
    // /dev/full opens like a file but refuses each write for lack of space.
    makeSymlink("/dev/full", dir.file("full"));
    std::FILE* f = std::fopen(dir.file("full").c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);  // unbuffered: each write reaches the device at once
    EXPECT_FALSE(writeUInt16(f, 1));
    EXPECT_FALSE(writeUInt32(f, 1));
    EXPECT_FALSE(writeText(f, 3, XString("abc")));
    EXPECT_FALSE(writeEncodedText(f, 3, XString("abc")));
    EXPECT_TRUE(writeText(f, 0, XString("abc"))) << "a field of no bytes is written trivially";
    std::fclose(f);
}

// A record of every kind of field, and its layout, for the visitor tests.
struct Record {
    std::uint16_t a = 0;
    std::int16_t b = 0;
    std::uint32_t c = 0;
    std::int32_t d = 0;
    XString t;
    XString e;
};

// The order of these calls is the order of the bytes, and the same list serves for reading,
// writing and measuring. Both parameters are generic, so any visitor with these six methods can
// walk it. A changed order or length changes the stored format for all of them at once.
const auto layout = [](auto& f, auto& r) {
    f.u16(r.a);
    f.i16(r.b);
    f.u32(r.c);
    f.i32(r.d);
    f.text(r.t, 4);
    f.encodedText(r.e, 3);
};

TEST(FieldVisitors, ReaderWriterAndSizerWalkTheSameList) {
    // 2 + 2 + 4 + 4 for the numbers and 4 + 3 for the texts.
    EXPECT_EQ(layoutSize<Record>(layout), 19u);
    Record out;
    out.a = 0x1234;
    out.b = -3;
    out.c = 0xA0B0C0D0;
    out.d = -70000;
    // Shorter than its field of 4, so filler is written and dropped again on reading; the encoded
    // text below fills its field of 3 exactly.
    out.t = "ab";
    out.e = "xyz";
    std::FILE* f = streamOf({});
    FieldWriter writer(f);
    layout(writer, out);
    EXPECT_TRUE(writer.ok());
    std::rewind(f);
    Record in;
    FieldReader reader(f);
    layout(reader, in);
    EXPECT_EQ(in.a, out.a);
    EXPECT_EQ(in.b, out.b);
    EXPECT_EQ(in.c, out.c);
    EXPECT_EQ(in.d, out.d);
    EXPECT_STREQ(in.t, "ab");
    EXPECT_STREQ(in.e, "xyz");
    std::fclose(f);
}

TEST(FieldVisitors, BytesInMemoryReadAndWriteAsAFileDoes) {
    // Whole records, and records the end of the bytes cuts in every field.
    const Bytes whole = {0x34, 0x12, 0xFD, 0xFF, 0xD0, 0xC0, 0xB0, 0xA0, 0x01, 0x00, 0x00, 0x80,
                         'a',  'b',  0,    'z',  'x' + 13, 13, 'z' + 13};
    // Runs from no bytes to all 19, so the end falls before, inside and after each field. In the
    // full record the text is "ab", since the zero hides the z behind it, and the encoded text is
    // "x z".
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("bytes: " + std::to_string(cut));
        Bytes stored(whole.begin(), whole.begin() + static_cast<long>(cut));
        std::FILE* f = streamOf(stored);
        Record fromFile;
        FieldReader fileReader(f);
        layout(fileReader, fromFile);
        std::fclose(f);
        Record fromMemory;
        ByteFieldReader memoryReader(stored.data(), stored.size());
        layout(memoryReader, fromMemory);
        EXPECT_EQ(fromMemory.a, fromFile.a);
        EXPECT_EQ(fromMemory.b, fromFile.b);
        EXPECT_EQ(fromMemory.c, fromFile.c);
        EXPECT_EQ(fromMemory.d, fromFile.d);
        EXPECT_STREQ(fromMemory.t, fromFile.t);
        EXPECT_STREQ(fromMemory.e, fromFile.e);

        // Written back, both give the same bytes.
        std::FILE* out = streamOf({});
        FieldWriter fileWriter(out);
        layout(fileWriter, fromFile);
        ASSERT_TRUE(fileWriter.ok());
        // Filler that no field writes, so that a byte the writer skips shows.
        Bytes written(whole.size(), 0xEE);
        ByteFieldWriter memoryWriter(written.data(), written.size());
        layout(memoryWriter, fromMemory);
        EXPECT_TRUE(memoryWriter.ok());
        // The two outputs are compared with each other and not with `stored`: missing bytes have
        // by now become real values, and what stood behind the zero in the text has become filler.
        EXPECT_TRUE(sameBytes(contentsOf(out), written));
        std::fclose(out);
    }
}

// The number needs two bytes and the text three, so no room here is enough for both and ok() must
// be false each time. A field that fits is kept even when a later one does not: with room for 4,
// the number is written and the text leaves the last two bytes untouched.
TEST(FieldVisitors, AFieldThatDoesNotFitInTheBufferIsNotWritten) {
    struct Case {
        std::size_t room;
        Bytes expected;
    } cases[] = {
        {0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {1, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},  // half a 16-bit field is no field
        {2, {0x34, 0x12, 0xEE, 0xEE, 0xEE}},
        {4, {0x34, 0x12, 0xEE, 0xEE, 0xEE}},  // the text needs three bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("room: " + std::to_string(c.room));
        // The buffer has 5 bytes whatever room the writer is told of, so a write past its limit
        // lands on filler where the comparison can see it.
        Bytes buffer(5, 0xEE);
        ByteFieldWriter writer(buffer.data(), c.room);
        std::uint16_t number = 0x1234;
        writer.u16(number);
        writer.text(XString("abc"), 3);
        EXPECT_FALSE(writer.ok());
        EXPECT_TRUE(sameBytes(c.expected, buffer));
    }
}

}  // namespace
