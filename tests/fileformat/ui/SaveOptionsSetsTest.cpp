// The save option sets against the application's settings store: defaults
// written back by a fresh set, out-of-range and unknown codes replaced on
// reading and stored replaced, the values derived from colour model, depth
// and image size (TIFF strip budget worked out by hand in the cases), and
// the panel's ownership.

#include "fileformat/core/FileSaveOptionsBMP.h"
#include "fileformat/core/FileSaveOptionsHDR.h"
#include "fileformat/core/FileSaveOptionsJpeg.h"
#include "fileformat/core/FileSaveOptionsPDF.h"
#include "fileformat/core/FileSaveOptionsPNG.h"
#include "fileformat/core/FileSaveOptionsPSD.h"
#include "fileformat/core/FileSaveOptionsPelor.h"
#include "fileformat/core/FileSaveOptionsSVG.h"
#include "fileformat/core/FileSaveOptionsTGA.h"
#include "fileformat/core/FileSaveOptionsTiff.h"
#include "fileformat/core/FileSaveOptionsWebp.h"
#include "fileformat/core/FileFormatBase.h"
#include "tests/fileformat/ApplicationEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace SaveOptionsSetsTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::Test::clearOptionsGroup;
using Pelor::Test::optionsGroup;

// The comma expression calls the environment function while this file's statics are initialised
// and throws its result away; the stored true only gives the call a place to stand. Some tests
// below build panels, which are widgets, and Qt needs its application object before the first
// widget.
const bool kEnvironment = (Pelor::Test::formatApplicationEnvironment(), true);

// Twelve bits set, passed as the features a format can keep. A case that must withhold one clears
// its bit, as the BMP test does with 0x4 for alpha.
constexpr uint32_t kAll = 0xFFF;

// Owns one set through the shared base pointer type and hands out its concrete type. The set's
// class is deduced from the constructor argument, so `Held jpeg(new FileSaveOptionsJpeg(...))`
// needs no template argument. The downcast is unchecked; it holds because ptr is filled from a
// Set* and must not be reseated with another kind.
template <class Set>
struct Held {
    explicit Held(Set* set) : ptr(set) {}
    Set* operator->() const { return static_cast<Set*>(ptr.get()); }
    FileSaveOptionsPtr ptr;
};

TEST(FileSaveOptions, FreshSetsWriteTheirDefaults)
{
    // Emptied first because a set takes stored values over its defaults, so anything left in the
    // group would be read in their place.
    clearOptionsGroup(QStringLiteral("Fresh"));
    {
        // The seven sets share one section name and stay apart by their own subgroup, such as
        // Fresh/Jpeg and Fresh/Webp.
        Held jpeg(new FileSaveOptionsJpeg(nullptr, 2, -1, kAll, 0, QStringLiteral("Fresh"), false));
        Held webp(new FileSaveOptionsWebp(nullptr, 2, -1, kAll, 0, QStringLiteral("Fresh"), false));
        Held tiff(new FileSaveOptionsTiff(nullptr, 2, -1, 10, 10, kAll, 0, QStringLiteral("Fresh"), false));
        Held bmp(new FileSaveOptionsBMP(nullptr, 2, -1, kAll, 0, QStringLiteral("Fresh"), false));
        Held tga(new FileSaveOptionsTGA(nullptr, 2, -1, kAll, 0, QStringLiteral("Fresh"), false));
        Held psd(new FileSaveOptionsPSD(nullptr, 2, -1, kAll, 0, QStringLiteral("Fresh"), 1, false));
        Held pelor(new FileSaveOptionsPelor(nullptr, 2, -1, kAll, 0, QStringLiteral("Fresh"), false));
        EXPECT_EQ(jpeg->m_quality, 90u);
        EXPECT_EQ(webp->m_quality, 75u);
        EXPECT_FALSE(webp->m_lossless);
        EXPECT_EQ(tiff->m_quality, 100u);
        EXPECT_EQ(tiff->m_compression, 1);
        EXPECT_EQ(tiff->m_byteOrder, 0x4949);
        EXPECT_EQ(tiff->m_planar, 1);
        EXPECT_EQ(pelor->m_planeCodec, 2);
        EXPECT_TRUE(pelor->m_writePreview);
        // The bits add up to 0xE5C, against 0x25C for PSD below: the same five plus 0x400 and
        // 0x800. The other bits of kAll are offered to both sets but stay off by default.
        EXPECT_EQ(pelor->m_usedFeatures, 0x8u | 0x10 | 0x40 | 0x800 | 0x4 | 0x200 | 0x400);
        EXPECT_EQ(psd->m_usedFeatures, 0x4u | 0x8 | 0x10 | 0x40 | 0x200);
    }
    const struct {
        const char* group;
        const char* key;
        QVariant value;
    } kWritten[] = {
        {"Fresh/Jpeg", "Quality", 90},        {"Fresh/Jpeg", "UsedExif", true},
        {"Fresh/Webp", "Quality", 75},        {"Fresh/Webp", "Lostless", false},
        {"Fresh/Tiff", "Compression", 1},     {"Fresh/Tiff", "Format", 18761},
        {"Fresh/Tiff", "Planar", 1},          {"Fresh/Tiff", "Division", 0},
        {"Fresh/Tiff", "TileWidth", 64},      {"Fresh/Tiff", "RowsPerStrip", 20},
        {"Fresh/Tiff", "UsedLayers", false},  {"Fresh/BMP", "Compress", false},
        {"Fresh/TGA", "Packed", false},       {"Fresh/PSD", "UsedDocPaths", true},
        {"Fresh/Pelor", "UsedProfile", true},
    };
    // By now the block above has released the sets, so these checks see what is left in the store
    // and not a live object's members.
    for (const auto& entry : kWritten) {
        const auto group = optionsGroup(QLatin1String(entry.group));
        // A missing key would otherwise turn up below as a puzzling comparison with an empty text.
        ASSERT_TRUE(group.contains(QLatin1String(entry.key))) << entry.group << " " << entry.key;
        // Both sides are compared as text, so the number 90 and a stored "90" agree whichever type
        // the store hands back. The byte order 0x4949 asserted above is the 18761 listed here.
        EXPECT_EQ(group.value(QLatin1String(entry.key)).toString(), entry.value.toString())
            << entry.group << " " << entry.key;
    }
}

// A stored value, the value the set reads and the value written back.
struct StoredCase {
    const char* group;
    const char* key;
    QVariant stored;
    // Serves twice: as the value the set must read and as the value the store must hold
    // afterwards.
    long long expected;
};

// Builds the set for the case's group over the seeded section and returns the member the key
// feeds. Jpeg, Webp and PNG have one tested key each, so the key is not looked at for them; TIFF
// has four and picks by key.
long long readBack(const StoredCase& c)
{
    const QString section = QStringLiteral("Stored");
    const QString group = QLatin1String(c.group);
    if (group == QLatin1String("Jpeg")) {
        Held s(new FileSaveOptionsJpeg(nullptr, 2, -1, kAll, 0, section, false));
        return s->m_quality;
    }
    if (group == QLatin1String("Webp")) {
        Held s(new FileSaveOptionsWebp(nullptr, 2, -1, kAll, 0, section, false));
        return s->m_quality;
    }
    if (group == QLatin1String("PNG")) {
        Held s(new FileSaveOptionsPNG(nullptr, 2, -1, kAll, 0, section, false));
        return s->m_compression;
    }
    // Reached by elimination: a group name not compared above also gets a TIFF set, so a new
    // format needs its own branch.
    Held s(new FileSaveOptionsTiff(nullptr, 2, -1, 8, 8, kAll, 0, section, false));
    const QString key = QLatin1String(c.key);
    if (key == QLatin1String("Quality"))
        return s->m_quality;
    if (key == QLatin1String("Compression"))
        return s->m_compression;
    if (key == QLatin1String("Planar"))
        return s->m_planar;
    // Stands for Format, and for a key without a line of its own above.
    return s->m_byteOrder;
}

class StoredValues : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredValues, AreReplacedOnReadingAndStoredReplaced)
{
    const StoredCase& c = GetParam();
    clearOptionsGroup(QStringLiteral("Stored"));
    const QString group = QStringLiteral("Stored/") + QLatin1String(c.group);
    optionsGroup(group).setValue(QLatin1String(c.key), c.stored);
    // Has to come before the store is read again, since building the set is what replaces the
    // value. A stored Jpeg quality of 150 is read as 100 here and must be found as 100 below.
    EXPECT_EQ(readBack(c), c.expected);
    // Text that is no number converts to 0, so a "junk" left in place would fail against an
    // expected 90.
    EXPECT_EQ(optionsGroup(group).value(QLatin1String(c.key)).toLongLong(), c.expected);
}

// Quality and PNG numbers out of range go to the nearer end (12 to 9, -3 to 0), while text that is
// no number takes the default (90, 75, 100 or 6). "4000000000" does not fit a signed 32-bit
// integer and must still count as too large, giving 9. TIFF codes are not clamped: unknown ones
// fall back to 1, or 0x4949 for the byte order, and 32946 is replaced by 8. 65541 is 65536 + 5, so
// cutting it to 16 bits would wrongly accept it as 5.
INSTANTIATE_TEST_SUITE_P(
    FileSaveOptions, StoredValues,
    ::testing::Values(StoredCase{"Jpeg", "Quality", 150, 100}, StoredCase{"Jpeg", "Quality", 500, 100},
                      StoredCase{"Jpeg", "Quality", -5, 0}, StoredCase{"Jpeg", "Quality", "junk", 90},
                      StoredCase{"Jpeg", "Quality", 37, 37}, StoredCase{"Webp", "Quality", 101, 100},
                      StoredCase{"Webp", "Quality", 0, 0}, StoredCase{"PNG", "Compression", 12, 9},
                      StoredCase{"PNG", "Compression", -3, 0}, StoredCase{"PNG", "Compression", "junk", 6},
                      StoredCase{"PNG", "Compression", "", 6}, StoredCase{"PNG", "Compression", "4000000000", 9},
                      StoredCase{"Webp", "Quality", "junk", 75}, StoredCase{"Tiff", "Quality", "junk", 100},
                      StoredCase{"Tiff", "Quality", 150, 100},
                      StoredCase{"Tiff", "Compression", 32946, 8}, StoredCase{"Tiff", "Compression", 6, 1},
                      StoredCase{"Tiff", "Compression", 32773, 32773}, StoredCase{"Tiff", "Compression", 5, 5},
                      StoredCase{"Tiff", "Compression", -1, 1}, StoredCase{"Tiff", "Compression", 65541, 1},
                      StoredCase{"Tiff", "Format", 0, 0x4949}, StoredCase{"Tiff", "Format", 0x4D4D, 0x4D4D},
                      StoredCase{"Tiff", "Planar", 0, 1}, StoredCase{"Tiff", "Planar", 3, 1},
                      StoredCase{"Tiff", "Planar", 2, 2}));

TEST(FileSaveOptions, JpegNeverKeepsAlphaAndWebpAlwaysDoes)
{
    clearOptionsGroup(QStringLiteral("Alpha"));
    optionsGroup(QStringLiteral("Alpha/Jpeg")).setValue(QStringLiteral("UsedAlpha"), true);
    Held jpeg(new FileSaveOptionsJpeg(nullptr, 2, -1, kAll, 0, QStringLiteral("Alpha"), false));
    // The stored true and the alpha bit in kAll both ask for alpha, and the set still drops it.
    EXPECT_EQ(jpeg->m_usedFeatures & Alpha, 0u);
    Held webp(new FileSaveOptionsWebp(nullptr, 2, -1, kAll, 0, QStringLiteral("Alpha"), false));
    // Nothing was stored for Webp, so the bit comes from the set itself.
    EXPECT_EQ(webp->m_usedFeatures & Alpha, uint32_t(Alpha));
    const struct {
        int model;
        int colorSpace;
    } kSpaces[] = {{1, 1}, {2, 2}, {3, 4}, {4, 2}, {0, 2}};
    // Model 3 maps to 4; models 4 and 0 have no mapping of their own and share the 2 of model 2.
    for (const auto& entry : kSpaces) {
        Held j(new FileSaveOptionsJpeg(nullptr, entry.model, -1, kAll, 0, QStringLiteral("Alpha"), false));
        EXPECT_EQ(j->m_colorSpace, entry.colorSpace) << entry.model;
    }
}

// The TIFF strip layout; the budget is 33,554,432 / channels / bytes.
struct TiffCase {
    int model;
    // A code, not a bit count: -1, -2, -3 and -4 stand for 8, 16, 32 and 64 bits, as the bits
    // column shows.
    int depth;
    uint32_t width;
    uint32_t height;
    bool alphaUsed;
    // 0 is one strip, 1 several strips, 2 tiles.
    int division;
    // Budget divided by width, at most 320, and 0 when a single row exceeds the budget; rowFits is
    // then false.
    uint32_t maxRows;
    bool rowFits;
    // A mask of compressions; 0x1F and 0x0F differ in the JPEG bit.
    uint8_t allowed;
    uint16_t bits;
};

class TiffLayout : public ::testing::TestWithParam<TiffCase> {};

TEST_P(TiffLayout, FollowsTheStripBudget)
{
    const TiffCase& c = GetParam();
    clearOptionsGroup(QStringLiteral("Layout"));
    // Stored before the set is built, because the constructor reads it.
    optionsGroup(QStringLiteral("Layout/Tiff")).setValue(QStringLiteral("UsedAlpha"), c.alphaUsed);
    Held t(new FileSaveOptionsTiff(nullptr, c.model, c.depth, c.width, c.height, kAll, 0, QStringLiteral("Layout"),
                                   false));
    EXPECT_EQ(t->m_division, c.division);
    EXPECT_EQ(t->m_maxRowsPerStrip, c.maxRows);
    EXPECT_EQ(t->m_rowFits, c.rowFits);
    EXPECT_EQ(t->m_allowedCompressions, c.allowed);
    EXPECT_EQ(t->m_bitsPerSample, c.bits);
    // Stays 20 even where the limit above is 5 or 0: building the set does not lower the chosen
    // count to the limit.
    EXPECT_EQ(t->m_rowsPerStrip, 20u);
    EXPECT_EQ(t->m_tileWidth, 64u);
}

// The channel count in the budget includes alpha even when alpha is off. Gray counts 2: 33,554,432
// / 2 / 1 = 16,777,216, and over a width of 100,000 that is 167 rows. CMYK at 32 bits counts 5:
// 33,554,432 / 5 / 4 = 1,677,721, which gives 16 rows. RGB counts 4.
INSTANTIATE_TEST_SUITE_P(
    FileSaveOptions, TiffLayout,
    ::testing::Values(
        // 4,000,000 pixels: one strip.
        TiffCase{2, -1, 2000, 2000, false, 0, 320, true, 0x1F, 8},
        // 6,000,000 pixels, budget 8,388,608 bytes: 2796 rows by the budget, at most 320.
        TiffCase{2, -1, 3000, 2000, false, 1, 320, true, 0x1F, 8},
        // 16-bit RGB, budget 4,194,304: a wider picture of two rows needs tiles.
        TiffCase{2, -2, 4194305, 2, false, 2, 0, false, 0x0F, 16},
        // One such row alone is small.
        TiffCase{2, -2, 4194305, 1, false, 0, 0, false, 0x0F, 16},
        // 64-bit float RGB 200,000 wide: 1,048,576 / 200,000 = 5 rows.
        TiffCase{2, -4, 200000, 100, false, 1, 5, true, 0x0F, 64},
        // 8-bit with alpha on offers no JPEG; gray and CMYK budgets.
        TiffCase{2, -1, 100, 100, true, 0, 320, true, 0x0F, 8},
        TiffCase{1, -1, 100000, 100, false, 1, 167, true, 0x1F, 8},
        TiffCase{3, -3, 100000, 100, false, 1, 16, true, 0x0F, 32},
        // A zero width is taken as one column instead of dividing by zero.
        TiffCase{2, -1, 0, 0, false, 0, 320, true, 0x1F, 8}));

TEST(FileSaveOptions, BmpBitsFollowModelAndAlpha)
{
    const struct {
        int model;
        bool alphaUsed;
        bool storedCompress;
        uint32_t bits;
        bool grayPalette;
        bool compress;
    } kCases[] = {
        {1, true, true, 32, true, true},   {1, false, false, 8, true, false}, {2, false, true, 24, false, false},
        {2, true, false, 32, false, false}, {4, false, false, 24, false, false}, {0, true, true, 0, false, false},
        {7, false, false, 0, false, false},
    };
    // The group is cleared for each case because a set writes its values back, and those would
    // leak into the next one. Compress survives for gray; models 2 and 0 drop a stored true.
    for (const auto& c : kCases) {
        clearOptionsGroup(QStringLiteral("Bits"));
        optionsGroup(QStringLiteral("Bits/BMP")).setValue(QStringLiteral("UsedAlpha"), c.alphaUsed);
        optionsGroup(QStringLiteral("Bits/BMP")).setValue(QStringLiteral("Compress"), c.storedCompress);
        Held b(new FileSaveOptionsBMP(nullptr, c.model, -1, kAll, 0, QStringLiteral("Bits"), false));
        EXPECT_EQ(b->m_bitsPerPixel, c.bits) << c.model;
        EXPECT_EQ(b->m_grayPalette, c.grayPalette) << c.model;
        EXPECT_EQ(b->m_compress, c.compress) << c.model;
    }
    // Alpha counts only when the format can keep it.
    Held b(new FileSaveOptionsBMP(nullptr, 2, -1, kAll & ~0x4u, 0, QStringLiteral("Bits"), false));
    EXPECT_EQ(b->m_bitsPerPixel, 24u);
}

TEST(FileSaveOptions, PsdBitsPerChannelAndVersion)
{
    const std::pair<int, uint16_t> kDepths[] = {{-1, 8}, {-2, 16}, {-3, 32}, {-4, 64}, {2, 16}, {0, 8}};
    // Besides the negative codes, a depth of 2 gives 16 bits and 0 falls back to 8.
    for (auto [depth, bits] : kDepths) {
        Held p(new FileSaveOptionsPSD(nullptr, 2, depth, kAll, 0, QString(), 2, false));
        EXPECT_EQ(p->m_bitsPerChannel, bits) << depth;
        EXPECT_EQ(p->m_version, 2);
    }
}

TEST(FileSaveOptions, SetsWithoutSettingsUseLayersAsTheyShould)
{
    // kAll offers every feature, yet PDF and SVG take up layers alone; HDR is offered 3 and uses
    // none.
    Held pdf(new FileSaveOptionsPDF(nullptr, 2, -1, kAll, 0, QString(), false));
    EXPECT_EQ(pdf->m_usedFeatures, uint32_t(Layers));
    Held svg(new FileSaveOptionsSVG(nullptr, 2, -1, kAll, 0, QString()));
    EXPECT_EQ(svg->m_usedFeatures, uint32_t(Layers));
    EXPECT_TRUE(svg->m_layers.empty());
    Held hdr(new FileSaveOptionsHDR(nullptr, 2, -3, 3, 0, QString()));
    EXPECT_EQ(hdr->m_usedFeatures, 0u);
    EXPECT_FALSE(hdr->m_panel);
}

TEST(FileSaveOptions, AnUnadoptedPanelGoesWithItsSetAnAdoptedOneStays)
{
    // A QPointer turns null when its widget is deleted, so the test can ask whether the panel
    // still exists without touching freed memory.
    QPointer<QWidget> loose;
    {
        Held tga(new FileSaveOptionsTGA(nullptr, 2, -1, kAll, 0, QString(), true));
        loose = tga->m_panel;
        ASSERT_TRUE(loose);
    }
    EXPECT_FALSE(loose);

    // Declared outside the inner block so that it outlives the set; as the parent it deletes the
    // panel when the test ends.
    QWidget dialog;
    QPointer<QWidget> adopted;
    {
        Held jpeg(new FileSaveOptionsJpeg(nullptr, 2, -1, kAll, 0, QString(), true));
        adopted = jpeg->m_panel;
        ASSERT_TRUE(adopted);
        // This is the adoption. From here the panel belongs to the dialog, and a set that still
        // deleted it would take it away from its new owner.
        adopted->setParent(&dialog);
    }
    EXPECT_TRUE(adopted);
}

} // namespace

} // namespace SaveOptionsSetsTestFile
