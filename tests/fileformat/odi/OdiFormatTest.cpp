// The OpenDocument-image format against packages written by Python's
// zipfile (data/odi/make_odi_fixtures.py): probe and member-chain rules,
// pixels compared with the generator's formula, the member device's seek,
// and saves through a QSaveFile read back by walking the zip's local
// headers by hand and by loading them again.

#include "fileformat/odi/FileFormatODI.h"
#include "fileformat/odi/ZipMemberDevices.h"

#include "fileformat/core/FileSaveOptionsPNG.h"
#include "tests/fileformat/PngTestSupport.h"
#include "tests/fileformat/FormatTestData.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace OdiFormatTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::DataStorage::PixelPlane;

QString fixture(const char* name) { return Pelor::Test::formatDataPath("odi/") + QLatin1String(name); }

// The generator's pixel (x, y) as RGBA 16-bit samples.
std::vector<uint16_t> expectedRgba16(int w, int h)
{
    std::vector<uint16_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int v : {40 * x + 10, 50 * y + 20, 30 * x * y + 5, 255 - 60 * y})
                rgba.push_back(uint16_t(v * 257));
    return rgba;
}

struct PackageCase {
    const char* file;
    bool probes;
    bool loads;
    const char* error = ""; // the text a failed load gives
};

class OdiPackages : public ::testing::TestWithParam<PackageCase> {};

TEST_P(OdiPackages, ProbeAndLoadFollowTheMemberChain)
{
    const PackageCase& c = GetParam();
    FileFormatODI odi;
    QFile file(fixture(c.file));
    EXPECT_EQ(odi.Probe(&file), c.probes);
    if (!c.probes) {
        EXPECT_EQ(odi.m_error.toStdString(), c.error);
    }
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    // A failure names its cause whatever an earlier call left.
    odi.m_error = QStringLiteral("an earlier call's text");
    ASSERT_EQ(odi.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr), c.loads);
    if (!c.loads) {
        EXPECT_EQ(odi.m_error.toStdString(), c.error);
        // The other entry points say the same.
        QFile again(fixture(c.file));
        ImageInfo info;
        odi.m_error.clear();
        EXPECT_FALSE(odi.GetImageInfo(&again, info));
        EXPECT_EQ(odi.m_error.toStdString(), c.error);
        odi.m_error.clear();
        EXPECT_TRUE(odi.GetThumbnailSizes(&again).isEmpty());
        EXPECT_EQ(odi.m_error.toStdString(), c.error);
        odi.m_error.clear();
        QImage image;
        EXPECT_FALSE(odi.LoadThumbnail(&again, image, 16, nullptr));
        EXPECT_EQ(odi.m_error.toStdString(), c.error);
    }
    if (c.loads) {
        ASSERT_EQ(plane.width(), 3);
        ASSERT_EQ(plane.height(), 2);
        EXPECT_EQ(Pelor::Test::Png::planeRgba16(plane), expectedRgba16(3, 2));
        ImageInfo info;
        QFile again(fixture(c.file));
        ASSERT_TRUE(odi.GetImageInfo(&again, info));
        EXPECT_EQ(info.width, 3);
        EXPECT_EQ(info.height, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(FileFormatODI, OdiPackages,
                         ::testing::Values(PackageCase{"standard.odi", true, true},
                                           PackageCase{"decorated.odi", true, true},
                                           PackageCase{"upper.odi", true, true},
                                           PackageCase{"mime41.odi", true, true},
                                           PackageCase{"mime39.odi", false, false,
                                                       "Bad File Format (the \"mimetype\" member does not name "
                                                       "\"application/vnd.oasis.opendocument.image\")"},
                                           PackageCase{"noframe.odi", true, false,
                                                       "No image member named in 'content.xml'!"},
                                           PackageCase{"nohref.odi", true, false,
                                                       "No image member named in 'content.xml'!"},
                                           PackageCase{"missing.odi", true, false, "Missing image member 'Gone.png'!"},
                                           PackageCase{"nocontent.odi", true, false, "Missing member 'content.xml'!"},
                                           // The member's reader names why it is no PNG.
                                           PackageCase{"notpng.odi", true, false,
                                                       "Bad File Format (the file does not start with PNG's 8-byte "
                                                       "signature)"},
                                           PackageCase{"make_odi_fixtures.py", false, false,
                                                       "Bad File Format (the file is no zip archive)"}));

TEST(FileFormatODI, NonFileDevicesAndMissingFilesAreRefused)
{
    FileFormatODI odi;
    EXPECT_FALSE(odi.Probe(nullptr));
    QFile source(fixture("standard.odi"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QBuffer buffer;
    buffer.setData(source.readAll());
    EXPECT_FALSE(odi.Probe(&buffer));
    EXPECT_EQ(odi.m_error, QStringLiteral("Bad File Format (an ODI package is read from a file)"));
    QFile missing(fixture("absent.odi"));
    EXPECT_FALSE(odi.Probe(&missing));
    EXPECT_EQ(odi.m_error, QStringLiteral("Can not open file"));
}

TEST(FileFormatODI, MemberDeviceSeeksWithinItsSize)
{
    OdiArchive archive;
    archive.Open(fixture("standard.odi"));
    std::shared_ptr<FileInZip> member = archive.OpenMember("Background.png");
    ASSERT_TRUE(member);
    EXPECT_FALSE(archive.OpenMember("mimetype")) << "one member device at a time";
    const qint64 size = member->size();
    ASSERT_GT(size, 16);
    const QByteArray all = member->readAll();
    EXPECT_EQ(all.size(), size);
    EXPECT_FALSE(member->seek(size));
    EXPECT_TRUE(member->atEnd());
    ASSERT_TRUE(member->seek(12));
    EXPECT_EQ(member->read(4), QByteArray("IHDR"));
    ASSERT_TRUE(member->seek(1));
    EXPECT_EQ(member->read(3), QByteArray("PNG"));
    member.reset();
    EXPECT_TRUE(archive.OpenMember("mimetype"));
    EXPECT_THROW(archive.Open(fixture("absent.odi")), std::runtime_error);
}

// One local header of a zip file: name and compression method.
struct LocalMember {
    QByteArray name;
    int method;
    QByteArray data;
    int extraLength;
};

// Walks the local headers from the start of the file (sizes from the
// central directory are not needed: minizip over a seekable device writes
// them into the local headers).
std::vector<LocalMember> localMembers(const QByteArray& zip)
{
    std::vector<LocalMember> members;
    qsizetype at = 0;
    while (at + 30 <= zip.size() && qFromLittleEndian<uint32_t>(zip.constData() + at) == 0x04034b50) {
        const char* h = zip.constData() + at;
        const int method = qFromLittleEndian<uint16_t>(h + 8);
        const uint32_t compressed = qFromLittleEndian<uint32_t>(h + 18);
        const int nameLength = qFromLittleEndian<uint16_t>(h + 26);
        const int extraLength = qFromLittleEndian<uint16_t>(h + 28);
        const qsizetype dataAt = at + 30 + nameLength + extraLength;
        if (dataAt + qsizetype(compressed) > zip.size())
            break;
        members.push_back(
            {zip.mid(at + 30, nameLength), method, zip.mid(dataAt, qsizetype(compressed)), extraLength});
        at = dataAt + qsizetype(compressed);
    }
    return members;
}

TEST(FileFormatODI, SavesThreeMembersThroughASaveFileAndLoadsThemBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FileFormatODI odi;
    PixelPlane source;
    {
        QFile file(fixture("standard.odi"));
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(odi.LoadPlane(&file, source, profile, noMetadata, nullptr, nullptr));
    }
    const QString path = dir.filePath(QStringLiteral("saved.odi"));
    {
        FileSaveOptionsPtr options = odi.CreateSaveOptions(2, -1, Pelor::ISize(3, 2), 15, 0, QString());
        auto* job = dynamic_cast<FileSaveOptionsPNG*>(options.get());
        ASSERT_TRUE(job);
        job->SetUsedAlpha(true);
        job->m_plane = source;
        QSaveFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        job->m_device = &out;
        ASSERT_TRUE(odi.Save(options, nullptr)) << odi.m_error.toStdString();
        ASSERT_TRUE(out.commit());
    }
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // Where file(1)'s magic looks for an OpenDocument package.
    EXPECT_EQ(bytes.mid(30, 8), QByteArray("mimetype"));
    EXPECT_EQ(bytes.mid(38, 40), QByteArray("application/vnd.oasis.opendocument.image"));
    const std::vector<LocalMember> members = localMembers(bytes);
    ASSERT_EQ(members.size(), 3u);
    // The OpenDocument package rule: "mimetype" first, stored, without an
    // extra field, so that the type stands at offset 38 of the file (where
    // file(1) looks for it).
    EXPECT_EQ(members[0].name, QByteArray("mimetype"));
    EXPECT_EQ(members[0].method, 0);
    EXPECT_EQ(members[0].extraLength, 0);
    EXPECT_EQ(members[0].data, QByteArray("application/vnd.oasis.opendocument.image"));
    EXPECT_EQ(members[1].name, QByteArray("content.xml"));
    EXPECT_EQ(members[1].method, 8);
    EXPECT_EQ(members[2].name, QByteArray("Background.png"));
    EXPECT_EQ(members[2].method, 0);
    EXPECT_TRUE(members[2].data.startsWith("\x89PNG"));
    EXPECT_EQ(FileFormatODI::ContentXml().size(), 431);

    saved.close();
    PixelPlane loaded;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(odi.LoadPlane(&saved, loaded, profile, noMetadata, nullptr, nullptr)) << odi.m_error.toStdString();
    EXPECT_EQ(Pelor::Test::Png::planeRgba16(loaded), expectedRgba16(3, 2));
}

// A package of mimetype, content.xml and an image member written by hand:
// the image member holds the PNG followed by `padding` zero bytes (a hole
// of the file, so that a member past the zip reader's cap costs no disk),
// stored or deflated, with its CRC or a wrong one.
struct LargeMemberCase {
    const char* what;
    int method;        // 0 stored, 8 deflated
    qint64 padding;    // zero bytes after the PNG's end
    bool wrongCrc;
    bool loads;
    const char* error; // the error text when it does not load
};

bool writePackage(const QString& path, const QByteArray& png, const LargeMemberCase& c, qint64 contentPadding = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray central;
    int members = 0;
    const auto le16 = [](QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF)); };
    const auto le32 = [](QByteArray& b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char(v >> (8 * i) & 0xFF));
    };
    const auto add = [&](const QByteArray& name, const QByteArray& head, qint64 padding, int method, bool wrongCrc) {
        uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(head.constData()), uInt(head.size()));
        // The zeros' CRC one mebibyte at a time (the padding is whole
        // mebibytes), joined by zlib.
        const QByteArray zeros(1 << 20, '\0');
        const uLong zerosCrc = crc32(0L, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
        for (qint64 left = padding; left > 0; left -= zeros.size())
            crc = crc32_combine(crc, zerosCrc, zeros.size());
        if (wrongCrc)
            crc ^= 1;
        const qint64 size = head.size() + padding;
        QByteArray data = head;
        if (method == 8) {
            // Raw deflate: zlib's stream without its 2-byte header and Adler-32.
            data = qCompress(head).mid(4 + 2);
            data.chop(4);
        }
        const qint64 stored = method == 8 ? data.size() : size;
        const uint32_t offset = uint32_t(file.pos());
        QByteArray header;
        le32(header, 0x04034b50), le16(header, 20), le16(header, 0), le16(header, method), le16(header, 0),
            le16(header, 0x21), le32(header, uint32_t(crc)), le32(header, uint32_t(stored)),
            le32(header, uint32_t(size)), le16(header, int(name.size())), le16(header, 0);
        file.write(header + name + data);
        if (method == 0 && padding > 0)
            file.resize(file.pos() + padding), file.seek(file.size());
        le32(central, 0x02014b50), le16(central, 20), le16(central, 20), le16(central, 0), le16(central, method),
            le16(central, 0), le16(central, 0x21), le32(central, uint32_t(crc)), le32(central, uint32_t(stored)),
            le32(central, uint32_t(size)), le16(central, int(name.size())), le16(central, 0), le16(central, 0),
            le16(central, 0), le16(central, 0), le32(central, 0), le32(central, offset);
        central += name;
        ++members;
    };
    add("mimetype", "application/vnd.oasis.opendocument.image", 0, 0, false);
    add("content.xml", FileFormatODI::ContentXml(), contentPadding, 0, false);
    add("Background.png", png, c.padding, c.method, c.wrongCrc);
    const uint32_t centralAt = uint32_t(file.pos());
    QByteArray end;
    le32(end, 0x06054b50), le16(end, 0), le16(end, 0), le16(end, members), le16(end, members),
        le32(end, uint32_t(central.size())), le32(end, centralAt), le16(end, 0);
    return file.write(central + end) == central.size() + end.size();
}

TEST(FileFormatODI, LoadsAStoredImageMemberOfAnySizeAndRefusesADamagedOne)
{
    // A 16-bit picture of 48 megapixels saves a PNG member above the zip
    // reader's cap of 256 MiB (whole members it holds in memory): the
    // package writer stores that member, and it is read where it lies.
    const qint64 pastTheCap = qint64(Pelor::ZipData::kMaxMemberBytes) + (1 << 20);
    const LargeMemberCase cases[] = {
        {"stored", 0, 0, false, true, ""},
        {"stored past the cap", 0, pastTheCap, false, true, ""},
        {"stored, CRC wrong", 0, 0, true, false,
         "Can not read image member 'Background.png'! (its data do not match its CRC)"},
        {"deflated", 8, 0, false, true, ""},
        {"deflated, CRC wrong", 8, 0, true, false,
         "Can not read image member 'Background.png'! (its data do not match its CRC)"},
    };
    QByteArray png;
    {
        OdiArchive archive;
        archive.Open(fixture("standard.odi"));
        png = archive.Data().data(archive.IndexOfMember("Background.png"), Pelor::ZipRoleBytes).toByteArray();
        ASSERT_TRUE(png.startsWith("\x89PNG"));
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const LargeMemberCase& c : cases) {
        const QString path = dir.filePath(QStringLiteral("large.odi"));
        ASSERT_TRUE(writePackage(path, png, c)) << c.what;
        FileFormatODI odi;
        QFile file(path);
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        EXPECT_EQ(odi.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr), c.loads) << c.what;
        if (c.loads)
            EXPECT_EQ(Pelor::Test::Png::planeRgba16(plane), expectedRgba16(3, 2)) << c.what;
        else
            EXPECT_EQ(odi.m_error.toStdString(), c.error) << c.what;
        file.close();
        QFile::remove(path);
    }
}

// content.xml is counted whole before Qt's XML reader takes it: a stored
// one past the cap of a compressed one is refused by its size, unread.
TEST(FileFormatODI, AContentXmlPastTheCapIsRefusedUnread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.odi"));
    const qint64 pastTheCap = qint64(Pelor::ZipData::kMaxMemberBytes) + (1 << 20);
    ASSERT_TRUE(writePackage(path, QByteArray("\x89PNG"), {"stored", 0, 0, false, false, ""}, pastTheCap));
    FileFormatODI odi;
    QFile file(path);
    PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(odi.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr));
    const qint64 size = FileFormatODI::ContentXml().size() + pastTheCap;
    EXPECT_EQ(odi.m_error.toStdString(),
              "No image member named in 'content.xml'! (it is not read: it holds " +
                  QLocale(QLocale::English).toString(size).toStdString() + " bytes, more than the reader takes)");
}

TEST(FileFormatODI, SaveFailsOnAFileThatCannotBeWritten)
{
    FileFormatODI odi;
    FileSaveOptionsPtr options = odi.CreateSaveOptions(2, -1, Pelor::ISize(1, 1), 15, 0, QString());
    options->m_plane = PixelPlane(Pelor::DataStorage::ChannelSet(0x1C), -1, Pelor::ISize(1, 1));
    QFile readOnly(fixture("standard.odi"));
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    options->m_device = &readOnly;
    EXPECT_FALSE(odi.Save(options, nullptr));
}

TEST(FileFormatODI, SaveRefusesDevicesThatAreNotFiles)
{
    FileFormatODI odi;
    FileSaveOptionsPtr options = odi.CreateSaveOptions(2, -1, Pelor::ISize(1, 1), 15, 0, QString());
    options->m_plane = PixelPlane(Pelor::DataStorage::ChannelSet(0x1C), -1, Pelor::ISize(1, 1));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    options->m_device = &buffer;
    EXPECT_FALSE(odi.Save(options, nullptr));
    EXPECT_TRUE(buffer.data().isEmpty());
}

} // namespace

} // namespace OdiFormatTestFile
