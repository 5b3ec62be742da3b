/*
 * Runs the stoppable programs as child processes and reads, edits and compares the three host
 * files around those runs. The edits work on a HostFiles copy in memory, so a test loads the
 * files, changes them and writes them back before the next run. A counting run gives the number of
 * operations, stopPoints turns it into places to stop, and each stopped run is then judged by its
 * files and its journal. Messages are compared as sorted lists of player and text, because their
 * order and their offsets may differ between runs.
 */
#include "StoppedRuns.h"

#include <algorithm>

#include "JournalFile.h"
#include "Platform.h"

namespace {

// The pointer file is a 2-byte count, then 8-byte entries: player at byte 0, text offset at 2,
// text length at 6. Entry k, counted from 1, starts at 2 + (k - 1) * 8, so entry 3 starts at byte
// 18.
constexpr std::size_t kCountBytes = 2;
constexpr std::size_t kEntryBytes = 8;

#if defined(_WIN32)
constexpr std::size_t kStopStride = 3;
#elif defined(__SANITIZE_ADDRESS__) && !defined(DRASK_MEMORY_PLATFORM)
constexpr std::size_t kStopStride = 2;
#else
constexpr std::size_t kStopStride = 1;
#endif

std::string stoppableTool() {
#if defined(DRASKTOOL_STOPPABLE_EXE)
    return DRASKTOOL_STOPPABLE_EXE;
#else
    return {};
#endif
}

// The mode words must come before the tool's own arguments: {"5", "before"} and {"config", "set"}
// give 5 before config set.
std::vector<std::string> prefixed(std::vector<std::string> front, const std::vector<std::string>& arguments) {
    front.insert(front.end(), arguments.begin(), arguments.end());
    return front;
}

}  // namespace

long operationsIn(const std::string& output) {
    // The last match is taken because the count is printed after the program's own output. The 12
    // skips the label itself, and stol stops at the line's end.
    std::size_t at = output.rfind("operations: ");
    return at == std::string::npos ? 0 : std::stol(output.substr(at + 12));
}

HostFiles hostFilesIn(const GameFixture& fixture) {
    return {readBytes(fixture.gameFile("ship.hst")), readBytes(fixture.gameFile("mess.tmp")),
            readBytes(fixture.gameFile("messpnt.tmp"))};
}

// Only these three files are written. A journal left by a stopped run stays, so the next run still
// finds it.
void putHostFiles(const GameFixture& fixture, const HostFiles& files) {
    writeBytes(fixture.gameFile("ship.hst"), files.ships);
    writeBytes(fixture.gameFile("mess.tmp"), files.texts);
    writeBytes(fixture.gameFile("messpnt.tmp"), files.pointers);
}

::testing::AssertionResult sameHostFiles(const HostFiles& expected, const HostFiles& actual) {
    struct {
        const char* name;
        const Bytes& expected;
        const Bytes& actual;
        std::string (*fieldAt)(std::size_t);
    } files[] = {{"ship.hst", expected.ships, actual.ships, shipFieldAt},
                 {"mess.tmp", expected.texts, actual.texts, nullptr},
                 {"messpnt.tmp", expected.pointers, actual.pointers, nullptr}};
    for (const auto& f : files) {
        ::testing::AssertionResult same = sameBytes(f.expected, f.actual, f.fieldAt);
        if (!same) return ::testing::AssertionFailure() << f.name << ": " << same.message();
    }
    return ::testing::AssertionSuccess();
}

namespace {

void appendMessageText(HostFiles& files, std::uint16_t player, const std::string& plain) {
    // Stored offsets count from 1 and must be taken before the text is added: after 100 bytes of
    // texts the new one starts at index 100 and is stored as 101.
    std::uint32_t offset = static_cast<std::uint32_t>(files.texts.size()) + 1;
    Bytes text = messageTextBytes({{player, plain}});
    files.texts.insert(files.texts.end(), text.begin(), text.end());
    std::uint16_t count = getUInt16(files.pointers, 0);
    // Drops whatever lies behind the counted entries, such as an entry left by a deletion, so that
    // the appended fields land right after the last counted one.
    files.pointers.resize(kCountBytes + std::size_t{count} * kEntryBytes);
    appendUInt16(files.pointers, player);
    appendUInt32(files.pointers, offset);
    appendUInt16(files.pointers, static_cast<std::uint16_t>(text.size()));
    putUInt16(files.pointers, 0, static_cast<std::uint16_t>(count + 1));
}

Bytes entryOf(const HostFiles& files, std::size_t k) {
    auto at = files.pointers.begin() + static_cast<long>(kCountBytes + (k - 1) * kEntryBytes);
    return Bytes(at, at + kEntryBytes);
}

void putEntry(HostFiles& files, std::size_t k, const Bytes& entry) {
    std::copy(entry.begin(), entry.end(), files.pointers.begin() + static_cast<long>(kCountBytes + (k - 1) * kEntryBytes));
}

}  // namespace

void appendOthersMessage(HostFiles& files) { appendMessageText(files, 4, "-(a0000) From another add-on\r"); }

// k must lie in 1 to the count, so at least one message is needed. The text stays in the texts,
// which keeps the other entries' offsets valid.
void deleteHostMessage(HostFiles& files, std::size_t k) {
    std::size_t count = getUInt16(files.pointers, 0);
    putEntry(files, k, k == count ? Bytes(kEntryBytes, 0) : entryOf(files, count));
    putUInt16(files.pointers, 0, static_cast<std::uint16_t>(count - 1));
}

void reverseHostMessages(HostFiles& files) {
    std::size_t count = getUInt16(files.pointers, 0);
    // Swaps from both ends inwards. With 5 messages, 1 and 5 then 2 and 4 change places, and the
    // middle one stays.
    for (std::size_t k = 1; k <= count / 2; ++k) {
        Bytes first = entryOf(files, k);
        putEntry(files, k, entryOf(files, count + 1 - k));
        putEntry(files, count + 1 - k, first);
    }
}

void appendStoredMessage(HostFiles& files, const StoredMessage& message) {
    std::uint32_t offset = static_cast<std::uint32_t>(files.texts.size()) + 1;
    files.texts.insert(files.texts.end(), message.text.begin(), message.text.end());
    // The entry written over whatever lies after the count, the file cut
    // nowhere, as the format's recipe has it.
    std::uint16_t count = getUInt16(files.pointers, 0);
    Bytes entry;
    appendUInt16(entry, message.player);
    appendUInt32(entry, offset);
    appendUInt16(entry, static_cast<std::uint16_t>(message.text.size()));
    std::size_t at = kCountBytes + std::size_t{count} * kEntryBytes;
    // Grows the file only when the entry would not fit: with 2 messages it goes to byte 18 and
    // needs 26 bytes. A longer file keeps its tail.
    if (files.pointers.size() < at + kEntryBytes) files.pointers.resize(at + kEntryBytes, 0);
    std::copy(entry.begin(), entry.end(), files.pointers.begin() + static_cast<long>(at));
    putUInt16(files.pointers, 0, static_cast<std::uint16_t>(count + 1));
}

std::vector<StoredMessage> sortedMessages(const HostFiles& files) {
    bool whole = false;
    std::vector<StoredMessage> all = storedMessages(files, whole);
    EXPECT_TRUE(whole) << "an entry lies outside the message files";
    std::sort(all.begin(), all.end());
    return all;
}

// Sorted again so that the result compares directly with sortedMessages. An equal message is kept
// as a second one, so duplicates count.
std::vector<StoredMessage> plus(std::vector<StoredMessage> messages, const StoredMessage& one) {
    messages.push_back(one);
    std::sort(messages.begin(), messages.end());
    return messages;
}

void addManyMessages(HostFiles& files) {
    for (int k = 0; k < 598; ++k) appendMessageOf(files, static_cast<std::uint16_t>(1 + k % 11), 8 + k % 5);
}

void appendMessageOf(HostFiles& files, std::uint16_t player, std::size_t length) {
    appendMessageText(files, player, std::string(length, 'o'));
}

std::vector<StoredMessage> storedMessages(const HostFiles& files, bool& whole) {
    std::vector<StoredMessage> messages;
    whole = files.pointers.size() >= kCountBytes;
    if (!whole) return messages;
    std::size_t count = getUInt16(files.pointers, 0);
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t at = kCountBytes + k * kEntryBytes;
        if (at + kEntryBytes > files.pointers.size()) {
            whole = false;
            break;
        }
        std::uint32_t offset = getUInt32(files.pointers, at + 2);
        std::uint16_t length = getUInt16(files.pointers, at + 6);
        // Offset 0 is invalid since offsets count from 1. In 100 bytes of texts, offset 91 with
        // length 10 ends exactly at the end and passes; length 11 does not.
        if (offset == 0 || offset - 1 + std::size_t{length} > files.texts.size()) {
            whole = false;
            break;
        }
        auto text = files.texts.begin() + static_cast<long>(offset - 1);
        messages.push_back({getUInt16(files.pointers, at), Bytes(text, text + length)});
    }
    return messages;
}

// n counts from 1; the program refuses a smaller one with status 2 before running anything.
ProcessResult runStoppedDrask(const GameFixture& fixture, long n, bool afterIt) {
    return runProgram(DRASK_STOPPABLE_EXE, {std::to_string(n), afterIt ? "after" : "before", "game"},
                      fixture.work.path());
}

// The counting run is a real one and changes the game, so a caller must restore the files before
// stopping a run from the same start.
long operationsOfARun(const GameFixture& fixture, int* status) {
    ProcessResult counted = runProgram(DRASK_STOPPABLE_EXE, {"count", "game"}, fixture.work.path());
    if (status) *status = counted.status;
    return operationsIn(counted.output);
}

bool haveStoppableTool() { return !stoppableTool().empty(); }

ProcessResult runTool(const GameFixture& fixture, const std::vector<std::string>& arguments) {
    return runProgram(drasktoolExecutable(), arguments, fixture.work.path());
}

ProcessResult runStoppedTool(const GameFixture& fixture, long n, bool afterIt,
                             const std::vector<std::string>& arguments) {
    return runProgram(stoppableTool(), prefixed({std::to_string(n), afterIt ? "after" : "before"}, arguments),
                      fixture.work.path());
}

long operationsOfTool(const GameFixture& fixture, const std::vector<std::string>& arguments) {
    return operationsIn(runProgram(stoppableTool(), prefixed({"count"}, arguments), fixture.work.path()).output);
}

ProcessResult runRecordedTool(const GameFixture& fixture, const std::string& recordFile,
                              const std::vector<std::string>& arguments) {
    return runProgram(stoppableTool(), prefixed({"record", recordFile}, arguments), fixture.work.path());
}

std::vector<std::pair<long, bool>> stopPoints(long operations) {
    // Before and after the same operations, so that a sample still stops on
    // both sides of each one it picks; the first and the last always.
    std::vector<std::pair<long, bool>> points;
    // With 7 operations and a stride of 3 this picks 1, 3, 6 and 7, first all before, then all
    // after: 8 points.
    for (bool afterIt : {false, true})
        for (long n = 1; n <= operations; ++n)
            if (n % static_cast<long>(kStopStride) == 0 || n == 1 || n == operations) points.emplace_back(n, afterIt);
    return points;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An absent, unreadable or incomplete journal also gives false, so a caller looking for an
// unmarked journal must check that the file exists too.
bool journalMarkedComplete(const GameFixture& fixture) {
    platform::FileBytes bytes;
    if (!platform::readFileBytes(fixture.gameFile("Drask.jnl").c_str(), bytes)) return false;
    JournalContents contents;
    return readJournalBytes(std::move(bytes), contents) == JournalReading::kWhole && contents.marked;
}
