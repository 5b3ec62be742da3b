#include "PassFailures.h"

#include "Platform.h"

namespace {

// Each line in the singular and the plural, the count first.
struct CountedLine {
    const char* one;
    const char* many;
};

constexpr CountedLine kShipsNotWritten = {"%u ship record could not be written to ship.hst.\n",
                                          "%u ship records could not be written to ship.hst.\n"};

// In the order of ReportFailure.
constexpr CountedLine kReportsNotStored[] = {
    {"%u report could not be added to mess.tmp and messpnt.tmp: mess.tmp is missing.\n",
     "%u reports could not be added to mess.tmp and messpnt.tmp: mess.tmp is missing.\n"},
    {"%u report could not be added to mess.tmp and messpnt.tmp: messpnt.tmp is missing.\n",
     "%u reports could not be added to mess.tmp and messpnt.tmp: messpnt.tmp is missing.\n"},
    {"%u report could not be added to mess.tmp and messpnt.tmp: mess.tmp cannot be opened for writing.\n",
     "%u reports could not be added to mess.tmp and messpnt.tmp: mess.tmp cannot be opened for writing.\n"},
    {"%u report could not be added to mess.tmp and messpnt.tmp: messpnt.tmp cannot be opened for writing.\n",
     "%u reports could not be added to mess.tmp and messpnt.tmp: messpnt.tmp cannot be opened for writing.\n"},
    {"%u report could not be added to mess.tmp and messpnt.tmp: a write failed, or messpnt.tmp is damaged or "
     "full.\n",
     "%u reports could not be added to mess.tmp and messpnt.tmp: a write failed, or messpnt.tmp is damaged or "
     "full.\n"},
};

// In the order of HullTableFailure.
constexpr CountedLine kRequestsNotServed[] = {
    {"%u crew request was not served: hullspec.dat is in neither the game directory nor the working directory.\n",
     "%u crew requests were not served: hullspec.dat is in neither the game directory nor the working "
     "directory.\n"},
    {"%u crew request was not served: hullspec.dat could not be read.\n",
     "%u crew requests were not served: hullspec.dat could not be read.\n"},
};

void tellCount(std::FILE* log, const CountedLine& line, unsigned count) {
    if (count == 0) return;
    const char* format = count == 1 ? line.one : line.many;
    std::printf(format, count);
    if (log) std::fprintf(log, format, count);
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

void PassFailures::tell(std::FILE* log) const {
    if (!any_) return;
    tellCount(log, kShipsNotWritten, shipsNotWritten_);
    for (int k = 0; k < static_cast<int>(ReportFailure::kKinds); ++k)
        tellCount(log, kReportsNotStored[k], reportsNotStored_[k]);
    for (int k = 0; k < static_cast<int>(HullTableFailure::kKinds); ++k)
        tellCount(log, kRequestsNotServed[k], requestsNotServed_[k]);
    platform::flushStream(stdout);
    if (log) platform::flushStream(log);
}
