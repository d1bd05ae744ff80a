// JPEG saving: gray, RGB and CMYK planes written and read back by our reader
// and by ImageMagick (when installed; both decode with libjpeg-turbo, so the
// decodes agree exactly), the segments a save writes (JFIF, Adobe, ICC
// chunks), the chunking of large profiles, refusals, and a failing device.

#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/jpeg/JpegFileStruct.h"

#include "cmm/manager/ManagerProfile.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsJpeg.h"
#include "tests/common/TestApplication.h"
#include "tests/fileformat/JpegTestSupport.h"

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::CMM::cProfile;
using Pelor::DataStorage::PixelPlane;
using Pelor::ISize;
namespace J = Pelor::Test::Jpeg;

FileSaveOptionsPtr job(FileFormatJpeg& format, int model, const PixelPlane& plane, QIODevice* device,
                       uint32_t quality = 100, bool profile = true)
{
    FileSaveOptionsPtr options =
        format.CreateSaveOptions(model, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
    auto* jpeg = dynamic_cast<FileSaveOptionsJpeg*>(options.get());
    jpeg->SetUsedProfile(profile);
    jpeg->m_quality = quality;
    jpeg->m_plane = plane;
    jpeg->m_device = device;
    return options;
}

// The markers of a stream up to the first scan, in order.
std::vector<int> markers(const QByteArray& bytes)
{
    std::vector<int> list;
    int pos = 2;
    while (pos + 4 <= bytes.size() && uint8_t(bytes[pos]) == 0xFF) {
        const int marker = uint8_t(bytes[pos + 1]);
        list.push_back(marker);
        if (marker == 0xDA)
            break;
        pos += 2 + qFromBigEndian<uint16_t>(bytes.constData() + pos + 2);
    }
    return list;
}

QByteArray imageMagickDecode(const QByteArray& file, const char* kind)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        return QByteArray();
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("saved.jpg")));
    out.open(QIODevice::WriteOnly);
    out.write(file);
    out.close();
    QProcess process;
    process.start(convert, {out.fileName(), QStringLiteral("-depth"), QStringLiteral("8"),
                            QString::fromLatin1(kind) + QStringLiteral(":-")});
    process.waitForFinished(20000);
    return process.readAllStandardOutput();
}

struct SaveCase {
    const char* name;
    int model;
    uint32_t set;
    const char* kind;
    int w, h;
};

class JpegSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(JpegSave, ReadsBackCloseToThePlaneAndLikeImageMagick)
{
    Pelor::Test::coreApplication();
    const SaveCase& c = GetParam();
    const PixelPlane plane = J::patternPlane(c.set, c.w, c.h);
    FileFormatJpeg format;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(format.Save(job(format, c.model, plane, &buffer), nullptr)) << format.m_error.toStdString();
    buffer.close();

    const std::vector<int> list = markers(bytes);
    const bool jfif = std::find(list.begin(), list.end(), 0xE0) != list.end();
    EXPECT_EQ(jfif, c.set != 0x1E0) << "JFIF for gray and RGB only";
    EXPECT_NE(std::find(list.begin(), list.end(), 0xEE), list.end()) << "Adobe segment";
    // The working profile of the plane's kind goes out when the colour
    // manager has one (the test setup has no CMYK working profile).
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    const bool working = manager && manager->GetProfile(manager->WorkingProfileName(c.model));
    EXPECT_EQ(std::find(list.begin(), list.end(), 0xE2) != list.end(), working) << "ICC profile";

    PixelPlane read;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&buffer, read, profile, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
    ASSERT_EQ(read.size(), plane.size());
    const QByteArray ours = J::planeBytes(read, c.set);
    const QByteArray original = J::planeBytes(plane, c.set);
    // Quality 100 without chroma subsampling: within a few levels.
    int worst = 0;
    for (int i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(ours[i])) - int(uint8_t(original[i]))));
    EXPECT_LE(worst, 4);
    const QByteArray theirs = imageMagickDecode(bytes, c.kind);
    if (!theirs.isEmpty()) {
        EXPECT_EQ(theirs, ours);
    }
}

INSTANTIATE_TEST_SUITE_P(Planes, JpegSave,
                         ::testing::Values(SaveCase{"rgb", 2, 0x1C, "rgb", 45, 31},
                                           SaveCase{"gray", 1, 0x2, "gray", 33, 17},
                                           SaveCase{"cmyk", 3, 0x1E0, "cmyk", 19, 21},
                                           SaveCase{"rgb1x1", 2, 0x1C, "rgb", 1, 1},
                                           SaveCase{"rgb1x9", 2, 0x1C, "rgb", 1, 9},
                                           SaveCase{"gray9x1", 1, 0x2, "gray", 9, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A segment's number and the count of segments are a byte each: 255
// segments hold a profile of 16,707,345 bytes at most, and a larger one
// fails the save in words (it was left out without a word, the save told
// as done).
TEST(JpegSaveSegments, IccProfilesAreCutIntoChunksOf65519Bytes)
{
    Pelor::Test::coreApplication();
    for (const uint32_t size : {1u, 65519u, 65520u, 3u * 65519u + 7u, 255u * 65519u, 255u * 65519u + 1u}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            JpegFileStruct jpeg(&buffer, JpegFileStruct::ForWriting{});
            jpeg.m_compress->image_width = 1;
            jpeg.m_compress->image_height = 1;
            jpeg.m_compress->input_components = 1;
            jpeg.m_compress->in_color_space = JCS_GRAYSCALE;
            jpeg.SetDefaults();
            jpeg.SetQuality(90);
            jpeg.StartCompress(true);
            QByteArray profile(int(size), '\0');
            for (uint32_t i = 0; i < size; ++i)
                profile[int(i)] = char(i * 31 + 7);
            if (size > 255u * 65519u) {
                try {
                    jpeg.WriteIccMarkers(reinterpret_cast<const uint8_t*>(profile.constData()), size);
                    ADD_FAILURE() << "a profile of 256 segments was written";
                } catch (const FileFormatError& error) {
                    EXPECT_EQ(QString::fromUtf8(error.what()).toStdString(),
                              "Cannot write the color profile! (the ICC profile of 16,707,346 bytes does not fit the "
                              "255 APP2 segments a JPEG file numbers, 16,707,345 bytes at most)");
                }
                continue;
            }
            jpeg.WriteIccMarkers(reinterpret_cast<const uint8_t*>(profile.constData()), size);
            unsigned char row[1] = {128};
            unsigned char* rows[1] = {row};
            jpeg.WriteScanlines(rows, 1);
            jpeg.FinishCompress();
        }
        buffer.close();
        // Our reader reassembles the same bytes, chunk by chunk.
        buffer.open(QIODevice::ReadOnly);
        JpegFileStruct reader(&buffer);
        ASSERT_EQ(reader.ReadHeader(true, false), 1);
        const uint32_t chunks = (size + 65518) / 65519;
        ASSERT_EQ(reader.m_source->m_iccChunks.size(), chunks) << size;
        EXPECT_EQ(uint32_t(reader.m_source->m_iccChunks.back().size()), size - (chunks - 1) * 65519u);
        const QByteArray joined = reader.IccProfileBytes();
        ASSERT_EQ(uint32_t(joined.size()), size);
        for (uint32_t i = 0; i < size; i += 4099)
            ASSERT_EQ(joined[int(i)], char(i * 31 + 7)) << i;
    }
}

TEST(JpegSave, SixteenBitPlanesAreWrittenAsBytes)
{
    Pelor::Test::coreApplication();
    FileFormatJpeg format;
    PixelPlane wide(Pelor::DataStorage::ChannelSet(0x1C), -2, ISize(5, 3));
    const uint16_t value = 0x8080;
    for (int id : {2, 3, 4})
        wide.channelForWrite(id)->fillRect(wide.rect(), &value);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(format.Save(job(format, 2, wide, &buffer), nullptr));
    buffer.close();
    PixelPlane read;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&buffer, read, profile, noMetadata, nullptr, nullptr));
    for (char v : J::planeBytes(read, 0x1C))
        EXPECT_NEAR(uint8_t(v), 128, 1);
}

TEST(JpegSaveRefusals, ColourSpaceSizeAndDevice)
{
    Pelor::Test::coreApplication();
    FileFormatJpeg format;
    const PixelPlane rgb = J::patternPlane(0x1C, 8, 8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);

    // A colour space code other than 1, 2 or 4 writes nothing.
    FileSaveOptionsPtr options = job(format, 2, rgb, &buffer);
    dynamic_cast<FileSaveOptionsJpeg*>(options.get())->m_colorSpace = 3;
    EXPECT_FALSE(format.Save(options, nullptr));
    EXPECT_EQ(format.m_error, "Unsupported color space!");
    EXPECT_TRUE(bytes.isEmpty());

    // An RGB plane saved as gray would overrun the one-sample row: refused.
    EXPECT_FALSE(format.Save(job(format, 1, rgb, &buffer), nullptr));
    EXPECT_TRUE(bytes.isEmpty());
    // Empty and over-wide planes.
    EXPECT_FALSE(format.Save(job(format, 2, PixelPlane(), &buffer), nullptr));
    EXPECT_FALSE(format.Save(job(format, 2, PixelPlane(Pelor::DataStorage::ChannelSet(0x1C), -1, ISize(70000, 1)),
                                 &buffer),
                             nullptr));
    EXPECT_TRUE(bytes.isEmpty());

    // A device that takes nothing fails the save with the library's error,
    // caught at the entry point.
    QByteArray fixed;
    QBuffer readOnly(&fixed);
    readOnly.open(QIODevice::ReadOnly);
    format.m_error.clear();
    EXPECT_FALSE(format.Save(job(format, 2, J::patternPlane(0x1C, 300, 300), &readOnly), nullptr));
    EXPECT_TRUE(format.m_error.contains(QLatin1String("write error"), Qt::CaseInsensitive))
        << format.m_error.toStdString();
}

TEST(JpegSaveRefusals, SidesAboveTheLibrarysLimitAreRefusedBeforeWriting)
{
    Pelor::Test::coreApplication();
    FileFormatJpeg format;
    EXPECT_EQ(format.MaxDimension(), 65500u);
    // 65500 is the largest side the library writes, 65501 and 65535 (the
    // sides between the library's limit and the 16-bit field) are refused
    // with the limit in words and nothing written.
    struct Case {
        int w, h;
        bool saved;
    };
    for (const Case c : {Case{65500, 1, true}, Case{1, 65500, true}, Case{65501, 1, false}, Case{65535, 1, false},
                         Case{1, 65535, false}, Case{70000, 2, false}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        format.m_error.clear();
        const PixelPlane plane(Pelor::DataStorage::ChannelSet(0x1C), -1, ISize(c.w, c.h));
        EXPECT_EQ(format.Save(job(format, 2, plane, &buffer), nullptr), c.saved) << format.m_error.toStdString();
        if (c.saved) {
            EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
            continue;
        }
        EXPECT_TRUE(bytes.isEmpty());
        EXPECT_EQ(format.m_error.toStdString(), "JPEG stores pictures of at most 65500 pixels a side; this one is " +
                                                    std::to_string(c.w) + " x " + std::to_string(c.h) + " pixels");
    }
}

} // namespace
