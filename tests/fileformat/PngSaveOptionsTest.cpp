// The PNG save record with the application's settings store: the group
// "<section>/PNG" and its defaults, the clamped deflate level read and
// written back, the bit depth from the depth code, and the screen
// resolution setting that a save writes into pHYs.

#include "fileformat/core/FileSaveOptionsPNG.h"
#include "fileformat/png/FileFormatPNG.h"

#include "app/PelorApplication.h"
#include "tests/fileformat/ApplicationEnvironment.h"
#include "tests/fileformat/PngTestSupport.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace PngSaveOptionsTestFile {

namespace {

using Pelor::ISize;
using Pelor::Document::FileFormat::FileFormatPNG;
using Pelor::Document::FileFormat::FileSaveOptionsPNG;
using Pelor::Document::FileFormat::FileSaveOptionsPtr;

const bool kFormatApplication = (Pelor::Test::formatApplicationEnvironment(), true);

FileSaveOptionsPNG* pngOf(const FileSaveOptionsPtr& options) { return dynamic_cast<FileSaveOptionsPNG*>(options.get()); }

TEST(FileSaveOptionsPNG, DefaultsAreWrittenBackToTheSectionGroup)
{
    PelorApplication& app = Pelor::Test::formatApplication();
    app.settingsGroup(QString()).remove(QStringLiteral("FileOptions"));
    FileFormatPNG format;
    {
        FileSaveOptionsPtr options = format.CreateSaveOptions(2, -2, ISize(4, 4), 15, 0, QString());
        FileSaveOptionsPNG* png = pngOf(options);
        ASSERT_TRUE(png);
        EXPECT_EQ(png->m_bitDepth, 16u);
        EXPECT_EQ(png->m_compression, 6);
        EXPECT_FALSE(png->m_interlaced);
        EXPECT_TRUE(png->m_resolution);
        EXPECT_EQ(png->m_usedFeatures & 0xC, 0xCu);
    }
    const auto group = app.settingsGroup(QStringLiteral("FileOptions/PNG"));
    EXPECT_EQ(group.value(QStringLiteral("Compression")).toInt(), 6);
    EXPECT_EQ(group.value(QStringLiteral("Resolution")).toBool(), true);
    EXPECT_EQ(group.value(QStringLiteral("UsedAlpha")).toBool(), true);
    EXPECT_TRUE(group.contains(QStringLiteral("Interlaced")));
    EXPECT_TRUE(group.contains(QStringLiteral("UsedProfile")));
}

TEST(FileSaveOptionsPNG, CompressionIsClampedOnReadingAndStoredClamped)
{
    PelorApplication& app = Pelor::Test::formatApplication();
    FileFormatPNG format;
    for (auto [stored, read] : {std::pair{12, 9}, std::pair{-3, 0}, std::pair{4, 4}}) {
        app.settingsGroup(QStringLiteral("Other/PNG")).setValue(QStringLiteral("Compression"), stored);
        {
            FileSaveOptionsPtr options = format.CreateSaveOptions(1, -1, ISize(4, 4), 15, 0, QStringLiteral("Other"));
            EXPECT_EQ(pngOf(options)->m_compression, read);
            EXPECT_EQ(pngOf(options)->m_bitDepth, 8u);
        }
        EXPECT_EQ(app.settingsGroup(QStringLiteral("Other/PNG")).value(QStringLiteral("Compression")).toInt(), read);
    }
}

TEST(FileSaveOptionsPNG, SaveWritesTheScreenResolution)
{
    const Pelor::Test::ScopedSetting resolution(QStringLiteral("Units"), QStringLiteral("ScreenResolution"), 300);
    FileFormatPNG format;
    FileSaveOptionsPtr options = format.CreateSaveOptions(1, -1, ISize(3, 2), 15, 0, QStringLiteral("Res"));
    FileSaveOptionsPNG* png = pngOf(options);
    png->m_resolution = true;
    png->m_plane = Pelor::DataStorage::PixelPlane(Pelor::DataStorage::ChannelSet(0x2), -1, ISize(3, 2));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    png->m_device = &buffer;
    ASSERT_TRUE(format.Save(options, nullptr));
    const int at = bytes.indexOf("pHYs");
    ASSERT_GT(at, 0);
    EXPECT_EQ(qFromBigEndian<uint32_t>(bytes.constData() + at + 4), 11811u);
    EXPECT_EQ(qFromBigEndian<uint32_t>(bytes.constData() + at + 8), 11811u);
}

} // namespace

} // namespace PngSaveOptionsTestFile
