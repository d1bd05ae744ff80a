// BMP and TGA in the product's registry: registered after PNG in the
// product's order, found by extension, and loaded through the try loop
// under a wrong extension; a file of no registered format fails every
// format with "Bad File Format" (the TGA probe does not take it). Loads
// with a preview image give the plane of a plain load; a cancelled
// progress record stops loads and saves with "Canceled by user"; reduced
// thumbnail reads draw within the largest side asked for.

#include "fileformat/FileFormatManager.h"
#include "fileformat/bmp/FileFormatBMP.h"
#include "fileformat/hdr/FileFormatHDR.h"
#include "fileformat/tga/FileFormatTGA.h"
#include "tests/common/TestApplication.h"
#include "datastorage/core/ProgressData.h"
#include "tests/fileformat/raster/RasterTestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace BmpTgaRegistryTestFile {

namespace {

using Pelor::Document::FileFormat::FileFormatManager;
using namespace Pelor::Test::Raster;

TEST(RasterRegistry, FormatsFollowTheProductsOrder)
{
    Pelor::Test::coreApplication();
    FileFormatManager manager;
    std::vector<std::string> names;
    for (auto* format : manager.Formats())
        names.push_back(format->Extension());
    // PNG, BMP, JPEG, TIFF, WebP, TGA, camera RAW.
    EXPECT_EQ(names, (std::vector<std::string>{"png", "bmp", "jpg", "tif", "webp", "tga", "raw"}));
    EXPECT_EQ(std::string(manager.FindFormat("TGA", 0, 0, false)->Extension()), "tga");
}

TEST(RasterRegistry, FilesLoadUnderAnyExtensionAndOthersFailEveryFormat)
{
    Pelor::Test::coreApplication();
    FileFormatManager manager;
    for (const char* name : {"rle8.bmp", "tga32-rle.tga"}) {
        QByteArray data = fixture(name);
        QBuffer buffer(&data);
        Pelor::DataStorage::PixelPlane plane;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(manager.LoadFromDevice(&buffer, "png", plane, noMetadata, nullptr, nullptr)) << name;
        EXPECT_EQ(planeRgba(plane), bytesOf(fixture(std::string(name) + ".rgba"))) << name;
    }
    QByteArray gif = fixture("not-a-tga.tga");
    QBuffer buffer(&gif);
    Pelor::DataStorage::PixelPlane plane;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(manager.LoadFromDevice(&buffer, "tga", plane, noMetadata, nullptr, nullptr));
    EXPECT_EQ(manager.LastError().toStdString(), "Bad File Format (no format the program reads recognises the data)");
}

} // namespace

namespace {

// A load with a preview image fills the plane as a plain load does and
// draws the preview no larger than 256 pixels a side.
template <class Format>
void expectPreview(const char* name)
{
    Pelor::Test::coreApplication();
    QByteArray data = fixture(name);
    QBuffer plain(&data), withPreview(&data);
    Format format;
    Pelor::DataStorage::PixelPlane a, b;
    Pelor::CMM::cProfile::ptr_t p1, p2;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&plain, a, p1, noMetadata, nullptr, nullptr)) << name;
    QImage preview;
    ASSERT_TRUE(format.LoadPlane(&withPreview, b, p2, noMetadata, &preview, nullptr)) << name;
    EXPECT_EQ(planeRgba(a), planeRgba(b)) << name;
    EXPECT_FALSE(preview.isNull()) << name;
    EXPECT_EQ(preview.size(), QSize(a.size().width(), a.size().height())) << name;
}

} // namespace

TEST(RasterPreview, LoadsWithAPreviewGiveTheSamePlane)
{
    using namespace Pelor::Document::FileFormat;
    expectPreview<FileFormatBMP>("rle8.bmp");
    expectPreview<FileFormatBMP>("argb32.bmp");
    expectPreview<FileFormatTGA>("tga-mapped-rle.tga");
    expectPreview<FileFormatHDR>("wide-magick-rle.hdr");
}

TEST(RasterCancel, CancelledLoadsAndSavesFailWithCanceledByUser)
{
    using namespace Pelor::Document::FileFormat;
    Pelor::Test::coreApplication();
    Pelor::DataStorage::ProgressData progress;
    progress.setCanceled(true);
    auto cancelled = [&](auto format, const char* name) {
        QByteArray data = fixture(name);
        QBuffer buffer(&data);
        Pelor::DataStorage::PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        EXPECT_FALSE(format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, &progress)) << name;
        EXPECT_EQ(format.m_error.toStdString(), "Canceled by user") << name;
    };
    cancelled(FileFormatBMP(), "rgb24.bmp");
    cancelled(FileFormatTGA(), "tga24-rle.tga");
    cancelled(FileFormatHDR(), "flat.hdr");

    FileFormatTGA tga;
    FileSaveOptionsPtr options = tga.CreateSaveOptions(2, -1, Pelor::ISize(3, 3), 7, 0, QString());
    options->m_plane = Pelor::DataStorage::PixelPlane(0x1C, -1, Pelor::ISize(3, 3));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    options->m_device = &out;
    EXPECT_FALSE(tga.Save(options, &progress));
    EXPECT_EQ(tga.m_error.toStdString(), "Canceled by user");
}

TEST(RasterThumbnail, ReducedReadsDrawWithinTheLargestSide)
{
    using namespace Pelor::Document::FileFormat;
    Pelor::Test::coreApplication();
    auto check = [](auto format, const char* name) {
        for (int side : {1, 3, 8, 64}) {
            QByteArray data = fixture(name);
            QBuffer buffer(&data);
            QImage image;
            ASSERT_TRUE(format.LoadThumbnail(&buffer, image, side, nullptr)) << name << " " << side;
            EXPECT_FALSE(image.isNull()) << name;
            EXPECT_LE(std::max(image.width(), image.height()), side) << name << " " << side;
        }
    };
    check(FileFormatBMP(), "rle4.bmp");
    check(FileFormatBMP(), "rgb24-topdown.bmp");
    check(FileFormatTGA(), "tga16-rtl-top.tga");
    check(FileFormatHDR(), "wide-magick-rle.hdr");
}

} // namespace BmpTgaRegistryTestFile
