#pragma once
// A plan written to ship.hst, mess.tmp and messpnt.tmp, in its order.

#include "PassFailures.h"
#include "RunPlan.h"

// Writes the plan's ship records and sends its reports, in its order, and
// stops at the first write that fails, counted in `failures`.
bool applyPlan(const RunPlan& plan, PassFailures& failures);
