#pragma once
// Journals as version 3 of the format wrote them, byte for byte, made here
// on their own (not through the journal's encoder), so that a test can put
// one in a game folder as an earlier Drask left it. Version 3 kept the
// layout of today's journal, with checksums of its own mix throughout.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

// Version 3's checksum of `bytes`, going on from `sum` (its start: the
// default); gen.hst's 32-bit form of it is the one the frozen prefix keeps.
std::uint64_t versionThreeChecksum(const Bytes& bytes, std::uint64_t sum = 0x243F6A8885A308D3ull);
std::uint32_t versionThreePrefixChecksum(const Bytes& turn);

// The host files as a journal names them; every file is there.
struct VersionThreeFiles {
    Bytes turn, ships, texts, pointers;
};

// A run as version 3 journaled it: the files before it, each ship it wrote
// with the one image written, and each report (player, plain text).
struct VersionThreeRun {
    VersionThreeFiles before;
    std::vector<std::pair<int, Bytes>> writes;
    std::vector<std::pair<std::uint16_t, std::string>> reports;
};

// The journal of `run`; with `after`, marked with the files as the run left
// them.
Bytes versionThreeJournal(const VersionThreeRun& run, const VersionThreeFiles* after = nullptr);
