#include "PassFailures.h"

#include <cstddef>
#include <iterator>

#include "Platform.h"
#include "RunOutput.h"

namespace {

// A line told with its count in front. The text is written once for both
// numbers: "[s]" stands for "s" after any count but 1, and "[was|were]" for
// the first word after 1 and the second after any other count. The texts are
// frozen: hosts' scripts read them byte for byte.
constexpr const char* kShipsNotWritten = "ship record[s] could not be written to ship.hst.\n";

// In the order of ReportFailure.
constexpr const char* kReportsNotStored[] = {
    "report[s] could not be added to mess.tmp and messpnt.tmp: mess.tmp is missing.\n",
    "report[s] could not be added to mess.tmp and messpnt.tmp: messpnt.tmp is missing.\n",
    "report[s] could not be added to mess.tmp and messpnt.tmp: mess.tmp cannot be opened for writing.\n",
    "report[s] could not be added to mess.tmp and messpnt.tmp: messpnt.tmp cannot be opened for writing.\n",
    "report[s] could not be added to mess.tmp and messpnt.tmp: a write failed, or messpnt.tmp is damaged or full.\n",
};
static_assert(std::size(kReportsNotStored) == static_cast<std::size_t>(ReportFailure::kKinds));

// In the order of HullTableFailure.
constexpr const char* kRequestsNotServed[] = {
    "crew request[s] [was|were] not served: hullspec.dat is in neither the game directory nor the working "
    "directory.\n",
    "crew request[s] [was|were] not served: hullspec.dat could not be read.\n",
};
static_assert(std::size(kRequestsNotServed) == static_cast<std::size_t>(HullTableFailure::kKinds));

// Room for the longest text; a longer one would be cut, which the check
// below rules out.
constexpr std::size_t kLongestCountedLine = 160;

constexpr std::size_t textLength(const char* text) {
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

constexpr bool everyTextFits() {
    if (textLength(kShipsNotWritten) > kLongestCountedLine) return false;
    for (const char* text : kReportsNotStored)
        if (textLength(text) > kLongestCountedLine) return false;
    for (const char* text : kRequestsNotServed)
        if (textLength(text) > kLongestCountedLine) return false;
    return true;
}
static_assert(everyTextFits());

// The text for `count`, the choices made.
void countedLine(const char* text, unsigned count, char (&out)[kLongestCountedLine + 1]) {
    bool one = count == 1;
    std::size_t n = 0;
    auto put = [&](char c) {
        if (n < kLongestCountedLine) out[n++] = c;
    };
    for (const char* c = text; *c; ++c) {
        if (*c != '[') {
            put(*c);
            continue;
        }
        // "[s]" is "[|s]": nothing after 1.
        const char* bar = nullptr;
        const char* end = c + 1;
        for (; *end && *end != ']'; ++end)
            if (*end == '|' && !bar) bar = end;
        const char* from = bar ? (one ? c + 1 : bar + 1) : (one ? end : c + 1);
        const char* to = bar ? (one ? bar : end) : end;
        for (const char* k = from; k < to; ++k) put(*k);
        if (!*end) break;
        c = end;
    }
    out[n] = '\0';
}

}  // namespace

void PassFailures::shipNotWritten(int shipNumber) {
    any_ = true;
    if (shipNumber < 1 || shipNumber > kShipCount || shipFailed_[shipNumber]) return;
    shipFailed_[shipNumber] = true;
    ++shipsNotWritten_;
}

void PassFailures::reportNotStored(ReportFailure why) {
    any_ = true;
    ++reportsNotStored_[static_cast<int>(why)];
}

void PassFailures::requestNotServed(HullTableFailure why) {
    any_ = true;
    ++requestsNotServed_[static_cast<int>(why)];
}

unsigned PassFailures::count() const {
    unsigned total = shipsNotWritten_;
    for (unsigned n : reportsNotStored_) total += n;
    for (unsigned n : requestsNotServed_) total += n;
    return total;
}

bool PassFailures::lineOfKind(int k, char (&line)[kLineRoom]) const {
    static_assert(kLineRoom >= kLongestCountedLine + 16, "room for the count, a space and the text");
    constexpr int kReportKinds = static_cast<int>(ReportFailure::kKinds);
    const char* text = kShipsNotWritten;
    unsigned count = shipsNotWritten_;
    if (k >= 1 && k < 1 + kReportKinds) {
        text = kReportsNotStored[k - 1];
        count = reportsNotStored_[k - 1];
    } else if (k >= 1 + kReportKinds) {
        text = kRequestsNotServed[k - 1 - kReportKinds];
        count = requestsNotServed_[k - 1 - kReportKinds];
    }
    if (count == 0) return false;
    char counted[kLongestCountedLine + 1];
    countedLine(text, count, counted);
    std::snprintf(line, sizeof line, "%u %s", count, counted);
    return true;
}

void PassFailures::tell(std::FILE* log) const {
    if (!any_) return;
    eachLine([log](const char* line) { tellBoth(log, "%s", line); });
    platform::flushStream(stdout);
    if (log) platform::flushStream(log);
}
