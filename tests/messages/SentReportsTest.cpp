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

}  // namespace
