#include "SentReports.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "GameFile.h"
#include "OutgoingMessages.h"

namespace {

constexpr std::size_t kEntrySize = kMessageEntrySize;

bool sameEntry(const MessageEntryShape& a, const MessageEntryShape& b) {
    return a.player == b.player && a.offset == b.offset && a.length == b.length;
}

// Where each report stands in mess.tmp (rule 1), and whether the bytes
// there are its text (rule 2).
class ReportPlaces {
public:
    ReportPlaces(const SentReport* reports, long count, std::size_t textsBefore, const MessageFileBytes& now)
        : reports_(reports), count_(count), starts_(new (std::nothrow) std::size_t[count + 1]),
          holds_(new (std::nothrow) bool[count + 1]), there_(new (std::nothrow) bool[count + 1]) {
        if (!starts_ || !holds_ || !there_) throw kXStringNoMemory;
        std::size_t start = textsBefore;
        for (long k = 0; k < count; ++k) {
            starts_[k] = start;
            start += reports[k].length;
            holds_[k] = holdsText(reports[k], starts_[k], now);
            there_[k] = holds_[k] && reports[k].length > 0 && starts_[k] < now.textSize;
        }
    }

    bool holds(long k) const { return holds_[k]; }

    // Notes which reports the counted entries of `now` hold (rule 2).
    void noteStanding(const MessageFileBytes& now) {
        standing_.reset(new (std::nothrow) bool[count_ + 1]);
        if (!standing_) throw kXStringNoMemory;
        for (long k = 0; k < count_; ++k) standing_[k] = false;
        long count = messageCountIn(now.pointers, now.pointerSize);
        for (long k = 1; k <= count; ++k) {
            long r = reportOf(messageEntryIn(now.pointers, now.pointerSize, k));
            if (r >= 0) standing_[r] = true;
        }
    }

    // Rule 4: `entry` is a report's own entry whose text there is not the
    // report's, once the run is known to have written its texts; or a
    // report's player, length and very text at another place while no entry
    // is that report's (with it standing, the other is a copy: another
    // program's). After noteStanding.
    enum class Likeness { kNone, kEdited, kMoved };
    Likeness editedOrMoved(const MessageEntryShape& entry, const MessageFileBytes& now, bool textsWritten) const {
        std::size_t start;
        // Only text past what was read can be compared: the texts before the
        // run are not held, and no report's text was ever there.
        bool whole = messageTextStart(entry, start) && start >= now.textsFrom && start < now.textSize &&
                     entry.length <= now.textSize - start;
        for (long k = 0; k < count_; ++k) {
            const SentReport& r = reports_[k];
            if (sameEntry(entry, this->entry(k))) {
                if (!holds_[k] && starts_[k] < now.textSize && textWritten(k, textsWritten)) return Likeness::kEdited;
            } else if (whole && !standing_[k] && r.length > 0 && entry.player == r.player && entry.length == r.length &&
                       std::memcmp(now.texts + (start - now.textsFrom), r.encoded, r.length) == 0) {
                return Likeness::kMoved;
            }
        }
        return Likeness::kNone;
    }

    MessageEntryShape entry(long k) const {
        return MessageEntryShape{reports_[k].player, static_cast<std::uint32_t>(starts_[k] + 1), reports_[k].length};
    }

    // The report whose entry and text `entry` is, or -1.
    long reportOf(const MessageEntryShape& entry) const {
        for (long k = 0; k < count_; ++k)
            if (holds_[k] && sameEntry(entry, this->entry(k))) return k;
        return -1;
    }

    // Whether the text `entry` names starts inside text of the run's that is
    // there. A text that starts before a report's place and runs into it is
    // one appended where the run had not yet written; only a report's own
    // entry, edited, or one made to point into its text starts inside it.
    bool pointsIntoTexts(const MessageEntryShape& entry, std::size_t textSize) const {
        std::size_t start;
        if (!messageTextStart(entry, start)) return false;
        for (long k = 0; k < count_; ++k)
            if (there_[k] && starts_[k] <= start && start < starts_[k] + reports_[k].length && start < textSize)
                return true;
        return false;
    }

private:
    // Report k's text was written: the run completed, or a later report's
    // text stands (texts go to mess.tmp in order). Otherwise another
    // add-on's message may have taken its place.
    bool textWritten(long k, bool textsWritten) const {
        for (long j = k + 1; j < count_ && !textsWritten; ++j) textsWritten = there_[j];
        return textsWritten;
    }

    // Every byte of the report's place that mess.tmp holds is the report's,
    // or zero.
    static bool holdsText(const SentReport& r, std::size_t start, const MessageFileBytes& now) {
        if (start < now.textsFrom) return false;
        for (std::size_t b = 0; b < r.length && start + b < now.textSize; ++b) {
            unsigned char got = now.texts[start + b - now.textsFrom];
            if (got != r.encoded[b] && got != 0) return false;
        }
        return true;
    }

    const SentReport* reports_;
    long count_;
    std::unique_ptr<std::size_t[]> starts_;
    std::unique_ptr<bool[]> holds_;  // its place holds its text (rule 2)
    std::unique_ptr<bool[]> there_;  // and some of that text is in the file
    std::unique_ptr<bool[]> standing_;  // a counted entry is the report's
};

// Rule 3: slot k holds in each byte the entry `planned` the run gave it or
// what the slot held before, and not the whole entry (rule 2 decides that
// one).
bool unfinishedEntry(const unsigned char* before, std::size_t beforeSize, const MessageFileBytes& now, long k,
                     const MessageEntryShape& planned) {
    unsigned char was[kMessageEntrySize], is[kMessageEntrySize], meant[kMessageEntrySize];
    messageEntryBytesIn(before, beforeSize, k, was);
    messageEntryBytesIn(now.pointers, now.pointerSize, k, is);
    encodeMessageEntry(planned, meant);
    if (std::memcmp(is, meant, kEntrySize) == 0) return false;
    for (std::size_t b = 0; b < kEntrySize; ++b)
        if (is[b] != meant[b] && is[b] != was[b]) return false;
    return true;
}

// How many of the first `count` entries of the bytes are `entry`.
long copiesIn(const unsigned char* pointers, std::size_t size, long count, const MessageEntryShape& entry) {
    long copies = 0;
    for (long k = 1; k <= count; ++k) copies += sameEntry(messageEntryIn(pointers, size, k), entry) ? 1 : 0;
    return copies;
}

bool wasThereBefore(const unsigned char* before, std::size_t beforeSize, const MessageEntryShape& entry) {
    return copiesIn(before, beforeSize, messageCountIn(before, beforeSize), entry) > 0;
}

// An unfinished entry that kept none of its bytes holds what its slot held
// before. When that is a copy of a message of before the run (a deletion
// leaves one behind the count), it is that message, moved here, unless it
// is counted once more than before.
bool movedMessage(const unsigned char* before, std::size_t beforeSize, const MessageFileBytes& now, long k,
                  long countNow) {
    unsigned char was[kMessageEntrySize], is[kMessageEntrySize];
    messageEntryBytesIn(before, beforeSize, k, was);
    messageEntryBytesIn(now.pointers, now.pointerSize, k, is);
    if (std::memcmp(is, was, kEntrySize) != 0) return false;
    MessageEntryShape entry = messageEntryIn(now.pointers, now.pointerSize, k);
    long copiesBefore = copiesIn(before, beforeSize, messageCountIn(before, beforeSize), entry);
    return copiesBefore > 0 && copiesIn(now.pointers, now.pointerSize, countNow, entry) <= copiesBefore;
}

std::size_t endOfText(const MessageEntryShape& entry) {
    std::size_t start;
    return messageTextStart(entry, start) ? start + entry.length : 0;
}

std::size_t largerOf(std::size_t a, std::size_t b) { return a > b ? a : b; }

void allocate(platform::FileBytes& out, std::size_t size) {
    out.bytes.reset(new (std::nothrow) unsigned char[size ? size : 1]);
    if (!out.bytes) throw kXStringNoMemory;
    out.size = size;
    std::memset(out.bytes.get(), 0, size ? size : 1);
}

// Rule 5: the pointer file before, its count and entries those kept.
void rebuildPointers(const unsigned char* before, std::size_t beforeSize, const MessageFileBytes& now,
                     const std::unique_ptr<bool[]>& keep, long countNow, ReportRemoval& removal) {
    std::size_t size = largerOf(beforeSize, removal.kept ? messageEntryOffset(removal.kept + 1) : 0);
    allocate(removal.pointers, size);
    if (beforeSize) std::memcpy(removal.pointers.bytes.get(), before, beforeSize);
    if (size >= kMessageCountSize) putMessageCount(removal.pointers.bytes.get(), static_cast<std::uint16_t>(removal.kept));
    long slot = 1;
    for (long k = 1; k <= countNow; ++k)
        if (keep[k]) putMessageEntry(removal.pointers.bytes.get(), slot++, messageEntryIn(now.pointers, now.pointerSize, k));
}

// No entry of the run's is counted: the file stays, cut only where it runs
// past both its length before and its last entry. The bytes there are no
// message's; they are what a rollback stopped between writing the rebuilt
// file and cutting it leaves (rule 6).
void keepPointers(std::size_t beforeSize, const MessageFileBytes& now, long countNow, ReportRemoval& removal) {
    std::size_t size = largerOf(beforeSize, countNow ? messageEntryOffset(countNow + 1) : 0);
    if (now.pointerSize <= size) return;
    allocate(removal.pointers, size);
    std::memcpy(removal.pointers.bytes.get(), now.pointers, size);
    removal.cutPointers = true;
}

bool cutDurably(const char* name, std::size_t length) {
    XString path = gameFilePath(XString(name));
    return platform::truncateFile(path, static_cast<std::int64_t>(length)) && platform::syncFile(path);
}

}  // namespace

long reportsStanding(const SentReport* reports, long reportCount, std::size_t textsBefore,
                     const MessageFileBytes& now, long* standing) {
    ReportPlaces places(reports, reportCount, textsBefore, now);
    for (long r = 0; r < reportCount; ++r) standing[r] = 0;
    long count = messageCountIn(now.pointers, now.pointerSize), found = 0;
    for (long k = 1; k <= count; ++k) {
        long r = places.reportOf(messageEntryIn(now.pointers, now.pointerSize, k));
        if (r >= 0 && !standing[r]) {
            standing[r] = k;
            ++found;
        }
    }
    return found;
}

void decideReportRemoval(const unsigned char* before, std::size_t beforeSize, std::size_t textsBefore,
                         const SentReport* reports, long reportCount, const MessageFileBytes& now,
                         ReportRemoval& removal, bool textsWritten) {
    removal = ReportRemoval{};
    long countNow = messageCountIn(now.pointers, now.pointerSize);
    long countBefore = messageCountIn(before, beforeSize);
    // The pointer file as it was: no entry of the run's reached it.
    bool asBefore = now.pointerSize == beforeSize && std::memcmp(now.pointers, before, beforeSize) == 0;
    std::unique_ptr<bool[]> keep(new (std::nothrow) bool[countNow + 1]);
    if (!keep) throw kXStringNoMemory;
    ReportPlaces places(reports, reportCount, textsBefore, now);
    places.noteStanding(now);
    std::size_t keptEnd = 0;
    for (long k = 1; k <= countNow; ++k) {
        MessageEntryShape entry = messageEntryIn(now.pointers, now.pointerSize, k);
        keep[k] = true;
        if (!asBefore) {
            long r = places.reportOf(entry);
            long planned = k - countBefore - 1;
            bool unfinished = r < 0 && planned >= 0 && planned < reportCount && places.holds(planned) &&
                              unfinishedEntry(before, beforeSize, now, k, places.entry(planned));
            unfinished = unfinished && !movedMessage(before, beforeSize, now, k, countNow);
            if (r >= 0 && wasThereBefore(before, beforeSize, entry)) {
                removal.verdict = ReportRemovalVerdict::kCannotTell;
            } else if (r >= 0 || unfinished) {
                keep[k] = false;
            } else if (places.pointsIntoTexts(entry, now.textSize)) {
                removal.verdict = ReportRemovalVerdict::kCannotTell;
            } else if (ReportPlaces::Likeness like = wasThereBefore(before, beforeSize, entry)
                                                         ? ReportPlaces::Likeness::kNone
                                                         : places.editedOrMoved(entry, now, textsWritten);
                       like != ReportPlaces::Likeness::kNone) {
                removal.verdict = ReportRemovalVerdict::kCannotTell;
                removal.movedText = like == ReportPlaces::Likeness::kMoved;
            } else if (messageEntryOffset(k + 1) > static_cast<long>(now.pointerSize)) {
                removal.verdict = ReportRemovalVerdict::kPointersDamaged;
            }
            if (removal.verdict != ReportRemovalVerdict::kRemoved) {
                removal.message = k;
                return;
            }
        }
        if (keep[k]) {
            ++removal.kept;
            keptEnd = largerOf(keptEnd, endOfText(entry));
        } else {
            ++removal.removed;
        }
    }
    if (removal.removed > 0) {
        rebuildPointers(before, beforeSize, now, keep, countNow, removal);
        removal.rewritePointers = removal.pointers.size > now.pointerSize ||
                                  std::memcmp(removal.pointers.bytes.get(), now.pointers, removal.pointers.size) != 0;
        removal.cutPointers = now.pointerSize > removal.pointers.size;
    } else {
        keepPointers(beforeSize, now, countNow, removal);
    }
    removal.cutTexts = now.textSize > textsBefore && keptEnd <= textsBefore;
    removal.textLength = static_cast<std::uint32_t>(textsBefore);
}

bool RecordedRemoval::changesNoPointer() const {
    return foundSize == madeSize && (madeSize == 0 || std::memcmp(found, made, madeSize) == 0);
}

bool isCutRewrite(const unsigned char* found, std::size_t foundSize, const unsigned char* made, std::size_t madeSize,
                  const unsigned char* now, std::size_t nowSize) {
    if (nowSize != foundSize && nowSize != madeSize && nowSize != largerOf(foundSize, madeSize)) return false;
    for (std::size_t k = 0; k < nowSize; ++k) {
        unsigned char b = now[k];
        bool fits = (k < madeSize && b == made[k]) || (k < foundSize ? b == found[k] : b == 0);
        if (!fits) return false;
    }
    return true;
}

namespace {

bool isZeroFrom(const unsigned char* bytes, std::size_t from, std::size_t to) {
    for (std::size_t b = from; b < to; ++b)
        if (bytes[b] != 0) return false;
    return true;
}

// Whether `now` is a cut rewrite to which another program then appended
// `appended` messages, as the format has it: their texts at mess.tmp's end,
// past what it held, their entries after the count the cut file had, and
// that count raised. Its bytes, those entries and the count put back as the
// cut file had them, are a cut rewrite.
bool appendedToCutRewrite(const RecordedRemoval& record, const MessageFileBytes& now, long& appended) {
    long countNow = messageCountIn(now.pointers, now.pointerSize);
    std::size_t longest = largerOf(record.foundSize, record.madeSize);
    for (const unsigned char* counted : {record.found, record.made}) {
        std::size_t countedSize = counted == record.found ? record.foundSize : record.madeSize;
        long base = messageCountIn(counted, countedSize);
        if (base >= countNow || countedSize < kMessageCountSize ||
            messageEntryOffset(countNow + 1) > static_cast<long>(now.pointerSize))
            continue;
        bool theirs = true;
        for (long k = base + 1; k <= countNow && theirs; ++k) {
            std::size_t start;
            MessageEntryShape entry = messageEntryIn(now.pointers, now.pointerSize, k);
            theirs = messageTextStart(entry, start) && start >= record.textsFound && start + entry.length <= now.textSize;
        }
        if (!theirs) continue;
        // The file as the stop left it: one of the lengths the rewrite
        // leaves, lengthened only by the entries appended.
        std::size_t appendedEnd = static_cast<std::size_t>(messageEntryOffset(countNow + 1));
        std::size_t firstAppended = static_cast<std::size_t>(messageEntryOffset(base + 1));
        for (std::size_t length : {record.foundSize, record.madeSize, longest}) {
            if (length < kMessageCountSize || length > now.pointerSize || now.pointerSize != largerOf(length, appendedEnd))
                continue;
            // An entry appended past the end of a shorter file leaves the
            // bytes between them as the system fills a gap: zeros. Anything
            // else there is an entry of another program's, appended to a
            // file of fewer entries.
            if (!isZeroFrom(now.pointers, length, firstAppended)) continue;
            platform::FileBytes cut;
            allocate(cut, length);
            std::memcpy(cut.bytes.get(), now.pointers, length);
            std::memcpy(cut.bytes.get(), counted, kMessageCountSize);
            for (std::size_t b = static_cast<std::size_t>(messageEntryOffset(base + 1)); b < length && b < appendedEnd;
                 ++b)
                cut.bytes[b] = b < record.foundSize ? record.found[b] : b < record.madeSize ? record.made[b] : 0;
            if (isCutRewrite(record.found, record.foundSize, record.made, record.madeSize, cut.bytes.get(), length)) {
                appended = countNow - base;
                return true;
            }
        }
    }
    return false;
}

// The file made, with `appended` entries of `now` from `from` on after its
// own.
void madeWithAppended(const RecordedRemoval& record, const MessageFileBytes& now, long from, long appended,
                      platform::FileBytes& out) {
    long count = messageCountIn(record.made, record.madeSize);
    allocate(out, largerOf(record.madeSize, static_cast<std::size_t>(messageEntryOffset(count + appended + 1))));
    if (record.madeSize) std::memcpy(out.bytes.get(), record.made, record.madeSize);
    for (long k = 0; k < appended; ++k)
        putMessageEntry(out.bytes.get(), count + 1 + k, messageEntryIn(now.pointers, now.pointerSize, from + k));
    putMessageCount(out.bytes.get(), static_cast<std::uint16_t>(count + appended));
}

}  // namespace

bool finishRecordedRemoval(const RecordedRemoval& record, const MessageFileBytes& now, ReportRemoval& removal) {
    removal = ReportRemoval{};
    bool done = record.pointersDone || record.changesNoPointer();
    if (!done) {
        // mess.tmp is cut only once the pointer file is recorded done, and
        // only another program's appended messages lengthen it.
        long appended = 0;
        bool cut = now.textSize == record.textsFound &&
                   isCutRewrite(record.found, record.foundSize, record.made, record.madeSize, now.pointers,
                                now.pointerSize);
        if (!cut && !(now.textSize >= record.textsFound && appendedToCutRewrite(record, now, appended))) return false;
        long countNow = messageCountIn(now.pointers, now.pointerSize);
        madeWithAppended(record, now, countNow - appended + 1, appended, removal.pointers);
        removal.rewritePointers = now.pointerSize < removal.pointers.size ||
                                  std::memcmp(now.pointers, removal.pointers.bytes.get(), removal.pointers.size) != 0;
        removal.cutPointers = now.pointerSize > removal.pointers.size;
        if (!removal.rewritePointers && !removal.cutPointers) removal.pointers = platform::FileBytes{};
    }
    // The pointer file as it stands once this is done: the one made (with
    // what was appended to it), or, when done already, whatever stands now,
    // another program's since.
    bool made = removal.pointers.bytes != nullptr;
    const unsigned char* pointers = made ? removal.pointers.bytes.get() : now.pointers;
    std::size_t size = made ? removal.pointers.size : now.pointerSize;
    long count = messageCountIn(pointers, size);
    std::size_t keptEnd = 0;
    for (long k = 1; k <= count; ++k) keptEnd = largerOf(keptEnd, endOfText(messageEntryIn(pointers, size, k)));
    removal.kept = count;
    bool whole = messageEntryOffset(count + 1) <= static_cast<long>(size);
    removal.cutTexts = record.cutTexts && now.textSize > record.textLength && whole && keptEnd <= record.textLength;
    removal.textLength = record.textLength;
    return true;
}

bool applyPointerRemoval(const ReportRemoval& removal) {
    if (removal.rewritePointers) {
        std::FILE* pointers = openGameFile(kMessagePointerFile, false, kOpenInPlace);
        if (!pointers) return false;
        bool written = platform::writeBlock(pointers, removal.pointers.bytes.get(), removal.pointers.size);
        bool closed = platform::closeStreamDurably(pointers);
        if (!written || !closed) return false;
    }
    return !removal.cutPointers || cutDurably(kMessagePointerFile, removal.pointers.size);
}

bool applyTextCut(const ReportRemoval& removal) {
    return !removal.cutTexts || cutDurably(kMessageTextFile, removal.textLength);
}

