#pragma once
// What this turn's completed run of drask did, read from the journal it
// left: the journal keeps every ship record image the run wrote, with the
// image before, and every report it sent.

#include "ToolData.h"

// The run of this turn in GameDir, completed and still standing (its
// journal marked, the turn's gen.hst unchanged). Throws ToolFailure saying
// why when there is none: no journal, an interrupted run, one put back, one
// of another turn or version, a journal that cannot be read or checked.
LastRun gatherLastRun();
