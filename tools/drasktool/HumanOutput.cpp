/*
 * Turns the structures the gathering code fills into plain text for a person, written to the
 * stream the caller passes in. Tabular data is first collected as cells in a TextTable, then
 * measured and printed; messages and settings are written line by line. Ship codes, message texts
 * and setting keys and values pass through printable, so a control byte in them shows as an escape
 * instead of acting on the terminal. A preview runs from printPreview through printPlannedWork,
 * which asks journalNoteFor for its opening note, and ends with printNextRun. Nothing is kept
 * between calls.
 */
#include "HumanOutput.h"

#include <cstdio>
#include <vector>

#include "JournalFindings.h"

namespace {

constexpr const char* kIndent = "    ";

// A table of texts: a header row and rows of cells, each column as wide as
// its widest cell; texts lean left, numbers right.
struct TextTable {
    std::vector<std::string> headers;
    // Must hold one entry per header: printRow looks up the alignment of a cell by its column
    // index, unchecked.
    std::vector<bool> leftAligned;
    // A row may be shorter than the headers but not longer, since widths and alignments exist only
    // for columns that have a header.
    std::vector<std::vector<std::string>> rows;
};

// Widths start from the headers, so a column is never narrower than its title, even with no rows.
// A column "crew" with cells "7" and "12345" gets width 5.
std::vector<std::size_t> columnWidths(const TextTable& table) {
    std::vector<std::size_t> widths;
    for (const std::string& h : table.headers) widths.push_back(h.size());
    for (const auto& row : table.rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            if (row[c].size() > widths[c]) widths[c] = row[c].size();
    return widths;
}

// The widths must come from columnWidths on the same table: the padding is an unsigned difference,
// which would wrap to a huge length if a cell were wider than its column.
void printRow(std::ostream& out, const TextTable& table, const std::vector<std::string>& cells,
              const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        std::string padding(widths[c] - cells[c].size(), ' ');
        if (c > 0) line += "  ";
        line += table.leftAligned[c] ? cells[c] + padding : padding + cells[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // By now the spaces at the end of the line are gone, whether they were padding of a
    // left-aligned last column or part of its text.
    out << line << "\n";
}

void printTextTable(std::ostream& out, const TextTable& table) {
    std::vector<std::size_t> widths = columnWidths(table);
    printRow(out, table, table.headers, widths);
    for (const auto& row : table.rows) printRow(out, table, row, widths);
}

// Takes values that are not negative; a negative one would wrap to a very large number in the
// conversion.
std::string number(unsigned long value) { return std::to_string(value); }

// The text is split before printable sees it, because printable would show a line feed as \x0A and
// leave everything on one line.
void printLines(std::ostream& out, const std::string& text, const char* indent) {
    for (const std::string& line : messageLines(text)) out << indent << printable(line) << "\n";
}

// The crew change as one line, such as "ship   7 (player 2): crew 40 -> 55"; the ship number is
// padded to three places so that successive lines align.
std::string shipWriteLine(const ShipWrite& w) {
    char line[96];
    std::snprintf(line, sizeof line, "ship %3d (player %u): crew %u -> %u", w.ship, static_cast<unsigned>(w.owner),
                  static_cast<unsigned>(w.crewBefore), static_cast<unsigned>(w.crewAfter));
    return line;
}

bool changesCrew(const ShipWrite& w) { return w.crewBefore != w.crewAfter; }

}  // namespace

// Keeps the bytes 0x20 to 0x7E and writes any other as \x and two hex digits, so a tab becomes
// \x09. The loop variable is unsigned so that bytes from 0x80 up stay within two digits instead of
// being widened as negative numbers.
std::string printable(const std::string& bytes) {
    std::string shown;
    for (unsigned char byte : bytes) {
        if (byte >= 0x20 && byte < 0x7F) {
            shown += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}

void printShips(std::ostream& out, const ShipList& list) {
    out << list.ships.size() << (list.allSlots ? " ship slot(s):\n" : " ship(s) in use:\n");
    if (list.ships.empty()) return;
    // Headers, alignments and the cells pushed below must stay in the same order and number. A
    // ship without a known complement shows "-".
    TextTable table{{"ship", "owner", "code", "x", "y", "hull", "crew", "complement"},
                    {false, false, true, false, false, false, false, false},
                    {}};
    for (const ShipRow& s : list.ships)
        table.rows.push_back({number(s.number), number(s.owner), printable(s.code), number(s.x), number(s.y),
                              number(s.hull), number(s.crew), s.complement ? number(*s.complement) : "-"});
    printTextTable(out, table);
}

void printSpecTable(std::ostream& out, const SpecTable& hostTable) {
    out << hostTable.file << ": " << hostTable.records.size() << " record(s)\n";
    if (hostTable.records.empty()) return;
    TextTable table{{"#"}, {false}, {}};
    // The columns come from the first record alone, so later records must have the same fields in
    // the same order.
    for (const FieldValue& f : hostTable.records.front().fields) {
        table.headers.push_back(f.name);
        table.leftAligned.push_back(f.isText);
    }
    for (const TableRecord& r : hostTable.records) {
        std::vector<std::string> cells{number(r.number)};
        for (const FieldValue& f : r.fields) cells.push_back(f.isText ? printable(f.text) : number(f.number));
        table.rows.push_back(cells);
    }
    printTextTable(out, table);
}

void printTrueHullRow(std::ostream& out, const TrueHullRow& row) {
    out << "truehull.dat row " << row.row << ":\n";
    TextTable table{{"entry", "hull"}, {false, false}, {}};
    for (std::size_t j = 0; j < row.hulls.size(); ++j) table.rows.push_back({number(j + 1), number(row.hulls[j])});
    printTextTable(out, table);
}

void printMessages(std::ostream& out, const MessageList& list) {
    out << list.count << " outgoing message(s)";
    // The first number is the count of all outgoing messages, the second how many were picked for
    // the player: "12 outgoing message(s), 3 for player 4".
    if (list.player) out << ", " << list.messages.size() << " for player " << *list.player;
    out << "\n";
    for (const MessageRow& m : list.messages) {
        out << "\nMessage " << m.number << " for player " << m.player << " (offset " << m.offset << ", "
            << m.length << " bytes):\n";
        printLines(out, m.text, kIndent);
    }
}

void printDeletedMessage(std::ostream& out, const DeletedMessage& d) {
    out << "Deleted message " << d.number << " of " << d.countBefore << ".";
    // Set when another message took over the freed number: deleting 3 of 8 with 8 moved reads
    // "Message 8 is now message 3."
    if (d.moved) out << " Message " << *d.moved << " is now message " << d.number << ".";
    out << " " << d.countAfter << " message(s) left.\n";
}

void printSetting(std::ostream& out, const Setting& setting) { out << printable(setting.value) << "\n"; }

void printSettings(std::ostream& out, const SettingsList& list) {
    out << "[" << printable(list.section) << "] in " << printable(list.file) << ": " << list.settings.size()
        << " key(s)\n";
    for (const Setting& s : list.settings) out << kIndent << printable(s.key) << "=" << printable(s.value) << "\n";
}

void printStoredSetting(std::ostream& out, const std::string& file, const Setting& setting) {
    out << "Set " << printable(setting.key) << "=" << printable(setting.value) << " in " << printable(file)
        << "\n";
}

namespace {

// What the next run does first with the journal it finds, from the finding's
// row; null for none, and for a row whose run would go on but does not (a
// rollback whose files do not open), which the forecast's lines tell.
const char* journalNoteFor(const Preview& p) {
    // The first row that matches by either word decides. A null word is tested before the
    // comparison, so it matches nothing.
    for (int r = 0; r < kFindingCount; ++r) {
        const FindingPreview& preview = kFindingTable[r].preview;
        if (preview.word && p.journal == preview.word)
            return p.nextRun.worksTheTurn || !worksTheTurn(kFindingTable[r].finding) ? preview.text : nullptr;
        // A rollback the preview finds refused stops the run.
        if (preview.wordIfRefused && p.journal == preview.wordIfRefused) return preview.textIfRefused;
    }
    return nullptr;
}

// The crew pass part of the preview: what the run would write and send,
// when it goes on to the turn.
// False when it printed nothing: a run that stops before it works the turn,
// with no journal to tell of.
bool printPlannedWork(std::ostream& out, const Preview& p) {
    const char* note = journalNoteFor(p);
    // Written as it stands, so the note's text has to bring its own line end.
    if (note) out << note;
    if (!p.nextRun.worksTheTurn) return note != nullptr;
    out << "Crew reserve: " << p.crewReserve
        << (p.reserveFromSettings ? " (from " + printable(p.settingsFile) + ")"
                                  : " (built in: " + printable(p.settingsFile) + " gives none)")
        << "\n";
    if (p.writes.empty() && p.reports.empty()) {
        out << "The next run would write no ship and send no report.\n";
        return true;
    }
    // A donor at the reserve is written with the crew it had: the count says
    // how many writes there are, the lines only those that change a crew.
    std::size_t changing = 0;
    // Each true adds one: writes of 60 -> 60, 40 -> 50 and 70 -> 60 give 3 writes, 2 of them
    // changing a crew.
    for (const ShipWrite& w : p.writes) changing += changesCrew(w);
    out << "\nShip records the next run would write: " << p.writes.size();
    if (changing == 0) {
        out << "; none of them changes a crew.\n";
    } else {
        out << "; " << changing << " of them change a crew, in order:\n";
        for (const ShipWrite& w : p.writes)
            if (changesCrew(w)) out << kIndent << shipWriteLine(w) << "\n";
    }
    out << "\nReports the next run would send (" << p.reports.size() << "):\n";
    for (std::size_t r = 0; r < p.reports.size(); ++r) {
        out << kIndent << "Report " << r + 1 << " for player " << p.reports[r].player << ":\n";
        printLines(out, p.reports[r].text, "        ");
    }
    return true;
}

}  // namespace

void printNextRun(std::ostream& out, const RunForecast& forecast) {
    out << "The next run would end with status " << forecast.status;
    if (forecast.lines.empty()) {
        out << ".\n";
        return;
    }
    out << ", saying:\n";
    // The line end is taken off before printable, which would otherwise show it as an escape.
    for (const std::string& line : forecast.lines) out << kIndent << printable(withoutLineEnd(line)) << "\n";
}

void printPreview(std::ostream& out, const Preview& p) {
    // While a run is working, the planned work is not even computed for display and only the
    // forecast appears. The blank line follows only if something was printed above it.
    if (!p.runWorking && printPlannedWork(out, p)) out << "\n";
    printNextRun(out, p.nextRun);
}

void printLastRun(std::ostream& out, const LastRun& last) {
    out << "This turn's completed run of drask changed " << last.ships.size() << " ship record(s) and sent "
        << last.reports.size() << " report(s).\n";
    if (last.changedSince) out << "ship.hst has changed since: it is no longer as that run left it.\n";
    if (!last.ships.empty()) {
        out << "\nShip records it changed, crew before and after (" << last.ships.size() << "):\n";
        // Lists every entry, with no changesCrew filter as in the preview, so the lines match the
        // count in the heading.
        for (const ShipWrite& w : last.ships) out << kIndent << shipWriteLine(w) << "\n";
    }
    if (!last.reports.empty()) {
        out << "\nReports it sent (" << last.reports.size() << "):\n";
        for (std::size_t r = 0; r < last.reports.size(); ++r) {
            out << kIndent << "Report " << r + 1 << " for player " << last.reports[r].player << ":\n";
            printLines(out, last.reports[r].text, "        ");
        }
    }
}
