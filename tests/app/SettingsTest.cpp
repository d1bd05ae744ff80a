/*
 * Checks the settings stores and the group and array views that lie over them. A first suite runs
 * the same tests on an in-memory map and on QSettings with an ini file; the rest covers what is
 * particular to one store or to the views. A view turns its relative keys into full ones such as
 * "a/b/x" and works on the store it was given, so that store has to outlive it. Arrays add an
 * element number to the path, counted from one in the keys but from zero in calls, and keep their
 * length under "size".
 */
#include "app/Settings.h"
#include "app/SettingsGroup.h"

#include "tests/app/QtPrinters.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace SettingsTestFile {

using Pelor::ISettings;
using Pelor::SettingsArrayRO;
using Pelor::SettingsArrayRW;
using Pelor::SettingsGroupRO;
using Pelor::SettingsGroupRW;
using Pelor::SettingsMap;
using Pelor::TSettings;

namespace {

// The same behaviour over both stores where both must agree.
class AnyStore : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (std::string(GetParam()) == "map") {
            store = std::make_unique<SettingsMap>();
        } else {
            QString file = QString::fromStdString((Pelor::Test::makeTempDir("ini") / "s.ini").string());
            qsettings = std::make_unique<QSettings>(file, QSettings::IniFormat);
            store = std::make_unique<TSettings<QSettings>>(qsettings.get());
        }
    }
    // Declared ahead of the store, and so destroyed after it, because the store holds a plain
    // pointer to it. It stays null for the map.
    std::unique_ptr<QSettings> qsettings;
    std::unique_ptr<ISettings> store;
};

TEST_P(AnyStore, AbsentKeyGivesTheDefaultAndSetReplaces)
{
    // Asking with a default must not store that default: hasKeys() is still false two lines on.
    EXPECT_EQ(store->value("missing", 42).toInt(), 42);
    EXPECT_FALSE(store->value("missing").isValid());
    EXPECT_FALSE(store->hasKeys());
    store->setValue("a/b", 1);
    store->setValue("a/b", 2);
    EXPECT_EQ(store->value("a/b").toInt(), 2);
    EXPECT_EQ(store->allKeys(), QStringList{"a/b"});
    EXPECT_TRUE(store->hasKeys());
    EXPECT_TRUE(store->isModified());
}

TEST_P(AnyStore, RemoveTakesTheKeyAndTheKeysBelowButNotTextualSiblings)
{
    store->setValue("Size", 1);
    store->setValue("Size/width", 2);
    // "SizeX" begins with the removed key but has no slash behind it, and "Sizf" is the next key
    // in order after those that start with "Size". A removal that works on a range of sorted keys
    // has to spare both.
    store->setValue("SizeX", 3);
    store->setValue("Sizf", 4);
    store->remove("Size");
    EXPECT_FALSE(store->contains("Size"));
    EXPECT_FALSE(store->contains("Size/width"));
    EXPECT_TRUE(store->contains("SizeX"));
    EXPECT_TRUE(store->contains("Sizf"));
}

TEST_P(AnyStore, GroupsAndArraysLayTheirKeysOut)
{
    SettingsGroupRW root(store.get(), QString());
    // Slashes at both ends are trimmed from paths and keys, so callers may write them or not
    // without getting a different key.
    SettingsGroupRW g(root, "/a/b/");
    EXPECT_EQ(g.path(), "a/b");
    EXPECT_EQ(g.prefix(), "a/b/");
    EXPECT_EQ(g.fullKey("/x/"), "a/b/x");
    g.setValue("x", 7);
    root.setValue("top", 1);
    EXPECT_EQ(store->value("a/b/x").toInt(), 7);
    EXPECT_EQ(store->value("top").toInt(), 1);

    {
        // The size -1 asks the array to work out its own length, which is in the store once the
        // array has gone out of scope. That is why it lives in a block of its own.
        SettingsArrayRW arr(g, "list", -1);
        arr.setArrayIndex(0);
        arr.setValue("k", "first");
        SettingsGroupRW sub(arr, "s");
        sub.setValue("k", "nested");
        // Merely choosing index 4 counts as using it: the size becomes 4 + 1 = 5, and going back
        // to index 1 does not lower it.
        arr.setArrayIndex(4);
        arr.setArrayIndex(1);
        arr.setValue("k", "second");
    }
    EXPECT_EQ(store->value("a/b/list/1/k").toString(), "first");
    EXPECT_EQ(store->value("a/b/list/1/s/k").toString(), "nested");
    EXPECT_EQ(store->value("a/b/list/2/k").toString(), "second");
    EXPECT_EQ(store->value("a/b/list/size").toInt(), 5);

    SettingsArrayRO read(g, "list");
    EXPECT_EQ(read.size(), 5);
    // Index 1 reads the keys below "list/2".
    read.setArrayIndex(1);
    EXPECT_EQ(read.value("k").toString(), "second");
    EXPECT_FALSE(read.isWritable());
}

INSTANTIATE_TEST_SUITE_P(Stores, AnyStore, ::testing::Values("map", "qsettings"));

TEST(SettingsMapStore, ContainsSeesGroupsButNotTextPrefixes)
{
    SettingsMap m;
    m.setValue("Colors/Fore", 1);
    EXPECT_TRUE(m.contains("Colors"));
    EXPECT_TRUE(m.contains("Colors/"));
    EXPECT_TRUE(m.contains("Colors/Fore"));
    // A group is found by its whole name only, so neither "Col" nor "Colors/F" exists although a
    // key starts with each of them.
    EXPECT_FALSE(m.contains("Col"));
    EXPECT_FALSE(m.contains("Colors/F"));
    EXPECT_FALSE(m.contains("Colors/Fore/x"));
}

TEST(SettingsMapStore, EmptyKeyRemovalEmptiesTheStore)
{
    SettingsMap m;
    m.setValue("a", 1);
    m.setValue("b/c", 2);
    m.remove(QString());
    EXPECT_FALSE(m.hasKeys());
}

TEST(SettingsMapStore, KeysSortByCodeUnitsAndSyncKeepsTheFlag)
{
    SettingsMap m;
    m.setValue("a", 1);
    m.setValue("B", 2);
    // "B" is 0x42 and "a" is 0x61, so capitals come first, unlike in a sort that ignores case.
    EXPECT_EQ(m.allKeys(), (QStringList{"B", "a"}));
    EXPECT_TRUE(m.isModified());
    m.sync();
    // In the map sync() leaves the flag set, whereas the QSettings store tested below clears it;
    // code that works on either store cannot take the flag as proof of unsaved changes.
    EXPECT_TRUE(m.isModified());
    EXPECT_EQ(m.status(), 0);
    EXPECT_TRUE(m.isWritable());
    EXPECT_TRUE(m.group().isEmpty());
}

TEST(PlatformStore, SyncClearsTheModifiedFlagEvenWithoutChanges)
{
    QString file = QString::fromStdString((Pelor::Test::makeTempDir("ini") / "s.ini").string());
    QSettings qs(file, QSettings::IniFormat);
    TSettings<QSettings> store(&qs);
    EXPECT_FALSE(store.isModified());
    store.sync();
    EXPECT_FALSE(store.isModified());
    store.setValue("x", 1);
    EXPECT_TRUE(store.isModified());
    store.sync();
    EXPECT_FALSE(store.isModified());
    EXPECT_EQ(store.status(), 0);
    QSettings again(file, QSettings::IniFormat);
    EXPECT_EQ(again.value("x").toInt(), 1);
}

TEST(SettingsGroups, PathHelpers)
{
    EXPECT_EQ(SettingsGroupRO::trimPath("//a/b/"), "a/b");
    EXPECT_EQ(SettingsGroupRO::trimPath("///"), "");
    EXPECT_EQ(SettingsGroupRO::toPrefix("/a/"), "a/");
    EXPECT_EQ(SettingsGroupRO::toPrefix("/"), "");
    // The prefix is compared without regard to case, so "A/x" counts as below "a/". The key "a"
    // itself is not below it and is left out.
    EXPECT_EQ(SettingsGroupRO::keysUnder({"A/x", "a/y", "b/z", "a"}, "a/"), (QStringList{"x", "y"}));
    EXPECT_EQ(SettingsGroupRO::keysUnder({"k"}, ""), QStringList{"k"});
}

TEST(SettingsGroups, ChildKeysAndChildGroups)
{
    SettingsMap m;
    SettingsGroupRW g(&m, "G");
    g.setValue("x/1", 1);
    g.setValue("x/2", 2);
    g.setValue("y", 3);
    g.setValue("/z", 4); // trimmed to "z"
    // Two keys lie below "x", yet the group is listed once.
    EXPECT_EQ(g.childGroups(), QStringList{"x"});
    EXPECT_EQ(g.childKeys(), (QStringList{"y", "z"}));
    EXPECT_TRUE(g.exists());
    EXPECT_FALSE(SettingsGroupRO(&m, "H").exists());
}

TEST(SettingsGroups, AllKeysIgnoresCaseButValueLooksUpExactly)
{
    SettingsMap m;
    m.setValue("colors/x", 1);
    SettingsGroupRO g(&m, "Colors");
    EXPECT_EQ(g.allKeys(), QStringList{"x"});
    // The listing found "colors/x" for the group "Colors", but the lookup asks for "Colors/x"
    // exactly. A listed key may therefore have no value through the same group.
    EXPECT_FALSE(g.value("x").isValid());
}

TEST(SettingsGroups, FixedSizeArrayKeepsItsSize)
{
    SettingsMap m;
    SettingsGroupRW root(&m, "");
    {
        SettingsArrayRW arr(root, "a", 2);
        EXPECT_EQ(m.value("a/size").toInt(), 2);
        // A fixed size is written on opening and is no limit: index 5 writes element 6, and the
        // size stays 2.
        arr.setArrayIndex(5);
        arr.setValue("k", 1);
    }
    EXPECT_EQ(m.value("a/size").toInt(), 2);
    EXPECT_EQ(m.value("a/6/k").toInt(), 1);
}

TEST(SettingsGroups, AutoSizeArrayWithoutElementsWritesZeroAndDropsTheOldSize)
{
    SettingsMap m;
    m.setValue("a/size", 9);
    {
        // The group is a temporary that ends with this statement, while the array still writes its
        // size when the block closes; the array cannot depend on that object.
        SettingsArrayRW arr(SettingsGroupRO(&m, ""), "a", -1);
        EXPECT_FALSE(m.contains("a/size"));
    }
    EXPECT_EQ(m.value("a/size").toInt(), 0);
    // An absent key would give 0 from toInt() as well, so only the type proves that a zero was
    // written.
    EXPECT_EQ(m.value("a/size").type(), QVariant::Int);
}

TEST(SettingsGroups, ReadOnlyArraySizeFromAbsentOrTextIsZero)
{
    SettingsMap m;
    EXPECT_EQ(SettingsArrayRO(SettingsGroupRO(&m, ""), "none").size(), 0);
    m.setValue("t/size", "many");
    EXPECT_EQ(SettingsArrayRO(SettingsGroupRO(&m, ""), "t").size(), 0);
}

TEST(SettingsGroups, WritabilityFollowsTheClass)
{
    SettingsMap m;
    EXPECT_FALSE(SettingsGroupRO(&m, "g").isWritable());
    EXPECT_TRUE(SettingsGroupRW(&m, "g").isWritable());
}

TEST(SettingsGroups, SubGroupKeepsTheElementItWasOpenedOn)
{
    SettingsMap m;
    SettingsArrayRW arr(SettingsGroupRO(&m, ""), "a", 3);
    arr.setArrayIndex(0);
    SettingsGroupRW sub(arr, "s");
    // The group took its path when it was opened on index 0, so moving the array on does not move
    // it: the value lands under element 1, not 3.
    arr.setArrayIndex(2);
    sub.setValue("k", 1);
    EXPECT_TRUE(m.contains("a/1/s/k"));
}

} // namespace

} // namespace SettingsTestFile
