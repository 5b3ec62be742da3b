#pragma once
// The run's one setting: the crew reserve every donor keeps.

#include <cstdint>
#include <cstdio>

constexpr const char* kSettingsFileName = "Drask.ini";
// A frozen text: every host's Drask.ini names this section, so it stays as it
// is whatever the version becomes. It names the version it was made for;
// RunVersion.EveryTextThatNamesTheVersionNamesTheProjectVersion fails when the
// project's version moves away from it, so that the choice is made knowingly.
constexpr const char* kSettingsSection = "Drask 0.50";
constexpr const char* kCrewReserveKey = "CrewRes";
// What readProfileInt is told to give back when the setting is missing.
constexpr std::int16_t kCrewReserveMissing = 9999;
constexpr std::int16_t kDefaultCrewReserve = 80;

// The crew reserve a settings file gives, and whether it gave one (false:
// the file, the section or the key is missing, or the key holds 9999, and
// the reserve is the built-in 80). Prints nothing.
struct CrewReserveSetting {
    std::int16_t crewReserve;
    bool fromSettings;
};
CrewReserveSetting lookUpCrewReserve(const char* settingsFile = kSettingsFileName);

// Reads the crew reserve from Drask.ini in the working directory (80 when it
// is missing) and reports it on the console and in the log.
std::int16_t readCrewReserve(std::FILE* log);
