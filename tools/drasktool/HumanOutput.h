#pragma once
// drasktool's output for people: aligned tables and reports as lines. Bytes
// that are no printable ASCII are shown as \xNN, so that a host file cannot
// send control sequences to the terminal.

#include <ostream>
#include <string>

#include "ToolData.h"

std::string printable(const std::string& bytes);

void printShips(std::ostream& out, const ShipList& list);
void printSpecTable(std::ostream& out, const SpecTable& table);
void printTrueHullRow(std::ostream& out, const TrueHullRow& row);
void printMessages(std::ostream& out, const MessageList& list);
void printDeletedMessage(std::ostream& out, const DeletedMessage& deleted);
void printSetting(std::ostream& out, const Setting& setting);
void printSettings(std::ostream& out, const SettingsList& list);
void printStoredSetting(std::ostream& out, const std::string& file, const Setting& setting);
void printPreview(std::ostream& out, const Preview& preview);
// How the next run would end: its status and the lines it would print.
void printNextRun(std::ostream& out, const RunForecast& forecast);
void printLastRun(std::ostream& out, const LastRun& last);
