/*
 * Pins the type size, channel name, channel set and settings text helpers to expected values
 * written out as literals. The literals tie three things together: a channel's id is its row in
 * the name table, its bit in a set, and what its name reads back as. A renumbered channel
 * therefore fails in several tests at once. The name lookup and the stored text run as
 * parameterized suites, one row per case.
 */
#include "datastorage/core/ElementTypes.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <string>

// Names of this file, apart from those of the files it is compiled with.
namespace ElementTypesTestFile {

using namespace Pelor::DataStorage;

TEST(ElementTypes, SizesOfTypeCodes)
{
    EXPECT_EQ(elementTypeSize(ElementType::UInt8), 1);
    EXPECT_EQ(elementTypeSize(ElementType::UInt16), 2);
    EXPECT_EQ(elementTypeSize(ElementType::Float), 4);
    EXPECT_EQ(elementTypeSize(ElementType::Double), 8);
    // A code of 3 yields 3 bytes, while zero and negative codes yield 0, so a buffer size computed
    // from them can't go negative.
    EXPECT_EQ(elementTypeSize(3), 3);
    EXPECT_EQ(elementTypeSize(0), 0);
    EXPECT_EQ(elementTypeSize(-5), 0);
}

TEST(ChannelIdName, EveryIdHasItsName)
{
    // The position in this array is the id, so the order matters and the loop bound must match the
    // length.
    const char* names[] = {"(None)", "Gray", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "Black",
                           "L", "A", "B", "Indexed", "Alpha", "Mask", "Selection", "Extra", "VMask",
                           "(UserType0)", "(UserType1)", "(UserType2)", "(UserType3)",
                           "(UserType4)", "(UserType5)", "(UserType6)", "(UserType7)"};
    for (unsigned id = 0; id < 26; ++id) {
        EXPECT_STREQ(channelIdName(id), names[id]);
        // Every name reads back as its own id.
        EXPECT_EQ(channelIdFromName(names[id]), int(id)) << names[id];
    }
    EXPECT_STREQ(channelIdName(26), "(wrong channel id)");
    // This is -1 converted to unsigned.
    EXPECT_STREQ(channelIdName(4294967295u), "(wrong channel id)");
}

struct NameCase {
    const char* name;
    int id;
};

class ChannelIdFromName : public testing::TestWithParam<NameCase> {};

TEST_P(ChannelIdFromName, DecidesByTheFirstCharacters)
{
    EXPECT_EQ(channelIdFromName(GetParam().name), GetParam().id) << GetParam().name;
}

// Matching is case sensitive and settles on a few leading characters: "B" is 11, "Bl" already 4,
// "Black" 8, and "Grass" passes for Gray. The closing parenthesis of a user type isn't needed, but
// its digit must be there and at most 7.
INSTANTIATE_TEST_SUITE_P(Names, ChannelIdFromName,
                         testing::Values(NameCase{"B", 11}, NameCase{"Blue", 4}, NameCase{"Black", 8},
                                         NameCase{"Bl", 4}, NameCase{"A", 10}, NameCase{"Alpha", 13},
                                         NameCase{"Ax", 13}, NameCase{"Gray", 1}, NameCase{"Green", 3},
                                         NameCase{"G", 3}, NameCase{"Grass", 1}, NameCase{"Mask", 14},
                                         NameCase{"Magenta", 6}, NameCase{"M", 14}, NameCase{"(UserType7)", 25},
                                         NameCase{"(UserType0", 18}, NameCase{"(UserType8)", 0},
                                         NameCase{"(UserType", 0}, NameCase{"(None)", 0}, NameCase{"(", 0},
                                         NameCase{"red", 0}, NameCase{"alpha", 0}, NameCase{"", 0},
                                         NameCase{"Z", 0}, NameCase{"Y", 7}, NameCase{"V", 17}, NameCase{"S", 15},
                                         NameCase{"I", 12}, NameCase{"E", 16}, NameCase{"C", 5}, NameCase{"L", 9},
                                         NameCase{"R", 2}));

TEST(ChannelIdFromName, NullNameIsNone)
{
    EXPECT_EQ(channelIdFromName(nullptr), 0);
}

TEST(ChannelSet, MembersAndCount)
{
    const ChannelSet rgba = ChannelSet::of({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha});
    // Ids 2, 3, 4 and 13 give 0x4 + 0x8 + 0x10 + 0x2000.
    EXPECT_EQ(rgba.bits(), 0x201Cu);
    EXPECT_EQ(rgba.count(), 4);
    EXPECT_TRUE(rgba.contains(ChannelId::Alpha));
    EXPECT_FALSE(rgba.contains(ChannelId::Gray));
    // Shifting a 32-bit value by -1 or 32 is undefined in C++, so ids out of range have to be
    // answered without a shift.
    EXPECT_FALSE(rgba.contains(-1));
    EXPECT_FALSE(rgba.contains(32));
    ChannelSet s = rgba;
    // Inserting 40 leaves the set as it was.
    s.remove(ChannelId::Alpha).insert(40);
    EXPECT_EQ(s.bits(), 0x1Cu);
}

TEST(ChannelSet, TravelsInAQVariantUnderItsName)
{
    const ChannelSet set(0xE00);
    QVariant v = QVariant::fromValue(set);
    EXPECT_STREQ(v.typeName(), "Pelor::DataStorage::ChannelSet");
    EXPECT_EQ(v.value<ChannelSet>(), set);
    // Lookup by string finds only registered types; fromValue above has already registered this
    // one.
    EXPECT_EQ(QMetaType::type("Pelor::DataStorage::ChannelSet"), qMetaTypeId<ChannelSet>());
    EXPECT_EQ(QMetaType::sizeOf(qMetaTypeId<ChannelSet>()), 4);
}

struct SetTextCase {
    uint32_t bits;
    const char* text;
};

class WriteChannelSet : public testing::TestWithParam<SetTextCase> {};

TEST_P(WriteChannelSet, StoresTheNamesUnderSet)
{
    Pelor::SettingsMap store;
    Pelor::SettingsGroupRW group(&store, "Channels");
    writeChannelSet(ChannelSet(GetParam().bits), group);
    const QVariant v = store.value("Channels/Set");
    // An invalid variant also converts to an empty string, so only this check tells the empty
    // set's stored text from a missing value.
    EXPECT_EQ(v.userType(), QMetaType::QString);
    EXPECT_EQ(v.toString().toStdString(), GetParam().text);
}

// Names follow ascending ids. Bit 0 is written as "(None)", which keeps it distinct from the empty
// set.
INSTANTIATE_TEST_SUITE_P(Sets, WriteChannelSet,
                         testing::Values(SetTextCase{0x201C, "Red|Green|Blue|Alpha"}, SetTextCase{0, ""},
                                         SetTextCase{1u << 30, "(wrong channel id)"},
                                         SetTextCase{0x1 | (1u << 25), "(None)|(UserType7)"}));

} // namespace ElementTypesTestFile
