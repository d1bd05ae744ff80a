// The save option panels, shown offscreen and clicked with QTest, read back
// through the sets they edit: feature boxes with the warning icon and
// Attention, the BMP exclusions and bit depths, TGA packing, WebP lossless,
// the clamped values that reach the value slots, the profile box text and
// the TIFF panel's compression rules.

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptionsBMP.h"
#include "fileformat/core/FileSaveOptionsJpeg.h"
#include "fileformat/core/FileSaveOptionsPNG.h"
#include "fileformat/core/FileSaveOptionsTGA.h"
#include "fileformat/core/FileSaveOptionsTiff.h"
#include "fileformat/core/FileSaveOptionsWebp.h"
#include "fileformat/panels/SaveOptionsBaseWidget.h"
#include "tests/fileformat/ui/SaveOptionsEnvironment.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace SaveOptionsPanelsTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::Test::clearOptionsGroup;
using Pelor::Test::optionsGroup;

const bool kEnvironment = (Pelor::Test::saveOptionsEnvironment(), true);

constexpr uint32_t kAll = 0xFFF;

template <class Set>
struct Panel {
    explicit Panel(Set* set) : ptr(set)
    {
        widget = static_cast<SaveOptionsBaseWidget*>(set->m_panel.data());
        widget->show();
    }
    Set* operator->() const { return static_cast<Set*>(ptr.get()); }
    template <class W = QCheckBox>
    W* child(const char* name) const
    {
        W* w = widget->findChild<W*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Clicks on the indicator: a stretched box takes clicks only on its
    // indicator and text, not on the whole widget.
    void click(const char* name) const
    {
        QAbstractButton* button = child<QAbstractButton>(name);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    FileSaveOptionsPtr ptr;
    SaveOptionsBaseWidget* widget;
};

bool hasIcon(QAbstractButton* button) { return !button->icon().isNull(); }

TEST(SaveOptionsPanels, WarningIconIsCompiledIn) { EXPECT_FALSE(saveOptionsWarningIcon().isNull()); }

TEST(SaveOptionsPanels, PngTransparencyTogglesLostBitIconAndAttention)
{
    clearOptionsGroup(QStringLiteral("Panels"));
    Panel png(new FileSaveOptionsPNG(nullptr, 2, -1, 0xF, 0, QStringLiteral("Panels"), true));
    QCheckBox* alpha = png.child("chAlpha");
    ASSERT_TRUE(alpha && alpha->isEnabled() && alpha->isChecked());
    EXPECT_FALSE(hasIcon(alpha));
    QSignalSpy attention(png.widget, SIGNAL(Attention(int)));
    png.click("chAlpha");
    EXPECT_EQ(png->m_lostFeatures & LostAlpha, uint32_t(LostAlpha));
    EXPECT_EQ(png->m_usedFeatures & Alpha, 0u);
    EXPECT_TRUE(hasIcon(alpha));
    png.click("chAlpha");
    EXPECT_EQ(png->m_lostFeatures & LostAlpha, 0u);
    EXPECT_FALSE(hasIcon(alpha));
    ASSERT_EQ(attention.count(), 2);
    EXPECT_EQ(attention.at(0).at(0).toInt(), int(LostAlpha));
    EXPECT_EQ(attention.at(1).at(0).toInt(), 0);

    png.click("chInterlaced");
    EXPECT_TRUE(png->m_interlaced);
    png.click("chResolution");
    EXPECT_EQ(png->m_resolution, png.child("chResolution")->isChecked());
    png.child<QSpinBox>("Compression")->setValue(3);
    EXPECT_EQ(png->m_compression, 3);
    QMetaObject::invokeMethod(png.widget, "on_Compression_valueChanged", Q_ARG(int, 12));
    EXPECT_EQ(png->m_compression, 9);
    QMetaObject::invokeMethod(png.widget, "on_Compression_valueChanged", Q_ARG(int, -4));
    EXPECT_EQ(png->m_compression, 0);
    EXPECT_EQ(attention.count(), 2); // only feature boxes signal
}

TEST(SaveOptionsPanels, WithoutAlphaCapabilityTransparencyIsOffWithoutIcon)
{
    Panel png(new FileSaveOptionsPNG(nullptr, 2, -1, 0xB, LostAlpha, QString(), true));
    QCheckBox* alpha = png.child("chAlpha");
    EXPECT_FALSE(alpha->isEnabled());
    EXPECT_FALSE(alpha->isChecked());
    EXPECT_FALSE(hasIcon(alpha));
    EXPECT_EQ(png->m_lostFeatures & LostAlpha, 0u);
}

TEST(SaveOptionsPanels, ProfileNameGoesOnTheProfileBoxOnly)
{
    Panel png(new FileSaveOptionsPNG(nullptr, 2, -1, 0xF, 0, QString(), true));
    png.widget->SetProfileName(QStringLiteral("sRGB IEC61966-2.1"));
    EXPECT_EQ(png.child("chProfile")->text(), QStringLiteral("Profile: 'sRGB IEC61966-2.1'"));
    EXPECT_TRUE(png.widget->InfoText().isEmpty());
    Panel bmp(new FileSaveOptionsBMP(nullptr, 2, -1, 0xF, 0, QString(), true));
    bmp.widget->SetProfileName(QStringLiteral("X"));
    EXPECT_EQ(bmp.child("chProfile")->text(), QStringLiteral("Profile"));
}

TEST(SaveOptionsPanels, BmpCompressAndFlipExcludeEachOther)
{
    clearOptionsGroup(QStringLiteral("FileOptions/BMP"));
    Panel gray(new FileSaveOptionsBMP(nullptr, 1, -1, 0xF, 0, QString(), true));
    EXPECT_TRUE(gray.child("chCompress")->isEnabled());
    EXPECT_FALSE(gray.child("chProfile")->isEnabled());
    gray.click("chFlip");
    EXPECT_TRUE(gray->m_flipped);
    gray.click("chCompress");
    EXPECT_TRUE(gray->m_compress);
    EXPECT_FALSE(gray->m_flipped);
    EXPECT_FALSE(gray.child("chFlip")->isChecked());
    gray.click("chFlip");
    EXPECT_TRUE(gray->m_flipped);
    EXPECT_FALSE(gray->m_compress);
    EXPECT_FALSE(gray.child("chCompress")->isChecked());
    gray.click("chAlpha");
    EXPECT_EQ(gray->m_bitsPerPixel, 8u);
    gray.click("chAlpha");
    EXPECT_EQ(gray->m_bitsPerPixel, 32u);

    Panel rgb(new FileSaveOptionsBMP(nullptr, 2, -1, 0xF, 0, QStringLiteral("Rgb"), true));
    EXPECT_FALSE(rgb.child("chCompress")->isEnabled());
    rgb.click("chAlpha");
    EXPECT_EQ(rgb->m_bitsPerPixel, 24u);
}

TEST(SaveOptionsPanels, TgaPackedFollowsTransparency)
{
    clearOptionsGroup(QStringLiteral("Tga"));
    optionsGroup(QStringLiteral("Tga/TGA")).setValue(QStringLiteral("Packed"), true);
    Panel gray(new FileSaveOptionsTGA(nullptr, 1, -1, 0xF, 0, QStringLiteral("Tga"), true));
    EXPECT_FALSE(gray.child("chPacked")->isEnabled());
    gray.click("chAlpha");
    EXPECT_TRUE(gray.child("chPacked")->isEnabled());
    EXPECT_TRUE(gray.child("chPacked")->isChecked());
    gray.click("chAlpha");
    EXPECT_FALSE(gray.child("chPacked")->isEnabled());
    EXPECT_FALSE(gray.child("chPacked")->isChecked());
    EXPECT_TRUE(gray->m_packed);
    gray.click("chCompress");
    gray.click("chFlip");
    EXPECT_TRUE(gray->m_compress && gray->m_flipped);
}

TEST(SaveOptionsPanels, WebpLosslessDisablesQualityAndQualitiesAreClamped)
{
    clearOptionsGroup(QStringLiteral("Webp"));
    Panel webp(new FileSaveOptionsWebp(nullptr, 2, -1, 0x1F, 0, QStringLiteral("Webp"), true));
    QSpinBox* quality = webp.child<QSpinBox>("Quality");
    EXPECT_TRUE(quality->isEnabled());
    EXPECT_EQ(quality->value(), 75);
    webp.click("cbLossless");
    EXPECT_TRUE(webp->m_lossless);
    EXPECT_FALSE(quality->isEnabled());
    EXPECT_EQ(webp->m_quality, 75u);
    QSignalSpy attention(webp.widget, SIGNAL(Attention(int)));
    webp.click("cbIcc");
    ASSERT_EQ(attention.count(), 1);
    EXPECT_EQ(attention.at(0).at(0).toInt(), int(LostProfile));
    QMetaObject::invokeMethod(webp.widget, "OnQualityValueChanged", Q_ARG(int, 130));
    EXPECT_EQ(webp->m_quality, 100u);

    Panel jpeg(new FileSaveOptionsJpeg(nullptr, 2, -1, 0x1B, 0, QString(), true));
    QMetaObject::invokeMethod(jpeg.widget, "on_Quality_valueChanged", Q_ARG(int, 101));
    EXPECT_EQ(jpeg->m_quality, 100u);
    jpeg.child<QSpinBox>("Quality")->setValue(40);
    EXPECT_EQ(jpeg->m_quality, 40u);
}

// The TIFF panel.
Panel<FileSaveOptionsTiff> tiffPanel(int depth, bool alphaUsed, int storedCompression = 1, int storedOrder = 0x4949,
                                     int storedPlanar = 1)
{
    clearOptionsGroup(QStringLiteral("TiffPanel"));
    auto group = optionsGroup(QStringLiteral("TiffPanel/Tiff"));
    group.setValue(QStringLiteral("UsedAlpha"), alphaUsed);
    group.setValue(QStringLiteral("Compression"), storedCompression);
    group.setValue(QStringLiteral("Format"), storedOrder);
    group.setValue(QStringLiteral("Planar"), storedPlanar);
    return Panel(new FileSaveOptionsTiff(nullptr, 2, depth, 100, 100, 0x1F, 0, QStringLiteral("TiffPanel"), true));
}

TEST(SaveOptionsTiffPanel, TransparencyWithdrawsJpegForDeflate)
{
    auto tiff = tiffPanel(-1, false);
    for (const char* name : {"rbNone", "rbLZW", "rbPackBits", "rbDeflate", "rbJPEG"})
        EXPECT_TRUE(tiff.child<QRadioButton>(name)->isEnabled()) << name;
    EXPECT_FALSE(tiff.child<QSpinBox>("jpegQuality")->isEnabled());
    tiff.click("rbJPEG");
    EXPECT_EQ(tiff->m_compression, 7);
    EXPECT_EQ(tiff->m_rowsPerStrip, 16u);
    EXPECT_TRUE(tiff.child<QRadioButton>("rbContiguous")->isChecked());
    EXPECT_FALSE(tiff.child<QRadioButton>("rbPlanar")->isEnabled());
    EXPECT_TRUE(tiff.child<QSpinBox>("jpegQuality")->isEnabled());
    tiff.click("chAlpha");
    EXPECT_FALSE(tiff.child<QRadioButton>("rbJPEG")->isEnabled());
    EXPECT_TRUE(tiff.child<QRadioButton>("rbDeflate")->isChecked());
    EXPECT_EQ(tiff->m_compression, 8);
    EXPECT_EQ(tiff->m_allowedCompressions, 0x0F);
    EXPECT_TRUE(tiff.child<QRadioButton>("rbPlanar")->isEnabled());
    EXPECT_FALSE(tiff.child<QSpinBox>("jpegQuality")->isEnabled());
    tiff.click("chAlpha");
    EXPECT_TRUE(tiff.child<QRadioButton>("rbJPEG")->isEnabled());
}

TEST(SaveOptionsTiffPanel, SixteenBitsNeverOfferJpeg)
{
    auto tiff = tiffPanel(-2, true);
    EXPECT_FALSE(tiff.child<QRadioButton>("rbJPEG")->isEnabled());
    tiff.click("chAlpha");
    EXPECT_FALSE(tiff.child<QRadioButton>("rbJPEG")->isEnabled());
    EXPECT_EQ(tiff->m_allowedCompressions, 0x0F);
}

TEST(SaveOptionsTiffPanel, LeavingJpegKeepsRowsAndPixelOrder)
{
    auto tiff = tiffPanel(-1, false);
    tiff.click("rbJPEG");
    tiff.click("rbLZW");
    EXPECT_EQ(tiff->m_compression, 5);
    EXPECT_EQ(tiff->m_rowsPerStrip, 16u);
    EXPECT_EQ(tiff->m_planar, 1);
    EXPECT_TRUE(tiff.child<QRadioButton>("rbPlanar")->isEnabled());
    tiff.click("rbPlanar");
    EXPECT_EQ(tiff->m_planar, 2);
    tiff.click("rbMotorola");
    EXPECT_EQ(tiff->m_byteOrder, 0x4D4D);
    tiff.click("rbPackBits");
    EXPECT_EQ(tiff->m_compression, 32773);
}

TEST(SaveOptionsTiffPanel, OpensFromTheStoredChoices)
{
    auto refused = tiffPanel(-2, false, 7);
    EXPECT_TRUE(refused.child<QRadioButton>("rbNone")->isChecked());
    EXPECT_EQ(refused->m_compression, 1);

    auto stored = tiffPanel(-1, false, 7, 0x4D4D, 2);
    EXPECT_TRUE(stored.child<QRadioButton>("rbJPEG")->isChecked());
    EXPECT_TRUE(stored.child<QRadioButton>("rbMotorola")->isChecked());
    // JPEG forces interleaved pixels over the stored planar 2.
    EXPECT_EQ(stored->m_planar, 1);
    EXPECT_EQ(stored->m_rowsPerStrip, 16u);

    auto planar = tiffPanel(-1, false, 5, 0x4949, 2);
    EXPECT_TRUE(planar.child<QRadioButton>("rbPlanar")->isChecked());
    EXPECT_TRUE(planar.child<QRadioButton>("rbLZW")->isChecked());
    EXPECT_TRUE(planar.child<QRadioButton>("rbIntel")->isChecked());
    QMetaObject::invokeMethod(planar.widget, "on_jpegQuality_valueChanged", Q_ARG(int, 250));
    EXPECT_EQ(planar->m_quality, 100u);
}

} // namespace

} // namespace SaveOptionsPanelsTestFile
