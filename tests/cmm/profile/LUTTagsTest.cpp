#include "cmm/pipeline/LUT.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/profile/Profile.h"
#include "cmm/transform/ProfileUse.h"
#include "tests/cmm/common/IccBuilder.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/ProfileSaving.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

// Names of this file, apart from those of the files it is compiled with.
namespace LUTTagsTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

namespace {

cProfile::ptr_t load(const QByteArray& bytes)
{
    cProfile::ptr_t p(new cProfile);
    if (!p->LoadFromMemory(bytes.constData(), bytes.size()))
        return {};
    return p;
}

QByteArray tagBytes(const QByteArray& bytes, uint32_t s)
{
    const uint32_t count = qFromBigEndian<quint32>(bytes.constData() + 128);
    for (uint32_t i = 0; i < count; ++i)
        if (qFromBigEndian<quint32>(bytes.constData() + 132 + 12 * i) == s)
            return bytes.mid(int(qFromBigEndian<quint32>(bytes.constData() + 136 + 12 * i)),
                int(qFromBigEndian<quint32>(bytes.constData() + 140 + 12 * i)));
    return {};
}

// A lut8 tag: identity matrix unless given, input tables from a function,
// grid bytes from a function, identity output tables.
Bytes lut8(int inputs, int outputs, int points, int (*table)(int channel, int i), int (*grid)(int index),
    const double* matrix = nullptr)
{
    Bytes b;
    b.tag("mft1").u8(uint32_t(inputs)).u8(uint32_t(outputs)).u8(uint32_t(points)).u8(0);
    for (int i = 0; i < 9; ++i)
        b.s15(matrix ? matrix[i] : (i % 4 == 0 ? 1.0 : 0.0));
    for (int c = 0; c < inputs; ++c)
        for (int i = 0; i < 256; ++i)
            b.u8(uint32_t(table(c, i)));
    int values = outputs;
    for (int i = 0; i < inputs; ++i)
        values *= points;
    for (int i = 0; i < values; ++i)
        b.u8(uint32_t(grid(i)) & 0xFF);
    for (int c = 0; c < outputs; ++c)
        for (int i = 0; i < 256; ++i)
            b.u8(uint32_t(i));
    return b;
}

int ramp(int, int i)
{
    return i;
}

// Stored as v * 257, an 8-bit table is linear only when it is the ramp
// itself; one entry off by one byte (257) keeps the set.
int nearRamp(int, int i)
{
    return i;
}

int offRamp(int c, int i)
{
    return c == 1 && i == 100 ? 101 : i;
}

int gridPattern(int i)
{
    return (i * 37 + 11) % 256;
}

QByteArray profileWith(const char* tag, const Bytes& body, uint32_t space, uint32_t pcs, uint32_t version = 0x02100000)
{
    IccBuilder b;
    b.version = version;
    b.deviceClass = sig("prtr");
    b.colorSpace = space;
    b.pcs = pcs;
    b.add(tag, body);
    return b.build();
}

} // namespace

TEST(LUTTags, Lut8LinearTablesAreDroppedAndTheRestKept)
{
    cProfile::ptr_t p = load(profileWith("A2B0", lut8(3, 3, 2, nearRamp, gridPattern), sig("RGB "), sig("XYZ ")));
    ASSERT_TRUE(p);
    const cLUT* lut = p->Tag<cLUT>(Sig("A2B0"));
    EXPECT_EQ(lut->tagType, Sig("mft1"));
    EXPECT_FALSE(lut->flags & cLUT::Curves1);
    EXPECT_FALSE(lut->flags & cLUT::Curves2);
    EXPECT_EQ(lut->grid[1], gridPattern(1) * 257);

    p = load(profileWith("A2B0", lut8(3, 3, 2, offRamp, gridPattern), sig("RGB "), sig("XYZ ")));
    ASSERT_TRUE(p);
    lut = p->Tag<cLUT>(Sig("A2B0"));
    EXPECT_TRUE(lut->flags & cLUT::Curves1);
    EXPECT_EQ(lut->curves1Params.entryCount, 256);
    EXPECT_EQ(lut->curves1[1].table[100], 101 * 257);
}

TEST(LUTTags, Lut8RoundTripKeepsItsBytes)
{
    const Bytes original = lut8(3, 3, 3, offRamp, gridPattern);
    cProfile::ptr_t p = load(profileWith("A2B0", original, sig("RGB "), sig("XYZ ")));
    ASSERT_TRUE(p);
    EXPECT_EQ(tagBytes(saveAnew(*p), Sig("A2B0")), original.data);
    // A dropped set comes back as the exact identity ramp.
    cProfile::ptr_t q = load(profileWith("A2B0", lut8(3, 3, 3, nearRamp, gridPattern), sig("RGB "), sig("XYZ ")));
    const QByteArray back = tagBytes(saveAnew(*q), Sig("A2B0"));
    EXPECT_EQ(uint8_t(back[int(48 + 256 + 100)]), 100);
}

TEST(LUTTags, Lut8InLabProfiles)
{
    // A B2A0 lut8 of a Lab-PCS CMYK profile without a matrix gets the
    // 257/256 Lab scaling as its first matrix.
    cProfile::ptr_t p = load(profileWith("B2A0", lut8(3, 4, 2, ramp, gridPattern), sig("CMYK"), sig("Lab ")));
    ASSERT_TRUE(p);
    const cLUT* b2a = p->Tag<cLUT>(Sig("B2A0"));
    EXPECT_TRUE(b2a->flags & cLUT::Matrix1);
    EXPECT_EQ(b2a->matrix1[0], 0x00010100);
    EXPECT_EQ(b2a->grid[3], gridPattern(3) * 257);
    // An A2B0 lut8 with four inputs: grid entries aligned to the high byte.
    p = load(profileWith("A2B0", lut8(4, 3, 2, ramp, gridPattern), sig("CMYK"), sig("Lab ")));
    ASSERT_TRUE(p);
    const cLUT* a2b = p->Tag<cLUT>(Sig("A2B0"));
    EXPECT_FALSE(a2b->flags & cLUT::Matrix1);
    EXPECT_EQ(a2b->grid[5], gridPattern(5) * 256);
}

// In memory a lut8 of a Lab profile is scaled and aligned to the 16-bit
// Lab encoding; the writer undoes it, so that the tables come back as read
// however often a changed profile is written and read again (they lost 1 at
// the grid's top and gained 257/256 in the matrix at every rewrite).
TEST(LUTTags, Lut8TablesOfLabProfilesComeBackAsReadAfterAnyNumberOfRewrites)
{
    const double matrix[9] = {0.9, 0.05, -0.02, 0.01, 1.1, 0.0, -0.03, 0.02, 0.95};
    const struct {
        const char* name;
        const char* tag;
        Bytes body;
        uint32_t space;
    } cases[] = {
        {"Lab to Lab", "A2B0", lut8(3, 3, 3, ramp, gridPattern, matrix), sig("Lab ")},
        {"Lab into CMYK", "B2A0", lut8(3, 4, 3, offRamp, gridPattern, matrix), sig("CMYK")},
        {"CMYK to Lab", "A2B0", lut8(4, 3, 2, ramp, [](int i) { return 255 - (i * 5) % 256; }), sig("CMYK")},
        {"RGB to Lab, the grid at 255", "A2B0", lut8(3, 3, 2, ramp, [](int) { return 255; }), sig("RGB ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cProfile::ptr_t p = load(profileWith(c.tag, c.body, c.space, sig("Lab ")));
        ASSERT_TRUE(p);
        for (int generation = 1; generation <= 5; ++generation) {
            const QByteArray written = saveAnew(*p);
            EXPECT_EQ(tagBytes(written, Sig(reinterpret_cast<const char(&)[5]>(*c.tag))), c.body.data)
                << "generation " << generation;
            p = load(written);
            ASSERT_TRUE(p);
        }
    }
    // A Lab identity profile of lut8 tags, made with Little CMS.
    const QByteArray identity =
        readAll(QString::fromStdString(Pelor::Test::dataFile("colour/lab_identity_lut8_v2.icc").string()));
    cProfile::ptr_t p = load(identity);
    ASSERT_TRUE(p);
    for (int generation = 1; generation <= 5; ++generation) {
        const QByteArray written = saveAnew(*p);
        for (const uint32_t tag : {Sig("A2B0"), Sig("B2A0")})
            EXPECT_EQ(tagBytes(written, tag), tagBytes(identity, tag)) << "generation " << generation;
        p = load(written);
        ASSERT_TRUE(p);
    }
}

TEST(LUTTags, Lut8GrayAxesOrientation)
{
    // A Lab profile whose lut8 inverts the chroma axes on the way in: the
    // white test keeps or flips the chroma inputs, whichever comes closer to
    // the white.
    cProfile::ptr_t p = load(profileWith("A2B0", lut8(3, 3, 2, ramp, [](int i) {
        // An identity grid of 2 points: node (l, a, b) holds (l, a, b) * 255.
        const int node = i / 3, channel = i % 3;
        return ((node >> (2 - channel)) & 1) * 255;
    }), sig("Lab "), sig("Lab ")));
    ASSERT_TRUE(p);
    const cLUT* lut = p->Tag<cLUT>(Sig("A2B0"));
    EXPECT_TRUE(lut->flags & cLUT::Matrix1);
    EXPECT_FALSE(lut->fixGrayAxes);
}

TEST(LUTTags, Lut16WithoutInputTables)
{
    Bytes b;
    b.tag("mft2").u8(3).u8(3).u8(2).u8(0);
    for (int i = 0; i < 9; ++i)
        b.s15(i % 4 == 0 ? 1.0 : 0.0);
    b.u16(0).u16(2);
    for (int i = 0; i < 24; ++i)
        b.u16(uint32_t(i * 1000));
    for (int c = 0; c < 3; ++c)
        b.u16(0).u16(0xFFFF);
    cProfile::ptr_t p = load(profileWith("A2B0", b, sig("RGB "), sig("XYZ ")));
    ASSERT_TRUE(p);
    const cLUT* lut = p->Tag<cLUT>(Sig("A2B0"));
    EXPECT_EQ(lut->flags, uint32_t(cLUT::Grid));
    EXPECT_EQ(lut->grid[23], 23000);
}

TEST(LUTTags, LutAtoBResamplesUnequalCurvesAndWritesOffsets)
{
    auto gammaCurv = [](Bytes& b, int n) {
        b.tag("curv").u32(uint32_t(n));
        for (int i = 0; i < n; ++i)
            b.u16(uint32_t(std::lround(65535.0 * std::pow(i / double(n - 1), 2.2))));
        b.pad4();
    };
    Bytes body;
    body.tag("mAB ").u8(3).u8(3).u16(0);
    // B curves at 32, no matrix, no M, CLUT and A curves after them.
    Bytes curvesB;
    for (int n : {256, 256, 1024})
        gammaCurv(curvesB, n);
    const uint32_t bAt = 32, clutAt = bAt + uint32_t(curvesB.data.size());
    Bytes clut;
    clut.u8(2).u8(2).u8(2).zeros(13).u8(2).zeros(3);
    for (int i = 0; i < 24; ++i)
        clut.u16(uint32_t(i * 2000));
    const uint32_t aAt = clutAt + uint32_t(clut.data.size());
    Bytes curvesA;
    for (int i = 0; i < 3; ++i)
        curvesA.tag("curv").u32(0);
    body.u32(bAt).u32(0).u32(0).u32(clutAt).u32(aAt).raw(curvesB.data).raw(clut.data).raw(curvesA.data);

    cProfile::ptr_t p = load(profileWith("A2B0", body, sig("RGB "), sig("XYZ "), 0x04200000));
    ASSERT_TRUE(p);
    const cLUT* lut = p->Tag<cLUT>(Sig("A2B0"));
    EXPECT_EQ(lut->tagType, Sig("mAB "));
    EXPECT_TRUE(lut->flags & cLUT::Curves2);
    EXPECT_EQ(lut->curves2Params.entryCount, 1024);
    EXPECT_EQ(lut->curves2[0].table.size(), 1024u);
    EXPECT_TRUE(lut->flags & cLUT::Curves1);
    EXPECT_EQ(lut->grid[23], 46000);

    // Written back: B, CLUT and A offsets set, matrix and M absent.
    const QByteArray back = tagBytes(saveAnew(*p), Sig("A2B0"));
    ASSERT_GE(back.size(), 32);
    EXPECT_NE(qFromBigEndian<quint32>(back.constData() + 12), 0u);
    EXPECT_EQ(qFromBigEndian<quint32>(back.constData() + 16), 0u);
    EXPECT_EQ(qFromBigEndian<quint32>(back.constData() + 20), 0u);
    EXPECT_NE(qFromBigEndian<quint32>(back.constData() + 24), 0u);
    EXPECT_NE(qFromBigEndian<quint32>(back.constData() + 28), 0u);
    cProfile::ptr_t again = load(saveAnew(*p));
    ASSERT_TRUE(again);
    const cLUT* lut2 = again->Tag<cLUT>(Sig("A2B0"));
    const uint16_t in[3] = {1000, 30000, 60000};
    uint16_t a[3], b[3];
    lut->Eval(in, a);
    lut2->Eval(in, b);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[2], b[2]);
}

// Every table entry computed in memory (a word that is no byte times 257)
// goes out of an 8-bit table as the byte nearest it, v x 255 / 65535 to the
// nearest as a double gives it (never a half): the input and output tables
// and the grid of a lut8, and the 8-bit grid of a version 4 table, over every
// 16-bit word. The words 257 k + 129 came out one byte low.
TEST(LUTTags, EightBitTablesWriteEveryWordAsTheNearestByte)
{
    // An RGB to XYZ lut8 of two grid points a side, its tables off the ramp
    // so that they are kept, and the same as a version 4 table of an 8-bit
    // grid: identity curves around a grid of 33 points a side.
    Bytes tables;
    tables.tag("mft1").u8(3).u8(3).u8(2).u8(0);
    for (int i = 0; i < 9; ++i)
        tables.s15(i % 4 == 0 ? 1.0 : 0.0);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            tables.u8(uint32_t(offRamp(c, i)));
    for (int i = 0; i < 24; ++i)
        tables.u8(uint32_t(gridPattern(i)));
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            tables.u8(uint32_t(offRamp(c, i)));
    Bytes wide;
    wide.tag("mft1").u8(3).u8(3).u8(33).u8(0);
    for (int i = 0; i < 9; ++i)
        wide.s15(i % 4 == 0 ? 1.0 : 0.0);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            wide.u8(uint32_t(i));
    for (int i = 0; i < 33 * 33 * 33 * 3; ++i)
        wide.u8(uint32_t(gridPattern(i)));
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            wide.u8(uint32_t(i));
    Bytes v4;
    v4.tag("mAB ").u8(3).u8(3).u16(0);
    const uint32_t clutAt = 32 + 3 * 12;
    const uint32_t clutSize = 20 + 33 * 33 * 33 * 3;
    v4.u32(32).u32(0).u32(0).u32(clutAt).u32(clutAt + ((clutSize + 3) & ~3u));
    for (int c = 0; c < 3; ++c)
        v4.tag("curv").u32(0);
    for (int i = 0; i < 3; ++i)
        v4.u8(33);
    v4.zeros(13).u8(1).zeros(3);
    for (int i = 0; i < 33 * 33 * 33 * 3; ++i)
        v4.u8(uint32_t(gridPattern(i)));
    v4.pad4();
    for (int c = 0; c < 3; ++c)
        v4.tag("curv").u32(0);

    // Where each kind's bytes stand in its tag, and how many words it takes.
    struct Case {
        const char* what;
        QByteArray profile;
        int at;    // first byte of the entries in the tag (-1: where the grid's offset says)
        int count; // entries
        int kind;  // 1 input tables, 0 grid, 2 output tables
    } const cases[] = {
        {"lut8 input tables", profileWith("A2B0", tables, sig("RGB "), sig("XYZ ")), 48, 3 * 256, 1},
        {"lut8 grid", profileWith("A2B0", wide, sig("RGB "), sig("XYZ ")), 48 + 3 * 256, 33 * 33 * 33 * 3, 0},
        {"lut8 output tables", profileWith("A2B0", tables, sig("RGB "), sig("XYZ ")), 48 + 3 * 256 + 24, 3 * 256,
         2},
        {"8-bit grid of a version 4 table", profileWith("A2B0", v4, sig("RGB "), sig("XYZ "), 0x04200000),
         -1, 33 * 33 * 33 * 3, 0},
    };
    for (const Case& c : cases) {
        const cProfile::ptr_t p = load(c.profile);
        ASSERT_TRUE(p) << c.what;
        const cLUT* read = p->Tag<cLUT>(Sig("A2B0"));
        ASSERT_TRUE(read) << c.what;
        ASSERT_TRUE(c.kind == 0 || (read->flags & (c.kind == 1 ? cLUT::Curves1 : cLUT::Curves2))) << c.what;
        int wrong = 0, first = -1;
        // Every word, as many tables as it takes.
        for (int start = 0; start < 65536; start += c.count) {
            cLUT lut(*read);
            for (int i = 0; i < c.count; ++i) {
                const uint16_t word = uint16_t(std::min(start + i, 65535));
                if (c.kind == 0)
                    lut.grid[size_t(i)] = word;
                else
                    (c.kind == 1 ? lut.curves1 : lut.curves2)[i / 256].table[size_t(i % 256)] = word;
            }
            cProfile copy(*p);
            copy.SetLUT(Sig("A2B0"), lut);
            const QByteArray tag = tagBytes(save(copy), Sig("A2B0"));
            // A version 4 table's grid stands where its offset says, behind
            // its 16 point counts and its precision (1: bytes).
            int at = c.at;
            if (c.at < 0) {
                ASSERT_GE(tag.size(), 32) << c.what;
                at = int(qFromBigEndian<quint32>(tag.constData() + 24)) + 20;
                ASSERT_GE(tag.size(), at) << c.what;
                ASSERT_EQ(int(tag[at - 4]), 1) << c.what;
            }
            ASSERT_GE(tag.size(), at + c.count) << c.what;
            for (int i = 0; i < c.count; ++i) {
                const int word = std::min(start + i, 65535);
                const long nearest = std::lround(word * 255.0 / 65535.0);
                if (uint8_t(tag[at + i]) != nearest && wrong++ == 0)
                    first = word;
            }
        }
        EXPECT_EQ(wrong, 0) << c.what << ": the first word written off its nearest byte is " << first;
    }
}

TEST(LUTTags, XYZProfileWritesIdentityLut16Tags)
{
    cProfile::ptr_t xyz = CreateXYZProfile();
    const QByteArray bytes = save(*xyz);
    for (uint32_t s : {Sig("A2B0"), Sig("B2A0"), Sig("pre0")}) {
        const QByteArray t = tagBytes(bytes, s);
        ASSERT_EQ(t.size(), 12 + 36 + 4 + 3 * 2 * 2 * 2) << s;
        EXPECT_EQ(qFromBigEndian<quint32>(t.constData()), Sig("mft2"));
        EXPECT_EQ(uint8_t(t[8]), 3);
        EXPECT_EQ(uint8_t(t[9]), 3);
        EXPECT_EQ(uint8_t(t[10]), 0);
        EXPECT_EQ(qFromBigEndian<quint32>(t.constData() + 12), 0x10000u);
        EXPECT_EQ(qFromBigEndian<quint16>(t.constData() + 48), 2);
        EXPECT_EQ(qFromBigEndian<quint16>(t.constData() + 54), 0xFFFF);
    }
    EXPECT_EQ(qFromBigEndian<quint32>(tagBytes(bytes, Sig("desc")).constData()), Sig("desc"));
    EXPECT_EQ(qFromBigEndian<quint32>(tagBytes(bytes, Sig("cprt")).constData()), Sig("text"));
}

TEST(BuiltinProfiles, SRGB)
{
    cProfile::ptr_t srgb = CreateSRGBProfile();
    const sCIEXYZ* r = srgb->Tag<sCIEXYZ>(Sig("rXYZ"));
    const sCIEXYZ* g = srgb->Tag<sCIEXYZ>(Sig("gXYZ"));
    const sCIEXYZ* b = srgb->Tag<sCIEXYZ>(Sig("bXYZ"));
    EXPECT_NEAR(r->X, 0.4359, 2e-4);
    EXPECT_NEAR(r->Y, 0.2224, 2e-4);
    EXPECT_NEAR(g->Y, 0.7170, 2e-4);
    EXPECT_NEAR(b->Z, 0.7138, 2e-4);
    EXPECT_NEAR(r->X + g->X + b->X, 0.9642, 1e-4);
    EXPECT_NEAR(r->Z + g->Z + b->Z, 0.8249, 1e-4);
    EXPECT_NEAR(srgb->mediaWhitePoint.X, 0.9502, 2e-4);
    EXPECT_NEAR(srgb->mediaWhitePoint.Z, 1.0883, 2e-4);
    EXPECT_EQ(*srgb->Tag<QString>(Sig("desc")), "sRGB IEC61966-2.1");
    EXPECT_EQ(srgb->Tag<cToneCurve>(Sig("rTRC"))->type, 4);
    EXPECT_EQ(srgb->Tag<cToneCurve>(Sig("rTRC"))->table.size(), 1024u);
}

TEST(BuiltinProfiles, NamesAndTags)
{
    sCIExyY d50;
    XYZToxyY(D50XYZ, d50);
    EXPECT_EQ(*CreateLabProfile(&d50)->Tag<QString>(Sig("desc")), "Lab D50 identity");
    EXPECT_EQ(*CreateGrayProfile(&d50, nullptr)->Tag<QString>(Sig("desc")), "Gray D50 virtual profile");
    cProfile::ptr_t gray = CreateGrayProfile(nullptr, nullptr);
    EXPECT_EQ(*gray->Tag<QString>(Sig("desc")), "Gray virtual profile");
    EXPECT_EQ(gray->Tags().size(), 3u);
    const sCIExyY primaries[3] = {{0.64f, 0.33f, 1}, {0.3f, 0.6f, 1}, {0.15f, 0.06f, 1}};
    cProfile::ptr_t rgb = CreateVirtualRGBProfile(nullptr, primaries, nullptr);
    EXPECT_TRUE(rgb->HasTag(Sig("chrm")));
    EXPECT_FALSE(rgb->HasTag(Sig("wtpt")));
    EXPECT_FALSE(rgb->HasTag(Sig("rXYZ")));
    EXPECT_EQ(rgb->mediaWhitePoint.X, 0.9642f);
    const sCIExyY odd{0.1f, 0.1f, 1};
    EXPECT_EQ(*CreateVirtualRGBProfile(&odd, nullptr, nullptr)->Tag<QString>(Sig("desc")), "RGB virtual profile");
}

// Each table tag takes the table types of its direction. A lutBtoA under a
// signature from the device to the connection space (or a lutAtoB under one
// towards the device, or the gamut's) holds its stages in the other order:
// Little CMS reads no table there, and builds no conversion through an A2B0
// of the wrong direction though the matrix and curves are there. The reader
// leaves such a tag out in words, so that a picture is not converted (nor its
// profile written on as usable) where other readers refuse it. The preview
// tables go from the connection space to itself, and the format lets them
// take either (Little CMS reads a lutBtoA alone there).
TEST(LUTTags, EachTableTagTakesTheTypesOfItsDirection)
{
    const auto identity = [](const char* type) {
        Bytes b;
        b.tag(type).u8(3).u8(3).u16(0).u32(32).u32(0).u32(0).u32(0).u32(0);
        for (int i = 0; i < 3; ++i)
            b.tag("curv").u32(0);
        return b;
    };
    const auto xyz = [](double x, double y, double z) { return Bytes().tag("XYZ ").s15(x).s15(y).s15(z); };
    IccBuilder shaper;
    shaper.add("wtpt", xyz(0.9642, 1.0, 0.8249)).add("rXYZ", xyz(0.4361, 0.2225, 0.0139));
    shaper.add("gXYZ", xyz(0.3851, 0.7169, 0.0971)).add("bXYZ", xyz(0.1431, 0.0606, 0.7141));
    for (const char* curve : {"rTRC", "gTRC", "bTRC"})
        shaper.add(curve, Bytes().tag("curv").u32(1).u16(0x0233));
    LcmsProfile srgb(cmsCreate_sRGBProfile());

    int leftOut = 0;
    for (const char* signature : {"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "gamt", "pre0", "pre1", "pre2"})
        for (const char* type : {"mAB ", "mBA "}) {
            SCOPED_TRACE(std::string(signature) + " of type " + type);
            const QByteArray bytes = IccBuilder(shaper).add(signature, identity(type)).build();
            LcmsProfile lcms = lcmsOpen(bytes);
            ASSERT_TRUE(lcms);
            const bool lcmsReads = cmsReadTag(lcms.get(), cmsTagSignature(sig(signature))) != nullptr;
            const bool preview = signature[0] == 'p';
            if (preview) {
                EXPECT_EQ(lcmsReads, type[1] == 'B');
            }
            const bool fits = preview || lcmsReads;
            cProfile::ptr_t p = load(bytes);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->HasTag(sig(signature)), fits);
            if (!fits) {
                ++leftOut;
                EXPECT_EQ(p->LoadDamage(), QStringList{QStringLiteral("its %1 tag is of type '%2', which that tag "
                                                                      "does not take")
                                                           .arg(QLatin1String(signature), QLatin1String(type, 3))});
            }
            const LcmsTransform toSRGB(
                cmsCreateTransform(lcms.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
            EXPECT_EQ(InputProblem(*p).isEmpty(), bool(toSRGB)) << InputProblem(*p).toStdString();
        }
    EXPECT_EQ(leftOut, 7) << "three device-to-connection tables of lutBtoA, four of lutAtoB";
}

} // namespace LUTTagsTestFile
