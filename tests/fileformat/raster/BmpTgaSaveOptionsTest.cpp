// The BMP and TGA save records with the application's settings store: the
// groups "<section>/BMP" and "<section>/TGA" read at construction and
// written back at destruction, the BMP bit count derived from the colour
// model and alpha, and the screen resolution a BMP save writes.

#include "fileformat/bmp/FileFormatBMP.h"
#include "fileformat/core/FileSaveOptionsBMP.h"
#include "fileformat/tga/FileFormatTGA.h"
#include "fileformat/core/FileSaveOptionsTGA.h"

#include "app/PelorApplication.h"
#include "tests/fileformat/ApplicationEnvironment.h"
#include "datastorage/planes/PixelPlane.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace BmpTgaSaveOptionsTestFile {

namespace {

using Pelor::ISize;
using Pelor::Document::FileFormat::FileFormatBMP;
using Pelor::Document::FileFormat::FileFormatTGA;
using Pelor::Document::FileFormat::FileSaveOptionsBMP;
using Pelor::Document::FileFormat::FileSaveOptionsPtr;
using Pelor::Document::FileFormat::FileSaveOptionsTGA;

// The comma operator runs the environment call for its effect while the file's statics are
// initialised, before a test body here runs; the constant itself just holds true.
const bool kFormatApplication = (Pelor::Test::formatApplicationEnvironment(), true);

TEST(FileSaveOptionsBMP, SettingsChooseTheBitCountAndAreWrittenBack)
{
    PelorApplication& app = Pelor::Test::formatApplication();
    // The tests share one application and its settings, so values left by an earlier test would
    // otherwise be read as this one's input.
    app.settingsGroup(QString()).remove(QStringLiteral("FileOptions"));
    {
        auto group = app.settingsGroup(QStringLiteral("FileOptions/BMP"));
        group.setValue(QStringLiteral("UsedAlpha"), false);
        group.setValue(QStringLiteral("Compress"), true);
        group.setValue(QStringLiteral("Flipped"), true);
    }
    FileFormatBMP format;
    {
        // Colour model 1 gives 8 bits with a grey palette. The record lives only in this block,
        // because the write-back happens in its destructor.
        FileSaveOptionsPtr options = format.CreateSaveOptions(1, -1, ISize(4, 4), 7, 0, QString());
        auto* bmp = dynamic_cast<FileSaveOptionsBMP*>(options.get());
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->m_bitsPerPixel, 8u);
        EXPECT_TRUE(bmp->m_grayPalette);
        EXPECT_TRUE(bmp->m_compress);
        EXPECT_TRUE(bmp->m_flipped);
        // Changed away from the stored true, so that the check after the block can tell a
        // write-back from the untouched setting.
        bmp->m_flipped = false;
    }
    EXPECT_FALSE(app.settingsGroup(QStringLiteral("FileOptions/BMP")).value(QStringLiteral("Flipped")).toBool());
    {
        FileSaveOptionsPtr options = format.CreateSaveOptions(2, -1, ISize(4, 4), 7, 0, QString());
        auto* bmp = dynamic_cast<FileSaveOptionsBMP*>(options.get());
        EXPECT_EQ(bmp->m_bitsPerPixel, 24u);
        // Compress is still stored as true, so false here comes from the 24-bit depth: BMP
        // run-length coding exists only for 4 and 8 bits per pixel.
        EXPECT_FALSE(bmp->m_compress);
    }
}

TEST(FileSaveOptionsTGA, DefaultsAreWrittenBackToTheSectionGroup)
{
    PelorApplication& app = Pelor::Test::formatApplication();
    app.settingsGroup(QString()).remove(QStringLiteral("FileOptions"));
    FileFormatTGA format;
    {
        FileSaveOptionsPtr options = format.CreateSaveOptions(2, -1, ISize(4, 4), 7, 0, QString());
        auto* tga = dynamic_cast<FileSaveOptionsTGA*>(options.get());
        ASSERT_TRUE(tga);
        EXPECT_FALSE(tga->m_compress);
        EXPECT_FALSE(tga->m_flipped);
        EXPECT_FALSE(tga->m_packed);
        EXPECT_EQ(tga->m_usedFeatures & 0x4, 0x4u);
        // The default is false, so a stored true can only come from the destructor writing this
        // change.
        tga->m_packed = true;
    }
    const auto group = app.settingsGroup(QStringLiteral("FileOptions/TGA"));
    EXPECT_TRUE(group.value(QStringLiteral("Packed")).toBool());
    EXPECT_TRUE(group.value(QStringLiteral("UsedAlpha")).toBool());
    // A missing key and a stored false both read as false, hence the test for presence rather than
    // value.
    EXPECT_TRUE(group.contains(QStringLiteral("Compress")));
    EXPECT_TRUE(group.contains(QStringLiteral("Flipped")));
}

TEST(FileFormatBMP, SaveWritesTheScreenResolutionSetting)
{
    FileFormatBMP format;
    // Dots per inch become pixels per metre, rounded: 300 / 0.0254 = 11811.02 gives 11811, 72 /
    // 0.0254 = 2834.65 gives 2835. A setting of 0 gives the same result as 72.
    for (const auto& [dpi, ppm] : {std::pair<int, uint32_t>{300, 11811}, {0, 2835}, {72, 2835}}) {
        const Pelor::Test::ScopedSetting resolution(QStringLiteral("Units"), QStringLiteral("ScreenResolution"), dpi);
        FileSaveOptionsPtr options = format.CreateSaveOptions(2, -1, ISize(2, 2), 7, 0, QString());
        options->m_plane = Pelor::DataStorage::PixelPlane(0x1C, -1, ISize(2, 2));
        // Set by hand, since this test does not clear the stored BMP options that could choose
        // another depth.
        dynamic_cast<FileSaveOptionsBMP*>(options.get())->m_bitsPerPixel = 24;
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        options->m_device = &buffer;
        ASSERT_TRUE(format.Save(options, nullptr));
        // The info header follows the 14-byte file header; its horizontal and vertical resolutions
        // lie 24 and 28 bytes in, at file offsets 38 and 42.
        EXPECT_EQ(qFromLittleEndian<uint32_t>(buffer.data().constData() + 38), ppm) << dpi;
        EXPECT_EQ(qFromLittleEndian<uint32_t>(buffer.data().constData() + 42), ppm) << dpi;
    }
}

} // namespace

} // namespace BmpTgaSaveOptionsTestFile
