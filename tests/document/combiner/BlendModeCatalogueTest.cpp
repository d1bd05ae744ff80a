// The blend-mode catalogue: ids, names, hint keys, settings keys, the
// validity mask recomputed from the ids, key look-up and the non-separable
// set.

#include "document/combiner/BlendModeCatalogue.h"

#include <gtest/gtest.h>

#include <QString>

// Names of this file, apart from those of the files it is compiled with.
namespace BlendModeCatalogueTestFile {

using namespace Pelor::Document;

namespace {

// One expected entry, written out as literals so that the catalogue is not compared with itself.
// The hint has no field of its own: it is the key with _HINT added.
struct ModeRow {
    int id;
    const char* name;
    const char* key;
};

// The order of the rows counts, since row i is compared with catalogue entry i. The ids rise but
// have gaps, so an id is not an index: id 10 is at index 3.
const ModeRow kModes[] = {
    {1, "Pass Through", "PassThrough"},   {2, "Normal", "Normal"},
    {3, "Dissolve", "Dissolve"},          {10, "Darken", "Darken"},
    {11, "Multiply", "Multiply"},         {12, "Color Burn", "ColorBurn"},
    {13, "Linear Burn", "LinearBurn"},    {14, "Darker Color", "DarkerColor"},
    {20, "Lighten", "Lighten"},           {21, "Screen", "Screen"},
    {22, "Color Dodge", "ColorDodge"},    {23, "Linear Dodge", "LinearDodge"},
    {24, "Lighter Color", "LighterColor"}, {30, "Overlay", "Overlay"},
    {31, "Soft Light", "SoftLight"},      {32, "Hard Light", "HardLight"},
    {33, "Linear Light", "LinearLight"},  {34, "Vivid Light", "VividLight"},
    {35, "Pin Light", "PinLight"},        {36, "Hard Mix", "HardMix"},
    {40, "Difference", "Difference"},     {41, "Exclusion", "Exclusion"},
    {42, "Subtract", "Subtract"},         {43, "Divide", "Divide"},
    {51, "Hue", "Hue"},                   {52, "Saturation", "Saturation"},
    {53, "Color", "Color"},               {54, "Luminosity", "Luminosity"},
    {61, "Linear Height", "LinearHeight"}, {62, "Height", "Height"},
};

// Checks the key in both directions, so an id turned into its key and back gives the same id.
TEST(BlendModeCatalogue, EveryIdHasItsNameHintAndKeyInIdOrder)
{
    // An assertion and not an expectation: with a different count the loop below could index past
    // the end of kModes.
    ASSERT_EQ(std::size(kModes), size_t(kBlendModeCount));
    for (int i = 0; i < kBlendModeCount; ++i) {
        const ModeRow& row = kModes[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(BlendModeCatalogue[i].id, row.id);
        // No translator is installed: the translation is the source text.
        EXPECT_EQ(BlendModeName(row.id), QString::fromLatin1(row.name));
        EXPECT_EQ(BlendModeHint(row.id), QString::fromLatin1(row.key) + "_HINT");
        EXPECT_EQ(BlendModeKey(row.id), QString::fromLatin1(row.key));
        EXPECT_EQ(BlendModeFromKey(QString::fromLatin1(row.key)), row.id);
    }
}

TEST(BlendModeCatalogue, ValidityMaskHasTheBitOfEveryCatalogueId)
{
    // Id n owns bit n - 1: id 1 sets bit 0 and id 62 sets bit 61. The 1 is widened to 64 bits
    // before the shift, because a shift of a 32-bit int by 32 or more is undefined.
    uint64_t mask = 0;
    for (const ModeRow& row : kModes)
        mask |= uint64_t(1) << (row.id - 1);
    EXPECT_EQ(mask, kBlendModeValidMask);
}

TEST(BlendModeCatalogue, IdsOutsideTheCatalogueHaveNoTexts)
{
    // The ids lie below the range, in the gaps between the groups and above the last id. A mask
    // test that shifts by id - 1 needs a range check first, as -1, 0 and 1000 would give undefined
    // shifts, while 63 and 64 still have a bit, which is clear.
    for (int id : {-1, 0, 4, 7, 9, 15, 19, 25, 29, 37, 39, 44, 50, 55, 60, 63, 64, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(BlendModeName(id).isEmpty());
        EXPECT_TRUE(BlendModeHint(id).isEmpty());
        EXPECT_TRUE(BlendModeKey(id).isEmpty());
        EXPECT_EQ(blendModeRecord(id), nullptr);
    }
}

TEST(BlendModeCatalogue, KeysMatchExactlyOrGiveNormal)
{
    EXPECT_EQ(BlendModeKey(12), "ColorBurn");
    EXPECT_EQ(BlendModeFromKey("LinearHeight"), 61);
    EXPECT_EQ(BlendModeFromKey("Hue"), 51);
    EXPECT_EQ(BlendModeFromKey("PassThrough"), 1);
    // An empty key, the display name with its space and a wrong case all give 2, so a caller can't
    // tell an unknown key from a real "Normal".
    EXPECT_EQ(BlendModeFromKey(""), 2);
    EXPECT_EQ(BlendModeFromKey("Color Burn"), 2);
    EXPECT_EQ(BlendModeFromKey("colorburn"), 2);
    EXPECT_EQ(BlendModeFromKey("COLORBURN"), 2);
}

TEST(BlendModeCatalogue, NonSeparableSetIsTheSixColourCompositeModes)
{
    // Sweeps from below the first id to beyond the last, gaps included. Ids 14 and 24 are numbered
    // among the darken and lighten modes, so a plain range test on 51 to 54 would miss them.
    for (int id = -2; id < 70; ++id) {
        const bool expected = id == 14 || id == 24 || (id >= 51 && id <= 54);
        EXPECT_EQ(IsNonSeparableBlendMode(id), expected) << id;
    }
}

} // namespace

} // namespace BlendModeCatalogueTestFile
