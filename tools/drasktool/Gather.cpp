#include "Gather.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "ComponentSpecFiles.h"
#include "FieldCodec.h"
#include "GameFile.h"
#include "HullSpecFile.h"
#include "OutgoingMessages.h"
#include "Platform.h"
#include "ProfileFile.h"
#include "CrewTransferPass.h"
#include "JournalFile.h"
#include "JournalFindings.h"
#include "Preview.h"
#include "RunConfiguration.h"
#include "ShipFile.h"
#include "Startup.h"
#include "XString.h"

namespace {

constexpr const char* kBeamFileName = "beamspec.dat";
constexpr const char* kTorpFileName = "torpspec.dat";
constexpr const char* kEngineFileName = "engspec.dat";
constexpr const char* kTrueHullFileName = "truehull.dat";

// What readSettingValue gives for a missing key: no value can hold a line
// end, so getting it back means the key is missing.
constexpr const char* kNoValue = "\n";

// For failure texts only: the result reads like "ship.hst in DIR" and is no path to open.
std::string inGameDir(const char* name) { return std::string(name) + " in " + static_cast<const char*>(GameDir); }

// The length of a host file opened as the readers open it, or -1 when it
// cannot be opened (a folder of that name never opens as a file).
std::int64_t hostFileLength(const char* name, bool fallback) {
    std::FILE* stream = openGameFile(name, fallback, kOpenRead);
    if (!stream) return -1;
    std::int64_t length = platform::fileLength(stream);
    platform::closeReadStream(stream);
    return length;
}

// How many records of `size` bytes after `header` bytes the file holds in
// full, at most `count`.
int completeRecords(std::int64_t length, long header, long size, int count) {
    if (length < header) return 0;
    std::int64_t records = (length - header) / size;
    return records < count ? static_cast<int>(records) : count;
}

// Names the fields of a record while its layout walks them, so that the
// table shows every field in file order under its member's name.
class FieldCollector {
public:
    explicit FieldCollector(std::vector<std::string> names) : names_(std::move(names)) {}

    // The layout's second argument is ignored, since the value is already a string in memory.
    void text(const XString& value, int) { add(true, std::string(value), 0); }
    void u16(const std::uint16_t& value) { add(false, {}, value); }
    void u32(const std::uint32_t& value) { add(false, {}, value); }

    // Too few fields are caught here and too many in add, so a result that gets out has exactly
    // one name per field. The fields are moved out, so a collector serves one record.
    std::vector<FieldValue> take() {
        if (fields_.size() != names_.size()) throw std::logic_error("field names do not match the layout");
        return std::move(fields_);
    }

private:
    void add(bool isText, std::string text, std::uint32_t number) {
        // Must come before the next line, which uses the number of fields so far as an index into
        // the names.
        if (fields_.size() >= names_.size()) throw std::logic_error("more fields than names");
        // The size before the push is the position of the new field: the first field takes
        // names_[0], the second names_[1]. Names are matched by position alone.
        fields_.push_back(FieldValue{names_[fields_.size()], isText, std::move(text), number});
    }

    std::vector<std::string> names_;
    std::vector<FieldValue> fields_;
};

// "word01" ... for the numbered members from `first` to `last`.
void addNumberedNames(std::vector<std::string>& names, const char* stem, int first, int last, bool twoDigits) {
    for (int i = first; i <= last; ++i) {
        char name[16];
        // Two digits give "word01", otherwise the number stands plain, as in "dwords1". snprintf
        // cuts at 15 characters, which leaves room for nine digits after the longest stem used
        // here.
        std::snprintf(name, sizeof name, twoDigits ? "%s%02d" : "%s%d", stem, i);
        names.push_back(name);
    }
}

// Gives 16 names: "name", word01 to word06, "crew" in the place of the seventh word, then word08
// to word15. The order must be that of hullFields: the collector checks only how many names there
// are, so two swapped names would label the wrong values without an error.
std::vector<std::string> hullFieldNames() {
    std::vector<std::string> names{"name"};
    addNumberedNames(names, "word", 1, 6, true);
    names.push_back("crew");
    addNumberedNames(names, "word", 8, 15, true);
    return names;
}

// "name" followed by `words` numbered names, so 8 gives nine names. A word added to a layout needs
// the matching call raised too, or the collector throws.
std::vector<std::string> wordFieldNames(int words) {
    std::vector<std::string> names{"name"};
    addNumberedNames(names, "word", 1, words, true);
    return names;
}

// Five words come first and the dwords after them, numbered without a leading zero, in the order
// engFields must walk them.
std::vector<std::string> engineFieldNames() {
    std::vector<std::string> names = wordFieldNames(5);
    addNumberedNames(names, "dwords", 1, kEngDwordCount, false);
    return names;
}

// A whole table read by `load`, shown for the records wholly inside its file.
template <class Record, class Layout>
SpecTable gatherTable(const char* fileName, int count, long recordSize, Record* (*load)(), Layout layout,
                      const std::vector<std::string>& names) {
    std::int64_t length = hostFileLength(fileName, true);
    std::unique_ptr<Record[]> records(length < 0 ? nullptr : load());
    if (!records) throw ToolFailure("cannot read " + inGameDir(fileName) + " nor in the working directory");
    SpecTable table{fileName, count, {}};
    int inFile = completeRecords(length, 0, recordSize, count);
    for (int n = 1; n <= inFile; ++n) {
        FieldCollector collector(names);
        layout(collector, records[n]);
        table.records.push_back(TableRecord{n, collector.take()});
    }
    return table;
}

// The crew complement of every hull the hull file holds in full; none, with
// `read` false, when it cannot be read.
std::vector<std::optional<std::uint16_t>> hullComplements(bool& read) {
    std::vector<std::optional<std::uint16_t>> complements(kHullCount + 1);
    std::int64_t length = hostFileLength(kHullFileName, true);
    std::unique_ptr<HULLSPEC[]> hulls(length < 0 ? nullptr : loadAllHullSpecs());
    read = hulls != nullptr;
    if (!hulls) return complements;
    int inFile = completeRecords(length, 0, kHullRecordSize, kHullCount);
    for (int n = 1; n <= inFile; ++n) complements[n] = hulls[n].crew;
    return complements;
}

ShipRow shipRow(int number, const SHIPDATA& ship, const std::vector<std::optional<std::uint16_t>>& complements) {
    ShipRow row{number, ship.owner, std::string(ship.code), ship.x, ship.y, ship.hull, ship.crew, std::nullopt};
    // The range check protects the index: a ship record can hold hull 0 or a number above
    // kHullCount. Such a ship keeps an empty complement, as does one whose hull lies past the end
    // of the hull file.
    if (ship.hull >= 1 && ship.hull <= kHullCount) row.complement = complements[ship.hull];
    return row;
}

// The value whole, as the run reads it; kNoValue when the key is missing.
std::string readSettingValue(const std::string& file, const std::string& key) {
    XString value;
    if (!readProfileValue(kSettingsSection, key.c_str(), file.c_str(), value)) return kNoValue;
    return std::string(value);
}

// Whether the settings file opens for reading as drask opens it: a file
// that is there but does not open (no read permission, a folder) gives the
// run its built-in reserve, as a missing one does.
bool settingsFileReadable(const std::string& file) {
    std::FILE* stream = platform::openStream(file.c_str(), "r");
    if (!stream) return false;
    platform::closeReadStream(stream);
    return true;
}

std::string unreadableSettingsFile(const std::string& file) {
    return "cannot read " + file + ": drask cannot either, and would use the built-in crew reserve of " +
           std::to_string(kDefaultCrewReserve);
}

void requireSettingsFile(const std::string& file) {
    if (!platform::pathExists(file.c_str())) throw ToolFailure("no settings file " + file);
    if (!settingsFileReadable(file)) throw ToolFailure(unreadableSettingsFile(file));
}

// What the run makes of a CrewRes value that is no whole number it takes as
// typed: it reads the value as its settings reader does, a 16-bit number
// wrapped, and then treats 9999 and negative reserves as it always does.
std::string crewReserveReading(const std::string& value) {
    std::int16_t read = profileNumber(value.c_str());
    std::string number = std::to_string(read);
    if (read == kCrewReserveMissing)
        return "the run reads it as " + number + ", which counts as a missing setting: it uses " +
               std::to_string(kDefaultCrewReserve) + " and says \"INI file not found!!\"";
    if (read > 0) return "the run uses a reserve of " + number;
    std::string reading = "the run reads it as " + number;
    // The console and the log show the reserve as an unsigned 16-bit number.
    if (read < 0)
        reading += ", shown as " + std::to_string(static_cast<std::uint16_t>(read)) + " on the console and in the log";
    return reading + ": a reserve of 0, every donor gives all its crew";
}

// A key as written before its "=", with white space around it ("CrewRes "
// from "CrewRes = 60"): drask reads a key only from column 1 and only with
// "=" right after it, so it reads no key from that line. The key drask would
// read, or empty for a key written as it is read.
std::string unreadKeyOf(const std::string& written) {
    // Trimming a copy and comparing it with the original finds the white space: "CrewRes " differs
    // from "CrewRes" and gives "CrewRes", while "CrewRes" equals its trimmed form and gives an
    // empty string.
    XString key(written.c_str());
    key.trim();
    return written == static_cast<const char*>(key) ? std::string() : std::string(key);
}

// The keys of the run's section as written, each once.
std::vector<std::string> writtenKeys(const std::string& file) {
    std::vector<XString> keys;
    // The keys keep the white space around them, which unreadKeyOf needs to see.
    readProfileKeys(kSettingsSection, file.c_str(), keys);
    return std::vector<std::string>(keys.begin(), keys.end());
}

// The section names of every version of drask: "Drask " and a version.
const std::string kSectionPrefix = std::string(kSettingsSection).substr(0, std::string(kSettingsSection).rfind(' ') + 1);

// The name must start with the prefix in any case, go on with a digit and differ from the run's
// own section. "Drask 0.49" passes when the run uses another version's section; "Drask notes"
// fails at the "n". The size is tested first because the character after the prefix is then read
// by index.
bool isSectionOfAnotherVersion(const std::string& name) {
    return name.size() > kSectionPrefix.size() && name[kSectionPrefix.size()] >= '0' &&
           name[kSectionPrefix.size()] <= '9' &&
           equalsNoCase(XString(name.substr(0, kSectionPrefix.size()).c_str()), kSectionPrefix.c_str()) &&
           !equalsNoCase(XString(name.c_str()), kSettingsSection);
}

// A message's text as the player gets it: every byte its entry names in
// mess.tmp, decoded, the line end after its last line too. The message
// reader trims that, as it trims every text field; a report as drask sends
// it ends with one, and a script that compares a report told before a run
// with the message after it needs the same bytes from both. Bytes past the
// end of the file are none. Each byte is given as it is stored, a byte 0
// too: the text type would end the text there, and the message reader
// shows it as a blank.
std::string storedText(const platform::FileBytes& texts, const OUTMESS& m) {
    MessageEntryShape entry{m.player, m.offset, m.length};
    std::size_t start;
    if (!messageTextStart(entry, start) || start >= texts.size) return std::string(m.text);
    std::size_t length = std::min<std::size_t>(entry.length, texts.size - start);
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(static_cast<unsigned char>(texts.bytes[start + i] - kEncodingShift));
    return text;
}

}  // namespace

// Lines end at a carriage return, and the last one may go without. "A\r\rB\r" gives "A", an empty
// line and "B": a return at the very end adds no further line, and an empty text gives none.
std::vector<std::string> messageLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\r', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string withoutLineEnd(const std::string& line) {
    return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
}

void useGameDir(const std::string& gameDir) {
    if (!checkGameDir(gameDir.c_str())) throw ToolFailure(gameDir + " is no game directory: it holds no gen.hst");
}

bool runIsWorking() {
    platform::FileLock probe;
    return probe.take(gameFilePath(XString(kGameFileName))) == platform::LockOutcome::kHeldElsewhere;
}

// Only kPending counts. Interrupted runs of another turn or another version have findings of their
// own and give false here, as the next run does not roll those back.
bool journalPending() {
    FoundJournal found;
    findJournal(found);
    return found.finding == JournalFinding::kPending;
}

// The caller owns `lock` and must keep it alive for as long as it changes game files.
void lockGame(platform::FileLock& lock) {
    switch (lock.take(gameFilePath(XString(kGameFileName)))) {
    case platform::LockOutcome::kTaken: return;
    // Thrown as a type of its own, so that a caller can tell a busy game, where trying again
    // helps, from a lock that cannot be taken at all.
    case platform::LockOutcome::kHeldElsewhere:
        throw ToolLockHeld("a run of drask is working on " + std::string(static_cast<const char*>(GameDir)) +
                           ": nothing done; try again when it has ended");
    case platform::LockOutcome::kFailed: break;
    }
    throw ToolFailure("could not lock " + inGameDir(kGameFileName) + " against a run of drask: nothing done");
}

namespace {

std::string gameDirName() { return std::string(static_cast<const char*>(GameDir)); }

// Why a rollback refused, in one line, with the ways on. A completed run's
// game kept as it is needs nothing more: the next run finds the turn done,
// where forget would have it serve every request again.
std::string refusal(const RollbackPlan& plan, bool completed) {
    char reason[512];
    describeRefusal(plan, reason, sizeof reason);
    std::string ways = ": nothing undone; put back the game's files of before that run";
    if (completed) return reason + ways + ", or leave the game as it is: the next run of drask finds this turn done";
    // Keeping a stopped run's game as it is would serve again what it served.
    return reason + ways + ", then run drask again";
}

[[noreturn]] void failRollback() {
    throw ToolFailure("could not put every file back from " + inGameDir(kJournalFileName) +
                      "; it is kept, and drasktool undo again, or the next run of drask, finishes putting it back");
}

// The rollback of `journal`, worked out from the files as they are; throws
// ToolFailure, having changed nothing, when it is refused or cannot be
// worked out.
void decideOrRefuse(const JournalContents& journal, RollbackPlan& plan) {
    switch (decideRollback(journal, plan)) {
    case RollbackDecision::kPutBack: return;
    case RollbackDecision::kRefused: throw ToolMustDecide(refusal(plan, journal.marked));
    case RollbackDecision::kUnreadable: break;
    }
    throw ToolFailure("cannot read the game files in " + gameDirName() + " to put them back: nothing undone");
}

void carryOut(const RollbackPlan& plan) {
    if (carryOutRollback(plan) != RollbackOutcome::kRolledBack) failRollback();
}

// A journal that undo or forget does not deal with: why, in one line, with
// the status the run gives the same finding when it is the host's to decide.
[[noreturn]] void refuseJournal(const FoundJournal& found, const char* refusal) {
    std::string why(findingText(refusal, GameDir, found.kind, found.changedShip));
    if (statusOnFinding(found.finding, false) == kFindingHostMustDecide) throw ToolMustDecide(why);
    throw ToolFailure(why);
}

}  // namespace

void undoLastRun() {
    FoundJournal found;
    findJournal(found);
    if (const char* refusal = findingRow(found.finding).refusals.undo) refuseJournal(found, refusal);
    // The whole rollback is worked out while the journal still says what it
    // said: a refusal leaves the turn as it was. Only then does a completed
    // run's mark go, and from there on the journal is pending: an undo that
    // stops is finished by the next undo or the next run's rollback, which
    // decide again on the same files.
    RollbackPlan plan;
    decideOrRefuse(found.contents, plan);
    if (found.contents.marked && !unmarkJournal(found.contents.prefix.journalLength))
        throw ToolFailure("could not take the mark off " + inGameDir(kJournalFileName) +
                          ": nothing undone; give it back to the user that runs drasktool (chown that user, chmod "
                          "u+rw), then undo again");
    carryOut(plan);
}

namespace {

std::string countedNoun(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// What a list holds in one line's end ("2 ship records and 1 report.", or
// "nothing."), then each of its items on a line of its own: a big game's
// list stays readable, and a script can count its lines.
std::string listed(std::size_t ships, std::size_t reports, const std::vector<std::string>& items) {
    std::string text;
    if (ships > 0) text = countedNoun(ships, "ship record");
    if (reports > 0) text += (text.empty() ? "" : " and ") + countedNoun(reports, "report");
    text = (text.empty() ? "nothing" : text) + ".";
    for (const std::string& item : items) text += "\n    " + item;
    return text;
}

std::string crewChange(int ship, unsigned before, unsigned after) {
    return "ship " + std::to_string(ship) + "'s crew " + std::to_string(before) + " -> " + std::to_string(after);
}

// What stays in the game of the interrupted run `journal` holds once it is
// forgotten, and what the next run then does: the lines forget tells.
std::string forgetting(const JournalContents& journal, const RollbackPlan& refused, const std::string& settingsFile) {
    RollbackInputs now;
    if (!readRollbackInputs(now))
        throw ToolFailure("cannot read the game files in " + gameDirName() + ": nothing forgotten");
    // Only what differs from the game of before the run: a record the run
    // wrote back as it was (a donor that gave nothing) is no change.
    std::vector<std::string> stays;
    std::size_t shipsStaying = 0;
    JournalWalk walk(journal);
    ShipImages ship;
    while (walk.nextShip(ship)) {
        std::string number = "ship " + std::to_string(ship.shipNumber);
        std::size_t before = stays.size();
        switch (recordNow(ship, now)) {
        case RecordNow::kAsBefore: break;
        case RecordNow::kDrasks: {
            unsigned crewBefore = shipFromRecord(ship.before).crew;
            unsigned crewNow = shipFromRecord(now.ships.bytes.get() + shipOffset(ship.shipNumber)).crew;
            if (crewBefore != crewNow) stays.push_back(crewChange(ship.shipNumber, crewBefore, crewNow));
            break;
        }
        case RecordNow::kOthers: stays.push_back(number + " as another program left it"); break;
        case RecordNow::kOutside: stays.push_back(number + " as ship.hst now holds it"); break;
        }
        shipsStaying += stays.size() - before;
    }
    std::vector<long> standing(journal.body.reportCount + 1);
    reportsStandingNow(journal, now, standing.data());
    std::vector<std::string> stayingTexts;  // to tell a report the next run sends again
    JournalReport report;
    for (long r = 0; walk.nextReport(report); ++r) {
        if (!standing[r]) continue;
        stays.push_back("its report to player " + std::to_string(report.player) + " (message " +
                        std::to_string(standing[r]) + ")");
        stayingTexts.push_back(std::string(decodedStoredText(report.encoded, report.length)));
    }
    Preview next = previewPassWithoutJournal(settingsFile);
    std::vector<std::string> served;
    for (const ShipWrite& w : next.finalCrews)
        if (w.crewBefore != w.crewAfter) served.push_back(crewChange(w.ship, w.crewBefore, w.crewAfter));
    const std::size_t shipsServed = served.size();
    for (const PreviewReport& p : next.reports) {
        bool again = false;
        for (const std::string& text : stayingTexts) again = again || text == p.text;
        served.push_back("a report to player " + std::to_string(p.player) + (again ? ", the same as one that stays" : ""));
    }
    char reason[512];
    describeRefusal(refused, reason, sizeof reason);
    return "Forgot the interrupted run of drask in " + gameDirName() + ", which cannot be rolled back (" + reason +
           ").\nWhat it did stays in the game: " + listed(shipsStaying, stays.size() - shipsStaying, stays) +
           "\nThe next run of drask works the game as it is now, serving again every request still set: " +
           listed(shipsServed, served.size() - shipsServed, served);
}

}  // namespace

std::string forgetLastRun(const std::string& settingsFile) {
    FoundJournal found;
    findJournal(found);
    if (found.finding == JournalFinding::kPending) {
        // Only a run that cannot be rolled back is forgotten: one that can
        // is put back by the next run, or by undo, without a request served
        // twice.
        RollbackPlan plan;
        switch (decideRollback(found.contents, plan)) {
        case RollbackDecision::kPutBack: refuseJournal(found, findingRow(found.finding).refusals.forget);
        case RollbackDecision::kUnreadable:
            throw ToolFailure("cannot read the game files in " + gameDirName() + ": nothing forgotten");
        case RollbackDecision::kRefused: break;
        }
        std::string told = forgetting(found.contents, plan, settingsFile);
        if (!removeJournalDurably())
            throw ToolFailure("could not remove " + inGameDir(kJournalFileName) + ": nothing forgotten");
        return told;
    }
    if (const char* refusal = findingRow(found.finding).refusals.forget) refuseJournal(found, refusal);
    if (!removeJournalDurably()) throw ToolFailure("could not remove " + inGameDir(kJournalFileName));
    return "Forgot this turn's completed run of drask in " + gameDirName() +
           ": the next run of drask works the game as it is now, serving again every request still set.";
}

// Asks only whether the file opens: an empty one has length 0 and counts as readable.
bool hullTableReadable() { return hostFileLength(kHullFileName, true) >= 0; }

ShipList gatherShips(bool allSlots) {
    std::int64_t length = hostFileLength(kShipFileName, false);
    std::unique_ptr<SHIPDATA[]> ships(length < 0 ? nullptr : loadShips());
    if (!ships) throw ToolFailure("cannot read " + inGameDir(kShipFileName));
    bool hullTableRead = false;
    std::vector<std::optional<std::uint16_t>> complements = hullComplements(hullTableRead);
    ShipList list{allSlots, completeRecords(length, kShipFileHeaderSize, kShipRecordSize, kShipCount), hullTableRead,
                  {}};
    for (int n = 1; n <= list.recordsInFile; ++n)
        if (allSlots || ships[n].owner != 0) list.ships.push_back(shipRow(n, ships[n], complements));
    return list;
}

// The layout is instantiated with FieldCollector as the visitor and a const record, so walking it
// can only read. hullFieldNames must name the same fields in the same order; the three tables
// below follow the same pattern.
SpecTable gatherHulls() {
    return gatherTable(kHullFileName, kHullCount, kHullRecordSize, loadAllHullSpecs,
                       hullFields<FieldCollector, const HULLSPEC>, hullFieldNames());
}

SpecTable gatherBeams() {
    return gatherTable(kBeamFileName, kBeamCount, kBeamRecordSize, loadAllBeamSpecs,
                       beamFields<FieldCollector, const BEAMSPEC>, wordFieldNames(8));
}

SpecTable gatherTorps() {
    return gatherTable(kTorpFileName, kTorpCount, kTorpRecordSize, loadAllTorpSpecs,
                       torpFields<FieldCollector, const TORPSPEC>, wordFieldNames(9));
}

SpecTable gatherEngines() {
    return gatherTable(kEngineFileName, kEngCount, kEngRecordSize, loadAllEngSpecs,
                       engFields<FieldCollector, const ENGSPEC>, engineFieldNames());
}

TrueHullRow gatherTrueHullRow(int row) {
    std::int64_t length = hostFileLength(kTrueHullFileName, true);
    if (length < 0) throw ToolFailure("cannot read " + inGameDir(kTrueHullFileName) + " nor in the working directory");
    std::int64_t rows = length / kTrueHullRowSize;
    if (row < 1 || row > rows)
        throw ToolFailure(std::string(kTrueHullFileName) + " holds " + std::to_string(rows) + " row(s); there is no row " +
                          std::to_string(row));
    std::unique_ptr<std::uint16_t[]> entries(getTrueHullRow(static_cast<std::int16_t>(row)));
    if (!entries) throw ToolFailure("cannot read row " + std::to_string(row) + " of " + kTrueHullFileName);
    TrueHullRow result{row, {}};
    for (int j = 1; j <= kTrueHullRowLength; ++j) result.hulls.push_back(entries[j]);
    return result;
}

MessageList gatherMessages(std::optional<std::uint16_t> player) {
    int count = countMessages();
    std::unique_ptr<OUTMESS[]> messages(readAllMessages());
    if (!messages)
        throw ToolFailure("cannot read " + std::string(kMessageTextFile) + " and " + inGameDir(kMessagePointerFile));
    platform::FileBytes texts;
    bool textsRead = readMessageTextBytes(texts);
    MessageList list{count, player, {}};
    for (int k = 1; k <= count; ++k) {
        const OUTMESS& m = messages[k];
        if (player && m.player != *player) continue;
        std::string text = textsRead ? storedText(texts, m) : std::string(m.text);
        list.messages.push_back(MessageRow{k, m.player, m.offset, m.length, text});
    }
    return list;
}

DeletedMessage removeMessage(int number) {
    int count = countMessages();
    // Must precede the cast to 16 bits below, which would turn a number out of range into that of
    // some other message.
    if (number < 1 || number > count)
        throw ToolFailure("there is no message " + std::to_string(number) + ": " + inGameDir(kMessagePointerFile) +
                          " holds " + std::to_string(count));
    if (!deleteMessage(static_cast<std::uint16_t>(number)))
        throw ToolFailure("could not delete message " + std::to_string(number) + " from " +
                          inGameDir(kMessagePointerFile));
    // Counted again after the deletion, so that the number left is what the file says and not
    // count - 1.
    DeletedMessage deleted{number, count, countMessages(), std::nullopt};
    // The last message takes the freed number: deleting 2 of 5 makes message 5 the new message 2.
    // Deleting the last one moves nothing, and `moved` stays empty.
    if (number < count) deleted.moved = count;
    return deleted;
}

Setting gatherSetting(const std::string& file, const std::string& key) {
    requireSettingsFile(file);
    std::string value = readSettingValue(file, key);
    // Only a missing key gives this value; an empty setting passes and is returned as an empty
    // string.
    if (value == kNoValue)
        throw ToolFailure("no key " + key + " in section [" + kSettingsSection + "] of " + file);
    return Setting{key, value};
}

// Lists the keys first and then looks each one up through gatherSetting, so a value shown here is
// the one a request for that single key would give.
SettingsList gatherSettings(const std::string& file) {
    requireSettingsFile(file);
    SettingsList list{file, kSettingsSection, {}};
    // A line drask does not read is no setting; unreadSettings tells of it.
    for (const std::string& key : writtenKeys(file))
        if (unreadKeyOf(key).empty()) list.settings.push_back(gatherSetting(file, key));
    return list;
}

std::vector<std::string> unreadSettings(const std::string& file) {
    std::vector<std::string> lines;
    // No failure here, unlike in gatherSettings: without a file there is nothing to warn about.
    if (!platform::pathExists(file.c_str())) return lines;
    for (const std::string& written : writtenKeys(file)) {
        std::string key = unreadKeyOf(written);
        if (key.empty()) continue;
        // Looked up under the key with its white space, since the trimmed key would not match this
        // line.
        std::string value = readSettingValue(file, written);
        XString shownValue(value.c_str());
        // For "CrewRes = 60" the key is "CrewRes " and the value may start with a space. The
        // warning quotes both as they are, but the advice must read "CrewRes=60", so only its copy
        // of the value is trimmed.
        shownValue.trimLeft();
        lines.push_back(file + ": drask does not read the line \"" + written + "=" + value +
                        "\" (no white space may stand around the key): write it as " + key + "=" +
                        static_cast<const char*>(shownValue));
    }
    std::vector<XString> sections;
    readProfileSections(file.c_str(), sections);
    // The advice depends on whether the run's own section is there, so all names are scanned
    // before any line is written.
    bool current = false;
    for (const XString& name : sections) current = current || equalsNoCase(name, kSettingsSection);
    for (const XString& section : sections) {
        std::string name(section);
        if (!isSectionOfAnotherVersion(name)) continue;
        std::string line = file + ": drask " + kDraskVersion + " does not read section [" + name + "]";
        // Renaming the old section while the current one exists would give two sections of one
        // name, so then moving the keys is advised.
        lines.push_back(current ? line + ", only [" + kSettingsSection + "]: move the keys it needs there"
                                : line + ": rename it [" + kSettingsSection + "]");
    }
    return lines;
}

namespace {

std::string octalMode(std::uint32_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

Setting writeSetting(const std::string& file, const std::string& key, const std::string& value) {
    // A line that was meant for the key but that drask does not read is
    // replaced, rather than followed by a second line for the key.
    std::string unreadLine;
    for (const std::string& written : writtenKeys(file))
        if (unreadLine.empty() && equalsNoCase(XString(unreadKeyOf(written).c_str()), key.c_str())) unreadLine = written;
    // writeProfileString gives the value's length, so an empty value's 0
    // says nothing: reading it back tells.
    int written = unreadLine.empty()
                      ? writeProfileString(kSettingsSection, key.c_str(), value.c_str(), file.c_str())
                      : replaceProfileKeyLine(kSettingsSection, unreadLine.c_str(), key.c_str(), value.c_str(),
                                              file.c_str());
    bool stored = written > 0 || (value.empty() && readSettingValue(file, key).empty());
    if (!stored)
        throw ToolFailure("could not set " + key + " in " + file);
    return gatherSetting(file, key);
}

}  // namespace

std::optional<SettingsWarning> crewReserveWarning(const std::string& file) {
    if (!platform::pathExists(file.c_str())) return std::nullopt;
    if (!settingsFileReadable(file)) return SettingsWarning{true, unreadableSettingsFile(file)};
    std::string value = readSettingValue(file, kCrewReserveKey);
    if (value == kNoValue) return std::nullopt;
    // White space around the number is read past, as the run reads it.
    XString trimmed(value.c_str());
    trimmed.trim();
    std::string typed(trimmed);
    if (crewReserveProblem(typed).empty()) {
        std::string note = crewReserveNote(typed);
        if (note.empty()) return std::nullopt;
        return SettingsWarning{false, file + ": " + note};
    }
    return SettingsWarning{true, file + ": " + kCrewReserveKey + "=" + value + " is no whole number from -32768 to " +
                                     "32767: " + crewReserveReading(value)};
}

Setting storeSetting(const std::string& file, const std::string& key, const std::string& value) {
    // The file a link names is rewritten, so that the link stays; and the
    // new file goes back to the old one's owner, group and mode, so that a
    // host running this as root leaves a file the host's own user can still
    // read and write.
    std::string target(platform::linkTarget(file.c_str()));
    platform::FileOwnership ownership = platform::ownershipOf(target.c_str());
    Setting stored = writeSetting(target, key, value);
    if (!platform::restoreOwnership(target.c_str(), ownership))
        throw ToolFailure("set " + key + " in " + file + ", but could not give the file back to its owner (user " +
                          std::to_string(ownership.owner) + ", group " + std::to_string(ownership.group) +
                          ", mode " + octalMode(ownership.mode) + "): it now belongs to the user running drasktool");
    return Setting{key, stored.value};
}


std::string settingProblem(const std::string& key, const std::string& value) {
    if (key.empty()) return "KEY must not be empty";
    if ((key + value).find_first_of("\r\n") != std::string::npos) return "KEY and VALUE must hold no line end";
    // The key line must read back as this key, by the settings module's own
    // rules: no header, no comment, no "=" inside the key.
    std::string line = key + "=" + value;
    if (isSectionHeader(line.c_str()) || matchKey(line.c_str(), key.c_str()) != line.c_str() + key.size() + 1)
        return "the line " + line + " would not read back as key " + key;
    return {};
}

// Case is ignored, so another spelling of the key is still recognised as the crew reserve.
bool isCrewReserveKey(const std::string& key) { return equalsNoCase(XString(key.c_str()), kCrewReserveKey); }

std::string crewReserveProblem(const std::string& value) {
    // How many characters the sign takes, 0 or 1; the digits start at this index.
    std::size_t digits = (value.size() > 0 && (value[0] == '-' || value[0] == '+')) ? 1 : 0;
    // Needs one to five digits and nothing else, so a lone "-" fails, and so does "000060" with
    // its six digits. The limit also keeps std::stol below from overflowing.
    bool plainNumber = value.size() > digits && value.size() - digits <= 5 &&
                       value.find_first_not_of("0123456789", digits) == std::string::npos;
    if (plainNumber) {
        long number = std::stol(value);
        // Five digits can still be too large: "40000" gets this far and falls through to the
        // message, while "-32768" is just accepted.
        if (number >= -32768 && number <= 32767) return {};
    }
    return "CrewRes takes a whole number from -32768 to 32767, not \"" + value + "\"";
}

std::string crewReserveNote(const std::string& value) {
    // std::stol throws on text that is no number, so call this only with a value for which
    // crewReserveProblem gave an empty string.
    long number = std::stol(value);
    if (number == kCrewReserveMissing)
        return "the run takes CrewRes=9999 for a missing setting and uses " + std::to_string(kDefaultCrewReserve);
    if (number < 0) return "a negative CrewRes lets every donor give all its crew, as a reserve of 0 does";
    return {};
}
