#pragma once
// A profile written to memory by the engine: as it is (a profile read and
// unchanged goes out as the bytes it was read from), or anew through the tag
// writers, as a profile that has changed since it was read.

#include "cmm/core/Signature.h"
#include "cmm/profile/Profile.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace Pelor::CMM::Test {

inline QByteArray save(cProfile& p)
{
    QBuffer buffer;
    EXPECT_TRUE(p.SaveToDevice(&buffer));
    return buffer.data();
}

// A copy with its device-model text set again (to what it was, or added):
// a change, after which the writers build the profile's bytes.
inline QByteArray saveAnew(const cProfile& p)
{
    cProfile copy(p);
    const QString* model = copy.Tag<QString>(Sig("dmdd"));
    copy.SetText(Sig("dmdd"), model ? *model : QStringLiteral("written anew"));
    EXPECT_TRUE(copy.ReadBytes().isEmpty());
    return save(copy);
}

} // namespace Pelor::CMM::Test
