// The camera raw decoder's reply as a boundary: replies written by hand as
// a hostile decoder would write them (deep nesting, an unknown tag, counts
// past the end, a sparse file, a wrong element type, pictures the task does
// not make, an oversized thumbnail) are refused in words or, for a
// thumbnail past its limits, skipped; through a decoder of the test's own
// (a script writing the reply) the program refuses them as the decoder's
// failure. And a development's reply reads back as it was written.

#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/raw/FileFormatLibRaw.h"
#include "fileformat/raw/RawDecoder.h"
#include "tests/common/TestApplication.h"
#include "tests/fileformat/raw/RawTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace RawDecoderReplyTestFile {

using namespace Pelor;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Raw;
namespace ElementType = DataStorage::ElementType;
using DataStorage::PixelPlane;

// The reply's layout (fileformat/raw/RawDecoderReply.cpp) written by hand,
// as a decoder that means harm would write it.
class HandReply {
public:
    template <class T>
    HandReply& number(T value)
    {
        bytes_.append(reinterpret_cast<const char*>(&value), int(sizeof value));
        return *this;
    }
    HandReply& text(const QByteArray& t)
    {
        number(quint32(t.size()));
        bytes_.append(t);
        return *this;
    }
    HandReply& raw(const QByteArray& b)
    {
        bytes_.append(b);
        return *this;
    }
    // The magic number and version, the outcome, no words, no bytes asked,
    // no limit, then `logLines` as the log's count and no warnings.
    HandReply& head(RawOutcome outcome = RawOutcome::Done, quint32 logLines = 0)
    {
        return number(quint32(0x43565257))
            .number(quint32(2))
            .number(qint32(outcome))
            .text({})
            .number(quint64(0))
            .number(quint64(0))
            .number(quint8(0))
            .number(logLines)
            .number(quint32(0));
    }
    // No image information, the thumbnail sizes given.
    HandReply& info(const std::vector<std::pair<int, int>>& sizes = {})
    {
        number(qint32(0)).number(qint32(0)).number(qint32(0)).number(qint32(0)).number(quint32(sizes.size()));
        for (const auto& [w, h] : sizes)
            number(qint32(w)).number(qint32(h));
        return *this;
    }
    HandReply& image(int format = 0, int w = 0, int h = 0, int bytesPerPixel = 0)
    {
        number(qint32(format)).number(qint32(w)).number(qint32(h));
        return raw(QByteArray(w * h * bytesPerPixel, '\x40'));
    }
    // A plane of the channels 0x201C, each of `type`, with its samples.
    HandReply& plane(int w = 0, int h = 0, int type = 0)
    {
        if (w == 0)
            return number(qint32(0)).number(qint32(0)).number(qint32(0));
        number(qint32(w)).number(qint32(h)).number(qint32(4));
        for (int id : {2, 3, 4, 13}) {
            number(qint32(id)).number(qint32(type));
            raw(QByteArray(w * h * std::max(DataStorage::elementTypeSize(type), 1), '\0'));
        }
        return *this;
    }
    // The linear picture's flag and the metadata tree's, then the profile:
    // none of them.
    HandReply& nothingMore() { return number(quint8(0)).number(quint8(0)).number(quint32(0xFFFFFFFF)); }
    // No linear picture and a tree of the given bytes, then no profile.
    HandReply& tree(const QByteArray& tree)
    {
        return number(quint8(0)).number(quint8(1)).raw(tree).number(quint32(0xFFFFFFFF));
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// A container of the tree by hand: its name, no attributes, its data
// nodes' bytes and count, its children's bytes and count.
QByteArray container(const QByteArray& data = {}, quint32 dataCount = 0, const QByteArray& children = {},
                     quint32 childCount = 0)
{
    HandReply c;
    c.text("c").number(quint32(0)).number(dataCount).raw(data).number(childCount).raw(children);
    return c.bytes();
}

// One data node by hand: its name, no attributes, `count` values and the
// values' bytes.
QByteArray dataNode(quint32 count, const QByteArray& values)
{
    HandReply d;
    d.text("n").number(quint32(0)).number(count).raw(values);
    return d.bytes();
}

// `depth` containers, each the only child of the one before.
QByteArray nestedContainers(int depth)
{
    HandReply inner;
    for (int i = 0; i < depth; ++i)
        inner.text("").number(quint32(0)).number(quint32(0)).number(quint32(i + 1 < depth ? 1 : 0));
    return inner.bytes();
}

// A value of `depth` lists, each holding the next, around an integer.
QByteArray nestedLists(int depth)
{
    HandReply value;
    for (int i = 0; i < depth; ++i)
        value.number(quint8(11)).number(quint32(1));
    value.number(quint8(3)).number(qint32(7));
    return value.bytes();
}

// A plane of the channels 0x201C of `type` whose samples count up.
template <class Sample>
PixelPlane planeOf(int type, int w, int h)
{
    PixelPlane plane(DataStorage::ChannelSet(0x201C), type, ISize{w, h});
    std::vector<Sample> samples(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = Sample(i * 37 % 1000);
    DataStorage::setData(plane, plane.rect(), samples.data(), unsigned(w * 4 * sizeof(Sample)),
                         DataStorage::PixelFormat(DataStorage::ChannelSet(0x201C), type));
    return plane;
}

RawRequest requestOf(RawTask task, int side = 0)
{
    RawRequest request;
    request.task = task;
    request.side = side;
    return request;
}

// Hostile replies, each refused by the program's reading with the reason,
// before anything their counts claim is allocated.
TEST(RawDecoderReply, HostileRepliesAreRefusedInWords)
{
    const RawRequest develop = [] {
        RawRequest r = requestOf(RawTask::Develop);
        r.metadata = true;
        return r;
    }();
    const RawRequest identify = requestOf(RawTask::Identify);
    // A development's reply with this tree; with this developed picture.
    const auto withTree = [](const QByteArray& tree) {
        return HandReply().head().info().image().plane().tree(tree).bytes();
    };
    const auto withValues = [&](quint32 count, const QByteArray& values) {
        return withTree(container(dataNode(count, values), 1));
    };
    const auto withPlane = [](int w, int h, int type) {
        return HandReply().head().info().image().plane(w, h, type).nothingMore().bytes();
    };
    // The magic number, the version, the outcome done, then `rest`.
    const auto headThen = [](const QByteArray& rest) {
        return HandReply().number(quint32(0x43565257)).number(quint32(2)).number(qint32(0)).raw(rest).bytes();
    };
    const auto lengthThen = [](quint32 length, const QByteArray& rest) {
        return HandReply().number(length).raw(rest).bytes();
    };
    const struct {
        const char* name;
        QByteArray bytes;
        RawRequest request;
        const char* why;
    } cases[] = {
        {"100,000 nested containers", withTree(nestedContainers(100000)), develop, "a metadata tree deeper than 64"},
        {"100,000 nested lists", withValues(1, nestedLists(100000)), develop, "lists nested deeper than 4"},
        {"five nested lists, one more than allowed", withValues(1, nestedLists(5)), develop,
         "lists nested deeper than 4"},
        {"a value of an unknown tag (a streamed QImage's type number)", withValues(1, QByteArray("\x46\0\0\0", 4)),
         develop, "a value of tag 70"},
        {"a value of tag 0 (a sparse file's zeros)", withValues(1, QByteArray(64, '\0')), develop, "a value of tag 0"},
        {"200,000,000 values", withValues(200000000, {}), develop, "200000000 values, more than 4194304"},
        // 40 bytes of values, the child count and the profile's length.
        {"1,000,000 values in a few bytes", withValues(1000000, QByteArray(40, '\x03')), develop,
         "1000000 values in 48 bytes"},
        {"200,000,000 log lines", HandReply().head(RawOutcome::Done, 200000000).bytes(), identify,
         "200000000 log lines, more than 1000"},
        {"a text past the bytes left", headThen(lengthThen(100000, "abc")), identify,
         "the refusal of 100000 bytes where 3 are left"},
        {"a text past its length", headThen(lengthThen(300000, QByteArray(300000, 'a'))), identify,
         "the refusal of 300000 bytes, more than 196608"},
        {"a developed picture of float channels", withPlane(4, 4, ElementType::Float), develop,
         "a developed picture with channel 2 of element type -3"},
        {"a developed picture of element type 7", withPlane(4, 4, 7), develop,
         "a developed picture with channel 2 of element type 7"},
        {"a developed picture for identification", withPlane(4, 4, ElementType::UInt16), identify,
         "a developed picture the task does not make"},
        {"a developed picture of 40000 x 40000",
         HandReply().head().info().image().number(qint32(40000)).number(qint32(40000)).number(qint32(4)).bytes(),
         develop, "a developed picture of 40000 x 40000 with 4 channels"},
        {"samples past the end",
         HandReply().head().info().image().number(qint32(64)).number(qint32(64)).number(qint32(4)).number(qint32(2))
             .number(qint32(ElementType::UInt16)).raw(QByteArray(100, '\0')).bytes(),
         develop, "a developed picture of 8192 bytes where 100 are left"},
        {"a thumbnail in a format of its own",
         HandReply().head().info().image(QImage::Format_RGB16, 4, 4, 2).plane().nothingMore().bytes(),
         requestOf(RawTask::Thumbnail, 64), "a thumbnail of 4 x 4 in format 7"},
        {"a thumbnail in a format no image has (found by fuzzing)",
         HandReply().head().info().image(1145176088, 4, 4, 2).plane().nothingMore().bytes(),
         requestOf(RawTask::Thumbnail, 64), "a thumbnail of 4 x 4 in format 1145176088"},
        {"a reply that goes on past its end",
         HandReply().head().info().image().plane().nothingMore().raw("more").bytes(), identify,
         "4 bytes past the reply's end"},
        {"a reply cut short", HandReply().head().info().bytes(), identify, "a thumbnail of 4 bytes where 0 are left"},
        {"another program's bytes", QByteArray("\x89PNG\r\n\x1a\n", 8), identify, "no reply of the decoder's"},
        {"an outcome the decoder does not give", HandReply().head(RawOutcome::Crashed).bytes(), identify, "outcome 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawReply reply;
        QString why;
        EXPECT_FALSE(ReadRawReply(c.bytes, c.request, reply, why));
        EXPECT_EQ(why.toStdString(), c.why);
    }
}

// A thumbnail past its limits is skipped, the rest of the reply read: the
// sizes LibRaw reported unchecked (40000 x 40000 from a 2 KB file) and a
// thumbnail larger than the task asked for. The format then answers no
// thumbnail instead of refusing the file.
TEST(RawDecoderReply, AThumbnailPastItsLimitsIsSkippedNotTheReply)
{
    Pelor::Test::coreApplication();
    const QByteArray sizes = HandReply().head().info({{40000, 40000}, {32, 24}}).image().plane().nothingMore().bytes();
    RawReply reply;
    QString why;
    ASSERT_TRUE(ReadRawReply(sizes, requestOf(RawTask::ThumbnailSizes), reply, why)) << why.toStdString();
    EXPECT_EQ(reply.sizes, (QList<ISize>{ISize{32, 24}}));
    EXPECT_EQ(reply.skipped, QStringList{QStringLiteral("a thumbnail size of 40000 x 40000")});

    const QByteArray large =
        HandReply().head().info().image(QImage::Format_Grayscale8, 128, 96, 1).plane().nothingMore().bytes();
    ASSERT_TRUE(ReadRawReply(large, requestOf(RawTask::Thumbnail, 64), reply, why)) << why.toStdString();
    EXPECT_TRUE(reply.image.isNull());
    EXPECT_EQ(reply.skipped, QStringList{QStringLiteral("a thumbnail of 128 x 96, larger than 64 x 64")});
    ASSERT_TRUE(ReadRawReply(large, requestOf(RawTask::Thumbnail, 128), reply, why)) << why.toStdString();
    EXPECT_EQ(reply.image.size(), QSize(128, 96));
    EXPECT_EQ(qGray(reply.image.pixel(5, 5)), 0x40);

    // Through the format, with these replies as the decoder's.
    setRawDecoderRunner([&](const RawRequest& request, const QByteArray&, DataStorage::ProgressData*) {
        RawReply read;
        QString readWhy;
        const QByteArray bytes = request.task == RawTask::ThumbnailSizes ? sizes
            : request.task == RawTask::Thumbnail                         ? large
                                                 : HandReply().head().info().image().plane().nothingMore().bytes();
        if (!ReadRawReply(bytes, request, read, readWhy))
            read.outcome = RawOutcome::Failed;
        return read;
    });
    QByteArray file("a camera raw file as the runner answers");
    QBuffer buffer(&file);
    FileFormatLibRaw format;
    EXPECT_EQ(format.GetThumbnailSizes(&buffer), (QList<ISize>{ISize{32, 24}})) << format.m_error.toStdString();
    QImage thumbnail;
    EXPECT_FALSE(format.LoadThumbnail(&buffer, thumbnail, 64, nullptr));
    EXPECT_EQ(format.m_error.toStdString(),
              "Damaged file! (the camera raw decoder's reply held a thumbnail of 128 x 96, larger than 64 x 64)");
    setRawDecoderRunner({});
}

// What a development's reply holds reads back as it was written: the
// pictures of the kinds the task makes, a tree with every value type the
// tree holds (nulls kept apart from empty texts) and the profile.
TEST(RawDecoderReply, ADevelopmentsReplyReadsBackAsWritten)
{
    Pelor::Test::coreApplication();
    RawRequest request = requestOf(RawTask::Develop);
    request.metadata = request.storeRawData = request.preview = true;
    RawReply written;
    written.outcome = RawOutcome::Done;
    written.warnings << QStringLiteral("Corrupt data near offset 5");
    written.plane = planeOf<uint16_t>(ElementType::UInt16, 5, 3);
    written.hasRawData = true;
    written.rawData = planeOf<float>(ElementType::Float, 5, 3);
    written.image = QImage(8, 6, QImage::Format_RGB32);
    written.image.fill(qRgb(10, 200, 30));
    written.profile = QByteArray("profile bytes");
    written.root = ContainerNode::Create("root");
    auto values = std::make_shared<DataNode>("values");
    for (const QVariant& v :
         {QVariant(), QVariant(true), QVariant(-7), QVariant(7u), QVariant::fromValue<qint64>(-(qint64(1) << 40)),
          QVariant::fromValue<quint64>(quint64(1) << 63), QVariant(1.5f), QVariant(-2.25), QVariant(QString()),
          QVariant(QStringLiteral("")), QVariant(QStringLiteral("Ünïcode")), QVariant(QByteArray("\0\1\2", 3)),
          QVariant(QVariantList{1, QVariantList{QStringLiteral("a")}})})
        values->AddValue(v);
    values->SetAttribute("kind", QStringLiteral("every type"));
    written.root->AddData(values);
    written.root->AddContainer(ContainerNode::Create("child"));
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WriteRawReply(out, request, written));
    ASSERT_LE(quint64(bytes.size()), RawReplyBytesLimit(request));
    RawReply read;
    QString why;
    ASSERT_TRUE(ReadRawReply(bytes, request, read, why)) << why.toStdString();
    EXPECT_EQ(read.warnings, written.warnings);
    EXPECT_TRUE(samples16Of(read.plane, 0x201C) == samples16Of(written.plane, 0x201C));
    EXPECT_TRUE(samplesOf(read.rawData, 0x201C) == samplesOf(written.rawData, 0x201C));
    EXPECT_EQ(read.image, written.image);
    EXPECT_EQ(read.profile, written.profile);
    ASSERT_TRUE(read.root);
    ASSERT_EQ(read.root->m_data.size(), 1u);
    const DataNode& back = *read.root->m_data.front();
    ASSERT_EQ(back.m_values.size(), values->m_values.size());
    for (size_t i = 0; i < back.m_values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.m_values[i].userType(), values->m_values[i].userType());
        EXPECT_EQ(back.m_values[i], values->m_values[i]);
    }
    EXPECT_TRUE(back.m_values[8].toString().isNull());
    EXPECT_FALSE(back.m_values[9].toString().isNull());
    EXPECT_EQ(back.Attribute("kind").toString(), QStringLiteral("every type"));
    ASSERT_EQ(read.root->m_containers.size(), 1u);
    EXPECT_EQ(read.root->m_containers.front()->m_name, QByteArray("child"));

    // The same reply of a refusal carries none of it.
    written.outcome = RawOutcome::Damaged;
    bytes.clear();
    out.seek(0);
    ASSERT_TRUE(WriteRawReply(out, request, written));
    ASSERT_TRUE(ReadRawReply(bytes, request, read, why)) << why.toStdString();
    EXPECT_EQ(read.plane.width(), 0);
    EXPECT_FALSE(read.root);
}

// Through the program's start of a decoder: a reply the decoder made a
// sparse file of 1 GB is refused by its size before it is mapped (it used
// to be read, holding 1.6 GB for a list it claimed); a reply of 100,000
// nested lists (the program's stack used to overflow reading them) and a
// 1 GB sparse reply of a development, whose claims the counts refuse.
TEST(RawDecoderReply, TheProgramRefusesAHostileDecodersReplyAsItsFailure)
{
    Pelor::Test::coreApplication();
    const DecoderLimits limits(60, defaultRawDecoderLimits().memoryBytes);
    const std::filesystem::path dir = Pelor::Test::makeTempDir("hostilereplies");
    const auto saved = [&](const char* name, const QByteArray& bytes) {
        const QString path = QString::fromStdString((dir / name).string());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    };
    const QString lists =
        saved("lists",
              HandReply().head().info().image().plane().tree(container(dataNode(1, nestedLists(100000)), 1)).bytes());
    const QString claims =
        saved("claims", HandReply().head().info().image().plane().tree(container(dataNode(200000000, {}), 1)).bytes());
    RawRequest develop = requestOf(RawTask::Develop);
    develop.metadata = true;
    const struct {
        QString command;
        RawRequest request;
        std::string error;
    } cases[] = {
        {QStringLiteral("truncate -s 1073741824 /proc/self/fd/4"), requestOf(RawTask::Identify),
         "the camera raw decoder's reply does not read: 1,073,741,824 bytes, more than the " +
             QLocale(QLocale::English).toString(RawReplyBytesLimit(requestOf(RawTask::Identify))).toStdString() +
             " its task can take"},
        {QStringLiteral("cat '%1' >&4").arg(lists), develop,
         "the camera raw decoder's reply does not read: lists nested deeper than 4"},
        {QStringLiteral("cat '%1' >&4 && truncate -s 1073741824 /proc/self/fd/4").arg(claims), develop,
         "the camera raw decoder's reply does not read: 200000000 values, more than 4194304"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        // A decoder of the test's own, which writes its reply (descriptor 4)
        // with the command and exits 0.
        const ScriptDecoder decoder(c.command);
        const RawReply reply = RunRawDecoderProcess(c.request, QByteArray("bytes"), nullptr);
        EXPECT_EQ(reply.outcome, RawOutcome::Failed);
        EXPECT_EQ(rawOutcomeText(reply, c.request.task).toStdString(), c.error);
    }
}

} // namespace RawDecoderReplyTestFile
