#pragma once
// The next run's crew pass, worked out in memory: the same pass over the same
// ship table with the same hull lookup and reserve, its writes and reports
// recorded instead of stored. Nothing is written.

#include <string>

#include "ToolData.h"

// The pass on the ships of `gameDir` (as typed; GameDir is set to it) with
// the reserve `settingsFile` gives (the run's Drask.ini when it is the one in
// the working directory), and how the run would end.
Preview previewCrewPass(const std::string& gameDir, const std::string& settingsFile);

// The pass on GameDir's ships as they are, whatever journal lies beside
// them: what the next run does once the journal is forgotten.
Preview previewPassWithoutJournal(const std::string& settingsFile);
