#pragma once
// A plan written to ship.hst, mess.tmp and messpnt.tmp, in its order.

#include "PassFailures.h"
#include "RunPlan.h"

// Writes the plan's ship records and sends its reports, in its order, and
// stops at the first write that fails. Counts in `failures` what did not
// get written from there on, of the failed write's kind: the ships, or the
// reports (said as a full disk when the disk has no room left for them).
bool applyPlan(const RunPlan& plan, PassFailures& failures);
