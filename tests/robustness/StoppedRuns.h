#pragma once
// Runs of drask and drasktool as processes of their own, stopped at one of
// their file-changing operations as a kill stops them, and the host files
// they leave, compared as a whole.

#include <string>
#include <utility>
#include <vector>

#include "GameFixture.h"

// What a killed process ends with, as the test support reports it: 128 plus
// SIGKILL's number, or the code the Windows build terminates itself with.
constexpr int kStoppedStatus = 137;

// ship.hst, mess.tmp and messpnt.tmp as they are at one moment.
struct HostFiles {
    Bytes ships, texts, pointers;
    bool operator==(const HostFiles& o) const {
        return ships == o.ships && texts == o.texts && pointers == o.pointers;
    }
    bool operator!=(const HostFiles& o) const { return !(*this == o); }
};

HostFiles hostFilesIn(const GameFixture& fixture);
void putHostFiles(const GameFixture& fixture, const HostFiles& files);
// Names the first file and offset that differ.
::testing::AssertionResult sameHostFiles(const HostFiles& expected, const HostFiles& actual);

// Another program appends a message of its own, as Drask appends its
// reports: its text at mess.tmp's end, its entry after the last one.
void appendOthersMessage(HostFiles& files);

// The host deletes message k as drasktool delete-message does: the last
// entry moves into its place, the count goes down, the old last entry's
// bytes stay behind it (or are zeroed, when k is the last).
void deleteHostMessage(HostFiles& files, std::size_t k);
// The host puts the messages in the opposite order.
void reverseHostMessages(HostFiles& files);
// Another program appends a message for `player` of `length` bytes, as
// Drask appends its reports.
void appendMessageOf(HostFiles& files, std::uint16_t player, std::size_t length);

// Another program appends `message`, its text as stored, byte for byte: a
// copy of one already there when it is one of theirs.
struct StoredMessage;
void appendStoredMessage(HostFiles& files, const StoredMessage& message);

// The messages the pointer file counts, in order: each one's player and its
// text's bytes as stored. An entry that lies outside the files makes the
// list stop short of the count, with `whole` cleared.
struct StoredMessage {
    std::uint16_t player;
    Bytes text;
    bool operator<(const StoredMessage& o) const {
        return player != o.player ? player < o.player : text < o.text;
    }
    bool operator==(const StoredMessage& o) const { return player == o.player && text == o.text; }
};
std::vector<StoredMessage> storedMessages(const HostFiles& files, bool& whole);

// The stored messages sorted, whatever their order in the pointer file; a
// failure is added when an entry lies outside the files. `plus` adds one.
std::vector<StoredMessage> sortedMessages(const HostFiles& files);
std::vector<StoredMessage> plus(std::vector<StoredMessage> messages, const StoredMessage& one);

// 598 messages more, for players 1 to 11, so that the pointer file holds 600
// (ten sectors of 512 bytes, more than one 4096-byte write).
void addManyMessages(HostFiles& files);

// Whether the game holds the journal of a run that has ended: whole and
// marked.
bool journalMarkedComplete(const GameFixture& fixture);

// drask on the fault plan, stopped before or right after its n-th operation.
ProcessResult runStoppedDrask(const GameFixture& fixture, long n, bool afterIt);
// The count a stoppable program's "count" mode prints, 0 when none.
long operationsIn(const std::string& output);
// The file-changing operations of a whole run on the game as it is; the
// run's status in `status`.
long operationsOfARun(const GameFixture& fixture, int* status = nullptr);

// Whether this build has drasktool on the fault plan.
bool haveStoppableTool();
// drasktool with `arguments` (the subcommand first), in the fixture's
// working folder; and the same on the fault plan, stopped at its n-th
// operation.
ProcessResult runTool(const GameFixture& fixture, const std::vector<std::string>& arguments);
ProcessResult runStoppedTool(const GameFixture& fixture, long n, bool afterIt,
                             const std::vector<std::string>& arguments);
// The file-changing operations of the whole subcommand on the game as it is.
long operationsOfTool(const GameFixture& fixture, const std::vector<std::string>& arguments);
// The whole subcommand with its changes and barriers saved in `recordFile`.
ProcessResult runRecordedTool(const GameFixture& fixture, const std::string& recordFile,
                              const std::vector<std::string>& arguments);

// Every stop point of an operation count, as (n, after it) pairs: before and
// after each operation. Under wine, where each process costs tens of times
// what it costs natively, every third of them and the last ones; under
// AddressSanitizer on real files every second; the release build, with the
// same code, and every build on the in-memory system try them all.
std::vector<std::pair<long, bool>> stopPoints(long operations);

bool contains(const std::string& text, const std::string& part);
