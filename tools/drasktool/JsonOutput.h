#pragma once
// drasktool's output for programs: one JSON document per command, built from
// the same gathered values as the human output. Every text (host files,
// settings, file names) is given byte for byte, each byte as the character
// of the same number (bytes 128 to 255 as U+0080 to U+00FF), so that every
// document is valid UTF-8 and loses nothing.

#include <nlohmann/json.hpp>

#include "ToolData.h"

using Json = nlohmann::ordered_json;

std::string jsonText(const std::string& bytes);

Json shipsJson(const ShipList& list);
Json specTableJson(const SpecTable& table);
Json trueHullRowJson(const TrueHullRow& row);
Json messagesJson(const MessageList& list);
Json deletedMessageJson(const DeletedMessage& deleted);
Json settingJson(const std::string& file, const Setting& setting);
Json settingsJson(const SettingsList& list);
Json previewJson(const Preview& preview);
// How the next run would end: {"status": N, "lines": [...]}, each line
// without its line end. The preview's "nextRun" and check's document.
Json nextRunJson(const RunForecast& forecast);
Json lastRunJson(const LastRun& last);
