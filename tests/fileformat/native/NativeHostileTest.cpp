// Hostile native files, one row per way a file can lie: sizes and counts
// beyond what the file holds or the limits allow, views and directories
// that point outside their owners, tiles shared across element types,
// nesting deep enough to exhaust the stack, short and broken streams. Every
// row must fail (or read) cleanly with the format's error text; the
// sanitizer build runs them too. Failing saves are a row of their own.

#include "NativeFixtureWriter.h"
#include "NativeTestSupport.h"
#include "fileformat/core/FileFormatBase.h"
#include "tests/common/EmbeddedProfiles.h"
#include "tests/common/TestSupport.h"

#include "fileformat/native/PelorCompressedText.h"

#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTemporaryDir>

#include <functional>

namespace {

using namespace Pelor::Test::Native;
using Pelor::ISize;
using Pelor::Document::NamedDocumentList;

QByteArray rasterWith(const QByteArray& plane)
{
    LayerHeader header;
    header.id = 1;
    return block(header.bytes(), {{0x800002, plane}});
}

// A group record `depth` levels deep (one group in each), its headers
// written from the outside in and its directories from the inside out, so
// that the bytes grow linearly with the depth.
QByteArray nestedGroups(int depth)
{
    LayerHeader header;
    std::vector<QByteArray> heads;
    for (int level = 0; level < depth; ++level) {
        header.id = uint32_t(level + 1);
        heads.push_back(header.bytes());
    }
    std::vector<uint64_t> sizes(size_t(depth) + 1, 0);
    sizes[size_t(depth)] = 0;
    // Level k's block: its header, level k + 1's block, its directory.
    for (int level = depth - 1; level >= 0; --level)
        sizes[size_t(level)] =
            uint64_t(heads[size_t(level)].size()) + (level + 1 < depth ? sizes[size_t(level) + 1] + 16 : 8);
    QByteArray body;
    for (const QByteArray& head : heads)
        body += head;
    body += directoryOf({});
    for (int level = depth - 2; level >= 0; --level)
        body += directoryOf({{0x800006, sizes[size_t(level) + 1]}});
    return body;
}

// Metadata sections nested `depth` levels below the root, the same way.
QByteArray nestedSections(int depth)
{
    QByteArray body;
    std::vector<uint64_t> sizes(size_t(depth), 0);
    for (int level = depth - 1; level >= 0; --level)
        sizes[size_t(level)] = 2 + (level + 1 < depth ? sizes[size_t(level) + 1] + 16 : 8);
    for (int level = 0; level < depth; ++level)
        body += Bytes().cstr("s").data;
    body += directoryOf({});
    for (int level = depth - 2; level >= 0; --level)
        body += directoryOf({{0x800005, sizes[size_t(level) + 1]}});
    return block(Bytes().cstr("/"), {{0x800005, body}});
}

struct HostileCase {
    const char* name;
    std::function<QByteArray()> file;
    // The text LoadData fails with; empty when it must succeed.
    const char* error;
};

QByteArray rawRecord4096() { return tileRecord(QByteArray(4096, '\x11')); }

const HostileCase kCases[] = {
    {"channel side beyond 300000",
     [] { return documentFile({{0x800007, rasterWith(planeBlock(0x4, {uniformChannel(300001, 1, -1, "\x01")}))}}); },
     "Damaged file!"},
    {"channel beyond 2^30 pixels",
     [] {
         return documentFile({{0x800007, rasterWith(planeBlock(0x4, {uniformChannel(300000, 300000, -2, "\x01\x02")}))}});
     },
     "Damaged file!"},
    {"more tile references than bytes",
     [] {
         return documentFile({{0x800007, rasterWith(planeBlock(0x4, {tiledChannel(30000, 30000, -1, {0, 0, 0})}))}},
                             {}, {{30, tilePool(2, {tileRecord("\x05")})}});
     },
     "Damaged file!"},
    {"document beyond the size limits", [] { return documentFile({}, {}, {}, 0xFFFFFFFFu, 2); }, "Damaged file!"},
    {"element type 0", [] { return documentFile({{0x800007, rasterWith(planeBlock(0x4, {uniformChannel(8, 8, 0, "")}))}}); },
     "Damaged file!"},
    {"element type -5",
     [] { return documentFile({{0x800007, rasterWith(planeBlock(0x4, {uniformChannel(8, 8, -5, "\x01")}))}}); },
     "Damaged file!"},
    {"channel mask with bit 31",
     [] {
         return documentFile({{0x800007, rasterWith(planeBlock(0x80000004u, {uniformChannel(8, 8, -1, "\x01"),
                                                                             uniformChannel(8, 8, -1, "\x01")}))}});
     },
     "Damaged file!"},
    {"fewer channel blocks than mask bits",
     [] { return documentFile({{0x800007, rasterWith(planeBlock(0x1C, {uniformChannel(8, 8, -1, "\x01")}))}}); },
     "Damaged file!"},
    {"channels of different sizes",
     [] {
         return documentFile({{0x800007, rasterWith(planeBlock(0xC, {uniformChannel(8, 8, -1, "\x01"),
                                                                     uniformChannel(9, 8, -1, "\x01")}))}});
     },
     "Damaged file!"},
    {"pool number past the records",
     [] { return documentFile({{0x800007, rasterWith(planeBlock(0x4, {tiledChannel(64, 64, -1, {300})}))}}); },
     "Read error!"},
    {"pool number of more than 32 bits",
     [] {
         QByteArray channel = tiledChannel(64, 64, -1, {});
         channel += QByteArray::fromHex("ffffffff7f");
         return documentFile({{0x800007, rasterWith(planeBlock(0x4, {channel}))}});
     },
     "Damaged file!"},
    {"a uint8 record shared into a float channel",
     [] {
         return documentFile({{0x800007, rasterWith(planeBlock(0xC, {tiledChannel(64, 64, -1, {0}),
                                                                     tiledChannel(64, 64, -1, {0})}))},
                              {0x800007, rasterWith(planeBlock(0x4, {tiledChannel(64, 64, -3, {0})}))}},
                             {}, {{30, tilePool(0, {rawRecord4096()})}});
     },
     "Read error!"},
    {"a record of broken deflate data",
     [] {
         return documentFile({{0x800007, rasterWith(planeBlock(0x4, {tiledChannel(64, 64, -1, {0})}))}}, {},
                             {{30, tilePool(1, {tileRecord(QByteArray::fromHex("78dabadc0ffee00000"))})}});
     },
     nullptr},
    {"a short lossy record",
     [] {
         return documentFile({{0x800007, rasterWith(planeBlock(0x4, {tiledChannel(64, 64, -1, {0})}))}}, {},
                             {{30, tilePool(3, {tileRecord(deflated(QByteArray(1000, '\x01')))})}});
     },
     "Read error!"},
    {"groups nested 257 levels", [] { return documentFile({{0x800006, nestedGroups(256)}}); }, "Damaged file!"},
    {"groups nested 100000 levels", [] { return documentFile({{0x800006, nestedGroups(100000)}}); },
     "Damaged file!"},
    {"groups nested 256 levels", [] { return documentFile({{0x800006, nestedGroups(255)}}); }, ""},
    {"metadata sections nested 65 levels",
     [] { return documentFile({}, {{0x800004, nestedSections(65)}}); }, "Damaged file!"},
    {"metadata sections nested 100000 levels",
     [] { return documentFile({}, {{0x800004, nestedSections(100000)}}); }, "Damaged file!"},
    {"metadata sections nested 64 levels", [] { return documentFile({}, {{0x800004, nestedSections(64)}}); }, ""},
    {"a profile length beyond what the block inflates to",
     [] { return documentFile({}, {{3, Bytes().u32(0xFFFFFFF0u).raw(deflated("x")).data}}); }, ""},
    {"path points beyond the record",
     [] {
         const QByteArray path = Bytes()
                                     .utf16(QString())
                                     .f64(0)
                                     .f64(0)
                                     .f32(0)
                                     .f64(1)
                                     .f64(1)
                                     .f64(0)
                                     .f64(0)
                                     .f64(0)
                                     .f64(0)
                                     .u32(1)
                                     .u32(0)
                                     .u32(0)
                                     .f64(0.5)
                                     .f64(0.5)
                                     .u8(0)
                                     .u8(0)
                                     .u8(0)
                                     .u32(0xFFFFFFFFu);
         return documentFile({}, {{39, path}});
     },
     "Damaged file!"},
    {"a metadata list of channels without bytes",
     [] {
         return documentFile(
             {}, {{0x800004, block(Bytes().cstr("/"), {{0x800005, block(Bytes().cstr("S"),
                                                                          {{4, Bytes().cstr("C").u16(0x8010).u16(65535).data}})}})}});
     },
     "Read beyond of file!"},
    {"a block past the end of the file",
     [] {
         // A block of another id claims more than the device holds; the
         // document listed after it starts beyond the end.
         const QByteArray doc = block(documentHeader(QString(), 8, 8, 0x201C, -1, 0), {{0x800006, rootOnly()}});
         Bytes top;
         top.raw(QByteArray("Pelor\r\n", 7)).u8(0).u16(0).raw(doc);
         top.raw(directoryOf({{0x123456, uint64_t(doc.size()) + 5000}, {0x800017, uint64_t(doc.size())}}));
         return top.data;
     },
     "Damaged file!"},
    {"a top-level directory whose length cuts an entry",
     [] {
         QByteArray file = documentFile({});
         file[file.size() - 4] = char(file[file.size() - 4] - 3);
         return file;
     },
     "Damaged file!"},
    {"a document without root group",
     [] { return nativeFile(0, {{0x800017, block(documentHeader(QString(), 8, 8, 0x201C, -1, 0), {})}}); },
     "Damaged file!"},
    {"a raster record without plane", [] { return documentFile({{0x800007, block(LayerHeader().bytes(), {})}}); },
     "Damaged file!"},
    {"a colour record of kind 9 in a cached record",
     [] {
         LayerHeader header;
         Bytes fields;
         fields.raw(header.bytes()).u32(0).f32(1).f32(1).f32(1).f32(1).u8(6).u8(9).f32(0).raw(rgbColor(0, 0, 0));
         return documentFile({{0x80000c, block(fields, {{35, QByteArray(1, '\0')}})}});
     },
     "Damaged file!"},
};

class NativeHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(NativeHostile, FailsCleanlyWithTheFormatsText)
{
    const HostileCase& c = GetParam();
    const QByteArray file = c.file();
    QString error;
    const NamedDocumentList list = loadDocuments(file, &error);
    if (c.error) {
        EXPECT_EQ(error.toStdString(), c.error);
    } else {
        EXPECT_FALSE(error.isEmpty()) << "a zlib message";
    }
    // The lighter entry points read what they read without crashing.
    FF::FileFormatPelor format;
    Memory in(file);
    FF::ImageInfo info;
    format.GetImageInfo(&in.buffer, info);
    QImage thumbnail;
    format.LoadThumbnail(&in.buffer, thumbnail, 300, nullptr);
    format.LoadMetaInfo(&in.buffer, Pelor::Document::MetaData::ptr(new Pelor::Document::MetaData()));
    format.GetThumbnailSizes(&in.buffer);
}

std::string hostileName(const ::testing::TestParamInfo<HostileCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, NativeHostile, ::testing::ValuesIn(kCases), hostileName);

TEST(NativeHostileRecords, CountsThatCannotBeMetAllocateNothing)
{
    // A text count of 2^32 - 2 bytes with a tiny stream is refused, not
    // allocated.
    const QByteArray text = Bytes().u32(0xFFFFFFFEu).raw(deflated("abc"));
    Memory mem(text);
    FF::PelorFileStruct file(&mem.buffer);
    FF::BlockFileStruct view(&file, 0, uint64_t(text.size()));
    EXPECT_TRUE(FF::ReadCompressedText(view).isNull());

    // A profile length beyond what the block inflates to leaves the
    // document with the built-in profile of its model.
    const NamedDocumentList list =
        loadDocuments(documentFile({}, {{3, Bytes().u32(0xFFFFFFF0u).raw(deflated("x")).data}}));
    ASSERT_EQ(list.documents.size(), 1u);
    EXPECT_TRUE(list.documents[0].document->Profile());
}

TEST(NativeHostileRecords, TextLayersWithoutTheGuiApplicationFailCleanly)
{
    // This program makes no GUI application (other cases may make the core
    // one): fonts are out of reach, and a text or text-on-path record fails
    // the load instead of the process.
    ASSERT_FALSE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    LayerHeader header;
    header.id = 1;
    for (const uint32_t id : {0x800018u, 0x800016u}) {
        QString error;
        loadDocuments(documentFile({{id, block(header.bytes(), {})}}), &error);
        EXPECT_EQ(error, QStringLiteral("Read error!"));
    }
}

// A device that takes the first bytes written and then fails.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 capacity) : m_capacity(capacity) {}
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        if (pos() + length > m_capacity)
            return -1;
        return length;
    }

private:
    qint64 m_capacity;
};

TEST(NativeHostileSaves, AFailedSaveReportsFailureAndLeavesTheOldFile)
{
    const PixelPlane::ptr_t plane = patternPlane(0x201C, -1, ISize(200, 150), 2);
    FF::FileFormatPelor format;
    // Through a device that fails after 1000 bytes: failure, with the text.
    {
        auto options = pelorOptions(format, 2);
        format.SetPlaneForSave(FF::FileSaveOptionsPtr(options.get()), *plane, {}, {});
        FailingDevice device(1000);
        device.open(QIODevice::WriteOnly);
        options->m_device = &device;
        EXPECT_FALSE(format.Save(FF::FileSaveOptionsPtr(options.get()), nullptr));
        EXPECT_EQ(format.ErrorText(), QStringLiteral("Write error!"));
    }
    // Through a QSaveFile committed only on success, the file in place is
    // untouched by a failed save.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.pelor"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous contents");
    }
    {
        auto options = pelorOptions(format, 2);
        format.SetPlaneForSave(FF::FileSaveOptionsPtr(options.get()), *plane, {}, {});
        // A save file that cannot be written (here: never opened) stands
        // for a full disk; the caller commits only after a successful save.
        QSaveFile target(path);
        options->m_device = &target;
        const bool saved = format.Save(FF::FileSaveOptionsPtr(options.get()), nullptr);
        EXPECT_FALSE(saved);
        if (saved)
            target.commit();
    }
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("previous contents"));
}

// A profile that cannot be written fails the save in the words the other
// writers use, instead of a file without it (a colorant tag that holds text:
// no writer takes it).
TEST(NativeHostileSaves, AProfileThatCannotBeWrittenFailsTheSaveInWords)
{
    QFile icc(QString::fromStdString(Pelor::Test::dataFile("colour/ProPhotoRGB.icc").string()));
    ASSERT_TRUE(icc.open(QIODevice::ReadOnly));
    const Pelor::CMM::cProfile::ptr_t sound = Pelor::Test::profileOfBytes(icc.readAll());
    ASSERT_TRUE(sound);
    Pelor::CMM::cProfile::ptr_t broken(new Pelor::CMM::cProfile(*sound));
    broken->SetText(Pelor::CMM::Sig("rXYZ"), QStringLiteral("not a colorant"));
    const PixelPlane::ptr_t plane = patternPlane(0x201C, -1, ISize(40, 30), 4);
    for (const auto& [profile, saves] : {std::pair{sound, true}, std::pair{broken, false}}) {
        FF::FileFormatPelor format;
        auto options = pelorOptions(format, 2);
        format.SetPlaneForSave(FF::FileSaveOptionsPtr(options.get()), *plane, profile, {});
        Memory out;
        options->m_device = &out.buffer;
        EXPECT_EQ(format.Save(FF::FileSaveOptionsPtr(options.get()), nullptr), saves);
        if (saves) {
            const LoadedPlane back = loadPlane(out.data);
            ASSERT_TRUE(back.loaded) << back.error.toStdString();
            EXPECT_EQ(FF::SerializedProfile(back.profile), FF::SerializedProfile(sound));
        } else {
            EXPECT_EQ(format.ErrorText(), QStringLiteral("Cannot write the color profile!"));
        }
    }
}

} // namespace
