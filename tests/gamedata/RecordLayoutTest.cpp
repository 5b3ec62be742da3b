#include <gtest/gtest.h>

#include "ComponentSpecFiles.h"
#include "FieldCodec.h"
#include "HullSpecFile.h"
#include "LayoutSize.h"
#include "ShipFile.h"

namespace {

// The layouts cannot be summed at compile time (their records hold texts), so
// the check runs here: each layout's fields add up to its record's size.
TEST(RecordLayouts, FieldsAddUpToTheRecordSize) {
    struct Case {
        const char* record;
        std::size_t listed;
        int declared;
        int bytes;
    } cases[] = {
        {"ship", layoutSize<SHIPDATA>(shipFields<FieldSizer, SHIPDATA>), kShipRecordSize, 107},
        {"hull", layoutSize<HULLSPEC>(hullFields<FieldSizer, HULLSPEC>), kHullRecordSize, 60},
        {"beam", layoutSize<BEAMSPEC>(beamFields<FieldSizer, BEAMSPEC>), kBeamRecordSize, 36},
        {"torpedo", layoutSize<TORPSPEC>(torpFields<FieldSizer, TORPSPEC>), kTorpRecordSize, 38},
        {"engine", layoutSize<ENGSPEC>(engFields<FieldSizer, ENGSPEC>), kEngRecordSize, 66},
        {"truehull row",
         kTrueHullRowLength * layoutSize<std::uint16_t>(trueHullEntryFields<FieldSizer, std::uint16_t>),
         kTrueHullRowSize, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(c.listed, static_cast<std::size_t>(c.bytes));
        EXPECT_EQ(c.declared, c.bytes);
    }
}

}  // namespace
