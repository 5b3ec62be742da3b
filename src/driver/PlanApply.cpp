/*
 * Replays a plan step by step and, at the first failed write, works out how much of that kind of
 * work was left undone. Steps before the failure stay written.
 */
#include "PlanApply.h"

#include <cstdint>

#include "OutgoingMessages.h"
#include "PlanPreCheck.h"

namespace {

bool applyStep(const RunPlan& plan, const RunPlan::Step& step) {
    if (step.isReport) {
        OUTMESS report{};
        report.player = plan.reportPlayer(static_cast<std::size_t>(step.index));
        report.text = XString(plan.reportText(static_cast<std::size_t>(step.index)));
        return sendMessage(0, report);
    }
    return writeShipRecord(static_cast<std::int16_t>(plan.imageShip(step.index)), plan.image(step.index));
}

// The apply stopped at step `failed`: what is left unwritten of its kind.
void countUnwritten(const RunPlan& plan, std::size_t failed, PassFailures& failures) {
    // The failed step sets the kind to count. With steps ship, report, ship, report and a failure
    // at the second, both reports are counted and the later ship is not.
    bool reports = plan.step(failed).isReport;
    unsigned reportsLeft = 0;
    std::uint64_t bytesLeft = 0;
    for (std::size_t k = failed; k < plan.stepCount(); ++k) {
        RunPlan::Step step = plan.step(k);
        if (step.isReport != reports) continue;
        if (!reports) {
            failures.shipNotWritten(plan.imageShip(step.index));
            continue;
        }
        ++reportsLeft;
        bytesLeft += plan.reportLength(static_cast<std::size_t>(step.index));
    }
    bytesLeft += pointerGrowthFor(reportsLeft);
    if (!reports) return;
    ReportFailure why = whyReportFails();
    // Only the catch-all reason is refined; a missing or unopenable file keeps its own. If the
    // disk cannot be asked, kWriteFailed stands.
    if (why == ReportFailure::kWriteFailed && diskIsFullFor(bytesLeft)) why = ReportFailure::kDiskFull;
    failures.reportNotStored(why, reportsLeft);
}

}  // namespace

bool applyPlan(const RunPlan& plan, PassFailures& failures) {
    for (std::size_t k = 0; k < plan.stepCount(); ++k) {
        if (applyStep(plan, plan.step(k))) continue;
        countUnwritten(plan, k, failures);
        return false;
    }
    return true;
}
