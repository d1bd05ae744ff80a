// The setting "Units/ScreenResolution" as every reader and writer takes it
// when a document brings no resolution of its own: a stored value that is
// no positive whole number (negative, 0, text) counts as 72, in the JPEG
// save (JFIF density and Exif XResolution), the JPEG load of a file whose
// JFIF density has no unit, and the PNG and BMP saves. exiftool reads the
// saved files.

#include "fileformat/bmp/FileFormatBMP.h"
#include "cmm/profile/Profile.h"
#include "document/core/MetaData.h"
#include "fileformat/core/FileSaveOptionsBMP.h"
#include "fileformat/core/FileSaveOptionsJpeg.h"
#include "fileformat/core/FileSaveOptionsPNG.h"
#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/png/FileFormatPNG.h"

#include "tests/fileformat/ApplicationEnvironment.h"
#include "tests/fileformat/JpegTestSupport.h"

#include <QBuffer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace ScreenResolutionSettingTestFile {

namespace {

namespace J = Pelor::Test::Jpeg;
using Pelor::ISize;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::FileFormat::FileFormatBMP;
using Pelor::Document::FileFormat::FileFormatJpeg;
using Pelor::Document::FileFormat::FileFormatPNG;
using Pelor::Document::FileFormat::FileSaveOptionsBMP;
using Pelor::Document::FileFormat::FileSaveOptionsJpeg;
using Pelor::Document::FileFormat::FileSaveOptionsPNG;
using Pelor::Document::FileFormat::FileSaveOptionsPtr;
using Pelor::Document::MetaData;

const bool kFormatApplication = (Pelor::Test::formatApplicationEnvironment(), true);

// The bytes a save of the options writes.
template <class Format>
QByteArray saved(Format& format, const FileSaveOptionsPtr& options)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    options->m_device = &buffer;
    EXPECT_TRUE(format.Save(options, nullptr)) << format.m_error.toStdString();
    return bytes;
}

QByteArray saveJpeg()
{
    FileFormatJpeg format;
    PixelPlane plane(Pelor::DataStorage::ChannelSet(0x1C), -1, ISize(8, 8));
    FileSaveOptionsPtr options =
        format.CreateSaveOptions(2, -1, plane.size(), unsigned(format.Capabilities()), 0, QStringLiteral("Res"));
    auto* job = dynamic_cast<FileSaveOptionsJpeg*>(options.get());
    job->m_colorSpace = 2;
    format.SetPlaneForSave(options, plane, {}, MetaData::ptr(new MetaData));
    return saved(format, options);
}

QByteArray savePng()
{
    FileFormatPNG format;
    FileSaveOptionsPtr options = format.CreateSaveOptions(1, -1, ISize(3, 2), 15, 0, QStringLiteral("Res"));
    auto* png = dynamic_cast<FileSaveOptionsPNG*>(options.get());
    png->m_resolution = true;
    png->m_plane = PixelPlane(Pelor::DataStorage::ChannelSet(0x2), -1, ISize(3, 2));
    return saved(format, options);
}

QByteArray saveBmp()
{
    FileFormatBMP format;
    FileSaveOptionsPtr options = format.CreateSaveOptions(2, -1, ISize(2, 2), 7, 0, QStringLiteral("Res"));
    options->m_plane = PixelPlane(0x1C, -1, ISize(2, 2));
    dynamic_cast<FileSaveOptionsBMP*>(options.get())->m_bitsPerPixel = 24;
    return saved(format, options);
}

// The resolution the JPEG load gives a file whose JFIF density gives none
// (densities of 0; a unit of 0 with densities is an aspect ratio, read as such).
double loadedJpegResolution()
{
    QByteArray bytes = J::readFile(J::fixturePath("rgb-37x23.jpg"));
    for (int i = 14; i < 18; ++i)
        bytes[i] = 0; // X and Y density: none
    QBuffer buffer(&bytes);
    FileFormatJpeg format;
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    MetaData::ptr md(new MetaData);
    EXPECT_TRUE(format.LoadPlane(&buffer, plane, profile, md, nullptr, nullptr)) << format.m_error.toStdString();
    const auto& std = md->GetSection("/STD");
    return std ? std->GetValue("XResolution").toDouble() : 0.0;
}

TEST(ScreenResolutionSetting, ValuesThatAreNoPositiveNumberCountAs72InEveryReaderAndWriter)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const struct {
        QVariant stored;
        int dpi;
    } cases[] = {{-5, 72}, {0, 72}, {QStringLiteral("junk"), 72}, {QString(), 72}, {96, 96}, {QStringLiteral("150"), 150}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        const std::string row = c.stored.toString().toStdString();
        SCOPED_TRACE(row);
        const Pelor::Test::ScopedSetting resolution(QStringLiteral("Units"), QStringLiteral("ScreenResolution"),
                                                    c.stored);
        const QString jpeg = dir.filePath(QStringLiteral("a.jpg"));
        const QString png = dir.filePath(QStringLiteral("a.png"));
        const QString bmp = dir.filePath(QStringLiteral("a.bmp"));
        ASSERT_TRUE(J::writeFile(jpeg, saveJpeg()));
        ASSERT_TRUE(J::writeFile(png, savePng()));
        ASSERT_TRUE(J::writeFile(bmp, saveBmp()));
        auto readings = J::exiftoolReadings({QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-JFIF:XResolution"),
                                             QStringLiteral("-IFD0:XResolution"), QStringLiteral("-IFD0:YResolution"),
                                             QStringLiteral("-PNG:PixelsPerUnitX"),
                                             QStringLiteral("-File:PixelsPerMeterX")},
                                            {jpeg, png, bmp});
        ASSERT_EQ(readings.size(), 3u);
        EXPECT_EQ(readings[jpeg].value(QStringLiteral("JFIF:XResolution")).toDouble(), c.dpi) << "JPEG JFIF";
        EXPECT_EQ(readings[jpeg].value(QStringLiteral("IFD0:XResolution")).toDouble(), c.dpi) << "JPEG Exif";
        EXPECT_EQ(readings[jpeg].value(QStringLiteral("IFD0:YResolution")).toDouble(), c.dpi) << "JPEG Exif";
        // A pixel per metre is 0.0254 pixels per inch.
        EXPECT_EQ(readings[png].value(QStringLiteral("PNG-pHYs:PixelsPerUnitX")).toDouble(), std::lround(c.dpi / 0.0254))
            << "PNG";
        EXPECT_NEAR(readings[bmp].value(QStringLiteral("File:PixelsPerMeterX")).toDouble(), c.dpi / 0.0254, 1.0) << "BMP";
        EXPECT_EQ(loadedJpegResolution(), c.dpi) << "JPEG load";
    }
}

} // namespace

} // namespace ScreenResolutionSettingTestFile
