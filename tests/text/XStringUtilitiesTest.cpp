/*
 * Checks the XString operations built around the basic text: substrings, case changes, trimming,
 * searching, comparison without case, three-way comparison and formatting. Most tests walk a table
 * whose rows give an input, the expected text and, where it matters, whether the result holds a
 * block, because empty results come in both forms. The out-of-memory tests at the end sort the
 * operations into those that throw and keep the text, those that quietly leave no block, and those
 * that need no allocation.
 */
#include "XString.h"

#include <cstdarg>
#include <string>

#include <gtest/gtest.h>

#include "FailingAllocator.h"

namespace {

// A text with a block, or, for a null pointer, one without.
XString textOrNone(const char* p) {
    // Null has to be caught here, because the constructor gives an empty text in a block for some
    // null arguments and the tables need the form without one.
    if (!p) return XString();
    return XString(p);
}

// An XString holding the empty text in a block, and one without a block.
XString emptyInABlock() { return XString(""); }

TEST(XStringSubstrings, CopyingForms) {
    const XString s("abcdefg");
    const XString none;
    const XString codes("abcabc");
    // The results are computed while the table is being built, before the loop runs. An empty
    // result differs by operation: right, left parts and mid hold a block, but tail at or past the
    // length holds none. Out-of-range arguments are cut to fit. For the 7 characters of "abcdefg",
    // mid(5, 9) finds 2 left and gives "fg"; mid(-4, 2) starts at 0 and still takes 2, giving
    // "ab".
    struct Case {
        const char* name;
        XString result;
        const char* expected;
        bool hasBlock;
    } cases[] = {
        {"right 0", s.right(0), "", true},
        {"right -2", s.right(-2), "", true},
        {"right 2", s.right(2), "fg", true},
        {"right 99", s.right(99), "abcdefg", true},
        {"right of no block", none.right(3), "", true},
        {"tail -3", s.tail(-3), "abcdefg", true},
        {"tail 4", s.tail(4), "efg", true},
        {"tail 6", s.tail(6), "g", true},
        {"tail at the length", s.tail(7), "", false},
        {"tail past the length", s.tail(50), "", false},
        {"tail of no block", none.tail(0), "", false},
        {"tail of the empty text", emptyInABlock().tail(0), "", false},
        {"mid 2,3", s.mid(2, 3), "cde", true},
        {"mid running off the end", s.mid(5, 9), "fg", true},
        {"mid past the end", s.mid(9, 2), "", true},
        {"mid from a negative position", s.mid(-4, 2), "ab", true},
        {"mid 0 characters", s.mid(1, 0), "", true},
        {"mid of no block", none.mid(0, 2), "", true},
        {"leadingIn whole text", codes.leadingIn("abc"), "abcabc", true},
        {"leadingIn part", codes.leadingIn("ba"), "ab", true},
        {"leadingIn none", codes.leadingIn("xyz"), "", true},
        {"leadingIn empty set", codes.leadingIn(""), "", true},
        {"leadingIn of no block", none.leadingIn("abc"), "", true},
        {"leadingNotIn stops at comma", XString("ab,cd").leadingNotIn(",;"), "ab", true},
        {"leadingNotIn stops at semicolon", XString("ab;c,d").leadingNotIn(",;"), "ab", true},
        {"leadingNotIn whole text", XString("abcd").leadingNotIn(",;"), "abcd", true},
        {"leadingNotIn first character", XString(";ab").leadingNotIn(",;"), "", true},
        {"leadingNotIn empty set", codes.leadingNotIn(""), "abcabc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.result, c.expected);
        EXPECT_EQ(c.result.data() != nullptr, c.hasBlock);
    }
    EXPECT_STREQ(s, "abcdefg") << "the copying forms leave s unchanged";
    EXPECT_EQ(none.data(), nullptr);
}

TEST(XStringSubstrings, RemoveLeft) {
    // Removing as many characters as there are, or more, drops the block instead of keeping an
    // empty one. That includes removing 0 from the empty text, since 0 already reaches its length.
    struct Case {
        const char* text;  // null: no block
        int n;
        const char* expected;
        bool hasBlock;
    } cases[] = {
        {"abcdefg", 3, "defg", true},
        {"abcdefg", 6, "g", true},
        {"abcdefg", 0, "abcdefg", true},
        {"abcdefg", 7, "", false},
        {"abcdefg", 99, "", false},
        {"", 0, "", false},
        {nullptr, 2, "", false},
    };
    for (const Case& c : cases) {
        // A std::string cannot be built from a null pointer, so the row without a block gets a
        // substitute label.
        SCOPED_TRACE(std::string(c.text ? c.text : "(no block)") + " removeLeft " + std::to_string(c.n));
        XString s = textOrNone(c.text);
        s.removeLeft(c.n);
        EXPECT_STREQ(s, c.expected);
        EXPECT_EQ(s.data() != nullptr, c.hasBlock);
    }
}

TEST(XStringCase, InPlaceAndCopyingForms) {
    // Each row pairs an in-place form with its copying form, and both must give the same text.
    // Only ASCII letters change. In capitalizeWords a word starts after white space alone, so the
    // hyphen in "wORLD-fOO" leaves the f small. A digit uses up the start of a word, which is why
    // "1A" becomes "1a".
    struct Case {
        const char* name;
        void (XString::*inPlace)();
        XString (XString::*copying)() const;
        const char* text;
        const char* expected;
    } cases[] = {
        {"toUpper", &XString::toUpper, &XString::upper, "aB1\x82z{`", "AB1\x82Z{`"},
        {"swapCase", &XString::swapCase, &XString::swapped, "aB1\x82", "Ab1\x82"},
        {"swapCase beside the letters", &XString::swapCase, &XString::swapped, "@[`{\xE1\xC1", "@[`{\xE1\xC1"},
        {"capitalizeWords", &XString::capitalizeWords, &XString::capitalized, "hELLO wORLD-fOO\tbAR",
         "Hello World-foo\tBar"},
        {"capitalizeWords after other white space and bytes", &XString::capitalizeWords,
         &XString::capitalized, "\vq\x82Y 1A\r\nzZ", "\vQ\x82y 1a\r\nZz"},
        {"capitalizeWords empty", &XString::capitalizeWords, &XString::capitalized, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XString s(c.text);
        // The copying form runs first, while s still holds the input the in-place form needs.
        XString copy = (s.*c.copying)();
        EXPECT_STREQ(copy, c.expected);
        EXPECT_STREQ(s, c.text) << "the copy leaves s unchanged";

        char* block = s.data();
        {
            // The in-place forms rewrite the block they have and never allocate.
            AllocationFailureScope failing(0);
            (s.*c.inPlace)();
        }
        EXPECT_STREQ(s, c.expected);
        // The same address shows that the text was rewritten where it stood, so pointers into the
        // block stay valid.
        EXPECT_EQ(s.data(), block);

        XString none;
        (none.*c.inPlace)();
        EXPECT_EQ(none.data(), nullptr);
        XString noneCopy = (none.*c.copying)();
        EXPECT_NE(noneCopy.data(), nullptr) << "a copy of no block holds the empty text in a block";
        EXPECT_STREQ(noneCopy, "");
    }
}

TEST(XStringCase, Trimming) {
    // An all-white text ends up empty but keeps a block, and a text without a block stays without
    // one. White space means the blank and the control characters \t, \n, \v, \f and \r; the byte
    // 0xA0 does not count.
    struct Case {
        const char* name;
        void (XString::*trimming)();
        const char* text;  // null: no block
        const char* expected;
        bool hasBlock;
    } cases[] = {
        {"trimLeft leaves the right end", &XString::trimLeft, "  x  ", "x  ", true},
        {"trimLeft every white space", &XString::trimLeft, "\t\n\v\f\r x", "x", true},
        {"trimLeft nothing to do", &XString::trimLeft, "x ", "x ", true},
        {"trimLeft all white", &XString::trimLeft, " \t ", "", true},
        {"trimLeft 0xA0 is no white space", &XString::trimLeft, "\xA0x", "\xA0x", true},
        {"trimLeft no block", &XString::trimLeft, nullptr, "", false},
        {"trim both ends", &XString::trim, "\t a b \n", "a b", true},
        {"trim right end only", &XString::trim, "ab  ", "ab", true},
        {"trim left end only", &XString::trim, "  ab", "ab", true},
        {"trim all white", &XString::trim, " \t ", "", true},
        {"trim no block", &XString::trim, nullptr, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XString s = textOrNone(c.text);
        (s.*c.trimming)();
        EXPECT_STREQ(s, c.expected);
        EXPECT_EQ(s.data() != nullptr, c.hasBlock);
    }
}

TEST(XStringSearching, Positions) {
    const XString abc("abc");
    const XString codes("abcabc");
    const XString none;
    const XString empty("");
    // Positions count from 0, and -1 means not found. Looking for the zero character finds the
    // terminator, so its position equals the length: 3 in "abc" and 0 in the empty text. A text
    // without a block has no terminator to find and gives -1, even for an empty sub. The set given
    // to findAnyOf has no order: "cb" gives 1, because b comes before c in "abcabc".
    struct Case {
        const char* name;
        int actual;
        int expected;
    } cases[] = {
        {"find the zero character", abc.find('\0'), 3},
        {"find first of two", codes.find('b'), 1},
        {"find missing", codes.find('z'), -1},
        {"find in no block", none.find('a'), -1},
        {"find the zero character in no block", none.find('\0'), -1},
        {"find the zero character in the empty text", empty.find('\0'), 0},
        {"find a byte from 0x80", XString("a\x82").find('\x82'), 1},
        {"findLast of two", codes.findLast('c'), 5},
        {"findLast of one", codes.findLast('a'), 3},
        {"findLast the zero character", codes.findLast('\0'), 6},
        {"findLast missing", codes.findLast('z'), -1},
        {"findLast in no block", none.findLast('\0'), -1},
        {"findAnyOf", codes.findAnyOf("xc"), 2},
        {"findAnyOf earliest, not first in set", codes.findAnyOf("cb"), 1},
        {"findAnyOf none occurs", codes.findAnyOf("xyz"), -1},
        {"findAnyOf empty set", codes.findAnyOf(""), -1},
        {"findAnyOf null set", codes.findAnyOf(nullptr), -1},
        {"findAnyOf in no block", none.findAnyOf("a"), -1},
        {"find sub", codes.find("ca"), 2},
        {"find sub at the end", codes.find("bc"), 1},
        {"find sub longer than the rest", codes.find("bcd"), -1},
        {"find empty sub", abc.find(""), 0},
        {"find empty sub in the empty text", empty.find(""), 0},
        {"find empty sub in no block", none.find(""), -1},
        {"find null sub", abc.find(static_cast<const char*>(nullptr)), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(XStringComparisons, EqualsNoCase) {
    const XString con("Con");
    const XString none;
    // The pairs in the row "only letters fold" differ by 0x20, just as upper and lower case
    // letters do: '@' is 0x40 and '`' is 0x60. Folding by that bit without checking for a letter
    // would call them equal. The bytes 0xC1 and 0xE1 have the same distance and stay different
    // too.
    struct Case {
        const char* name;
        bool actual;
        bool expected;
    } cases[] = {
        {"two XStrings", equalsNoCase(con, XString("CON")), true},
        {"XString and C string", equalsNoCase(con, "cON"), true},
        {"C string and XString", equalsNoCase("CON", con), true},
        {"shorter", equalsNoCase(con, "Co"), false},
        {"different letter", equalsNoCase("COD", con), false},
        {"only letters fold", equalsNoCase(XString("@[\\]^_"), "`{|}~\x7F"), false},
        {"bytes from 0x80 do not fold", equalsNoCase(XString("\xC1"), "\xE1"), false},
        {"no block and empty text", equalsNoCase(none, emptyInABlock()), true},
        {"no block and empty C string", equalsNoCase(none, ""), true},
        {"differs, two XStrings", differsNoCase(con, XString("CON")), false},
        {"differs, XString and C string", differsNoCase(con, "cox"), true},
        {"differs, C string and XString", differsNoCase("co", con), true},
        {"differs, no block", differsNoCase("", none), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(XStringComparisons, ThreeWay) {
    const XString none;
    const XString copied(none);  // the empty text in a block
    // Starts with a block, so that the assignment has one to give up.
    XString assigned("x");
    assigned = none;  // no block
    // Only the three-way comparisons tell the two empty forms apart.
    ASSERT_TRUE(copied == "");
    ASSERT_TRUE(assigned == "");
    ASSERT_NE(copied.data(), nullptr);
    ASSERT_EQ(assigned.data(), nullptr);

    // A text without a block ranks with null, and both rank below the empty text. The results
    // differ in kind: compare is reduced to -1, 0 or 1, while compareNoCase gives the difference
    // of the first two unequal bytes after folding to lower case. So '_' against 'A' gives 95 - 97
    // = -2; folding to upper case would give 95 - 65 = 30 and reverse the order. "ab" against
    // "ABcd" meets the terminator at index 2 and gives 0 - 99 = -99.
    struct Case {
        const char* name;
        int actual;
        int expected;
    } cases[] = {
        {"empty text vs empty", copied.compare(""), 0},
        {"no block vs empty", assigned.compare(""), -1},
        {"empty text vs null", copied.compare(nullptr), 1},
        {"no block vs null", assigned.compare(nullptr), 0},
        {"no block vs text", none.compare("a"), -1},
        {"text vs null", XString("a").compare(nullptr), 1},
        {"equal", XString("abc").compare("abc"), 0},
        {"below", XString("abc").compare("abd"), -1},
        {"above, reduced to 1", XString("z").compare("a"), 1},
        {"prefix is below", XString("ab").compare("abc"), -1},
        {"upper case is below", XString("ABC").compare("abc"), -1},
        {"0x82 above z", XString("\x82").compare("z"), 1},
        {"no case: empty text vs empty", copied.compareNoCase(""), 0},
        {"no case: no block vs empty", assigned.compareNoCase(""), -1},
        {"no case: empty text vs null", copied.compareNoCase(nullptr), 1},
        {"no case: no block vs null", assigned.compareNoCase(nullptr), 0},
        {"no case: equal", XString("ABC").compareNoCase("abc"), 0},
        {"no case: last letter", XString("abc").compareNoCase("ABD"), 'c' - 'd'},
        {"no case: folded to lower, not upper", XString("Zeta").compareNoCase("alpha"), 'z' - 'a'},
        {"no case: underscore sorts below the letters", XString("_").compareNoCase("A"), '_' - 'a'},
        {"no case: bytes as unsigned", XString("\x82").compareNoCase("A"), 0x82 - 'a'},
        {"no case: against the terminator", XString("ab").compareNoCase("ABcd"), -'c'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

XString& formatThroughList(XString& s, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The result is kept in a variable so that va_end still runs before the return; every va_start
    // needs its va_end in the same function.
    XString& result = s.formatV(fmt, args);
    va_end(args);
    return result;
}

TEST(XStringFormatting, Results) {
    XString s("old");
    // Formatting returns the object itself, which the address comparison shows. The last value is
    // padded to a width of 5, so 2.5 comes out with two blanks in front.
    EXPECT_EQ(&s.format("%d-%s-%c-%5.1f", 42, "ab", 'z', 2.5), &s);
    EXPECT_STREQ(s, "42-ab-z-  2.5");

    XString listed;
    EXPECT_EQ(&formatThroughList(listed, "%u/%x", 7u, 255u), &listed);
    EXPECT_STREQ(listed, "7/ff");

    XString self("abc");
    // Both arguments point into the block that the result replaces, so the new text must be
    // complete before the old block goes. The cast is needed because a variadic call does not turn
    // the object into the C string that %s reads.
    self.format("<%s|%s>", static_cast<const char*>(self), self.data() + 1);
    EXPECT_STREQ(self, "<abc|bc>") << "the arguments may point into the text being replaced";

    XString empty("x");
    empty.format("%s", "");
    EXPECT_STREQ(empty, "");
    EXPECT_NE(empty.data(), nullptr) << "the assignment of an empty text keeps a block";
}

TEST(XStringFormatting, CutAtTheWorkingBuffer) {
    const int kLongest = 8191;
    // Results up to 8191 characters come through whole. One of 8192 loses its last character, and
    // one of 20000 is cut to the same 8191, without an exception or any other sign to the caller.
    struct Case {
        int length;
        int expected;
    } cases[] = {{kLongest - 1, kLongest - 1}, {kLongest, kLongest}, {kLongest + 1, kLongest}, {20000, kLongest}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text;
        // The running alphabet makes a shifted or repeated stretch visible, which a text of one
        // repeated letter would hide.
        for (int i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        XString s;
        s.format("%s", text.c_str());
        EXPECT_EQ(s.length(), c.expected);
        EXPECT_EQ(std::string(s), text.substr(0, static_cast<std::size_t>(c.expected)));
    }
}

TEST(XStringUtilitiesOutOfMemory, ThrowingOperationsKeepTheText) {
    // Blanks at both ends and mixed case give the operations real work. The leading blanks matter
    // most: without them trimLeft and trim would need no new block and could not fail.
    const char* const kText = "  aBc  ";
    struct Case {
        const char* name;
        void (*run)(XString&);
    } cases[] = {
        {"right", [](XString& t) { XString r = t.right(2); }},
        {"mid", [](XString& t) { XString r = t.mid(1, 2); }},
        {"leadingIn", [](XString& t) { XString r = t.leadingIn(" "); }},
        {"leadingNotIn", [](XString& t) { XString r = t.leadingNotIn("c"); }},
        {"upper", [](XString& t) { XString r = t.upper(); }},
        {"swapped", [](XString& t) { XString r = t.swapped(); }},
        {"capitalized", [](XString& t) { XString r = t.capitalized(); }},
        {"removeLeft", [](XString& t) { t.removeLeft(1); }},
        {"trimLeft", [](XString& t) { t.trimLeft(); }},
        {"trim", [](XString& t) { t.trim(); }},
        {"format", [](XString& t) { t.format("%d", 5); }},
    };
    // Every allocation failing, and only the first: a first failure that is
    // swallowed must not turn into a quiet empty result.
    for (long failing : {0L, 1L}) {
        for (const Case& c : cases) {
            // The label is built before the failure scope opens, so its own allocations are not
            // affected.
            SCOPED_TRACE(std::string(c.name) + (failing ? ", first allocation fails" : ", all fail"));
            XString s(kText);
            char* block = s.data();
            const char* caught = nullptr;
            try {
                AllocationFailureScope scope(failing);
                c.run(s);
            } catch (const char* e) {
                caught = e;
            }
            EXPECT_EQ(caught, kXStringNoMemory);
            EXPECT_STREQ(s, kText);
            // The same address shows that the old text was never touched, rather than being put
            // back after the failure.
            EXPECT_EQ(s.data(), block);
        }
    }
}

TEST(XStringUtilitiesOutOfMemory, ResultsLeftWithoutABlock) {
    XString s("abcdefg");
    // Only the pointer value leaves the block below, because rest is destroyed there. Starting
    // from a non-null value makes the null check prove that tail ran and came back without a
    // block. A caller cannot tell this result from a tail past the end.
    char* tailBlock = s.data();  // non-null until tail has answered
    EXPECT_NO_THROW({
        AllocationFailureScope failing(0);
        XString rest = s.tail(2);
        tailBlock = rest.data();
    });
    EXPECT_EQ(tailBlock, nullptr);
    EXPECT_STREQ(s, "abcdefg");

    // The working buffer is had, the copy of the result is not: the target
    // ends up without a block instead of failing.
    XString target("old");
    EXPECT_NO_THROW({
        AllocationFailureScope failing(2);
        target.format("%s", "new");
    });
    // The old text is gone as well: a failure this late behaves like a failed assignment and does
    // not keep "old".
    EXPECT_EQ(target.data(), nullptr);
}

TEST(XStringUtilitiesOutOfMemory, OperationsThatNeedNoBlockDoNotFail) {
    // These inputs avoid a new block. Removing all 7 characters only gives the block up, and
    // cutting white space at the right just ends the text earlier in the same block. For the
    // all-white text, cutting the right end already leaves nothing, so no leading white space
    // remains to be removed.
    struct Case {
        const char* name;
        void (*run)(XString&);
        const char* text;
        const char* expected;
        bool hasBlock;
    } cases[] = {
        {"removeLeft of the whole text", [](XString& t) { t.removeLeft(7); }, "abcdefg", "", false},
        {"trimLeft without leading white space", [](XString& t) { t.trimLeft(); }, "ab ", "ab ", true},
        {"trim with white space at the right only", [](XString& t) { t.trim(); }, "ab \t", "ab", true},
        {"trim of an all-white text", [](XString& t) { t.trim(); }, " \t ", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XString s(c.text);
        // The checks stand outside this statement, so they run after the failing scope has ended.
        EXPECT_NO_THROW({
            AllocationFailureScope failing(0);
            c.run(s);
        });
        EXPECT_STREQ(s, c.expected);
        EXPECT_EQ(s.data() != nullptr, c.hasBlock);
    }
}

}  // namespace
