// Profiles from image files are hostile data. Every malformed profile here
// must fail to load (or load without the damaged tag, which is told) with no
// crash, no read outside the data (ASan) and no allocation far beyond the
// input's size; a profile without a tag its conversion reads is refused for
// it (InputProblem), as Little CMS builds no transform from it.

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/profile/Profile.h"
#include "cmm/transform/ProfileUse.h"
#include "tests/cmm/common/IccBuilder.h"
#include "tests/cmm/common/Lcms.h"

#include <QDir>
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

// The largest single allocation of the test program, for the memory bound.
static std::atomic<size_t> largestAllocation{0};

void* operator new(size_t size)
{
    size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size))
        ;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

struct Outcome {
    bool loaded;
    size_t largest;
    int criticals; // critical messages logged while loading
};

Outcome tryLoad(const QByteArray& bytes)
{
    const Pelor::Test::LogCapture log;
    largestAllocation = 0;
    cProfile p;
    const bool ok = p.LoadFromMemory(bytes.constData(), bytes.size());
    return {ok, largestAllocation.load(), int(log.criticals().size())};
}

Bytes lut16(int inputs, int outputs, int points, int inEntries, int outEntries, qint64 gridValues)
{
    Bytes b;
    b.tag("mft2").u8(uint32_t(inputs)).u8(uint32_t(outputs)).u8(uint32_t(points)).u8(0);
    for (int i = 0; i < 9; ++i)
        b.s15(i % 4 == 0 ? 1.0 : 0.0);
    b.u16(uint32_t(inEntries)).u16(uint32_t(outEntries));
    for (qint64 i = 0; i < qint64(inputs) * inEntries + gridValues + qint64(outputs) * outEntries; ++i)
        b.u16(uint32_t(i * 37) & 0xFFFF);
    return b;
}

Bytes lut8(int inputs, int outputs, int points, qint64 gridValues)
{
    Bytes b;
    b.tag("mft1").u8(uint32_t(inputs)).u8(uint32_t(outputs)).u8(uint32_t(points)).u8(0);
    for (int i = 0; i < 9; ++i)
        b.s15(i % 4 == 0 ? 1.0 : 0.0);
    for (qint64 i = 0; i < qint64(inputs) * 256 + gridValues + qint64(outputs) * 256; ++i)
        b.u8(uint32_t(i) & 0xFF);
    return b;
}

Bytes mAB(int inputs, int outputs, const Bytes& clut, uint32_t clutOffset = 32)
{
    Bytes b;
    b.tag("mAB ").u8(uint32_t(inputs)).u8(uint32_t(outputs)).u16(0);
    b.u32(0).u32(0).u32(0).u32(clutOffset).u32(0);
    return b.raw(clut.data);
}

Bytes clutHeader(std::initializer_list<int> points, int precision)
{
    Bytes b;
    int n = 0;
    for (int p : points) {
        b.u8(uint32_t(p));
        ++n;
    }
    b.zeros(16 - n).u8(uint32_t(precision)).zeros(3);
    return b;
}

QByteArray withTag(const char* s, const Bytes& body, uint32_t space = sig("RGB "), uint32_t pcs = sig("XYZ "))
{
    IccBuilder b;
    b.colorSpace = space;
    b.pcs = pcs;
    b.add("wtpt", xyzTag(0.9642, 1, 0.8249));
    b.add(s, body);
    return b.build();
}

} // namespace

struct HostileCase {
    const char* name;
    QByteArray bytes;
    // A damaged tag: the profile loads without it, the damage told (and, for
    // a tag the conversion of its colours reads, the profile is refused for
    // it in those words); every other case fails to load.
    const char* leftOut = nullptr;
};

// Whether the conversion of a profile's colours reads the tag.
bool conversionReads(const char* tag)
{
    for (const char* t : {"A2B0", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"})
        if (QByteArray(tag) == t)
            return true;
    return false;
}

TEST(HostileProfiles, AreRefusedWithinBoundedMemory)
{
    std::vector<HostileCase> cases;
    {
        IccBuilder b;
        b.add("wtpt", xyzTag(0.9, 1, 0.8));
        b.headerSize = 127;
        cases.push_back({"header size 127", b.build()});
        b.headerSize = -1;
        b.tagCount = 0x7FFFFFFF;
        b.headerSize = 0xFFFFFFFF;
        cases.push_back({"tag count 2^31-1", b.build()});
        b.tagCount = 0x10000000;
        cases.push_back({"tag count 2^28 under a 4 GiB header size", b.build()});
        b.tagCount = 0x80000000;
        cases.push_back({"negative tag count", b.build()});
        b.tagCount = -1;
        b.headerSize = -1;
        b.tags[0].size = 0xFFFFFFF0;
        cases.push_back({"tag size 4 GiB", b.build(), "wtpt"});
        b.tags[0].size = 0x200;
        b.tags[0].offset = 0xFFFFFF00;
        cases.push_back({"tag offset + size wraps 32 bits", b.build(), "wtpt"});
        b.tags[0].offset = 100;
        b.tags[0].size = -1;
        cases.push_back({"tag offset inside the header", b.build(), "wtpt"});
        b.tags[0].offset = -1;
        b.tags[0].size = 0;
        cases.push_back({"tag size 0", b.build(), "wtpt"});
    }
    cases.push_back({"curve of 65535 entries without data", withTag("rTRC", Bytes().tag("curv").u32(0xFFFF).u16(1)),
                     "rTRC"});
    cases.push_back({"curve of 65536 entries", withTag("rTRC", Bytes().tag("curv").u32(0x10000)), "rTRC"});
    cases.push_back({"para type 7", withTag("rTRC", Bytes().tag("para").u16(7).u16(0).s15(1)), "rTRC"});
    cases.push_back({"para without parameters", withTag("rTRC", Bytes().tag("para").u16(4).u16(0)), "rTRC"});
    cases.push_back({"XYZ of 4 bytes", withTag("bXYZ", Bytes().tag("XYZ ").u32(0)), "bXYZ"});
    cases.push_back({"text claiming 4 GiB", withTag("desc", Bytes().tag("desc").u32(0xFFFFFFFF).u8('a')), "desc"});
    cases.push_back({"chrm of 5 channels", withTag("chrm", Bytes().tag("chrm").u16(5).u16(0).zeros(40)), "chrm"});
    cases.push_back({"wrong type for a curve", withTag("gTRC", xyzTag(1, 1, 1)), "gTRC"});
    cases.push_back({"zero type signature", withTag("gTRC", Bytes().u32(0).u32(0).u32(0)), "gTRC"});
    cases.push_back({"lut16 with 20 input channels", withTag("A2B0", lut16(20, 3, 2, 2, 2, 0)), "A2B0"});
    cases.push_back({"lut16 with 0 output channels", withTag("A2B0", lut16(3, 0, 2, 2, 2, 0)), "A2B0"});
    cases.push_back({"lut16 with a 2-input grid", withTag("A2B0", lut16(2, 3, 17, 2, 2, 17 * 17 * 3)), "A2B0"});
    cases.push_back({"lut16 with a 9-input grid", withTag("A2B0", lut16(9, 3, 2, 2, 2, 512 * 3)), "A2B0"});
    cases.push_back({"lut16 grid of 255^8 points without data", withTag("A2B0", lut16(8, 16, 255, 2, 2, 0)), "A2B0"});
    {
        Bytes cut = lut16(16, 16, 0, 65535, 65535, 0);
        cut.data.truncate(60);
        cases.push_back({"lut16 tables of 65535 entries without data", withTag("A2B0", cut), "A2B0"});
    }
    cases.push_back({"lut8 with 20 input channels", withTag("A2B0", lut8(20, 3, 2, 0)), "A2B0"});
    cases.push_back({"lut8 with 120 grid points", withTag("A2B0", lut8(3, 3, 120, 120 * 120 * 120 * 3)), "A2B0"});
    cases.push_back({"mAB CLUT of precision 3", withTag("A2B0", mAB(3, 3, clutHeader({2, 2, 2}, 3))), "A2B0"});
    cases.push_back({"mAB CLUT header cut short", withTag("A2B0", mAB(3, 3, Bytes().u8(2).u8(2))), "A2B0"});
    cases.push_back({"mAB CLUT of 255^8 points", withTag("A2B0", mAB(8, 3, clutHeader({255, 255, 255, 255, 255, 255, 255, 255}, 2))),
                     "A2B0"});
    cases.push_back({"mAB CLUT with a 2-input grid", withTag("A2B0", mAB(2, 3, clutHeader({9, 9}, 2))), "A2B0"});
    cases.push_back({"mAB CLUT offset beyond the data", withTag("A2B0", mAB(3, 3, clutHeader({2, 2, 2}, 2), 0x7FFFFFF0)),
                     "A2B0"});
    cases.push_back({"mAB with 0 input channels", withTag("A2B0", mAB(0, 3, clutHeader({2}, 2))), "A2B0"});
    cases.push_back({"mAB with 17 output channels", withTag("A2B0", mAB(3, 17, clutHeader({2, 2, 2}, 2))), "A2B0"});
    // A lut8 or lut16 table without a grid takes no device values into the
    // connection space, nor does a lut16 of 1-entry tables; a tag given
    // fewer bytes than a type's signature and reserved field is none.
    cases.push_back({"lut16 from CMYK to Lab without a grid", withTag("A2B0", lut16(4, 3, 0, 2, 2, 0), sig("CMYK"), sig("Lab ")),
                     "A2B0"});
    cases.push_back({"lut16 from RGB to Lab without a grid", withTag("A2B0", lut16(3, 3, 0, 2, 2, 0), sig("RGB "), sig("Lab ")),
                     "A2B0"});
    cases.push_back({"lut8 from RGB to XYZ without a grid", withTag("A2B0", lut8(3, 3, 0, 0)), "A2B0"});
    cases.push_back({"lut16 input tables of 1 entry", withTag("A2B0", lut16(3, 3, 2, 1, 2, 8 * 3)), "A2B0"});
    cases.push_back({"lut16 output tables of 1 entry", withTag("A2B0", lut16(3, 3, 2, 2, 1, 8 * 3)), "A2B0"});
    for (const char* tag : {"rTRC", "desc"}) {
        IccBuilder b;
        b.add("wtpt", xyzTag(0.9642, 1, 0.8249));
        b.add(tag, Bytes().tag("curv").u32(1).u16(256));
        b.tags.back().size = 4;
        cases.push_back({tag[0] == 'r' ? "a curve given 4 bytes in the directory" : "a text given 4 bytes in the "
                                                                                    "directory",
                         b.build(), tag});
    }

    for (const HostileCase& c : cases) {
        const Outcome o = tryLoad(c.bytes);
        EXPECT_EQ(o.loaded, c.leftOut != nullptr) << c.name;
        EXPECT_LT(o.largest, size_t(1) << 20) << c.name;
        if (c.leftOut) {
            cProfile p;
            ASSERT_TRUE(p.LoadFromMemory(c.bytes.constData(), c.bytes.size())) << c.name;
            EXPECT_FALSE(p.HasTag(sig(c.leftOut))) << c.name;
            ASSERT_EQ(p.LoadDamage().size(), 1) << c.name;
            EXPECT_TRUE(p.LoadDamage().front().startsWith(QStringLiteral("its %1 tag").arg(QLatin1String(c.leftOut))))
                << p.LoadDamage().front().toStdString();
            ASSERT_TRUE(p.TagDamage(sig(c.leftOut))) << c.name;
            EXPECT_EQ(*p.TagDamage(sig(c.leftOut)), p.LoadDamage().front()) << c.name;
            if (conversionReads(c.leftOut)) {
                EXPECT_EQ(InputProblem(p).toStdString(), p.LoadDamage().front().toStdString())
                    << c.name << ": refused for the conversion in the damage's words";
            }
        }
    }
}

// A table without a grid between spaces of one kind is the identity form
// of XYZ and Lab profiles (our own write it so): it loads.
TEST(HostileProfiles, ATableWithoutAGridBetweenSpacesOfOneKindLoads)
{
    for (const uint32_t space : {sig("XYZ "), sig("Lab ")}) {
        const QByteArray bytes = withTag("A2B0", lut16(3, 3, 0, 2, 2, 0), space, space);
        cProfile p;
        EXPECT_TRUE(p.LoadFromMemory(bytes.constData(), bytes.size()));
        EXPECT_TRUE(p.LoadDamage().isEmpty());
    }
}

TEST(HostileProfiles, MlucWithAHugeRecordCountReadsAsEmptyText)
{
    const QByteArray bytes = withTag("desc", Bytes().tag("mluc").u32(0xFFFFFFFF).u32(12).u16(0x656E).u16(0x5553).u32(0x7FFFFFFF).u32(28));
    largestAllocation = 0;
    cProfile p;
    ASSERT_TRUE(p.LoadFromMemory(bytes.constData(), bytes.size()));
    EXPECT_TRUE(p.Tag<QString>(Sig("desc"))->isEmpty());
    EXPECT_LT(largestAllocation.load(), size_t(1) << 20);
}

// Whether Little CMS builds the perceptual conversion of the profile's
// colours to Lab from the bytes.
bool lcmsConverts(const QByteArray& bytes, uint32_t space)
{
    const LcmsProfile profile = lcmsOpen(bytes);
    if (!profile)
        return false;
    const LcmsProfile lab(cmsCreateLab4Profile(nullptr));
    const cmsUInt32Number format = space == sig("CMYK") ? TYPE_CMYK_16 : space == sig("GRAY") ? TYPE_GRAY_16
                                                                                            : TYPE_RGB_16;
    const LcmsTransform t(cmsCreateTransform(profile.get(), format, lab.get(), TYPE_Lab_DBL, INTENT_PERCEPTUAL,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    return bool(t);
}

// A profile cut short: its header and directory whole, it loads, the tags
// the cut leaves outside its data told; it is used where Little CMS builds
// the conversion of its colours (a cut in the texts after its curves leaves
// it whole for that), and a refusal says why.
TEST(HostileProfiles, EveryTruncationOfARealProfileIsUsedWhereLittleCmsUsesIt)
{
    // A matrix-shaper profile and a table-based CMYK one.
    for (const QByteArray& full : {readAll(systemProfile("sRGB.icc")), readAll(QStringLiteral(PELOR_CMYK_PROFILE))}) {
        if (full.isEmpty())
            GTEST_SKIP() << "no sRGB.icc";
        const uint32_t space = qFromBigEndian<quint32>(full.constData() + 16);
        const uint32_t count = qFromBigEndian<quint32>(full.constData() + 128);
        // The profile's data ends with its last tag.
        qint64 end = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const qint64 o = qFromBigEndian<quint32>(full.constData() + 136 + 12 * i);
            const qint64 s = qFromBigEndian<quint32>(full.constData() + 140 + 12 * i);
            end = std::max(end, o + s);
        }
        // Every length of a small profile; about 3000 lengths of a large one,
        // with every length of the header and tag directory.
        const int step = std::max(1, int(full.size() / 3000)) * Pelor::Test::sweepStride(7);
        const int directoryEnd = int(132 + 12 * count);
        int used = 0, refused = 0;
        for (int length = 0; length < full.size(); length += length < directoryEnd ? 1 : step) {
            const QByteArray cut = full.left(length);
            const Outcome o = tryLoad(cut);
            EXPECT_LT(o.largest, size_t(1) << 20);
            EXPECT_EQ(o.loaded, length >= directoryEnd) << length;
            if (!o.loaded) {
                EXPECT_GT(o.criticals, 0) << "a refusal without a word, at " << length << " bytes";
                continue;
            }
            cProfile p;
            ASSERT_TRUE(p.LoadFromMemory(cut.constData(), cut.size()));
            const QString problem = InputProblem(p);
            EXPECT_EQ(problem.isEmpty(), lcmsConverts(cut, space)) << length << ": " << problem.toStdString();
            (problem.isEmpty() ? used : refused)++;
            EXPECT_EQ(p.LoadDamage().isEmpty(), length >= end) << "the cut told, at " << length << " bytes";
        }
        EXPECT_GT(refused, 0);
        EXPECT_GT(used, 0);
        EXPECT_TRUE(tryLoad(full).loaded);
    }
}

TEST(HostileProfiles, RandomDamageNeverCrashes)
{
    std::vector<QByteArray> seeds;
    for (const char* name : {"sRGB.icc", "Gray.icc", "ITULab.icc", "compatibleWithAdobeRGB1998.icc"}) {
        const QByteArray b = readAll(systemProfile(name));
        if (!b.isEmpty())
            seeds.push_back(b);
    }
    seeds.push_back(withTag("A2B0", lut16(3, 3, 5, 16, 16, 125 * 3)));
    seeds.push_back(withTag("A2B0", lut8(4, 3, 5, 625 * 3), sig("CMYK"), sig("Lab ")));
    seeds.push_back(withTag("B2A0", mAB(3, 3, clutHeader({3, 3, 3}, 1).raw(QByteArray(81, 'x'))), sig("RGB "), sig("Lab ")));
    // Thousands of refusals: their messages would dominate the run time.
    QLoggingCategory::setFilterRules(QStringLiteral("lib.cmm.critical=false"));
    std::mt19937 rng(12345);
    for (const QByteArray& seed : seeds) {
        for (int n = 0; n < 3000; n += Pelor::Test::sweepStride(5)) {
            QByteArray damaged = seed;
            const int flips = 1 + int(rng() % 8);
            for (int k = 0; k < flips; ++k) {
                const int at = int(rng() % uint32_t(damaged.size()));
                damaged[at] = char(rng());
            }
            if (rng() % 4 == 0)
                damaged.truncate(int(rng() % uint32_t(damaged.size())));
            const Outcome o = tryLoad(damaged);
            ASSERT_LT(o.largest, size_t(64) << 20);
        }
    }
    QLoggingCategory::setFilterRules(QString());
}

TEST(HostileProfiles, ZeroWhitesAndPrimariesAreRefusedOrNeutral)
{
    // A zero media white point loads; its adaptation falls back to identity.
    IccBuilder b;
    b.add("wtpt", xyzTag(0, 0, 0));
    cProfile p;
    const QByteArray bytes = b.build();
    ASSERT_TRUE(p.LoadFromMemory(bytes.constData(), bytes.size()));
    sMat3 m;
    p.GetAdaptationMatrix(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m[i][j], i == j ? 1.0f : 0.0f);

    const sCIExyY badWhite{0.3f, 0.0f, 1.0f};
    const sCIExyY primaries[3] = {{0.64f, 0.33f, 1}, {0.3f, 0.6f, 1}, {0.15f, 0.06f, 1}};
    EXPECT_FALSE(CreateVirtualRGBProfile(&badWhite, primaries, nullptr));
    const sCIExyY white{0.3127f, 0.329f, 1.0f};
    const sCIExyY zeroY[3] = {{0.64f, 0.0f, 1}, {0.3f, 0.6f, 1}, {0.15f, 0.06f, 1}};
    EXPECT_FALSE(CreateVirtualRGBProfile(&white, zeroY, nullptr));
    const sCIExyY same[3] = {{0.3f, 0.6f, 1}, {0.3f, 0.6f, 1}, {0.15f, 0.06f, 1}};
    EXPECT_FALSE(CreateVirtualRGBProfile(&white, same, nullptr));
    EXPECT_FALSE(CreateGrayProfile(&badWhite, nullptr));
    EXPECT_FALSE(CreateLabProfile(&badWhite));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The fuzzer's seeds and the system's profiles replayed through the fuzz
// harness (load, save, convert), so the normal and sanitizer runs cover it.
TEST(HostileProfiles, FuzzSeedsReplay)
{
    int replayed = 0;
    for (const char* folder : {PELOR_CMM_FUZZ_CORPUS, "/usr/share/color/icc", "/usr/share/color/icc/colord"}) {
        QDir dir(QString::fromUtf8(folder));
        for (const QString& name : dir.entryList(QDir::Files)) {
            const QByteArray bytes = readAll(dir.filePath(name));
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            ++replayed;
        }
    }
    EXPECT_GE(replayed, 4);
}
