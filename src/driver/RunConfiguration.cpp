#include "RunConfiguration.h"

#include "ProfileFile.h"

std::int16_t readCrewReserve(std::FILE* log) {
    std::int16_t crewReserve =
        readProfileInt(kSettingsSection, kCrewReserveKey, kCrewReserveMissing, kSettingsFileName);
    // The reader gives its default back for a missing file, section or key
    // alike, so a stored 9999 counts as missing too.
    if (crewReserve == kCrewReserveMissing) {
        crewReserve = kDefaultCrewReserve;
        std::printf("INI file not found!!\n");
        if (log) std::fprintf(log, "INI configuration file NOT found: used %d !\n", crewReserve);
    }
    // Shown as the 16-bit unsigned value it is: a reserve of -5 reads 65531.
    unsigned shown = static_cast<std::uint16_t>(crewReserve);
    std::printf("CrewRes used: %u \n", shown);
    if (log) std::fprintf(log, "Using %u ad CrewRes parameter.\n", shown);
    return crewReserve;
}
