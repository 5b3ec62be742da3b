// The power-cut harness on tiny hand-made records: which changes a barrier
// covers, and what each combination of lost changes leaves on the disk.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PowerCut.h"

namespace {

using platform::ChangeKind;
using platform::RecordedChange;
using Indexes = std::vector<std::size_t>;

// The defaults let barriers and removals be written with a path alone; `offset` doubles as the new
// length for a truncation.
RecordedChange change(ChangeKind kind, std::string path, std::string to = {}, long offset = 0,
                      std::string bytes = {}) {
    return RecordedChange{kind, std::move(path), std::move(to), offset, std::move(bytes)};
}

RecordedChange write(std::string path, long offset, std::string bytes) {
    return change(ChangeKind::kWritten, std::move(path), {}, offset, std::move(bytes));
}

// `cut` counts the entries that happened, so 3 means indexes 0 to 2. `lostable` is listed in
// ascending order, as the vectors are compared element by element.
struct Cut {
    std::size_t cut;
    Indexes lostable;
};

// `state` is the complete disk, so an extra name or a missing one fails the comparison too.
struct Outcome {
    std::size_t cut;
    Indexes dropped;
    DiskState state;
};

struct Case {
    const char* name;
    DiskState start;
    std::vector<RecordedChange> record;
    std::vector<Cut> cuts;
    std::vector<Outcome> outcomes;
};

// In the replacement case, the sync of d/f at index 3 covers the write made to d/t, because both
// reach the same file; only the creation and the rename stay lostable at cut 4. Dropping the
// creation leaves the rename nothing to move, so d/f keeps "old". In the emptied-file case, losing
// only index 1 leaves "ab" from the truncation, and writing "z" at 0 gives "zb"; losing index 0 as
// well gives "zbcdef".
TEST(PowerCutRecord, BarriersCoverWhatTheySyncAndLostChangesLeaveTheirMark) {
    const Case cases[] = {
        {"a journal written, synced, its folder synced, then removed",
         {{"d/s", "...."}},
         {change(ChangeKind::kCreated, "d/j"), write("d/j", 0, "abc"), change(ChangeKind::kFileSynced, "d/j"),
          change(ChangeKind::kDirectorySynced, "d"), write("d/s", 1, "X"), change(ChangeKind::kFileSynced, "d/s"),
          change(ChangeKind::kRemoved, "d/j")},
         {{0, {}}, {2, {0, 1}}, {3, {0}}, {4, {}}, {5, {4}}, {6, {}}, {7, {6}}},
         {{7, {}, {{"d/s", ".X.."}}},
          {7, {6}, {{"d/j", "abc"}, {"d/s", ".X.."}}},
          {2, {0}, {{"d/s", "...."}}},  // bytes of a file whose name was lost are lost with it
          {2, {1}, {{"d/j", ""}, {"d/s", "...."}}},
          {5, {4}, {{"d/j", "abc"}, {"d/s", "...."}}}}},
        {"a replacement synced under its new name",
         {{"d/f", "old"}},
         {change(ChangeKind::kCreated, "d\\t"), write("d/t", 0, "new"), change(ChangeKind::kReplaced, "d/t", "d/f"),
          change(ChangeKind::kFileSynced, "d/f"), change(ChangeKind::kDirectorySynced, "d")},
         {{3, {0, 1, 2}}, {4, {0, 2}}, {5, {}}},
         {{4, {}, {{"d/f", "new"}}},
          {4, {2}, {{"d/t", "new"}, {"d/f", "old"}}},
          {4, {0}, {{"d/f", "old"}}},
          {4, {0, 2}, {{"d/f", "old"}}}}},
        {"a folder sync covers its own folder only",
         {{"a", "1"}, {"d/b", "2"}},
         {change(ChangeKind::kRemoved, "a"), change(ChangeKind::kRemoved, "d/b"),
          change(ChangeKind::kDirectorySynced, "d"), change(ChangeKind::kDirectorySynced, "")},
         {{3, {0}}, {4, {}}},
         {{3, {0}, {{"a", "1"}}}}},
        {"an existing file emptied, cut and written",
         {{"a", "abcdef"}},
         {change(ChangeKind::kTruncated, "a", {}, 2), change(ChangeKind::kOpenedEmpty, "a"), write("a", 0, "z"),
          change(ChangeKind::kFileSynced, "./a")},
         {{3, {0, 1, 2}}, {4, {}}},
         {{3, {}, {{"a", "z"}}},
          {3, {1}, {{"a", "zb"}}},
          {3, {0, 1}, {{"a", "zbcdef"}}},
          {3, {2}, {{"a", ""}}}}},
        {"a write past the end fills the gap with zero bytes",
         {},
         {change(ChangeKind::kOpenedEmpty, "n"), write("n", 3, "x")},
         {{2, {0, 1}}},
         {{2, {}, {{"n", std::string("\0\0\0x", 4)}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor takes copies and normalises its own, so the table's "d\t" and "./a" stay
        // as written while the record treats them as d/t and a.
        PowerCutRecord record(c.start, c.record);
        for (const Cut& cut : c.cuts) {
            SCOPED_TRACE("cut " + std::to_string(cut.cut));
            EXPECT_EQ(record.lostable(cut.cut), cut.lostable);
        }
        // One record serves all the outcomes, since stateAt starts from the original files on each
        // call and changes nothing in the record.
        for (const Outcome& o : c.outcomes) {
            SCOPED_TRACE("cut " + std::to_string(o.cut) + ", " + std::to_string(o.dropped.size()) + " lost");
            EXPECT_EQ(record.stateAt(o.cut, o.dropped), o.state);
        }
    }
}

// The constructor throws while normalising, before it replays anything, so an empty start is
// enough. "C:\x" is caught by the colon in second place, "/tmp/x" by its leading slash.
TEST(PowerCutRecord, AnAbsolutePathIsRefused) {
    EXPECT_THROW(PowerCutRecord({}, {change(ChangeKind::kRemoved, "/tmp/x")}), std::runtime_error);
    EXPECT_THROW(PowerCutRecord({}, {change(ChangeKind::kRemoved, "C:\\x")}), std::runtime_error);
}

}  // namespace
