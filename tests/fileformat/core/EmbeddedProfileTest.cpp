// The profile a format embeds: a version 4 profile (ProPhoto, read from its
// ICC file) goes into PNG and JPEG files as the bytes the colour engine
// writes for it, taken out of the files by the test's own reading of the
// iCCP chunk and the APP2 segments, and comes back from them bit for bit;
// Little CMS reads those bytes as the same profile. A profile that cannot
// be written fails the save of every format that embeds one, with words.

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptions.h"
#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/tiff/FileFormatTiff.h"
#include "fileformat/webp/FileFormatWebp.h"

#include "cmm/profile/Profile.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <functional>
#include <memory>
#include <vector>

namespace EmbeddedProfileTestFile {

namespace {

namespace FF = Pelor::Document::FileFormat;
using Pelor::ISize;
using Pelor::CMM::cProfile;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;

QByteArray prophotoBytes()
{
    QFile file(QString::fromStdString(Pelor::Test::dataFile("colour/ProPhotoRGB.icc").string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

PixelPlane rgbPlane(const cProfile::ptr_t& profile)
{
    PixelPlane plane(0x1C, -1, ISize(16, 8));
    std::vector<uint8_t> samples(16 * 8 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 37 % 251);
    Pelor::DataStorage::setData(plane, plane.rect(), samples.data(), 0, PixelFormat(0x1C, -1));
    plane.setProfile(profile);
    return plane;
}

// Saves through the format's own save record with the profile kept, into a
// buffer opened write-only as a file being saved is.
bool saveWithProfile(FF::FileFormatBase& format, const PixelPlane& plane, QByteArray& bytes)
{
    FF::FileSaveOptionsPtr options =
        format.CreateSaveOptions(2, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
    if (!options)
        return false;
    options->SetUsedProfile(true);
    options->m_plane = plane;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    options->m_device = &buffer;
    return format.Save(options, nullptr);
}

} // namespace

TEST(EmbeddedProfile, AVersion4ProfileGoesIntoPngAndJpegAndComesBackBitForBit)
{
    Pelor::Test::coreApplication();
    const QByteArray original = prophotoBytes();
    const cProfile::ptr_t profile = Pelor::Test::profileOfBytes(original);
    ASSERT_TRUE(profile);
    ASSERT_TRUE(profile->IsVersion4());
    const QByteArray written = FF::SerializedProfile(profile);
    ASSERT_GT(written.size(), 128);
    const struct {
        const char* name;
        std::function<std::unique_ptr<FF::FileFormatBase>()> make;
        std::function<QByteArray(const QByteArray&)> profileOf;
    } formats[] = {
        {"PNG", [] { return std::make_unique<FF::FileFormatPNG>(); }, Pelor::Test::pngEmbeddedProfile},
        {"JPEG", [] { return std::make_unique<FF::FileFormatJpeg>(); }, Pelor::Test::jpegEmbeddedProfile},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        const std::unique_ptr<FF::FileFormatBase> format = f.make();
        QByteArray file;
        ASSERT_TRUE(saveWithProfile(*format, rgbPlane(profile), file)) << format->m_error.toStdString();
        const QByteArray embedded = f.profileOf(file);
        EXPECT_EQ(embedded, written) << "the bytes the engine writes for the profile read";
        // Read from the file and written again: the same bytes, the same ID.
        const cProfile::ptr_t back = Pelor::Test::profileOfBytes(embedded);
        ASSERT_TRUE(back);
        EXPECT_EQ(FF::SerializedProfile(back), embedded);
        QByteArray zeroed = embedded;
        std::fill(zeroed.begin() + 44, zeroed.begin() + 48, '\0');
        std::fill(zeroed.begin() + 64, zeroed.begin() + 68, '\0');
        std::fill(zeroed.begin() + 84, zeroed.begin() + 100, '\0');
        EXPECT_EQ(embedded.mid(84, 16), QCryptographicHash::hash(zeroed, QCryptographicHash::Md5));
        // Little CMS takes it for the profile of the ICC file: mid green of
        // the picture's ProPhoto goes to the same sRGB.
        cmsHPROFILE fromFile = cmsOpenProfileFromMem(embedded.constData(), cmsUInt32Number(embedded.size()));
        cmsHPROFILE reference = cmsOpenProfileFromMem(original.constData(), cmsUInt32Number(original.size()));
        ASSERT_TRUE(fromFile && reference);
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        const uint8_t green[3] = {0, 128, 0};
        uint8_t a[3] = {}, b[3] = {};
        for (auto [in, out] : {std::pair{fromFile, a}, std::pair{reference, b}}) {
            cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
            ASSERT_TRUE(t);
            cmsDoTransform(t, green, out, 1);
            cmsDeleteTransform(t);
        }
        EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
        EXPECT_EQ(b[1], 161);
        for (cmsHPROFILE p : {fromFile, reference, srgb})
            cmsCloseProfile(p);
    }
}

TEST(EmbeddedProfile, AProfileThatCannotBeWrittenFailsTheSaveWithWords)
{
    Pelor::Test::coreApplication();
    // A colorant tag that holds text: no writer takes it.
    cProfile::ptr_t broken(new cProfile(*Pelor::Test::profileOfBytes(prophotoBytes())));
    broken->SetText(Pelor::CMM::Sig("rXYZ"), QStringLiteral("not a colorant"));
    EXPECT_THROW(FF::SerializedProfile(broken), FF::FileFormatError);
    const std::function<std::unique_ptr<FF::FileFormatBase>()> makers[] = {
        [] { return std::make_unique<FF::FileFormatPNG>(); },
        [] { return std::make_unique<FF::FileFormatJpeg>(); },
        [] { return std::make_unique<FF::FileFormatTiff>(); },
        [] { return std::make_unique<FF::FileFormatWebp>(); },
    };
    for (const auto& make : makers) {
        const std::unique_ptr<FF::FileFormatBase> format = make();
        SCOPED_TRACE(format->Extension());
        QByteArray file;
        EXPECT_FALSE(saveWithProfile(*format, rgbPlane(broken), file));
        EXPECT_EQ(format->m_error, "Cannot write the color profile!");
    }
}

} // namespace EmbeddedProfileTestFile
