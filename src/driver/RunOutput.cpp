/*
 * Formats lines for the console and the log, and finds lost output late, from the streams' own
 * error state, since the printing calls ignore their results.
 */
#include "RunOutput.h"

#include <cstdarg>

namespace {

constexpr const char* kConsoleLost = "The console could not be written: this log and the exit status tell the run.\n";
constexpr const char* kLogLost = "Could not write Drask.log: the console and the exit status tell the run.\n";

// Whether every write to the stream so far has reached it; the buffered
// bytes are handed on first.
bool everyWriteArrived(std::FILE* stream) {
    bool flushed = std::fflush(stream) == 0;
    // The error flag stays set once a write fails, so an earlier loss shows even when this flush
    // succeeds.
    return flushed && !std::ferror(stream);
}

}  // namespace

void tellBoth(std::FILE* log, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    // Printing uses up an argument list, so the second pass needs its own copy.
    va_copy(again, arguments);
    std::vprintf(format, arguments);
    if (log) std::vfprintf(log, format, again);
    va_end(again);
    va_end(arguments);
}

XString formattedText(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    XString text;
    // An empty result or a formatting error (negative length) gives an empty text; "abc" measures
    // 3 and is written with size 4, its ending null included.
    if (length > 0) {
        char* buffer = text.resizedBuffer(length);
        std::vsnprintf(buffer, static_cast<std::size_t>(length) + 1, format, again);
    }
    va_end(again);
    return text;
}

void watchOutputs(std::FILE* log, OutputWatch& watch) {
    bool consoleLost = !everyWriteArrived(stdout);
    if (consoleLost && log && !watch.consoleLossTold) {
        std::fputs(kConsoleLost, log);
        watch.consoleLossTold = true;
    }
    // Checked after the console's line went to the log, so a failure of that write is noticed here
    // too.
    if (!log || watch.logLossTold || everyWriteArrived(log)) return;
    std::FILE* other = consoleLost ? stderr : stdout;
    std::fputs(kLogLost, other);
    std::fflush(other);
    watch.logLossTold = true;
}
