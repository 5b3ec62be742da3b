/*
 * Turns the values gathered elsewhere into JSON documents, one function for each kind of result,
 * and leaves printing to the caller. Host text goes through jsonText, which makes valid UTF-8 of
 * whatever bytes it is given. Lists start as Json::array(), so an empty one prints as [] and not
 * as null. Keys come out in the order written here, because Json is the ordered variant.
 */
#include "JsonOutput.h"

#include "RunConfiguration.h"

namespace {

// An absent value becomes null, so the key is present in every document. Both branches must be
// Json for the conditional to have one type.
Json optionalNumber(const std::optional<std::uint16_t>& value) { return value ? Json(*value) : Json(nullptr); }

// The text is cut into lines while still raw bytes, and each line is converted on its own.
Json linesJson(const std::string& text) {
    Json lines = Json::array();
    for (const std::string& line : messageLines(text)) lines.push_back(jsonText(line));
    return lines;
}

Json shipWriteJson(const ShipWrite& w) {
    return Json{{"ship", w.ship}, {"owner", w.owner}, {"crewBefore", w.crewBefore}, {"crewAfter", w.crewAfter}};
}

// Keeps the caller's order and repeats: a ship written twice in a pass has two entries in "writes"
// but one in "finalCrews".
Json shipWritesJson(const std::vector<ShipWrite>& writes) {
    Json list = Json::array();
    for (const ShipWrite& w : writes) list.push_back(shipWriteJson(w));
    return list;
}

// Reports as the preview and the last run show them: the same shape, so
// that a script compares one with the other.
Json reportsJson(const std::vector<PreviewReport>& list) {
    Json reports = Json::array();
    for (const PreviewReport& r : list)
        reports.push_back(Json{{"player", r.player}, {"text", jsonText(r.text)}, {"lines", linesJson(r.text)}});
    return reports;
}

}  // namespace

std::string jsonText(const std::string& bytes) {
    std::string utf8;
    // The byte must be unsigned: as a negative char, 0xE9 would pass the test below and go out
    // raw, which is not valid UTF-8.
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            utf8 += static_cast<char>(byte);
        } else {
            // Two bytes hold every value from 0x80 to 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80
            // | 0x29 = 0xA9.
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

Json shipsJson(const ShipList& list) {
    Json ships = Json::array();
    for (const ShipRow& s : list.ships)
        ships.push_back(Json{{"number", s.number},
                             {"owner", s.owner},
                             {"code", jsonText(s.code)},
                             {"x", s.x},
                             {"y", s.y},
                             {"hull", s.hull},
                             {"crew", s.crew},
                             {"complement", optionalNumber(s.complement)}});
    return Json{{"allSlots", list.allSlots}, {"recordsInFile", list.recordsInFile}, {"ships", ships}};
}

Json specTableJson(const SpecTable& table) {
    Json records = Json::array();
    for (const TableRecord& r : table.records) {
        Json record{{"number", r.number}};
        // Each field becomes a key of the record beside "number", in file order; a field of that
        // same name would overwrite it.
        for (const FieldValue& f : r.fields) record[f.name] = f.isText ? Json(jsonText(f.text)) : Json(f.number);
        records.push_back(record);
    }
    // "recordCount" can exceed the length of "records" when the file is cut short.
    return Json{{"file", table.file}, {"recordCount", table.recordCount}, {"records", records}};
}

Json trueHullRowJson(const TrueHullRow& row) { return Json{{"row", row.row}, {"hulls", row.hulls}}; }

Json messagesJson(const MessageList& list) {
    Json messages = Json::array();
    for (const MessageRow& m : list.messages)
        messages.push_back(Json{{"number", m.number},
                                {"player", m.player},
                                {"offset", m.offset},
                                {"length", m.length},
                                {"text", jsonText(m.text)},
                                {"lines", linesJson(m.text)}});
    // "messagesInFiles" counts all messages, whatever the filter; a null "player" means that no
    // filter was given.
    return Json{{"messagesInFiles", list.count}, {"player", optionalNumber(list.player)}, {"messages", messages}};
}

Json deletedMessageJson(const DeletedMessage& d) {
    return Json{{"deleted", d.number},
                {"countBefore", d.countBefore},
                {"countAfter", d.countAfter},
                {"moved", d.moved ? Json(*d.moved) : Json(nullptr)}};
}

Json settingJson(const std::string& file, const Setting& setting) {
    return Json{{"file", jsonText(file)},
                {"section", kSettingsSection},
                {"key", jsonText(setting.key)},
                {"value", jsonText(setting.value)}};
}

Json settingsJson(const SettingsList& list) {
    Json settings = Json::array();
    for (const Setting& s : list.settings)
        settings.push_back(Json{{"key", jsonText(s.key)}, {"value", jsonText(s.value)}});
    return Json{{"file", jsonText(list.file)}, {"section", jsonText(list.section)}, {"settings", settings}};
}

Json previewJson(const Preview& p) {
    // Null covers both no journal and a run that would end before looking for one; "nextRun" tells
    // these apart.
    return Json{{"journal", p.journal.empty() ? Json(nullptr) : Json(p.journal)},
                {"settingsFile", jsonText(p.settingsFile)},
                {"crewReserve", p.crewReserve},
                {"reserveFromSettings", p.reserveFromSettings},
                {"writes", shipWritesJson(p.writes)},
                {"finalCrews", shipWritesJson(p.finalCrews)},
                {"reports", reportsJson(p.reports)},
                {"nextRun", nextRunJson(p.nextRun)}};
}

Json nextRunJson(const RunForecast& forecast) {
    Json lines = Json::array();
    // Forecast lines carry their own line ends, which check prints as they are; here the array
    // separates them.
    for (const std::string& line : forecast.lines) lines.push_back(jsonText(withoutLineEnd(line)));
    return Json{{"status", forecast.status}, {"lines", lines}};
}

// "ships" compares with the preview's "finalCrews", not its "writes": one entry per ship, by
// number. Records written back unchanged are missing here, though "finalCrews" lists them.
Json lastRunJson(const LastRun& last) {
    return Json{{"changedSince", last.changedSince},
                {"ships", shipWritesJson(last.ships)},
                {"reports", reportsJson(last.reports)}};
}
