#pragma once
// Whether a plan can be written to the host files as they are now, judged
// before anything is changed: opening a file for update and closing it
// writes nothing.

#include "PassFailures.h"
#include "RunPlan.h"

// Whether every write of the plan can work: ship.hst holds every record the
// plan writes and opens for update, and, when it sends reports, mess.tmp and
// messpnt.tmp are there and open for update. Counts in `failures` every ship
// and report that could not be written.
bool planCanBeWritten(const RunPlan& plan, PassFailures& failures);

// Why a report cannot be added, told from the message files as they are
// now, in the order a send opens them; kWriteFailed when both open.
ReportFailure whyReportFails();
