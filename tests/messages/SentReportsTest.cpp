#include "SentReports.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OutgoingMessages.h"
#include "TestSupport.h"

namespace {

// Message files in memory, each counted entry tagged with whose it is.
struct Inbox {
    Bytes texts;
    Bytes pointers{0, 0};
    std::vector<int> owners;  // per counted entry: a foreign message's number, or -1 - report (kEdited added)

    std::uint16_t count() const { return static_cast<std::uint16_t>(pointers[0] | (pointers[1] << 8)); }
    void setCount(std::size_t n) {
        pointers[0] = static_cast<std::uint8_t>(n & 0xFF);
        pointers[1] = static_cast<std::uint8_t>(n >> 8);
    }
    Bytes entry(std::size_t k) const {
        auto at = pointers.begin() + static_cast<long>(2 + 8 * (k - 1));
        return Bytes(at, at + 8);
    }
    void putEntry(std::size_t k, const Bytes& e) {
        if (pointers.size() < 2 + 8 * k) pointers.resize(2 + 8 * k, 0);
        std::copy(e.begin(), e.end(), pointers.begin() + static_cast<long>(2 + 8 * (k - 1)));
    }
    MessageFileBytes bytes() const { return MessageFileBytes{pointers.data(), pointers.size(), texts.data(), texts.size()}; }
};

Bytes entryOf(std::uint16_t player, std::size_t offset, std::size_t length) {
    unsigned char bytes[kMessageEntrySize];
    encodeMessageEntry(MessageEntryShape{player, static_cast<std::uint32_t>(offset), static_cast<std::uint16_t>(length)},
                       bytes);
    return Bytes(bytes, bytes + kMessageEntrySize);
}

Bytes randomText(std::mt19937& random, std::size_t length) {
    Bytes text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<std::uint8_t>('a' + random() % 26 + 13));
    return text;
}

// A report of the run: its player and its text as stored.
struct Report {
    std::uint16_t player;
    Bytes encoded;
};

// Added to the owner of a report of the run's whose entry another program
// edited.
constexpr int kEdited = -1000;

// Deletes message k as deleteMessage does.
void deleteEntry(Inbox& in, std::size_t k) {
    std::size_t count = in.count();
    in.putEntry(k, k == count ? Bytes(8, 0) : in.entry(count));
    in.owners[k - 1] = in.owners[count - 1];
    in.owners.pop_back();
    in.setCount(count - 1);
}

void append(Inbox& in, std::uint16_t player, const Bytes& text, int owner) {
    std::size_t offset = in.texts.size() + 1;
    in.texts.insert(in.texts.end(), text.begin(), text.end());
    in.putEntry(in.count() + 1u, entryOf(player, offset, text.size()));
    in.setCount(in.count() + 1u);
    in.owners.push_back(owner);
}

Inbox applied(const Inbox& now, const ReportRemoval& removal) {
    Inbox out = now;
    if (removal.rewritePointers || removal.cutPointers)
        out.pointers = Bytes(removal.pointers.bytes.get(), removal.pointers.bytes.get() + removal.pointers.size);
    if (removal.cutTexts) out.texts.resize(removal.textLength);
    return out;
}

// Random games: messages waiting, a run that sends its reports and is
// stopped anywhere, then the host deleting, swapping and adding messages.
// Every time, the removal takes out exactly the run's entries and keeps
// every other one once, in its order; deciding again on what it left, or on
// what a stop between its writes leaves, changes nothing more; and with
// nobody else at work the files are byte for byte as before the run.
TEST(SentReports, RandomGamesLoseNoMessageOfOthersAndKeepNoneOfTheRun) {
    std::mt19937 random(29);
    for (int game = 0; game < 20000; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        Inbox before;
        int foreign = 0;
        for (int k = random() % 4; k > 0; --k)
            append(before, static_cast<std::uint16_t>(1 + random() % 11), randomText(random, 5 + random() % 20), foreign++);
        // Behind the count, what deletions leave: zeros, or a copy of an
        // entry that moved.
        for (int dead = random() % 3; dead > 0; --dead)
            before.pointers.insert(before.pointers.end(), 8, 0);
        if (before.count() > 0 && before.pointers.size() > 2 + 8u * before.count() && random() % 2)
            std::copy_n(before.pointers.begin() + 2, 8, before.pointers.begin() + 2 + 8 * before.count());
        std::vector<Report> reports;
        for (int r = 1 + random() % 4; r > 0; --r)
            reports.push_back(Report{static_cast<std::uint16_t>(1 + random() % 11), randomText(random, 5 + random() % 30)});

        // The run, stopped after `steps` of its writes: each report is its
        // text, then its entry and count.
        Inbox now = before;
        std::size_t steps = random() % (2 * reports.size() + 1);
        for (std::size_t s = 0; s < steps; ++s) {
            const Report& r = reports[s / 2];
            if (s % 2 == 0) {
                now.texts.insert(now.texts.end(), r.encoded.begin(), r.encoded.end());
            } else {
                std::size_t offset = now.texts.size() - r.encoded.size() + 1;
                now.putEntry(now.count() + 1u, entryOf(r.player, offset, r.encoded.size()));
                now.setCount(now.count() + 1u);
                now.owners.push_back(-1 - static_cast<int>(s / 2));
            }
        }
        bool othersAtWork = false;
        for (int a = random() % 4; a > 0; --a) {
            othersAtWork = true;
            switch (random() % 4) {
            case 3:
                // Another player for one message: one of the run's reports
                // so edited can no longer be told from another program's.
                if (now.count() > 0) {
                    std::size_t k = 1 + random() % now.count();
                    now.pointers[2 + 8 * (k - 1)] = static_cast<std::uint8_t>(12 + random() % 4);
                    if (now.owners[k - 1] < 0 && now.owners[k - 1] > kEdited) now.owners[k - 1] += kEdited;
                }
                break;
            case 0:
                if (now.count() > 0) deleteEntry(now, 1 + random() % now.count());
                break;
            case 1:
                if (now.count() > 1) {
                    std::size_t i = 1 + random() % now.count(), j = 1 + random() % now.count();
                    Bytes e = now.entry(i);
                    now.putEntry(i, now.entry(j));
                    now.putEntry(j, e);
                    std::swap(now.owners[i - 1], now.owners[j - 1]);
                }
                break;
            default: {
                // Sometimes the player and length of the report the run
                // would have sent next.
                std::size_t next = steps / 2 < reports.size() ? steps / 2 : 0;
                bool same = random() % 2 == 0;
                std::uint16_t player = same ? reports[next].player : static_cast<std::uint16_t>(1 + random() % 11);
                append(now, player, randomText(random, same ? reports[next].encoded.size() : 5 + random() % 20),
                       foreign++);
            }
            }
        }

        std::vector<SentReport> sent;
        for (const Report& r : reports)
            sent.push_back(SentReport{r.player, static_cast<std::uint16_t>(r.encoded.size()), r.encoded.data()});
        ReportRemoval removal;
        decideReportRemoval(before.pointers.data(), before.pointers.size(), before.texts.size(), sent.data(),
                            static_cast<long>(sent.size()), now.bytes(), removal);
        std::size_t firstEdited = 0;
        for (std::size_t k = now.count(); k >= 1; --k)
            if (now.owners[k - 1] <= kEdited) firstEdited = k;
        if (firstEdited) {
            EXPECT_EQ(removal.verdict, ReportRemovalVerdict::kCannotTell);
            EXPECT_EQ(removal.message, static_cast<long>(firstEdited));
            EXPECT_TRUE(removal.changesNothing());
            continue;
        }
        ASSERT_EQ(removal.verdict, ReportRemovalVerdict::kRemoved) << "message " << removal.message;

        Inbox left = applied(now, removal);
        std::vector<Bytes> expected;
        for (std::size_t k = 1; k <= now.count(); ++k)
            if (now.owners[k - 1] >= 0) expected.push_back(now.entry(k));
        ASSERT_EQ(left.count(), expected.size());
        for (std::size_t k = 1; k <= expected.size(); ++k) EXPECT_EQ(left.entry(k), expected[k - 1]) << "message " << k;
        if (!othersAtWork) {
            EXPECT_TRUE(sameBytes(before.pointers, left.pointers));
            EXPECT_TRUE(sameBytes(before.texts, left.texts));
        }

        ReportRemoval again;
        decideReportRemoval(before.pointers.data(), before.pointers.size(), before.texts.size(), sent.data(),
                            static_cast<long>(sent.size()), left.bytes(), again);
        EXPECT_EQ(again.verdict, ReportRemovalVerdict::kRemoved);
        EXPECT_TRUE(again.changesNothing());

        if (removal.rewritePointers && (removal.cutPointers || removal.cutTexts)) {
            Inbox halfway = now;
            std::memcpy(halfway.pointers.data(), removal.pointers.bytes.get(), removal.pointers.size);
            ReportRemoval rest;
            decideReportRemoval(before.pointers.data(), before.pointers.size(), before.texts.size(), sent.data(),
                                static_cast<long>(sent.size()), halfway.bytes(), rest);
            ASSERT_EQ(rest.verdict, ReportRemovalVerdict::kRemoved);
            Inbox finished = applied(halfway, rest);
            EXPECT_TRUE(sameBytes(left.pointers, finished.pointers)) << "a stop between the removal's writes";
            EXPECT_TRUE(sameBytes(left.texts, finished.texts));
        }
    }
}

// Each rule at its edge, on one waiting message (player 1, 5 bytes) and one
// report of the run's (player 3, 6 bytes, its place right after), in files
// made by hand.
TEST(SentReports, EachRuleHoldsAtItsEdge) {
    const Bytes foreignText = {'h' + 13, 'o' + 13, 's' + 13, 't' + 13, '!' + 13};
    const Report report{3, {'r' + 13, 'e' + 13, 'p' + 13, 'o' + 13, 'r' + 13, 't' + 13}};
    const Bytes reportEntry = entryOf(3, foreignText.size() + 1, report.encoded.size());
    // The same entry with its player's byte as it was before (zero): another
    // add-on's message for player 0, or the report's entry half written.
    Bytes halfEntry = reportEntry;
    halfEntry[0] = 0;
    // Another add-on's text of the report's length: letters, or stored
    // bytes all below 32 (line breaks).
    const Bytes othersText = {'o' + 13, 't' + 13, 'h' + 13, 'e' + 13, 'r' + 13, 's' + 13};
    const Bytes othersBreaks(report.encoded.size(), '\r' + 13);

    enum class Expect { kRemoved, kKept, kCannotTell };
    struct Case {
        const char* what;
        bool entryThereBefore;  // the pointer file before held the report's entry as a second message
        Bytes textAtPlace;      // what mess.tmp holds at the report's place (empty: nothing, cut short)
        Bytes secondEntry;      // the entry counted after the waiting message now
        Expect expect;
        long message;  // with kCannotTell
    } cases[] = {
        {"the report's entry and text", false, report.encoded, reportEntry, Expect::kRemoved, 0},
        {"the report's entry, its text cut short", false, {}, reportEntry, Expect::kRemoved, 0},
        {"the report's entry, its text's bytes zero", false, Bytes(report.encoded.size(), 0), reportEntry,
         Expect::kRemoved, 0},
        // Rule 2: only a zero stands for a byte a power cut lost, not any
        // byte below 32.
        {"the report's entry over another's text of line breaks", false, othersBreaks, reportEntry, Expect::kKept,
         0},
        {"the report's entry over another's text", false, othersText, reportEntry, Expect::kKept, 0},
        // Rule 3: an unfinished entry is the run's only while its text is in
        // place.
        {"the entry half written, the text in place", false, report.encoded, halfEntry, Expect::kRemoved, 0},
        {"the entry half written, another's text in place", false, othersText, halfEntry, Expect::kKept, 0},
        // Rule 4: an entry equal to the report's that was there before the
        // run (it pointed past mess.tmp's end then) cannot be told.
        {"the report's entry, a copy of it there before the run", true, report.encoded, reportEntry,
         Expect::kCannotTell, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Inbox before;
        append(before, 1, foreignText, 0);
        if (c.entryThereBefore) {
            before.putEntry(2, reportEntry);
            before.setCount(2);
        }
        Inbox now = before;
        now.texts.insert(now.texts.end(), c.textAtPlace.begin(), c.textAtPlace.end());
        long countNow = before.count() + 1;
        now.putEntry(static_cast<std::size_t>(countNow), c.secondEntry);
        now.setCount(static_cast<std::size_t>(countNow));
        const std::vector<SentReport> sent = {{report.player, static_cast<std::uint16_t>(report.encoded.size()),
                                               report.encoded.data()}};
        ReportRemoval removal;
        decideReportRemoval(before.pointers.data(), before.pointers.size(), foreignText.size(), sent.data(), 1,
                            now.bytes(), removal);
        switch (c.expect) {
        case Expect::kRemoved:
            EXPECT_EQ(removal.verdict, ReportRemovalVerdict::kRemoved);
            EXPECT_EQ(removal.removed, 1);
            EXPECT_EQ(applied(now, removal).pointers, before.pointers) << "the pointer file as before";
            break;
        case Expect::kKept:
            EXPECT_EQ(removal.verdict, ReportRemovalVerdict::kRemoved);
            EXPECT_EQ(removal.removed, 0) << "another program's message is kept";
            EXPECT_EQ(removal.kept, countNow);
            EXPECT_EQ(applied(now, removal).pointers, now.pointers);
            break;
        case Expect::kCannotTell:
            EXPECT_EQ(removal.verdict, ReportRemovalVerdict::kCannotTell);
            EXPECT_EQ(removal.message, c.message);
            break;
        }
    }
}

}  // namespace
