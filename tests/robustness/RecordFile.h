#pragma once
// A power-cut record kept in a file, for runs recorded in a process of their
// own (drasktool's subcommands) and replayed by the tests.

#include <string>
#include <vector>

#include "FaultPlan.h"

// False when the file could not be written whole.
bool saveRecord(const std::string& path, const std::vector<platform::RecordedChange>& record);
// Throws std::runtime_error when the file is missing or not a whole record.
std::vector<platform::RecordedChange> loadRecord(const std::string& path);
