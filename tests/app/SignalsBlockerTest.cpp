/*
 * Checks that a SignalsBlocker silences the QObjects given to it until its scope ends and then
 * leaves each with its earlier blocking state, seen through emission counts or signalsBlocked().
 */
#include "app/SignalsBlocker.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace SignalsBlockerTestFile {

namespace {

// Counts objectNameChanged, the one signal every QObject has.
struct Watched {
    QObject object;
    int emitted = 0;
    Watched()
    {
        QObject::connect(&object, &QObject::objectNameChanged, [this] { ++emitted; });
    }
    // Qt emits objectNameChanged only if the name differs, so the name must grow on each call.
    void change() { object.setObjectName(object.objectName() + "x"); }
};

TEST(SignalsBlocker, BlocksForItsLifetimeOnly)
{
    Watched a, b;
    {
        // The null entry must be skipped. Listing a twice must not record its blocked state as the
        // one to restore, or the last count for a would stay 0.
        Pelor::SignalsBlocker guard{&a.object, nullptr, &b.object, &a.object};
        a.change();
        b.change();
        EXPECT_EQ(a.emitted, 0);
        EXPECT_EQ(b.emitted, 0);
    }
    a.change();
    b.change();
    EXPECT_EQ(a.emitted, 1);
    EXPECT_EQ(b.emitted, 1);
}

TEST(SignalsBlocker, LeavesAlreadyBlockedObjectsBlocked)
{
    Watched a;
    a.object.blockSignals(true);
    {
        Pelor::SignalsBlocker guard(&a.object);
    }
    EXPECT_TRUE(a.object.signalsBlocked());
}

TEST(SignalsBlocker, NestedGuardsKeepTheOuterBlock)
{
    Watched a;
    Pelor::SignalsBlocker outer(&a.object);
    {
        Pelor::SignalsBlocker inner(&a.object);
    }
    EXPECT_TRUE(a.object.signalsBlocked());
}

TEST(SignalsBlocker, ObjectDestroyedMeanwhileIsSkipped)
{
    auto doomed = std::make_unique<QObject>();
    Watched kept;
    {
        Pelor::SignalsBlocker guard{doomed.get(), &kept.object};
        doomed.reset();
    }
    EXPECT_FALSE(kept.object.signalsBlocked());
}

} // namespace

} // namespace SignalsBlockerTestFile
