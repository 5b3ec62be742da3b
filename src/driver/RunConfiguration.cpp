#include "RunConfiguration.h"

#include "ProfileFile.h"

CrewReserveSetting lookUpCrewReserve(const char* settingsFile) {
    std::int16_t value = readProfileInt(kSettingsSection, kCrewReserveKey, kCrewReserveMissing, settingsFile);
    // The reader gives its default back for a missing file, section or key
    // alike, so a stored 9999 counts as missing too.
    if (value == kCrewReserveMissing) return {kDefaultCrewReserve, false};
    return {value, true};
}

std::int16_t readCrewReserve(std::FILE* log) {
    CrewReserveSetting setting = lookUpCrewReserve(kSettingsFileName);
    std::int16_t crewReserve = setting.crewReserve;
    if (!setting.fromSettings) {
        std::printf("INI file not found!!\n");
        if (log) std::fprintf(log, "INI configuration file NOT found: used %d !\n", crewReserve);
    }
    // Shown as the 16-bit unsigned value it is: a reserve of -5 reads 65531.
    unsigned shown = static_cast<std::uint16_t>(crewReserve);
    std::printf("CrewRes used: %u \n", shown);
    // A frozen text, "ad" included: hosts' scripts read the log byte for byte.
    if (log) std::fprintf(log, "Using %u ad CrewRes parameter.\n", shown);
    return crewReserve;
}
