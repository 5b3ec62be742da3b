// The library's operations can be called as they are named, with the
// arguments they are documented with and nothing more: a caller written to
// those forms compiles. Each check is a call in an unevaluated context, so
// this file fails to compile, not to run, when a form goes away.

#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "ComponentSpecFiles.h"
#include "FieldCodec.h"
#include "GameFile.h"
#include "HullSpecFile.h"
#include "OutgoingMessages.h"
#include "ProfileFile.h"
#include "ShipFile.h"

namespace {

template <class Call, class Result>
constexpr bool gives = std::is_same_v<Call, Result>;

constexpr std::int16_t kNumber = 1;
constexpr std::uint16_t kUnsigned = 1;

// Settings files: the file-level operations, then the line- and stream-level
// ones they are made of.
static_assert(gives<decltype(readProfileString("S", "K", "d", std::declval<char*>(), 8, "f")), int>);
static_assert(gives<decltype(readProfileInt("S", "K", kNumber, "f")), std::int16_t>);
static_assert(gives<decltype(writeProfileString("S", "K", "v", "f")), int>);
static_assert(gives<decltype(parseSectionHeader("[S]")), const char*>);
static_assert(gives<decltype(parseSectionHeader("[S]", std::declval<int*>())), const char*>);
static_assert(gives<decltype(isSectionHeader("[S]")), bool>);
static_assert(gives<decltype(matchSection("[S]", "S")), bool>);
static_assert(gives<decltype(findSection(std::declval<std::FILE*>(), "S")), bool>);
static_assert(std::is_convertible_v<decltype(matchKey("K=v", "K")), const char*>);
static_assert(gives<decltype(stripQuotes(std::declval<char*>())), char*>);
static_assert(gives<decltype(readKeyValue(std::declval<std::FILE*>(), "K", std::declval<char*>(), 8, true)), int>);
static_assert(gives<decltype(writeKeyLine(std::declval<std::FILE*>(), "K", "v")), bool>);

// The message files.
static_assert(gives<decltype(sendMessage(kUnsigned, std::declval<OUTMESS&>())), bool>);
static_assert(gives<decltype(countMessages()), std::uint16_t>);
static_assert(gives<decltype(readMessage(kUnsigned)), OUTMESS*>);
static_assert(gives<decltype(readAllMessages()), OUTMESS*>);
static_assert(gives<decltype(deleteMessage(kUnsigned)), bool>);

// Game files, their fields and records.
static_assert(gives<decltype(openGameFile(std::declval<XString>(), false, 'r')), std::FILE*>);
static_assert(gives<decltype(openGameFile("ship.hst", false, 'r')), std::FILE*>);
static_assert(gives<decltype(readInt16(std::declval<std::FILE*>())), std::int16_t>);
static_assert(gives<decltype(readUInt16(std::declval<std::FILE*>())), std::uint16_t>);
static_assert(gives<decltype(readUInt32(std::declval<std::FILE*>())), std::uint32_t>);
static_assert(gives<decltype(readText(std::declval<std::FILE*>(), 3)), XString>);
static_assert(gives<decltype(readEncodedText(std::declval<std::FILE*>(), 3)), XString>);
static_assert(gives<decltype(writeInt16(std::declval<std::FILE*>(), kNumber)), bool>);
static_assert(gives<decltype(writeUInt16(std::declval<std::FILE*>(), kUnsigned)), bool>);
static_assert(gives<decltype(writeUInt32(std::declval<std::FILE*>(), std::uint32_t{1})), bool>);
static_assert(gives<decltype(writeText(std::declval<std::FILE*>(), 3, std::declval<XString>())), bool>);
static_assert(gives<decltype(writeEncodedText(std::declval<std::FILE*>(), 3, std::declval<XString>())), bool>);
static_assert(gives<decltype(loadShips()), SHIPDATA*>);
static_assert(gives<decltype(writeShip(kNumber, std::declval<const SHIPDATA&>())), bool>);
static_assert(gives<decltype(getShip(kNumber)), SHIPDATA*>);
static_assert(gives<decltype(getHullSpec(kNumber)), HULLSPEC*>);
static_assert(gives<decltype(loadAllHullSpecs()), HULLSPEC*>);
static_assert(gives<decltype(getBeamSpec(kNumber)), BEAMSPEC*>);
static_assert(gives<decltype(getTorpSpec(kNumber)), TORPSPEC*>);
static_assert(gives<decltype(getEngSpec(kNumber)), ENGSPEC*>);
static_assert(gives<decltype(loadAllBeamSpecs()), BEAMSPEC*>);
static_assert(gives<decltype(loadAllTorpSpecs()), TORPSPEC*>);
static_assert(gives<decltype(loadAllEngSpecs()), ENGSPEC*>);
static_assert(gives<decltype(getTrueHull(kNumber, kNumber)), std::uint16_t*>);
static_assert(gives<decltype(getTrueHullRow(kNumber)), std::uint16_t*>);

}  // namespace

// The short form's line end is the one a text stream takes for the
// system's own.
TEST(NamedOperations, WriteKeyLineEndsTheLineAsATextStreamDoes) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(writeKeyLine(out, "CrewRes", "60"));
    std::rewind(out);
    char line[16] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    EXPECT_STREQ(line, "CrewRes=60\n");
    std::fclose(out);
}
