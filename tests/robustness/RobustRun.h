#pragma once
// What the robustness tests share: a representative game, a whole run inside
// the test's own process with the console thrown away, and the checks that a
// game directory is still whole after a run that went wrong.

#include <string>
#include <vector>

#include "GameFixture.h"

// Several requests with donors of two players, a request without donors, a
// "con" ship and two messages already waiting in the message files.
class RepresentativeGame {
public:
    explicit RepresentativeGame(TempDir::Reach reach = TempDir::Reach::kOwner);
    // Puts every file back the way it was before any run, with no journal.
    void reset();
    std::string workDir() const { return fixture.work.path(); }

    GameFixture fixture;
    Bytes shipsBefore, textsBefore, pointersBefore;
};

// runDrask(drask game) with the game's folder as the working directory and
// standard output sent to /dev/null; the exit status, or whatever the run
// threw, passed on after the console is restored.
int runInProcess(const std::string& workDir, const char* gameArgument = "game");

// The same run of "drask game" with the k-th allocation of runDrask itself
// failing (k = 0: none); `allocations` gets the number runDrask attempted.
int runInProcessFailingAllocation(const std::string& workDir, long k, long& allocations);

// Every property a run must keep whatever failed on the way:
//   - ship.hst has its length and header, and no field but crew changed;
//   - the crew of all ships on disk adds up to what it did before;
//   - the message files' count is no lower than before, every counted entry
//     lies in the pointer file and its text inside mess.tmp, and the messages
//     that were there keep their entries and texts.
::testing::AssertionResult gameIsConsistent(const RepresentativeGame& game);

// The host files a run writes, as they are now.
struct Input {
    Bytes ships, texts, pointers;
};
Input inputOf(const RepresentativeGame& game);

// The number of messages the pointer file counts.
int messageCount(const RepresentativeGame& game);
// The sum of all 500 ships' crew in the game's ship file.
long crewOnDisk(const Bytes& ships);
