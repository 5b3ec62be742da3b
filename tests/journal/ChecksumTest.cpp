#include <gtest/gtest.h>

#include <cstdio>

#include "GameDirScope.h"
#include "HostSnapshot.h"
#include "JournalTestSupport.h"
#include "VersionThreeJournal.h"

namespace {

// `length` bytes that every size class of XXH3 can be fed from: byte k is
// (7k + 3) mod 256.
Bytes sample(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<std::uint8_t>(k * 7 + 3);
    return bytes;
}

// What `xxhsum -H3 FILE` prints as the checksum of FILE; 0 and a failure
// when it cannot be run.
std::uint64_t xxhsumOf(const TempDir& dir, const Bytes& bytes) {
    writeBytes(dir.file("summed"), bytes);
    ProcessResult run = runProgram("/bin/sh", {"-c", "exec xxhsum -H3 summed"}, dir.path());
    EXPECT_EQ(run.status, 0) << "xxhsum (Debian's xxhash) is needed: " << run.output;
    std::size_t at = run.output.find(") = ");
    if (run.status != 0 || at == std::string::npos) return 0;
    return std::stoull(run.output.substr(at + 4, 16), nullptr, 16);
}

std::uint64_t trailerAt(const Bytes& bytes, std::size_t at) {
    return getUInt32(bytes, at) | std::uint64_t{getUInt32(bytes, at + 4)} << 32;
}

// Each size class of XXH3 (0, 1-3, 4-8, 9-16, 17-128, 129-240, longer, more
// than one piece of a file read): the journal's checksum of the bytes, and of
// a host file of them read by the snapshot, is the one xxhsum gives. The
// values are those `xxhsum -H3` printed for each sample; where xxhsum can be
// run here, it is asked again.
TEST(Checksum, IsXxh3AsXxhsumGivesItForBytesAndHostFiles) {
    const struct {
        std::size_t length;
        std::uint64_t xxhsum;
    } cases[] = {
        {0, 0x2d06800538d394c2},     {1, 0x13e608bc156defed},    {3, 0xa9088dda485b481c},
        {4, 0x6d9253b16c8b1ed3},     {8, 0x60539db630471163},    {9, 0xfeff668361d723a8},
        {16, 0xb8c859b0f030b585},    {17, 0x714a04408e79b80f},   {128, 0x67425a03650261bf},
        {129, 0xc664bf3311c6abc4},   {240, 0x64556dc6b462a6cf},  {241, 0x8beadd3a8874fe17},
        {1024, 0x9b81661c641c72b1},  {70000, 0x1d77e8fd7db4e024},
    };
    GameFixture game;
    GameDirScope scope(game.gameDir());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes");
        Bytes bytes = sample(c.length);
        if (platformRunsBuildMachinePrograms()) {
            EXPECT_EQ(xxhsumOf(game.work, bytes), c.xxhsum);
        }
        EXPECT_EQ(journalChecksum(bytes.data(), bytes.size()), c.xxhsum);
        ChecksumStream pieces;
        std::size_t half = bytes.size() / 2;
        pieces.add(bytes.data(), half);
        pieces.add(bytes.data() + half, bytes.size() - half);
        EXPECT_EQ(pieces.value(), c.xxhsum) << "in two pieces";

        for (const char* name : {"gen.hst", "ship.hst", "mess.tmp", "messpnt.tmp"})
            writeBytes(game.gameFile(name), bytes);
        HostFileStates now;
        ASSERT_TRUE(readTurnState(now));
        ASSERT_TRUE(readChangeableStates(now));
        EXPECT_EQ(now.turnChecksum, c.xxhsum);
        for (const FileState& state : {now.ships, now.texts, now.pointers})
            EXPECT_TRUE(state == (FileState{static_cast<std::uint32_t>(c.length), c.xxhsum}));
        EXPECT_EQ(now.turnPrefixChecksum, versionThreePrefixChecksum(bytes)) << "the prefix's sum stays version 3's";
    }
}

// The journal's last 8 bytes are xxhsum's checksum of all before them, and
// the mark's are that of the mark with the journal's checksum before it.
TEST(Checksum, TheJournalAndItsMarkCarryXxhsumsChecksums) {
    if (!platformRunsBuildMachinePrograms()) GTEST_SKIP() << "xxhsum cannot be run here";
    TempDir dir;
    Bytes journal = smallJournaledGame().journalBytes();
    std::size_t summed = journal.size() - kJournalChecksumSize;
    EXPECT_EQ(trailerAt(journal, summed), xxhsumOf(dir, Bytes(journal.begin(), journal.begin() + long(summed))));

    HostFileStates after;
    after.turnChecksum = 77;
    after.ships = FileState{53502, 1};
    unsigned char mark[kMarkBytes];
    assembleMark(after, trailerAt(journal, summed), mark);
    Bytes marked = journal;
    marked.resize(journal.size() + kMarkBytes);
    std::copy(mark, mark + kMarkBytes, marked.begin() + long(journal.size()));
    Bytes covered(marked.begin() + long(summed), marked.end() - long(kJournalChecksumSize));
    EXPECT_EQ(trailerAt(marked, marked.size() - kJournalChecksumSize), xxhsumOf(dir, covered));
}

// The frozen prefix's 32-bit checksum of gen.hst is version 3's, whatever
// the version: the values are those version 3 wrote into its journals'
// prefixes, and the test's own version-3 journal is the one version 3
// wrote for the small game (its length and its last 8 bytes, which cover all
// the others, as version 3 made them).
TEST(Checksum, ThePrefixAndAVersionThreeJournalAreVersionThreesByteForByte) {
    const struct {
        const char* turn;
        std::uint32_t prefix;
    } prefixes[] = {{"", 0xa19c625b}, {"turn 7", 0x3f158ab3}, {"turn 2", 0x8fc99c0b}, {"abcdefghijklmnopq", 0xc44d9fc6}};
    for (const auto& p : prefixes) {
        SCOPED_TRACE(p.turn);
        Bytes turn = bytesOf(p.turn);
        TurnPrefixSum sum;
        sum.add(turn.data(), turn.size());
        EXPECT_EQ(sum.value(), p.prefix);
        EXPECT_EQ(versionThreePrefixChecksum(turn), p.prefix);
    }

    JournaledGame game = smallJournaledGame();
    VersionThreeRun run;
    run.before = VersionThreeFiles{game.turn, game.ships, game.texts, game.pointers};
    for (const PlanStep& s : game.steps) {
        if (s.ship)
            run.writes.push_back({s.ship, shipImage(game.ships, s.ship, s.crewOrPlayer)});
        else
            run.reports.push_back({s.crewOrPlayer, s.text});
    }
    Bytes pending = versionThreeJournal(run);
    ASSERT_EQ(pending.size(), 814u);
    EXPECT_EQ(trailerAt(pending, pending.size() - 8), 0xa6653489213ca89full);
    Bytes marked = versionThreeJournal(run, &run.before);
    ASSERT_EQ(marked.size(), 870u);
    EXPECT_EQ(trailerAt(marked, marked.size() - 8), 0x59f424cfb7c5fe52ull);

    // Read by this version: another version's, judged by its prefix alone.
    for (const Bytes* journal : {&pending, &marked}) {
        JournalContents contents;
        ASSERT_EQ(readJournalBytes(fileBytesOf(*journal), contents), JournalReading::kOtherVersion);
        EXPECT_EQ(contents.prefix.version, 3);
        EXPECT_EQ(contents.marked, journal == &marked);
        TurnPrefixSum sum;
        sum.add(game.turn.data(), game.turn.size());
        EXPECT_EQ(contents.prefix.turnChecksum, sum.value());
    }
}

}  // namespace
