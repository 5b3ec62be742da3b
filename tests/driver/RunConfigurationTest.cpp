// The run's one setting as a process: what the console and the log say about
// the crew reserve for each settings file in the working directory.

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

const std::string kConsoleStart = "Drask versione 0.50\nBy Quentarolo\n\nUsing game as game host directory\n";
// The log's opening differs from the console's in wording, so each has its own expected start.
const std::string kLogStart = "Drask 0.50 started...\nAt game directory game\n";

std::string consoleLines(const std::string& shown, bool fellBack) {
    // The conversion to std::string is needed because the conditional yields a plain character
    // pointer, and two of those cannot be added. For "80" with the fallback the result is "INI
    // file not found!!", then "CrewRes used: 80 " with its blank before the newline.
    return (fellBack ? "INI file not found!!\n" : "") + std::string("CrewRes used: ") + shown + " \n";
}

std::string logLines(const std::string& shown, bool fellBack) {
    // The 80 in the warning is fixed text, while the second line takes the value shown.
    return (fellBack ? "INI configuration file NOT found: used 80 !\n" : "") + std::string("Using ") + shown +
           " ad CrewRes parameter.\n";
}

// Another add-on's line of more than 255 characters, which holds what looks
// like Drask's header after its 255th; the real section follows.
const std::string kPeerLongLine =
    "[Peer Addon]\nNote=" + std::string(250, 'y') + "[Drask 0.50]\n[Drask 0.50]\nCrewRes=60\n";

TEST(RunConfiguration, CrewReserveOnConsoleAndLog) {
    struct Case {
        const char* name;
        const char* settings;  // Drask.ini in the working directory; null for none
        const char* shown;
        bool fellBack;
    } cases[] = {
        {"no settings file", nullptr, "80", true},
        {"a value", "[Drask 0.50]\nCrewRes=60\n", "60", false},
        {"CR LF lines", "[Drask 0.50]\r\nCrewRes=60\r\n", "60", false},
        {"the stored value 9999 counts as missing", "[Drask 0.50]\nCrewRes=9999\n", "80", true},
        {"zero", "[Drask 0.50]\nCrewRes=0\n", "0", false},
        {"negative, shown as 16-bit unsigned", "[Drask 0.50]\nCrewRes=-5\n", "65531", false},
        {"wrapped past 16 bits", "[Drask 0.50]\nCrewRes=65616\n", "80", false},
        {"not a number", "[Drask 0.50]\nCrewRes=many\n", "0", false},
        {"blank before the equals sign", "[Drask 0.50]\nCrewRes = 60\n", "80", true},
        {"another section", "[Drask 0.49]\nCrewRes=60\n", "80", true},
        {"below -32768 wraps round", "[Drask 0.50]\nCrewRes=-32769\n", "32767", false},
        {"a header past another add-on's first 255 characters is none", kPeerLongLine.c_str(), "60", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        makeDirectory(work.file("game"));
        writeTextFile(work.file("game/gen.hst"), "");
        if (c.settings) writeTextFile(work.file("Drask.ini"), c.settings);
        ProcessResult r = runProgram(draskExecutable(), {"game"}, work.path());
        // Later lines belong to the crew pass; only the start is compared.
        std::string console = kConsoleStart + consoleLines(c.shown, c.fellBack);
        std::string log = kLogStart + logLines(c.shown, c.fellBack);
        EXPECT_EQ(r.output.substr(0, console.size()), console);
        EXPECT_EQ(readTextFile(work.file("Drask.log")).substr(0, log.size()), log);
    }
}

TEST(RunConfiguration, SettingsAreReadFromTheWorkingDirectoryOnly) {
    TempDir work;
    makeDirectory(work.file("game"));
    writeTextFile(work.file("game/gen.hst"), "");
    // The value 60 differs from the default, so reading this file by mistake would show in both
    // outputs.
    writeTextFile(work.file("game/Drask.ini"), "[Drask 0.50]\nCrewRes=60\n");
    ProcessResult r = runProgram(draskExecutable(), {"game"}, work.path());
    std::string console = kConsoleStart + consoleLines("80", true);
    std::string log = kLogStart + logLines("80", true);
    EXPECT_EQ(r.output.substr(0, console.size()), console);
    EXPECT_EQ(readTextFile(work.file("Drask.log")).substr(0, log.size()), log);
}

}  // namespace
