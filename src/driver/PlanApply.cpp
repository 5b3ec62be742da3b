#include "PlanApply.h"

#include "OutgoingMessages.h"
#include "PlanPreCheck.h"

namespace {

bool applyStep(const RunPlan& plan, const RunPlan::Step& step, PassFailures& failures) {
    if (step.isReport) {
        OUTMESS report{};
        report.player = plan.reportPlayer(static_cast<std::size_t>(step.index));
        report.text = XString(plan.reportText(static_cast<std::size_t>(step.index)));
        if (sendMessage(0, report)) return true;
        failures.reportNotStored(whyReportFails());
        return false;
    }
    int shipNumber = plan.imageShip(step.index);
    if (writeShipRecord(static_cast<std::int16_t>(shipNumber), plan.image(step.index))) return true;
    failures.shipNotWritten(shipNumber);
    return false;
}

}  // namespace

bool applyPlan(const RunPlan& plan, PassFailures& failures) {
    for (std::size_t k = 0; k < plan.stepCount(); ++k)
        if (!applyStep(plan, plan.step(k), failures)) return false;
    return true;
}
