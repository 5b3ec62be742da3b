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

namespace {

// The record of a rewrite from `found` to `made` that cuts mess.tmp back to
// `textsBefore`, its pointer file recorded done or not.
RecordedRemoval recordOf(const Inbox& found, const Inbox& made, std::size_t textsBefore, bool done) {
    RecordedRemoval r;
    r.found = found.pointers.data();
    r.foundSize = found.pointers.size();
    r.made = made.pointers.data();
    r.madeSize = made.pointers.size();
    r.textsFound = found.texts.size();
    r.cutTexts = true;
    r.textLength = static_cast<std::uint32_t>(textsBefore);
    r.pointersDone = done;
    return r;
}

// A recorded removal: 600 messages and a report of the run's in slot 599,
// then another program's two messages, which the rewrite moves down by one
// (found: 601 entries; made: 600, the report's slot taken by the next).
struct RecordedGame {
    Inbox found, made;
    std::size_t textsBefore = 0;

    RecordedGame() {
        std::mt19937 random(5);
        for (int k = 0; k < 598; ++k) append(found, 1 + k % 11, randomText(random, 6), k);
        textsBefore = found.texts.size();
        append(found, 3, randomText(random, 20), -1);
        for (int k = 0; k < 2; ++k) append(found, 4, randomText(random, 9), 600 + k);
        // The report taken out, the two after it moved down in their order;
        // their texts point past the report's, so mess.tmp is not cut.
        made.texts = found.texts;
        for (std::size_t k = 1; k <= found.count(); ++k)
            if (k != 599) {
                made.putEntry(made.count() + 1u, found.entry(k));
                made.setCount(made.count() + 1u);
            }
    }

    RecordedRemoval record(bool done) const { return recordOf(found, made, textsBefore, done); }
};

Bytes sectorsOf(const Bytes& over, const Bytes& under, std::size_t from, std::size_t to) {
    Bytes mixed = under;
    if (mixed.size() < over.size()) mixed.resize(over.size(), 0);
    for (std::size_t b = from; b < to && b < over.size(); ++b) mixed[b] = over[b];
    return mixed;
}

// `pointers` with the message `appended` added last to it appended as the
// format's recipe has it: its entry over what follows the count, the count
// raised.
Bytes appendedOver(Bytes pointers, const Inbox& appended) {
    Inbox over;
    over.pointers = std::move(pointers);
    over.putEntry(over.count() + 1u, appended.entry(appended.count()));
    over.setCount(over.count() + 1u);
    return over.pointers;
}

// A removal found cut partway is finished from its record, never judged
// afresh: each state the rewrite can leave, a power cut's sectors included,
// is written over with the new file, and another program's messages
// appended since go after its entries; any other pointer file is another
// program's change, which it cannot finish; and once the record says the pointer file
// is done, what stands in it now, a copy of a report at its old place
// included, is kept.
TEST(SentReports, ARecordedRemovalIsFinishedFromItsRecordAndItsStepKeepsWhatCameAfter) {
    RecordedGame g;
    Inbox copied = g.made;
    copied.texts.resize(g.textsBefore);
    append(copied, 3, Bytes(g.found.texts.begin() + long(g.textsBefore), g.found.texts.begin() + long(g.textsBefore) + 20),
           700);
    Inbox appended = g.found;
    append(appended, 5, Bytes(7, 'q' + 13), 701);
    const std::size_t last = g.made.pointers.size();
    const struct {
        const char* what;
        Bytes pointers;
        Bytes texts;
        bool done;
        bool finished;  // false: the record cannot finish it
        bool rewrite;
        bool cutTexts;
    } cases[] = {
        {"nothing written yet", g.found.pointers, g.found.texts, false, true, true, false},
        {"the first sector written", sectorsOf(g.made.pointers, g.found.pointers, 0, 512), g.found.texts, false, true,
         true, false},
        {"the last sectors written, not the first", sectorsOf(g.made.pointers, g.found.pointers, 4096, last),
         g.found.texts, false, true, true, false},
        {"written whole, not cut", sectorsOf(g.made.pointers, g.found.pointers, 0, last), g.found.texts, false, true,
         false, false},
        {"written and cut", g.made.pointers, g.found.texts, false, true, false, false},
        {"another program's message appended before the rewrite", appended.pointers, appended.texts, false, true,
         true, false},
        {"another program's message appended after the first sector",
         appendedOver(sectorsOf(g.made.pointers, g.found.pointers, 0, 512), appended), appended.texts, false, true,
         true, false},
        {"another program's text alone appended", g.found.pointers, appended.texts, false, false, false, false},
        {"a sector that is neither", sectorsOf(Bytes(last, 0x77), g.found.pointers, 512, 1024), g.found.texts, false,
         false, false, false},
        {"done, then a copy of the report at its old place", copied.pointers, copied.texts, true, true, false, false},
        {"done", g.made.pointers, g.found.texts, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageFileBytes now{c.pointers.data(), c.pointers.size(), c.texts.data(), c.texts.size()};
        ReportRemoval removal;
        ASSERT_EQ(finishRecordedRemoval(g.record(c.done), now, removal), c.finished);
        if (!c.finished) continue;
        EXPECT_EQ(removal.rewritePointers, c.rewrite);
        EXPECT_EQ(removal.cutTexts, c.cutTexts);
        Inbox left;
        left.pointers = c.pointers;
        left.texts = c.texts;
        left = applied(left, removal);
        Bytes expected = c.done ? c.pointers : g.made.pointers;
        if (!c.done && c.texts.size() > g.found.texts.size()) expected = appendedOver(g.made.pointers, appended);
        EXPECT_TRUE(sameBytes(expected, left.pointers)) << "messpnt.tmp";
    }
}

// A rewrite written and cut, its step not yet recorded, then another
// program's messages appended: however many, the file is the made one with
// them after it, and nothing of theirs is taken for the old file's entries.
// More of them than the rewrite took out once read as fewer appended to a
// file torn between the two, the first of them lost.
TEST(SentReports, MessagesAppendedAfterACutRewriteAreKeptWhateverTheirNumber) {
    RecordedGame g;
    for (int count : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(count) + " appended");
        Inbox others = g.found;
        Bytes pointers = g.made.pointers;
        for (int k = 0; k < count; ++k) {
            append(others, 5, Bytes(7, static_cast<std::uint8_t>('q' + k)), 800 + k);
            pointers = appendedOver(pointers, others);
        }
        MessageFileBytes now{pointers.data(), pointers.size(), others.texts.data(), others.texts.size()};
        ReportRemoval removal;
        ASSERT_TRUE(finishRecordedRemoval(g.record(false), now, removal));
        EXPECT_FALSE(removal.rewritePointers);
        EXPECT_FALSE(removal.cutPointers);
        EXPECT_EQ(removal.kept, static_cast<long>(g.made.count()) + count);
    }
}

// With nothing of another program's after the report, the made file cuts
// mess.tmp back; done, a text appended since at the old place stays.
TEST(SentReports, ARecordedCutOfTheTextsKeepsWhatPointsPastIt) {
    Inbox found;
    std::mt19937 random(7);
    append(found, 2, randomText(random, 6), 0);
    std::size_t before = found.texts.size();
    Bytes report = randomText(random, 12);
    append(found, 3, report, -1);
    Inbox made = found;
    deleteEntry(made, 2);
    made.pointers.resize(10);
    RecordedRemoval r = recordOf(found, made, before, false);
    Inbox copy = made;
    copy.texts.resize(before);
    append(copy, 3, report, 1);
    const struct {
        const char* what;
        const Inbox& now;
        bool done;
        bool cutTexts;
    } cases[] = {
        {"not begun", found, false, true},
        {"the pointer file done", made, true, true},
        {"cut, then another program's copy of the report at its place", copy, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r.pointersDone = c.done;
        ReportRemoval removal;
        ASSERT_TRUE(finishRecordedRemoval(r, c.now.bytes(), removal));
        EXPECT_EQ(removal.cutTexts, c.cutTexts);
        EXPECT_EQ(removal.textLength, before);
    }
}

// An entry with a report's entry whose text there is not the report's
// (edited), or with a report's player, length and text at another place
// (moved), can be neither kept nor removed once the run is known to have
// written that text: a completed run, or a later report's text standing.
TEST(SentReports, AnEditedOrMovedReportCannotBeTold) {
    std::mt19937 random(11);
    Inbox before;
    append(before, 2, randomText(random, 6), 0);
    const std::vector<Report> reports = {{3, randomText(random, 10)}, {4, randomText(random, 8)}};
    Inbox sent = before;
    for (const Report& r : reports) append(sent, r.player, r.encoded, -1);
    std::vector<SentReport> run;
    for (const Report& r : reports)
        run.push_back(SentReport{r.player, static_cast<std::uint16_t>(r.encoded.size()), r.encoded.data()});
    const std::size_t first = before.texts.size();

    Inbox editedFirst = sent;
    editedFirst.texts[first + 3] ^= 0x01;
    Inbox editedLast = sent;
    editedLast.texts[first + 10 + 2] ^= 0x01;
    Inbox moved = before;
    append(moved, 5, randomText(random, 4), 1);
    append(moved, 3, reports[0].encoded, -1);
    Inbox copied = sent;
    append(copied, 3, reports[0].encoded, 3);
    // A stopped run that wrote no text: another add-on's message of the
    // first report's player and length took its place.
    Inbox taken = before;
    append(taken, 3, randomText(random, 10), 2);
    const struct {
        const char* what;
        const Inbox& now;
        bool completed;
        ReportRemovalVerdict verdict;
        long message;
    } cases[] = {
        {"the first report edited, a stopped run", editedFirst, false, ReportRemovalVerdict::kCannotTell, 2},
        {"the last report edited, a completed run", editedLast, true, ReportRemovalVerdict::kCannotTell, 3},
        {"the last report edited, a stopped run: nothing tells that it was written", editedLast, false,
         ReportRemovalVerdict::kRemoved, 0},
        {"a report's text moved", moved, false, ReportRemovalVerdict::kCannotTell, 3},
        {"a copy of a report's text while the report stands", copied, true, ReportRemovalVerdict::kRemoved, 0},
        {"a stopped run's place taken by another add-on", taken, false, ReportRemovalVerdict::kRemoved, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportRemoval removal;
        decideReportRemoval(before.pointers.data(), before.pointers.size(), first, run.data(),
                            static_cast<long>(run.size()), c.now.bytes(), removal, c.completed);
        EXPECT_EQ(removal.verdict, c.verdict);
        EXPECT_EQ(removal.message, c.message);
        if (c.verdict == ReportRemovalVerdict::kCannotTell) {
            EXPECT_TRUE(removal.changesNothing());
        }
    }
}

}  // namespace
