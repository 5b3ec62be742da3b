#include "RunConfiguration.h"

// Until the settings file is read the run uses the built-in reserve.
std::int16_t readCrewReserve(std::FILE*) { return kDefaultCrewReserve; }
