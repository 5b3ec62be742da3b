// What drasktool says of settings that would make the run do something else
// than the file seems to say, checked against what a run of drask then
// shows; and config set on a file that belongs to another user or is
// reached through a link.

#include <sys/stat.h>

#include <ostream>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "ToolProcess.h"

namespace {

// A warning names the value and then what the run makes of it; a note is for a whole number in
// range that still does not act as it reads.
const std::string kWarning = "drasktool: warning: Drask.ini: ";
const std::string kNote = "drasktool: note: Drask.ini: ";
const std::string kNoWholeNumber = " is no whole number from -32768 to 32767: ";
// Ends the warnings whose value the run reads as 0 or below, since a reserve of -1 holds back no
// more crew than one of 0.
const std::string kStripped = ": a reserve of 0, every donor gives all its crew\n";

// The rows rest on a reserve of 16 bits with a sign. 99999999999 leaves 59391 when divided by
// 65536, and 59391 - 65536 = -6145. 75535 leaves 9999, the value the run takes for a missing
// setting, so it falls back to 80. -32769 wraps the other way, to 32767.
TEST(SettingsWarnings, ACrewReserveTheRunReadsOtherwiseIsToldWithWhatTheRunUses) {
    struct Case {
        const char* value;    // after "CrewRes="
        std::string err;      // what config get, config get CrewRes and preview say of it
        // The console shows the reserve without its sign: -1 appears as 65535 and -32768 as 32768.
        unsigned shownByRun;  // "CrewRes used: N" on drask's console
        bool fromSettings;    // false: the run says "INI file not found!!" and uses 80
    } cases[] = {
        {"65535", kWarning + "CrewRes=65535" + kNoWholeNumber +
                      "the run reads it as -1, shown as 65535 on the console and in the log" + kStripped,
         65535, true},
        {"99999999999", kWarning + "CrewRes=99999999999" + kNoWholeNumber +
                            "the run reads it as -6145, shown as 59391 on the console and in the log" + kStripped,
         59391, true},
        {"-32769", kWarning + "CrewRes=-32769" + kNoWholeNumber + "the run uses a reserve of 32767\n", 32767, true},
        {"abc", kWarning + "CrewRes=abc" + kNoWholeNumber + "the run reads it as 0" + kStripped, 0, true},
        {"", kWarning + "CrewRes=" + kNoWholeNumber + "the run reads it as 0" + kStripped, 0, true},
        {"12abc", kWarning + "CrewRes=12abc" + kNoWholeNumber + "the run uses a reserve of 12\n", 12, true},
        {"\"65535\"", kWarning + "CrewRes=65535" + kNoWholeNumber +
                          "the run reads it as -1, shown as 65535 on the console and in the log" + kStripped,
         65535, true},
        {"75535", kWarning + "CrewRes=75535" + kNoWholeNumber +
                      "the run reads it as 9999, which counts as a missing setting: it uses 80 and says \"INI file "
                      "not found!!\"\n",
         80, false},
        {"-32768", kNote + "a negative CrewRes lets every donor give all its crew, as a reserve of 0 does\n", 32768,
         true},
        {"9999", kNote + "the run takes CrewRes=9999 for a missing setting and uses 80\n", 80, false},
        {"60", "", 60, true},
        {" 60 ", "", 60, true},
        {"32767", "", 32767, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("CrewRes=") + c.value);
        GameFixture game;
        game.writeGame({}, {});
        // The value goes into the file unchanged, quotes and blanks included, so both programs
        // have to deal with them on their own.
        game.writeSettings(std::string("[Drask 0.50]\nCrewRes=") + c.value + "\n");
        for (std::vector<std::string> command : {std::vector<std::string>{"config", "get"},
                                                 std::vector<std::string>{"config", "get", "CrewRes"},
                                                 std::vector<std::string>{"preview", "game"}}) {
            SCOPED_TRACE(command.back());
            ToolRun run = runTool(command, game.work.path());
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, c.err);
        }
        // Another key asked for says nothing of the reserve.
        EXPECT_EQ(runTool({"config", "get", "Other"}, game.work.path()).err.find("CrewRes"), std::string::npos);
        ProcessResult drask = game.runDrask();
        EXPECT_EQ(drask.status, 0);
        // The blank and line end behind the number belong to the match: without them 80 would also
        // be found in 800.
        EXPECT_NE(drask.output.find("CrewRes used: " + std::to_string(c.shownByRun) + " \n"), std::string::npos)
            << drask.output;
        EXPECT_EQ(drask.output.find("INI file not found!!") == std::string::npos, c.fromSettings);
    }
}

TEST(SettingsWarnings, AnUnreadableSettingsFileIsSaidAndConfigGetFails) {
    SKIP_UNLESS(platformHasPosixFiles());
    GameFixture game;
    game.writeGame({}, {});
    // A folder where the file should be never opens as a file.
    makeDirectory(game.work.file("Drask.ini"));
    // config get fails with this text, while preview gives it as a warning and goes on with the
    // 80, so one string serves both checks.
    const std::string unreadable =
        "cannot read Drask.ini: drask cannot either, and would use the built-in crew reserve of 80\n";
    for (std::vector<std::string> command :
         {std::vector<std::string>{"config", "get"}, std::vector<std::string>{"config", "get", "CrewRes"}}) {
        SCOPED_TRACE(command.size());
        ToolRun run = runTool(command, game.work.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "drasktool: " + unreadable);
    }
    ToolRun preview = runTool({"preview", "game"}, game.work.path());
    EXPECT_EQ(preview.status, 0);
    EXPECT_EQ(preview.err, "drasktool: warning: " + unreadable);
    EXPECT_EQ(preview.out.rfind("Crew reserve: 80 (built in", 0), 0u) << preview.out;
}

TEST(SettingsWarnings, AFileWithoutReadPermissionIsUnreadableToItsUserToo) {
    SKIP_UNLESS(platformCanMakeWritesFail());
    // Root can read a file whatever its mode, so the tool is run as an unprivileged user, who must
    // be able to reach both the work folder and the program.
    GameFixture game(TempDir::Reach::kAnyUser);
    game.writeSettings("[Drask 0.50]\nCrewRes=60\n");
    ASSERT_EQ(chmod(game.work.file("Drask.ini").c_str(), 0), 0);
    ASSERT_EQ(chmod(game.work.path().c_str(), 0777), 0);
    const std::string tool = runnableByAnyUser(drasktoolExecutable());
    const std::string work = game.work.path();
    // The child's return value carries the verdict: 0 for a pass, 100 when the change of user
    // failed, 101 when the tool's answer was wrong.
    int status = runInChild([&] {
        if (!becomeUnprivilegedUser()) return 100;
        ToolRun run = runToolAt(tool, {"config", "get"}, work);
        // "drasktool: " is 11 characters long, so position 11 means that the message follows at
        // once, with no "warning: " between.
        return run.status == 1 && run.out.empty() && run.err.find("cannot read Drask.ini") == 11 ? 0 : 101;
    });
    EXPECT_EQ(status, 0);
}

struct Ownership {
    unsigned owner, group, mode;
    bool operator==(const Ownership& o) const { return owner == o.owner && group == o.group && mode == o.mode; }
};

// Lets a failed comparison print user and group in decimal and the mode in octal; std::dec at the
// end keeps the octal setting from staying on the stream.
std::ostream& operator<<(std::ostream& out, const Ownership& o) {
    return out << "user " << o.owner << ", group " << o.group << ", mode 0" << std::oct << o.mode << std::dec;
}

Ownership ownershipOf(const std::string& path) {
    // stat follows a link, so the answer is about the file behind it. The mask drops the file type
    // bits. If stat fails, the check is recorded and the zeroed struct gives user 0, group 0, mode
    // 0.
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return {static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_gid),
            static_cast<unsigned>(info.st_mode & 07777)};
}

TEST(SettingsWarnings, ConfigSetKeepsTheOwnerGroupAndModeAndFollowsLinks) {
    SKIP_UNLESS(platformCanMakeWritesFail());  // run as root, as a host might run it
    struct Case {
        const char* name;
        unsigned owner, group, mode;
        bool throughLink;
    } cases[] = {
        {"the host's user, 0640", 65534, 65534, 0640, false},
        {"another user and group, 0600", 1234, 4321, 0600, false},
        {"root's own, 0644", 0, 0, 0644, false},
        {"a link to the host's file", 65534, 65534, 0640, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture game;
        makeDirectory(game.work.file("host"));
        const std::string file = game.work.file(c.throughLink ? "host/Drask.ini" : "Drask.ini");
        writeTextFile(file, "; the host's notes\n[Drask 0.50]\nCrewRes=60\n");
        ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        if (c.throughLink) makeSymlink("host/Drask.ini", game.work.file("Drask.ini"));
        ToolRun set = runTool({"config", "set", "CrewRes", "70"}, game.work.path());
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(set.out, "Set CrewRes=70 in Drask.ini\n");
        EXPECT_EQ(readTextFile(file), "; the host's notes\n[Drask 0.50]\nCrewRes=70\n");
        // The tool runs as root here, so a file created anew would belong to user 0 unless its
        // owner were carried over. The parentheses keep the macro from splitting the braces at
        // their commas.
        EXPECT_EQ(ownershipOf(file), (Ownership{c.owner, c.group, c.mode}));
        // A new file moved over the name would take the link's place and leave the host's file at
        // 60.
        EXPECT_EQ(isSymbolicLink(game.work.file("Drask.ini")), c.throughLink);
    }
}

}  // namespace
