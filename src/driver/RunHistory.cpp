#include "RunHistory.h"

#include "Platform.h"

namespace {

// In the order of EarlierRun.
constexpr const char* kFoundWords[] = {
    "-",           "none",           "rolled-back",   "already-done", "other-turn", "damaged",
    "put-back",    "changed-since",  "other-version", "unreadable",   "locked",
};
static_assert(sizeof kFoundWords / sizeof kFoundWords[0] == static_cast<int>(EarlierRun::kLocked) + 1);

// ISO 8601 in UTC to the second, "-" for a time the system cannot show.
XString utcTime(std::time_t time) {
    const std::tm* utc = std::gmtime(&time);
    char text[sizeof "2026-12-25T19:30:05Z" + 8];
    if (!utc || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc) == 0) return XString("-");
    return XString(text);
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

XString historyLine(const RunSummary& summary) {
    XString line = utcTime(summary.time);
    XString fields;
    fields.format(" status=%d found=%s transfers=%u crew=%u reports=%u failures=%u game=", summary.status,
                  kFoundWords[static_cast<int>(summary.found)], summary.transfers, summary.crew, summary.reports,
                  summary.failures);
    line += fields;
    XString game(summary.game ? summary.game : "");
    for (char* c = game.data(); c && *c; ++c)
        if (isControl(static_cast<unsigned char>(*c))) *c = '?';
    line += game;
    line += '\n';
    return line;
}

bool recordRun(const RunSummary& summary) {
    try {
        XString line = historyLine(summary);
        return platform::appendToFile(kHistoryFileName, line.data(), static_cast<std::size_t>(line.length()));
    } catch (const char*) {
        // Without memory for the line it is not written, like a full disk:
        // the run's work is done, and its status stays.
        return false;
    }
}
