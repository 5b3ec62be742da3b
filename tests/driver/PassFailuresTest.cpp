// What the pass could not do, told in one line per kind: counted once per
// ship however often its record failed, in the singular for one, in a fixed
// order, and nothing at all for a pass without a failure.

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "GameDirScope.h"
#include "PassFailures.h"
#include "PlanPreCheck.h"
#include "TestSupport.h"

namespace {

// The lines eachLine() hands over, one after the other.
std::string linesHandedOver(const PassFailures& failures) {
    std::string lines;
    // The lambda captures nothing and reaches the string through the void pointer handed over with
    // it. Each line is appended during its own call, so the result keeps both the order and the
    // exact bytes, with no separator added.
    failures.eachLine([](const char* line, void* to) { *static_cast<std::string*>(to) += line; }, &lines);
    return lines;
}

// The lines tell() writes to the log.
std::string toldLines(const PassFailures& failures) {
    TempDir dir;
    std::string path = dir.file("Drask.log");
    // Binary mode keeps a line end as the single byte it was written as; a text stream on Windows
    // would turn it into two.
    std::FILE* log = std::fopen(path.c_str(), "wb");
    failures.tell(log);
    // Closing flushes what tell() left in the stream's buffer, so it has to come before the file
    // is read back.
    std::fclose(log);
    return readTextFile(path);
}

// Each case records its failures in a fresh object, then compares the whole text, so an extra
// line, a missing one or a changed order fails as surely as a wrong count.
TEST(PassFailures, OneLinePerKindWithHowManyAndWhichFile) {
    struct Case {
        const char* name;
        // Takes the object by reference, so that what it records is still there when the lines are
        // asked for.
        std::function<void(PassFailures&)> fail;
        bool any;
        std::string lines;
    } cases[] = {
        {"nothing failed", [](PassFailures&) {}, false, ""},
        {"one ship, written twice", [](PassFailures& f) { f.shipNotWritten(9); f.shipNotWritten(9); }, true,
         "1 ship record could not be written to ship.hst.\n"},
        {"two ships", [](PassFailures& f) { f.shipNotWritten(500); f.shipNotWritten(1); }, true,
         "2 ship records could not be written to ship.hst.\n"},
        {"reports by cause, in a fixed order",
         [](PassFailures& f) {
             // The failed write is recorded first, yet its line is expected second: the order of
             // the lines does not follow the order of the calls.
             f.reportNotStored(ReportFailure::kWriteFailed);
             f.reportNotStored(ReportFailure::kPointerFileMissing);
             f.reportNotStored(ReportFailure::kPointerFileMissing);
         },
         true,
         "2 reports could not be added to mess.tmp and messpnt.tmp: messpnt.tmp is missing.\n"
         "1 report could not be added to mess.tmp and messpnt.tmp: a write failed, or messpnt.tmp is damaged or "
         "full.\n"},
        {"reports counted many at once, and one more",
         [](PassFailures& f) {
             // With a count, one call stands for many reports; the call below without one adds a
             // single report, and 249 + 1 gives the 250 of the line.
             f.reportNotStored(ReportFailure::kDiskFull, 249);
             f.reportNotStored(ReportFailure::kDiskFull);
         },
         true, "250 reports could not be added to mess.tmp and messpnt.tmp: the disk of D:\\games\\one is full; "
               "free space on it.\n"},
        {"every kind",
         [](PassFailures& f) {
             // Recorded out of the order expected below: ships, then reports, then requests. The
             // two causes of an unserved request keep separate counts, 2 and 1, instead of adding
             // up to 3.
             f.requestNotServed(HullTableFailure::kUnreadable);
             f.reportNotStored(ReportFailure::kTextFileNotWritable);
             f.shipNotWritten(3);
             f.requestNotServed(HullTableFailure::kNowhere);
             f.requestNotServed(HullTableFailure::kNowhere);
         },
         true,
         "1 ship record could not be written to ship.hst.\n"
         "1 report could not be added to mess.tmp and messpnt.tmp: mess.tmp cannot be opened for writing.\n"
         "2 crew requests were not served: hullspec.dat is in neither the game directory nor the working "
         "directory.\n"
         "1 crew request was not served: hullspec.dat could not be read.\n"},
    };
    // The line for a full disk names the game directory, so this has to be in force while the
    // lines are made. The doubled backslashes are single ones in the text.
    GameDirScope gameDir("D:\\games\\one");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassFailures failures;
        c.fail(failures);
        EXPECT_EQ(failures.any(), c.any);
        EXPECT_EQ(toldLines(failures), c.lines);
        // A caller that prints them itself gets the same bytes.
        EXPECT_EQ(linesHandedOver(failures), c.lines);
    }
}

// Every line in the singular and the plural, byte for byte: hosts' scripts
// read them.
TEST(PassFailures, EachLineInTheSingularAndThePlural) {
    using Fail = std::function<void(PassFailures&)>;
    // The cause is captured by value because the returned function outlives this call; a reference
    // to the parameter would dangle by the time a case runs.
    auto reports = [](ReportFailure why) { return Fail([why](PassFailures& f) { f.reportNotStored(why); }); };
    auto requests = [](HullTableFailure why) { return Fail([why](PassFailures& f) { f.requestNotServed(why); }); };
    // Gives every call a new ship number, since a ship counts once however often it fails. The
    // first case uses ship 1 for the singular and ships 2, 3 and 4 for the plural; one fixed
    // number would leave the plural at 1. The lambda holds a reference to it, so it must outlive
    // the cases.
    int nextShip = 0;
    struct Case {
        Fail failOnce;
        std::string one;
        std::string many;  // for three
    } cases[] = {
        {[&nextShip](PassFailures& f) { f.shipNotWritten(++nextShip); },
         "1 ship record could not be written to ship.hst.\n", "3 ship records could not be written to ship.hst.\n"},
        {reports(ReportFailure::kTextFileMissing),
         "1 report could not be added to mess.tmp and messpnt.tmp: mess.tmp is missing.\n",
         "3 reports could not be added to mess.tmp and messpnt.tmp: mess.tmp is missing.\n"},
        {reports(ReportFailure::kPointerFileMissing),
         "1 report could not be added to mess.tmp and messpnt.tmp: messpnt.tmp is missing.\n",
         "3 reports could not be added to mess.tmp and messpnt.tmp: messpnt.tmp is missing.\n"},
        {reports(ReportFailure::kTextFileNotWritable),
         "1 report could not be added to mess.tmp and messpnt.tmp: mess.tmp cannot be opened for writing.\n",
         "3 reports could not be added to mess.tmp and messpnt.tmp: mess.tmp cannot be opened for writing.\n"},
        {reports(ReportFailure::kPointerFileNotWritable),
         "1 report could not be added to mess.tmp and messpnt.tmp: messpnt.tmp cannot be opened for writing.\n",
         "3 reports could not be added to mess.tmp and messpnt.tmp: messpnt.tmp cannot be opened for writing.\n"},
        {reports(ReportFailure::kWriteFailed),
         "1 report could not be added to mess.tmp and messpnt.tmp: a write failed, or messpnt.tmp is damaged or "
         "full.\n",
         "3 reports could not be added to mess.tmp and messpnt.tmp: a write failed, or messpnt.tmp is damaged or "
         "full.\n"},
        {reports(ReportFailure::kDiskFull),
         "1 report could not be added to mess.tmp and messpnt.tmp: the disk of game is full; free space on it.\n",
         "3 reports could not be added to mess.tmp and messpnt.tmp: the disk of game is full; free space on it.\n"},
        {requests(HullTableFailure::kNowhere),
         "1 crew request was not served: hullspec.dat is in neither the game directory nor the working "
         "directory.\n",
         "3 crew requests were not served: hullspec.dat is in neither the game directory nor the working "
         "directory.\n"},
        {requests(HullTableFailure::kUnreadable), "1 crew request was not served: hullspec.dat could not be read.\n",
         "3 crew requests were not served: hullspec.dat could not be read.\n"},
    };
    // This is the name that the full-disk lines above expect.
    GameDirScope gameDir("game");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.one);
        PassFailures once;
        c.failOnce(once);
        EXPECT_EQ(toldLines(once), c.one);
        EXPECT_EQ(once.count(), 1u);
        // A second object, because going on with the first would count 1 + 3 = 4.
        PassFailures thrice;
        for (int k = 0; k < 3; ++k) c.failOnce(thrice);
        EXPECT_EQ(toldLines(thrice), c.many);
        EXPECT_EQ(thrice.count(), 3u);
    }
}

}  // namespace

namespace {

// The line of a run that stops for want of room names the game directory
// whole, however long: no buffer cuts its figures or its way on.
TEST(PlanPreCheck, TheLineOfTooLittleRoomNamesALongGameDirectoryWhole) {
    std::string dir;
    while (dir.size() < 5000) dir += "./";
    // The loop stops at exactly 5000 characters, 2500 times "./", so the name ends up 5004 long
    // and still means the plain relative directory "game".
    dir += "game";
    GameDirScope scope(dir);
    SpaceCheck space;
    // The figures are filled in by hand, so the line does not depend on the disk the test runs on.
    space.known = true;
    space.needed = 123456;
    space.free = 789;
    // The figures and the advice come after the long name, so comparing the whole line also shows
    // that nothing behind the name was cut off.
    EXPECT_EQ(std::string(tooLittleSpaceLine(space)),
              "Not enough room on the disk of " + dir +
                  ": this run needs 123456 bytes for its journal and its reports, and 789 are free; nothing done. "
                  "Free space on it, then run Drask again.\n");
}

}  // namespace
