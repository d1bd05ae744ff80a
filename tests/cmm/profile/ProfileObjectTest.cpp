/*
 * Checks a profile object built in memory, with no file read: its defaults, its reference count,
 * its tags, and the results computed from them. Tags go in through the setters under
 * four-character signatures, and the tests read them back by type, through the media point fields,
 * or through the adaptation matrix and display name.
 */
#include "cmm/profile/Profile.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace ProfileObjectTestFile {

using namespace Pelor::CMM;

TEST(ProfileObject, Defaults)
{
    cProfile p;
    EXPECT_EQ(p.deviceClass, 0xFFFFFFFFu);
    EXPECT_EQ(p.colorSpace, Sig("RGB "));
    EXPECT_EQ(p.pcs, Sig("XYZ "));
    EXPECT_EQ(p.version, 0x02300000u);
    EXPECT_EQ(p.cmmType, Sig("PELR"));
    EXPECT_EQ(p.platform, Sig("APPL"));
    EXPECT_EQ(p.mediaWhitePoint.X, 0.9642f);
    // Handles are what is counted, so an object on the stack stays at 0.
    EXPECT_EQ(p.refCount(), 0);
    EXPECT_TRUE(p.creationDate.isValid());
}

TEST(ProfileObject, HandleCountsReferences)
{
    cProfile::ptr_t a(new cProfile);
    EXPECT_EQ(a->refCount(), 1);
    {
        // The inner scope ends b's life, which takes the count from 2 back to 1.
        cProfile::ptr_t b = a;
        EXPECT_EQ(a->refCount(), 2);
    }
    EXPECT_EQ(a->refCount(), 1);
}

TEST(ProfileObject, TypedTagsAndMediaPoints)
{
    cProfile p;
    p.SetText(Sig("desc"), "Monitor");
    EXPECT_EQ(*p.Tag<QString>(Sig("desc")), "Monitor");
    // Asking for a record under the wrong type gives null, not a reinterpreted value.
    EXPECT_EQ(p.Tag<sCIEXYZ>(Sig("desc")), nullptr);
    p.SetXYZ(Sig("wtpt"), {0.95f, 1.0f, 1.09f});
    EXPECT_EQ(p.mediaWhitePoint.Z, 1.09f);
    p.SetXYZ(Sig("bkpt"), {0.01f, 0.01f, 0.01f});
    EXPECT_EQ(p.mediaBlackPoint.Y, 0.01f);
    // Removing the tag also resets the field, from 1.09 to the D50 default 0.8249.
    p.RemoveTag(Sig("wtpt"));
    EXPECT_EQ(p.mediaWhitePoint.Z, 0.8249f);
    // A text record replaced by an XYZ record under the same signature.
    p.SetXYZ(Sig("desc"), {1, 2, 3});
    EXPECT_EQ(p.Tag<QString>(Sig("desc")), nullptr);
    ASSERT_NE(p.Tag<sCIEXYZ>(Sig("desc")), nullptr);

    // A copy carries the tags over but starts its own count at 0.
    const cProfile copy(p);
    EXPECT_EQ(copy.Tag<sCIEXYZ>(Sig("bkpt"))->X, 0.01f);
    EXPECT_EQ(copy.refCount(), 0);
}

TEST(ProfileObject, AdaptationMatrix)
{
    cProfile p;
    sMat3 m;
    p.GetAdaptationMatrix(m);
    EXPECT_EQ(m[0][0], 1.0f);
    EXPECT_EQ(m[0][1], 0.0f);

    p.deviceClass = Sig("mntr");
    p.SetXYZ(Sig("wtpt"), {0.9505f, 1.0f, 1.089f});
    p.GetAdaptationMatrix(m);
    // The matrix takes the media white to D50: (0.9505, 1, 1.089) becomes about (0.9642, 1,
    // 0.8249).
    const sCIEXYZ white = m * p.mediaWhitePoint;
    EXPECT_NEAR(white.X, 0.9642, 1e-5);
    EXPECT_NEAR(white.Z, 0.8249, 1e-5);

    // A zero media white point has no cone response: identity, never NaN.
    p.SetXYZ(Sig("wtpt"), {0, 0, 0});
    p.GetAdaptationMatrix(m);
    EXPECT_EQ(m[0][0], 1.0f);
    EXPECT_EQ(m[1][0], 0.0f);
}

TEST(ProfileObject, DisplayName)
{
    // A null text leaves that tag unset. The maker is joined on with " - " unless the name already
    // holds it in any letter case, it is a web address, or the model name is long (39 characters
    // in the last case).
    struct Case {
        const char *desc, *dmnd, *dmdd, *expected;
    } const cases[] = {
        {"Copyright 2000", nullptr, nullptr, ""},
        {"Wide Gamut", "Acme", nullptr, "Acme - Wide Gamut"},
        {"Acme wide gamut", "ACME", nullptr, "Acme wide gamut"},
        {"Studio", "http://acme", nullptr, "Studio"},
        {nullptr, "Acme Corporation", "Acme Corp Display", "Acme Corp Display"},
        {nullptr, "Acme", "Display 24", "Display 24 - Acme"},
        {nullptr, nullptr, "Display 24", "Display 24"},
        {nullptr, "Acme", "A model name that is longer than thirty", "A model name that is longer than thirty"},
    };
    for (const auto& c : cases) {
        // A new profile for each case keeps one case's tags out of the next.
        cProfile p;
        if (c.desc)
            p.SetText(Sig("desc"), c.desc);
        if (c.dmnd)
            p.SetText(Sig("dmnd"), c.dmnd);
        if (c.dmdd)
            p.SetText(Sig("dmdd"), c.dmdd);
        EXPECT_EQ(p.DisplayName(), c.expected);
    }
}

} // namespace ProfileObjectTestFile
