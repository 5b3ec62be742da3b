#pragma once
// Gathering what drasktool shows, through Drask's own data modules. Every
// function throws ToolFailure with a one-line reason when its files cannot
// serve it; none prints anything.

#include <string>
#include <vector>

#include "Platform.h"
#include "ToolData.h"

// Sets GameDir to `gameDir` once it is known to hold gen.hst, as drask
// checks it.
void useGameDir(const std::string& gameDir);

// Whether a run of drask is working on GameDir now: another process holds
// the run lock on its gen.hst. The lock is only tried, never kept.
bool runIsWorking();

// Whether GameDir holds the journal of an interrupted run of this turn, which
// the next run of drask rolls back before anything else.
bool journalPending();

// Takes the run lock on GameDir's gen.hst, as drask takes it, for a
// subcommand that changes the game; it is held until `lock` goes. Throws
// ToolLockHeld when another process holds it, ToolFailure when it cannot be
// taken.
void lockGame(platform::FileLock& lock);

// Puts back only drask's own work of this turn's completed run, when
// ship.hst is as that run left it (whatever has been added to the message
// files since), or finishes an undo or run that was stopped; otherwise
// changes nothing and throws ToolFailure saying why.
void undoLastRun();

// Removes the journal of this turn's completed run, so that the next run
// works the game as it is; the line that says what the next run then does.
// Removes too the journal of an interrupted run that cannot be rolled back
// because others changed its records or reports since, after working out
// the lines that say what of it stays in the game and what the next run,
// with the crew reserve `settingsFile` gives, serves again. Throws
// ToolFailure, changing nothing, for an interrupted run that can be rolled
// back and when there is no run of this turn.
std::string forgetLastRun(const std::string& settingsFile);

// Whether hullspec.dat can be read, in GameDir or in the working directory.
bool hullTableReadable();

// The ships of GameDir's ship.hst: those in use (owner not 0), or every slot.
ShipList gatherShips(bool allSlots);

// The whole specification tables, every field, for the records that lie
// wholly inside the file.
SpecTable gatherHulls();
SpecTable gatherBeams();
SpecTable gatherTorps();
SpecTable gatherEngines();

// Row `row` (from 1) of truehull.dat; it must lie wholly inside the file.
TrueHullRow gatherTrueHullRow(int row);

// The outgoing messages, all or those for one player; each text as the
// player gets it, every byte its entry names.
MessageList gatherMessages(std::optional<std::uint16_t> player);

// Deletes outgoing message `number` and tells what became of the numbers.
DeletedMessage removeMessage(int number);

// The settings of the run's section in `file`: one key, or every key.
Setting gatherSetting(const std::string& file, const std::string& key);
SettingsList gatherSettings(const std::string& file);

// The lines of `file` that look meant for drask but that drask does not
// read, each told in one line with how to write it: a key line of the run's
// section with white space around its key ("CrewRes = 60"), and a section of
// another version ("[Drask 0.49]"). None when the file is not there.
std::vector<std::string> unreadSettings(const std::string& file);

// A line about the crew reserve `file` gives the run: a warning for a file
// that is there but cannot be read, or for a CrewRes that is no whole number
// from -32768 to 32767, saying what the run makes of it; a note for a value
// the run treats specially (9999, negative). None when the file is not
// there, holds no CrewRes, or gives a reserve the run uses as written.
struct SettingsWarning {
    bool warning;  // false: a note
    std::string text;
};
std::optional<SettingsWarning> crewReserveWarning(const std::string& file);

// Sets `key` to `value` in the run's section of `file`; returns the setting
// as the reader then gives it back. A line for the key that drask does not
// read (white space around the key) is replaced by the new line. A link is
// followed: its target is rewritten and the link stays. The rewritten file
// keeps the owner, group and mode the old one had.
Setting storeSetting(const std::string& file, const std::string& key, const std::string& value);

// Why KEY=VALUE cannot stand as a key line that reads back as KEY (an empty
// key, a line end, "=" in the key, a comment or header, a line longer than
// the reader's piece): empty when it can.
std::string settingProblem(const std::string& key, const std::string& value);

// Why a value is no crew reserve the run would use as typed: empty when it
// is a whole number that reads back as itself.
std::string crewReserveProblem(const std::string& value);
// A note for a crew reserve that the run treats specially (9999, negative).
std::string crewReserveNote(const std::string& value);
bool isCrewReserveKey(const std::string& key);
