#include "RunHistory.h"

#include "DraskVersion.h"
#include "Platform.h"

namespace {

// The history's time is right after 2038 too: 32-bit builds are made with a
// 64-bit time_t (_TIME_BITS=64).
static_assert(sizeof(std::time_t) >= 8, "the history's time passes 2038 on every build");

// ISO 8601 in UTC to the second. The calendar is worked out here rather
// than by the C library's, which reads the local time zone's file first
// although UTC needs none.
XString utcTime(std::time_t time) {
    long long seconds = static_cast<long long>(time);
    long long days = seconds / 86400;
    long long ofDay = seconds % 86400;
    if (ofDay < 0) {
        ofDay += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date, in eras of 400 years counted
    // from 0000-03-01.
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long dayOfEra = z - era * 146097;
    long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    long long day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    long long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    XString text;
    text.format("%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", year, month, day, ofDay / 3600, ofDay / 60 % 60,
                ofDay % 60);
    return text;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Printable ASCII but the blank: a field's value holds these as they are.
bool standsAsItIs(unsigned char c) { return c >= 0x21 && c <= 0x7E && c != '%'; }

// The resolved directory as one field: every byte that is no printable
// ASCII, the blank and "%" included, is written as % and two hex digits, so
// that the field is one word of printable ASCII whatever the folder's name.
XString escapedField(const XString& text) {
    if (text.isEmpty()) return XString("-");
    XString field;
    for (const char* c = text; *c; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (!standsAsItIs(byte)) {
            XString escape;
            escape.format("%%%02X", byte);
            field += escape;
        } else {
            field += *c;
        }
    }
    return field;
}

}  // namespace

XString historyLine(const RunSummary& summary) {
    XString line = utcTime(summary.time);
    XString fields;
    fields.format(" status=%d found=%s transfers=%u crew=%u reports=%u failures=%u drask=%s ms=%lld pid=%lu dir=",
                  summary.status, summary.found, summary.transfers, summary.crew, summary.reports,
                  summary.failures, kDraskVersion, summary.milliseconds, summary.processId);
    line += fields;
    line += escapedField(summary.resolvedGame);
    line += " game=";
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
