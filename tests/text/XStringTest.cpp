/*
 * Checks the basic behaviour of XString: building, copying, appending, character access,
 * comparison and running out of memory. Two empty forms run through the tests: a text without a
 * block, whose data() is null, and an empty text held in a block. They compare equal, so the tests
 * look at data() to tell them apart. The out-of-memory tests put an AllocationFailureScope around
 * a single operation and then check what was thrown and what the text still holds.
 */
#include "XString.h"

#include <cstring>
#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "FailingAllocator.h"

namespace {

TEST(XStringEmptyForms, DefaultHasNoBlockButConvertsToEmptyCString) {
    XString s;
    EXPECT_EQ(s.data(), nullptr);
    // The conversion supplies a valid empty C string in place of the missing block, so the result
    // can go to functions such as strlen, which must not be given null.
    const char* c = s;
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c, "");
    EXPECT_EQ(s.length(), 0);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(s == "");
}

TEST(XStringEmptyForms, CopyGivesBlockAssignmentGivesNone) {
    XString source;
    XString copied(source);
    XString assigned;
    // Gives the target a block first, so that the null data() checked below shows the assignment
    // took it away.
    assigned = XString("x");
    assigned = source;
    EXPECT_NE(copied.data(), nullptr);
    EXPECT_EQ(assigned.data(), nullptr);
    EXPECT_TRUE(copied == "");
    EXPECT_TRUE(assigned == "");
    XString fromNull("abc");
    fromNull = static_cast<const char*>(nullptr);
    EXPECT_EQ(fromNull.data(), nullptr);
}

// Operators that return a new text give it a block even when there are no characters to store,
// whereas += between two texts without a block leaves the target as it was.
TEST(XStringEmptyForms, ResultsThatAlwaysHoldABlock) {
    XString none;
    EXPECT_NE((none + none).data(), nullptr);
    EXPECT_NE((none | std::int32_t{0}).data(), nullptr);
    EXPECT_NE(none.left(3).data(), nullptr);
    XString appended;
    appended += none;
    EXPECT_EQ(appended.data(), nullptr) << "no block plus no block stays without a block";
}

TEST(XStringCopies, NoBlockIsShared) {
    XString a("abc");
    XString b(a);
    XString c;
    c = a;
    EXPECT_NE(a.data(), b.data());
    EXPECT_NE(a.data(), c.data());
    // With a shared block this write would turn a into "xbc" as well.
    b.setCharAt(0, 'x');
    EXPECT_TRUE(a == "abc");
}

TEST(XStringCopies, MovesHandTheBlockOverAsItIs) {
    XString a("abc");
    // The address is noted before the move, because a copy would hold the same text and only the
    // address tells the two apart.
    const char* block = a.data();
    XString b(std::move(a));
    EXPECT_EQ(b.data(), block);
    EXPECT_EQ(a.data(), nullptr);
    XString none;
    XString c(std::move(none));
    EXPECT_EQ(c.data(), nullptr) << "a moved text without a block stays without one";
    c = std::move(b);
    EXPECT_EQ(c.data(), block);
    c = XString();
    EXPECT_EQ(c.data(), nullptr);
}

TEST(XStringCopies, BlocksAreExactlyTextPlusTerminator) {
    // The block holds no spare room: after a grow, the terminator is the last byte.
    XString s("ab");
    s += "cde";
    EXPECT_EQ(std::strlen(s.data()), 5u);
    EXPECT_TRUE(s == "abcde");
}

TEST(XStringAppend, Cases) {
    XString s("ab");
    // A null C string counts as nothing to append, not as an error.
    s += static_cast<const char*>(nullptr);
    EXPECT_TRUE(s == "ab");
    XString none;
    none += "abc";
    EXPECT_TRUE(none == "abc");
    XString one;
    one += 'z';
    EXPECT_TRUE(one == "z");
    XString self("xy");
    // Source and target are the same block here, so the old text must stay readable until both
    // halves of "xyxy" are in place.
    self += self;
    EXPECT_TRUE(self == "xyxy");
    XString intoSelf("hello");
    // The source points at index 2 of the target's own block, so "llo" has to be copied out before
    // the old block is released.
    intoSelf = intoSelf.data() + 2;
    EXPECT_TRUE(intoSelf == "llo");
    XString same("keep");
    XString& alias = same;
    // Releasing the target's block before copying would destroy the source too, since both names
    // mean one object.
    same = alias;
    EXPECT_TRUE(same == "keep");
}

TEST(XStringConcatenation, Operators) {
    XString a("ab");
    EXPECT_TRUE(a + XString("cd") == "abcd");
    // A null C string counts as empty text on either side of the plus sign.
    EXPECT_TRUE(a + static_cast<const char*>(nullptr) == "ab");
    EXPECT_TRUE(static_cast<const char*>(nullptr) + a == "ab");
    EXPECT_TRUE("x" + a == "xab");
    EXPECT_TRUE(a + 'c' == "abc");
    EXPECT_TRUE('c' + a == "cab");
    EXPECT_TRUE(a == "ab") << "operands stay unchanged";
}

TEST(XStringConcatenation, Numbers) {
    // Operator | appends a number in decimal. The unsigned rows lie above the signed 32-bit range:
    // read as signed, 4294967295 would come out as -1. The last row is the smallest signed value,
    // whose positive counterpart does not fit in 32 signed bits, so plain negation cannot produce
    // its digits. It is written as a subtraction because 2147483648 does not fit in a 32-bit int
    // either.
    struct Case {
        XString result;
        const char* expected;
    } cases[] = {
        {XString("n=") | std::int32_t{-5}, "n=-5"},
        {XString("n=") | std::int32_t{0}, "n=0"},
        {XString("n=") | std::uint32_t{2147483648u}, "n=2147483648"},
        {XString("n=") | std::uint32_t{4294967295u}, "n=4294967295"},
        {XString() | std::int32_t{-2147483647 - 1}, "-2147483648"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.result, c.expected);
}

TEST(XStringConstruction, Forms) {
    EXPECT_TRUE(XString("abcdef", 3) == "abc");
    // The count is an upper limit: copying stops at the terminator after 2 characters, since the
    // array has no 9 bytes to read.
    EXPECT_TRUE(XString("ab", 9) == "ab");
    EXPECT_TRUE(XString(nullptr, 4) == "");
    EXPECT_NE(XString(nullptr, 4).data(), nullptr);
    EXPECT_TRUE(XString('q') == "q");
    EXPECT_TRUE(XString('q', 3) == "qqq");
    EXPECT_TRUE(XString('q', 0) == "");
}

TEST(XStringInspection, CharacterAccess) {
    XString s("abc");
    EXPECT_EQ(s.charAt(-1), '\0');
    EXPECT_EQ(s.charAt(3), '\0');
    EXPECT_EQ(s.charAt(1), 'b');
    // Index 3 is the terminator of "abc". Writing there would leave the text without an end, so
    // the call changes nothing.
    s.setCharAt(3, 'x');
    EXPECT_TRUE(s == "abc");
    // A zero character inside the text ends it there: "abc" becomes "a", and length() follows with
    // 1.
    s.setCharAt(1, '\0');
    EXPECT_TRUE(s == "a");
    EXPECT_EQ(s.length(), 1);
    s.clear();
    EXPECT_EQ(s.data(), nullptr);
    XString none;
    none.setCharAt(0, 'x');
    EXPECT_EQ(none.charAt(0), '\0');
}

TEST(XStringLeft, Cases) {
    XString s("abcdefg");
    EXPECT_TRUE(s.left(0) == "");
    EXPECT_TRUE(s.left(3) == "abc");
    // A count beyond the 7 characters is cut to the length.
    EXPECT_TRUE(s.left(99) == "abcdefg");
}

TEST(XStringCase, LowerTouchesAsciiLettersOnly) {
    XString code("CoN");
    EXPECT_TRUE(code.lower() == "con");
    EXPECT_FALSE(code == "con");
    // The characters [ and @ sit directly beside Z and A in ASCII, so they catch a letter range
    // that is one too wide.
    XString mixed("A\x82Z[@");
    mixed.toLower();
    EXPECT_TRUE(mixed == "a\x82z[@");
    XString none;
    none.toLower();
    EXPECT_EQ(none.data(), nullptr);
}

TEST(XStringTrimRight, Cases) {
    // Only the right end is cut; the leading blank and the one between a and b stay.
    XString s(" a b \t\r\n");
    s.trimRight();
    EXPECT_TRUE(s == " a b");
    XString blanks("   ");
    blanks.trimRight();
    EXPECT_TRUE(blanks == "");
    // Trimming everything away leaves an empty text in its block, unlike clear(), which leaves no
    // block.
    EXPECT_NE(blanks.data(), nullptr);
    XString none;
    none.trimRight();
    EXPECT_EQ(none.data(), nullptr);
    XString high("x\xA0");
    high.trimRight();
    EXPECT_TRUE(high == "x\xA0") << "bytes from 0x80 are not white space";
}

TEST(XStringComparison, ByteOrder) {
    EXPECT_TRUE(XString("ABC") < XString("abc"));
    EXPECT_TRUE(XString("abc") < "abd");
    // Bytes compare as unsigned: 'z' is 0x7A and so below 0x82. As signed 8-bit values 0x82 would
    // be -126 and the order would flip.
    EXPECT_TRUE("z" < XString("\x82"));
    EXPECT_TRUE(XString("abc") <= "abc");
    EXPECT_TRUE(XString("abc") >= "abc");
    EXPECT_TRUE("b" > XString("a"));
    EXPECT_TRUE(XString() == XString(""));
    EXPECT_TRUE(XString() != "a");
    EXPECT_TRUE(XString() < "a");
    EXPECT_FALSE(XString("ab") == "abc");
}

TEST(XStringDirectAccess, BuffersKeepTextAndTerminate) {
    XString s("abc");
    char* b = s.bufferOfSize(10);
    EXPECT_STREQ(b, "abc");
    // Nine characters and the terminator take exactly the 10 bytes asked for. The write goes
    // straight into the block of s, which is why the next comparison sees it.
    std::strcpy(b, "abcdefghi");
    EXPECT_TRUE(s == "abcdefghi");
    s.resize(4);
    EXPECT_TRUE(s == "abcd");
    char* r = s.resizedBuffer(6);
    // The size given to resizedBuffer does not count the terminator: index 6 is still part of the
    // block and holds zero, while the text itself goes on ending after "abcd".
    EXPECT_EQ(r[6], '\0');
    EXPECT_TRUE(s == "abcd");
}

TEST(XStringOutOfMemory, GrowingOperationsThrowAndKeepTheText) {
    XString s("keep");
    bool thrown = false;
    try {
        // The scope lives inside the try block, so unwinding ends it before the handler and the
        // checks after it run.
        AllocationFailureScope failing(0);
        s += "more";
    } catch (const char* e) {
        thrown = true;
        EXPECT_STREQ(e, "XString: no memory");
    }
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(s == "keep");
}

TEST(XStringOutOfMemory, EveryThrowingOperationThrowsTheTextPointer) {
    XString s("abc");
    // One s serves all the rows, so a row that damaged the text would also spoil the rows after
    // it.
    struct Case {
        const char* name;
        void (*run)(XString&);
    } cases[] = {
        {"copy", [](XString& t) { XString c(t); }},
        {"from C string", [](XString&) { XString c("x"); }},
        {"append char", [](XString& t) { t += 'x'; }},
        {"append self", [](XString& t) { t += t; }},
        {"plus", [](XString& t) { XString c = t + "x"; }},
        {"number", [](XString& t) { XString c = t | std::int32_t{1}; }},
        {"left", [](XString& t) { XString c = t.left(1); }},
        {"lower", [](XString& t) { XString c = t.lower(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* caught = nullptr;
        try {
            AllocationFailureScope failing(0);
            c.run(s);
        } catch (const char* e) {
            caught = e;
        }
        // Compares the pointers, not the characters: handlers can recognise the failure by the
        // address of kXStringNoMemory.
        EXPECT_EQ(caught, kXStringNoMemory);
        EXPECT_TRUE(s == "abc");
    }
}

// Unlike the growing operations, an assignment that gets no memory does not throw. The old text is
// lost and the target is left without a block, so callers can notice the failure only through
// data().
TEST(XStringOutOfMemory, AssignmentsLeaveTheTargetWithoutABlock) {
    XString s("keep");
    XString other("other");
    {
        AllocationFailureScope failing(0);
        s = "new";
    }
    EXPECT_EQ(s.data(), nullptr);
    // Gives s a block again, outside the failing scope, so that the second null result belongs to
    // the second assignment.
    s = "again";
    {
        AllocationFailureScope failing(0);
        s = other;
    }
    EXPECT_EQ(s.data(), nullptr);
    XString none;
    {
        // Appending to a text without a block is an assignment: no exception.
        AllocationFailureScope failing(0);
        none += "abc";
    }
    EXPECT_EQ(none.data(), nullptr);
}

// Every form of operator+ and operator| measures its parts and builds the
// result in one block: one allocation, and when that one fails the
// exception leaves the operands as they were.
TEST(XStringOutOfMemory, ConcatenationsAllocateExactlyOnce) {
    const XString ab("ab");
    const XString cd("cd");
    const XString none;
    struct Case {
        const char* name;
        XString (*build)(const XString& ab, const XString& cd, const XString& none);
        const char* expected;
    } cases[] = {
        {"text + text", [](const XString& x, const XString& y, const XString&) { return x + y; }, "abcd"},
        {"text + C string", [](const XString& x, const XString&, const XString&) { return x + "cd"; }, "abcd"},
        {"C string + text", [](const XString& x, const XString&, const XString&) { return "cd" + x; }, "cdab"},
        {"text + null",
         [](const XString& x, const XString&, const XString&) { return x + static_cast<const char*>(nullptr); },
         "ab"},
        {"null + text",
         [](const XString& x, const XString&, const XString&) { return static_cast<const char*>(nullptr) + x; },
         "ab"},
        {"text + char", [](const XString& x, const XString&, const XString&) { return x + 'c'; }, "abc"},
        {"char + text", [](const XString& x, const XString&, const XString&) { return 'c' + x; }, "cab"},
        {"no block + no block", [](const XString&, const XString&, const XString& n) { return n + n; }, ""},
        {"signed number", [](const XString& x, const XString&, const XString&) { return x | std::int32_t{-5}; },
         "ab-5"},
        {"unsigned number",
         [](const XString& x, const XString&, const XString&) { return x | std::uint32_t{4294967295u}; },
         "ab4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long allocations = 0;
        XString result;
        {
            // With this limit no allocation fails in practice; the scope only counts. The count is
            // read before the scope closes, and moving the returned text into result adds nothing
            // to it.
            AllocationFailureScope counting(std::numeric_limits<long>::max());
            result = c.build(ab, cd, none);
            allocations = allocationsCounted();
        }
        EXPECT_EQ(allocations, 1);
        EXPECT_STREQ(result, c.expected);
        EXPECT_NE(result.data(), nullptr);

        const char* caught = nullptr;
        try {
            // Only the first allocation fails. If an operator swallowed that failure and tried
            // again, the second attempt would succeed and caught would stay null.
            AllocationFailureScope failing(1);
            XString lost = c.build(ab, cd, none);
        } catch (const char* e) {
            caught = e;
        }
        EXPECT_EQ(caught, kXStringNoMemory);
        EXPECT_TRUE(ab == "ab" && cd == "cd" && none.data() == nullptr) << "the operands stay as they were";
    }
}

}  // namespace
