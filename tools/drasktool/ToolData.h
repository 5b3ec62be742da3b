#pragma once
// What drasktool gathers from a game directory or a settings file, as plain
// values. The human and the JSON printers both print from these, so the two
// outputs cannot tell different stories.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "RunForecast.h"

// A file that cannot be read or written, or a request the files cannot
// answer (a message that is not there). main turns it into one line on
// standard error and exit status kToolFailed.
class ToolFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A refusal for a state of the game that only the host can settle (the game
// changed since this turn's run, another program changed an interrupted
// run's work): the status drask gives the same judgement, kToolMustDecide.
class ToolMustDecide : public ToolFailure {
public:
    using ToolFailure::ToolFailure;
};

// Another process, a run of drask most likely, holds the game's lock: main
// turns it into one line on standard error and exit status kToolLockHeld.
class ToolLockHeld : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int kToolDone = 0;
constexpr int kToolFailed = 1;
constexpr int kToolBadArguments = 2;
// sysexits' EX_DATAERR, as drask's own: the host must decide.
constexpr int kToolMustDecide = 65;
// sysexits' EX_TEMPFAIL, as drask's own: try again when the other has ended.
constexpr int kToolLockHeld = 75;

// Texts are kept as the bytes read from the host's files.
struct ShipRow {
    int number = 0;
    std::uint16_t owner = 0;
    std::string code;
    std::uint16_t x = 0, y = 0, hull = 0, crew = 0;
    std::optional<std::uint16_t> complement;  // when the hull file has the hull's record
};

struct ShipList {
    bool allSlots = false;       // every slot, not only those in use
    int recordsInFile = 0;       // complete records ship.hst holds
    bool hullTableRead = false;  // hullspec.dat could be read: complements are known
    std::vector<ShipRow> ships;  // in ship-number order
};

// One field of a specification record, named as in the record class.
struct FieldValue {
    std::string name;
    bool isText = false;
    std::string text;
    std::uint32_t number = 0;
};

struct TableRecord {
    int number = 0;
    std::vector<FieldValue> fields;  // in file order
};

struct SpecTable {
    std::string file;  // hullspec.dat, beamspec.dat, ...
    int recordCount = 0;  // records the table has in full
    std::vector<TableRecord> records;  // those lying wholly inside the file
};

struct TrueHullRow {
    int row = 0;
    std::vector<std::uint16_t> hulls;  // entries 1 to 20 in order
};

struct MessageRow {
    int number = 0;
    std::uint16_t player = 0;
    std::uint32_t offset = 0;
    std::uint16_t length = 0;
    std::string text;  // decoded; "\r" breaks lines
};

struct MessageList {
    int count = 0;                       // messages in the files
    std::optional<std::uint16_t> player;  // the filter asked for
    std::vector<MessageRow> messages;
};

struct DeletedMessage {
    int number = 0;
    int countBefore = 0;
    int countAfter = 0;
    std::optional<int> moved;  // the old last message, now number `number`
};

struct Setting {
    std::string key;
    std::string value;  // as readProfileString gives it: quotes stripped
};

struct SettingsList {
    std::string file;
    std::string section;
    std::vector<Setting> settings;
};

// One record the run would write: the ship's crew before and after.
struct ShipWrite {
    int ship = 0;
    std::uint16_t owner = 0;
    std::uint16_t crewBefore = 0;
    std::uint16_t crewAfter = 0;
};

struct PreviewReport {
    std::uint16_t player = 0;
    std::string text;
};

struct Preview {
    // The row of the judgement the journal in the game directory falls in,
    // empty without one. The next run works the turn (the writes and
    // reports below) after "damaged" and "otherTurn" (sets it aside),
    // "otherTurnDone" (removes it), "pending" (rolls its own work back) and
    // "putBack" (removes it); it does nothing after "done", and stops,
    // changing nothing, after "pendingBlocked", "otherVersionDone",
    // "otherVersionPending", "changedSince", "partlyPutBack", "notAFile" and
    // "unreadable". Empty too when the run would end before it looks (the
    // log, the game directory, the lock). The writes are worked out only
    // when nextRun.worksTheTurn.
    std::string journal;
    std::string settingsFile;
    std::int16_t crewReserve = 0;
    bool reserveFromSettings = false;
    std::vector<ShipWrite> writes;       // in the order the run writes them
    std::vector<ShipWrite> finalCrews;   // every ship written, first crew to last
    std::vector<PreviewReport> reports;  // in the order the run sends them
    // Another run holds the game's lock: nothing above is worked out, and
    // nextRun says what a run started now would say.
    bool runWorking = false;
    // How the next run would end, the pre-check made: what the writes and
    // reports above come to.
    RunForecast nextRun;
};

// What this turn's completed run did, from its journal.
struct LastRun {
    // ship.hst has changed since the run: it is no longer as the run left
    // it (another program's work, most likely).
    bool changedSince = false;
    std::vector<ShipWrite> ships;        // every record it wrote, crew before the run and after it, by ship number
    std::vector<PreviewReport> reports;  // in the order it sent them, each text as the player gets it
};

// A report's lines: its text cut at every "\r".
std::vector<std::string> messageLines(const std::string& text);
// A console line without its line end.
std::string withoutLineEnd(const std::string& line);
