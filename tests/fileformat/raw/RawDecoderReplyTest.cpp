// The camera raw decoder's reply as a boundary: replies written by hand as
// a hostile decoder would write them (deep nesting, an unknown tag, counts
// past the end, a sparse file, a wrong element type, pictures the task does
// not make, an oversized thumbnail) are refused in words or, for a
// thumbnail past its limits, skipped, and each limit's own value read; a
// tree at its budget holds what the budget counts, counted at the
// allocations; the decoder's words reach the program as plain text; through
// decoders of the test's own (a script writing the reply, the stand-in of
// StandInDecoder.cpp) the program refuses them as the decoder's failure,
// and nothing such a decoder starts outlives it. And a development's reply
// reads back as it was written.

#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/ProgressData.h"
#include "fileformat/raw/FileFormatLibRaw.h"
#include "fileformat/raw/RawDecoder.h"
#include "tests/common/AllocationPeak.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/raw/RawTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLocale>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // The head with the words, log lines and warnings given, and the memory
    // limit (inherited or not).
    HandReply& words(RawOutcome outcome, const QByteArray& error, const QList<QByteArray>& log = {},
                     const QList<QByteArray>& warnings = {}, quint64 memoryLimit = 0, bool inherited = false)
    {
        number(quint32(0x43565257)).number(quint32(2)).number(qint32(outcome)).text(error);
        number(quint64(0)).number(memoryLimit).number(quint8(inherited ? 1 : 0));
        for (const QList<QByteArray>* lines : {&log, &warnings}) {
            number(quint32(lines->size()));
            for (const QByteArray& line : *lines)
                text(line);
        }
        return *this;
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
        {"200,000,000 values", withValues(200000000, {}), develop, "200,000,000 values, more than 16,384"},
        // 40 bytes of values, the child count and the profile's length.
        {"10,000 values in a few bytes", withValues(10000, QByteArray(40, '\x03')), develop,
         "10,000 values in 48 bytes"},
        {"4,194,303 attributes (a reply of 50 MB the program held 617 MB for)",
         withTree(HandReply().text("c").number(quint32(4194303)).raw(QByteArray(64, '\0')).bytes()), develop,
         "4,194,303 attributes, more than 16,384"},
        {"65,536 nodes (nodes of long names cost 799 MB before their refusal)",
         withTree(container({}, 0, QByteArray(64, '\0'), 65536)), develop, "65,536 containers, more than 1,024"},
        {"200,000,000 log lines", HandReply().head(RawOutcome::Done, 200000000).bytes(), identify,
         "200,000,000 log lines, more than 1,000"},
        {"a text past the bytes left", headThen(lengthThen(100000, "abc")), identify,
         "the refusal of 100,000 bytes where 3 are left"},
        {"a text past its length", headThen(lengthThen(300000, QByteArray(300000, 'a'))), identify,
         "the refusal of 300,000 bytes, more than 196,608"},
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
         develop, "a developed picture of 8,192 bytes where 100 are left"},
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

// Where the system's memory files leave the first hole of `bytes` made
// `length` long (SEEK_HOLE): the kernel's own answer, page by page.
qint64 firstHole(const QByteArray& bytes, qint64 length)
{
    const int fd = ::memfd_create("test-hole", MFD_CLOEXEC);
    qint64 hole = -1;
    if (fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() &&
        ::ftruncate(fd, off_t(length)) == 0)
        hole = qint64(::lseek(fd, 0, SEEK_HOLE));
    if (fd >= 0)
        ::close(fd);
    return hole;
}

std::string thousands(quint64 n) { return QLocale(QLocale::English).toString(qulonglong(n)).toStdString(); }

// Through the program's start of a decoder: a reply the decoder made a
// sparse file of 1 GB is refused by its size before it is mapped (it used
// to be read, holding 1.6 GB for a list it claimed); a reply of 100,000
// nested lists (the program's stack used to overflow reading them) and a
// 1 GB sparse reply of a development, whose bytes it never wrote refuse it
// before its claims are read.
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
    const QByteArray claimsBytes =
        HandReply().head().info().image().plane().tree(container(dataNode(200000000, {}), 1)).bytes();
    const QString claims = saved("claims", claimsBytes);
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
         "the camera raw decoder's reply does not read: bytes it never wrote at offset " +
             thousands(quint64(firstHole(claimsBytes, qint64(1) << 30))) + " of its 1,073,741,824"},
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

// A data node by hand with a name and `count` integer values.
QByteArray intNode(const QByteArray& name, quint32 count)
{
    HandReply d;
    d.text(name).number(quint32(0)).number(count);
    for (quint32 i = 0; i < count; ++i)
        d.number(quint8(3)).number(qint32(i));
    return d.bytes();
}

// A data node by hand holding one text or byte-string value (tag 9 or 10)
// of each of `sizes` bytes, `unit` repeated.
QByteArray stringsNode(quint8 tag, const std::vector<quint32>& sizes, const QByteArray& unit = "x")
{
    HandReply d;
    d.text("s").number(quint32(0)).number(quint32(sizes.size()));
    for (quint32 size : sizes)
        d.number(tag).text(unit.repeated(int(size) / unit.size()));
    return d.bytes();
}

// A container with `count` attributes of distinct `keyBytes`-byte keys and
// no values.
QByteArray attributesContainer(quint32 count, int keyBytes)
{
    HandReply c;
    c.text("c").number(count);
    for (quint32 i = 0; i < count; ++i) {
        QByteArray key = QByteArray::number(i).rightJustified(keyBytes, '0');
        c.text(key).number(quint8(1));
    }
    return c.number(quint32(0)).number(quint32(0)).bytes();
}

// A development's reply with metadata (no pictures) and the tree given.
RawRequest developWithMetadata()
{
    RawRequest r = requestOf(RawTask::Develop);
    r.metadata = true;
    return r;
}

QByteArray developReply(const QByteArray& tree) { return HandReply().head().info().image().plane().tree(tree).bytes(); }

// Every limit of the reply reads at its own value and is refused one past
// it, in words naming it: where only the refusing side was tried, a limit
// one too low would have refused sound replies unseen.
TEST(RawDecoderReply, EveryLimitReadsAtItsValueAndRefusesOnePast)
{
    Pelor::Test::coreApplication();
    const RawRequest develop = developWithMetadata();
    const RawRequest identify = requestOf(RawTask::Identify);
    const auto identifyWith = [](HandReply head) {
        return head.info().image().plane().nothingMore().bytes();
    };
    const auto lines = [](quint32 n, int bytes) {
        QList<QByteArray> list;
        for (quint32 i = 0; i < n; ++i)
            list.append(QByteArray(bytes, 'l'));
        return list;
    };
    // The tree's bytes: its container (13), the node (13), two values' tags
    // and lengths (10) and the child count (4) besides the values.
    constexpr quint32 kTreeOverhead = 40, kLargestValue = 8u << 20;
    const struct {
        const char* name;
        quint32 at;
        std::function<QByteArray(quint32)> reply;
        RawRequest request;
        std::string past;
    } limits[] = {
        {"lists nested", 4, [](quint32 n) { return developReply(container(dataNode(1, nestedLists(int(n))), 1)); },
         develop, "lists nested deeper than 4"},
        {"containers below the tree's root", 64, [](quint32 n) { return developReply(nestedContainers(int(n) + 1)); },
         develop, "a metadata tree deeper than 64"},
        {"log lines", 1000,
         [&](quint32 n) { return identifyWith(HandReply().words(RawOutcome::Done, {}, lines(n, 3))); }, identify,
         "1,001 log lines, more than 1,000"},
        {"warnings", 1000,
         [&](quint32 n) { return identifyWith(HandReply().words(RawOutcome::Done, {}, {}, lines(n, 3))); },
         identify, "1,001 warnings, more than 1,000"},
        {"bytes of a log line (4,096 characters of three bytes)", 12288,
         [&](quint32 n) { return identifyWith(HandReply().words(RawOutcome::Done, {}, lines(1, int(n)))); },
         identify, "log lines of 12,289 bytes, more than 12,288"},
        {"bytes of the refusal (65,536 characters of three bytes)", 196608,
         [&](quint32 n) { return identifyWith(HandReply().words(RawOutcome::Damaged, QByteArray(int(n), 'r'))); },
         identify, "the refusal of 196,609 bytes, more than 196,608"},
        {"thumbnail sizes", 4,
         [](quint32 n) {
             return HandReply()
                 .head()
                 .info(std::vector<std::pair<int, int>>(n, {8, 8}))
                 .image()
                 .plane()
                 .nothingMore()
                 .bytes();
         },
         requestOf(RawTask::ThumbnailSizes), "5 thumbnail sizes, more than 4"},
        {"nodes, the root's among them", 1024,
         [](quint32 n) {
             QByteArray nodes;
             for (quint32 i = 1; i < n; ++i)
                 nodes += dataNode(0, {});
             return developReply(container(nodes, n - 1));
         },
         develop, "a metadata tree of more than 1,024 nodes"},
        {"values of the whole tree", 16384,
         [](quint32 n) { return developReply(container(intNode("a", 8192) + intNode("b", n - 8192), 2)); }, develop,
         "a metadata tree of more than 16,384 values"},
        {"bytes of a node's name", 4096,
         [](quint32 n) {
             return developReply(
                 container(HandReply().text(QByteArray(int(n), 'n')).number(quint32(0)).number(quint32(0)).bytes(), 1));
         },
         develop, "a node's name of 4,097 bytes, more than 4,096"},
        {"bytes of a text", kLargestValue, [](quint32 n) { return developReply(container(stringsNode(9, {n}), 1)); },
         develop, "a text of 8,388,609 bytes, more than 8,388,608"},
        {"bytes of the tree", 16u << 20,
         [&](quint32 n) {
             return developReply(container(stringsNode(10, {kLargestValue, n - kTreeOverhead - kLargestValue}), 1));
         },
         develop, "a metadata tree of more than 16,777,216 bytes"},
    };
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit.name);
        RawReply reply;
        QString why;
        EXPECT_TRUE(ReadRawReply(limit.reply(limit.at), limit.request, reply, why)) << why.toStdString();
        EXPECT_FALSE(ReadRawReply(limit.reply(limit.at + 1), limit.request, reply, why));
        EXPECT_EQ(why.toStdString(), limit.past);
    }

    // The decoder's writer writes a tree at its depth and its lists at
    // theirs, as the reader reads them.
    RawReply written;
    written.outcome = RawOutcome::Done;
    written.root = ContainerNode::Create("root");
    ContainerNode::ptr deepest = written.root;
    for (int depth = 1; depth <= 64; ++depth) {
        auto child = ContainerNode::Create("level");
        deepest->AddContainer(child);
        deepest = child;
    }
    auto lists = std::make_shared<DataNode>("lists");
    lists->AddValue(QVariantList{QVariantList{QVariantList{QVariantList{7}}}});
    deepest->AddData(lists);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WriteRawReply(out, develop, written));
    RawReply read;
    QString why;
    ASSERT_TRUE(ReadRawReply(bytes, develop, read, why)) << why.toStdString();
    ContainerNode::ptr at = read.root;
    for (int depth = 1; depth <= 64 && at; ++depth)
        at = at->m_containers.empty() ? nullptr : at->m_containers.front();
    ASSERT_TRUE(at);
    EXPECT_EQ(at->Data("lists")->Value(0), lists->Value(0));
}

// A tree at its budget holds no more than the budget counts: the heap's
// peak while the reply is read, counted at every allocation, stays within
// the 24 MB the tree may cost once read, for trees of each shape at the
// limit that binds it (the longest names, the most attributes with the
// longest keys the tree's bytes allow, values, texts, which Qt keeps as two
// bytes a byte of the reply, byte strings), and so does the peak of a tree
// one past, refused before it is made. A development's tree of 4,251 values
// and 143 nodes used to be allowed 2^22 values and 65,536 nodes: 4,194,303
// attributes in a 50 MB reply made the program hold 617 MB.
TEST(RawDecoderReply, ATreeAtItsBudgetCostsNoMoreThanItsBudget)
{
    Pelor::Test::coreApplication();
    const RawRequest develop = developWithMetadata();
    constexpr size_t kTreeCost = size_t(24) << 20;
    // The reply's head and the RawReply's own beside the tree.
    constexpr size_t kBeside = size_t(64) << 10;
    const auto longNames = [](quint32 n) {
        QByteArray nodes;
        for (quint32 i = 0; i < n; ++i)
            nodes += HandReply()
                         .text(QByteArray::number(i).rightJustified(4096, '0'))
                         .number(quint32(0))
                         .number(quint32(0))
                         .bytes();
        return container(nodes, n);
    };
    const std::string costWords = "a metadata tree of more than 25,165,824 bytes once read";
    const struct {
        const char* name;
        QByteArray at;
        QByteArray past;
        std::string why;
    } shapes[] = {
        {"1,023 nodes of 4,096-byte names", longNames(1023), longNames(1024),
         "a metadata tree of more than 1,024 nodes"},
        {"16,384 attributes of 1,000-byte keys", attributesContainer(16384, 1000), attributesContainer(16385, 1000),
         "16,385 attributes, more than 16,384"},
        {"16,384 integers", container(intNode("a", 8192) + intNode("b", 8192), 2),
         container(intNode("a", 8192) + intNode("b", 8193), 2), "a metadata tree of more than 16,384 values"},
        {"texts of 12,000,000 bytes", container(stringsNode(9, {4000000, 4000000, 4000000}), 1),
         container(stringsNode(9, {4000000, 4000000, 4700000}), 1), costWords},
        // U+2713, three bytes of UTF-8.
        {"texts of three-byte characters", container(stringsNode(9, {3999999, 3999999, 3999999}, "\xE2\x9C\x93"), 1),
         container(stringsNode(9, {4200000, 4200000, 4200000}, "\xE2\x9C\x93"), 1), costWords},
        {"byte strings of 16 MB", container(stringsNode(10, {8u << 20, (8u << 20) - 40}), 1),
         container(stringsNode(10, {8u << 20, (8u << 20) - 39}), 1), "a metadata tree of more than 16,777,216 bytes"},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QByteArray at = developReply(shape.at);
        const QByteArray past = developReply(shape.past);
        bool read = false;
        QString why;
        const size_t atPeak = Pelor::Test::allocationPeakOf([&] {
            RawReply reply;
            read = ReadRawReply(at, develop, reply, why);
        });
        EXPECT_TRUE(read) << why.toStdString();
        EXPECT_LE(atPeak, kTreeCost + kBeside);
        const size_t pastPeak = Pelor::Test::allocationPeakOf([&] {
            RawReply reply;
            read = ReadRawReply(past, develop, reply, why);
        });
        EXPECT_FALSE(read);
        EXPECT_EQ(why.toStdString(), shape.why);
        EXPECT_LE(pastPeak, kTreeCost + kBeside);
    }
    // The count sees what the heap holds: the texts' tree holds twice the
    // 12,000,000 bytes of its texts once read.
    const QByteArray texts = developReply(shapes[3].at);
    const size_t textsPeak = Pelor::Test::allocationPeakOf([&] {
        RawReply reply;
        QString why;
        ReadRawReply(texts, develop, reply, why);
    });
    EXPECT_GT(textsPeak, size_t(24000000));
}

// The decoder's words (its refusal, its log lines, its warnings) may carry
// a file's own text, and the program prints them: every control but tab
// (a line feed and a NUL too), DEL, every C1 control and the
// bidirectional controls take a visible form as they are read, the rest
// of the text as it was. A refusal of an escape sequence used to reach a
// terminal as sent, setting its title and colours; a line feed started a
// line that read as the verdict on another file, and a NUL cut the words.
TEST(RawDecoderReply, TheDecodersWordsAreReadAsVisibleText)
{
    const struct {
        QByteArray sent;
        QString read;
    } texts[] = {
        {"Damaged \x1b]0;TITLE\x07\x1b[31mred\x1b[0m", QStringLiteral("Damaged \\x1b]0;TITLE\\x07\\x1b[31mred\\x1b[0m")},
        {"tab\tkept, line feed\nother.dng: read whole, carriage return\r and backspace\b not",
         QStringLiteral("tab\tkept, line feed\\nother.dng: read whole, carriage return\\r and backspace\\x08 not")},
        {"\x01\x1f \x7f", QStringLiteral("\\x01\\x1f \\x7f")},
        {QByteArray("before\0after", 12), QStringLiteral("before\\0after")},
        // U+0085, U+009B (the one-unit CSI), U+009F and U+202E in UTF-8,
        // then the letters and signs beside them.
        {"C1 \xC2\x85\xC2\x9B\xC2\x9F\xE2\x80\xAE, \xC2\xA0\xC3\xA9\xE2\x9C\x93 kept",
         QStringLiteral("C1 \\u0085\\u009b\\u009f\\u202e, \u00A0\u00E9\u2713 kept")},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.sent.toStdString());
        const QByteArray bytes = HandReply()
                                     .words(RawOutcome::Damaged, text.sent, {text.sent}, {text.sent})
                                     .info()
                                     .image()
                                     .plane()
                                     .nothingMore()
                                     .bytes();
        RawReply reply;
        QString why;
        ASSERT_TRUE(ReadRawReply(bytes, requestOf(RawTask::Identify), reply, why)) << why.toStdString();
        EXPECT_EQ(reply.error, text.read);
        EXPECT_EQ(reply.log, QStringList{text.read});
        EXPECT_EQ(reply.warnings, QStringList{text.read});
    }
}

// A decoder's process group as it stands at each end, from the pids the
// stand-in wrote: each of its children ends, and by the program's kill
// (this process is their subreaper, so that it can tell how they ended). A
// child left running fails the case after a generous wait and is ended.
void expectChildrenKilled(const std::string& pidsPath, size_t expected)
{
    std::ifstream pids(pidsPath);
    std::vector<pid_t> children;
    for (pid_t pid = 0; pids >> pid;)
        children.push_back(pid);
    ASSERT_EQ(children.size(), expected) << "the stand-in started its children";
    for (pid_t pid : children) {
        SCOPED_TRACE(pid);
        const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
        ASSERT_GE(pidFd, 0) << std::strerror(errno);
        pollfd ended{pidFd, POLLIN, 0};
        const bool gone = ::poll(&ended, 1, 120000) == 1;
        EXPECT_TRUE(gone) << "a child of the decoder outlived it";
        if (!gone)
            ::kill(pid, SIGKILL);
        siginfo_t end{};
        EXPECT_EQ(::waitid(P_PIDFD, id_t(pidFd), &end, WEXITED), 0) << std::strerror(errno);
        EXPECT_EQ(end.si_code, CLD_KILLED);
        EXPECT_EQ(end.si_status, SIGKILL);
        ::close(pidFd);
    }
}

// Nothing a decoder starts outlives it, at any of its ends: the program
// kills the decoder's process group at each (it used to, at a cancel, the
// time limit or a stop only), having seen the end without reaping the
// decoder, whose pid is the group's id until it is reaped. The stand-in
// leaves a child holding the progress pipe, one holding a writable map of
// the reply (whose reply is then refused, as it could still change) and one
// that only waits.
TEST(RawDecoderReply, NothingADecoderStartsOutlivesIt)
{
    Pelor::Test::coreApplication();
    const Subreaper subreaper;
    const std::filesystem::path dir = Pelor::Test::makeTempDir("standinchildren");
    const std::string pids = (dir / "pids").string();
    const QString good = QString::fromStdString((dir / "good").string());
    const QString other = QString::fromStdString((dir / "other").string());
    for (const auto& [path, bytes] : {std::pair<QString, QByteArray>{good, HandReply().head().info().image().plane()
                                                                               .nothingMore().bytes()},
                                      std::pair<QString, QByteArray>{other, QByteArray("\x89PNG\r\n\x1a\n", 8)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const QByteArray all = "pipe,map,sleep";
    const struct {
        const char* end;
        QString reply;
        QByteArray children;
        int seconds;
        bool cancel;
        RawOutcome outcome;
        std::string words;
    } ends[] = {
        {"exit 0", good, "pipe,sleep", 60, false, RawOutcome::Done, ""},
        {"exit 0", good, "map", 60, false, RawOutcome::Failed,
         "the camera raw decoder's reply is still open for writing elsewhere: " + std::string(std::strerror(EBUSY))},
        {"exit 0", other, "pipe,sleep", 60, false, RawOutcome::Failed,
         "the camera raw decoder's reply does not read: no reply of the decoder's"},
        {"exit 3", good, all, 60, false, RawOutcome::Failed, "the camera raw decoder ended with exit code 3"},
        {"signal 11", good, all, 60, false, RawOutcome::Crashed,
         "Damaged file! (LibRaw 0.20 crashes identifying it: signal SIGSEGV)"},
        {"stop", good, all, 60, false, RawOutcome::Stopped,
         "The camera raw decoder was stopped from outside (signal SIGSTOP) before it finished"},
        {"wait", good, all, 600, true, RawOutcome::Canceled, "Canceled by user"},
        {"wait", good, all, 1, false, RawOutcome::OverTime, "LibRaw did not finish identifying it within 1 s"},
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(std::string(c.end) + " with " + c.children.toStdString() + (c.cancel ? ", canceled" : ""));
        std::remove(pids.c_str());
        const StandInDecoder standIn({{"REPLY", QFile::encodeName(c.reply)},
                                      {"CHILDREN", c.children},
                                      {"PIDS", QByteArray::fromStdString(pids)},
                                      {"END", c.end}});
        const DecoderLimits limits(c.seconds, quint64(4096) << 20);
        // Canceled at the stand-in's first progress, which it sends once its
        // children hold what they hold.
        class CancelAtFirstStep : public DataStorage::ProgressData {
        public:
            void stepBy(int n) override
            {
                setCanceled(true);
                ProgressData::stepBy(n);
            }
        } canceled;
        const RawReply reply =
            RunRawDecoderProcess(requestOf(RawTask::Identify), QByteArray("bytes"), c.cancel ? &canceled : nullptr);
        EXPECT_EQ(reply.outcome, c.outcome) << reply.error.toStdString();
        if (c.outcome != RawOutcome::Done) {
            EXPECT_EQ(rawOutcomeText(reply, RawTask::Identify).toStdString(), c.words);
        }
        expectChildrenKilled(pids, size_t(c.children.count(',') + 1));
    }
}

// A process that ignores SIGCHLD has the kernel reap the decoder as it
// ends, so its end cannot be waited for: the task is refused in words, and
// what the decoder started is killed all the same, with its group (it used
// to outlive the program). The children, reaped by the kernel too, are
// gone: no process has their pids any more.
TEST(RawDecoderReply, WhereTheDecodersEndCannotBeWaitedForItsGroupIsKilled)
{
    Pelor::Test::coreApplication();
    const std::filesystem::path dir = Pelor::Test::makeTempDir("standinreaped");
    const std::string pids = (dir / "pids").string();
    const QString good = QString::fromStdString((dir / "good").string());
    {
        const QByteArray bytes = HandReply().head().info().image().plane().nothingMore().bytes();
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const StandInDecoder standIn({{"REPLY", QFile::encodeName(good)},
                                  {"CHILDREN", "pipe,map,sleep"},
                                  {"PIDS", QByteArray::fromStdString(pids)},
                                  {"END", "exit 0"}});
    const DecoderLimits limits(60, quint64(4096) << 20);
    struct sigaction ignored {}, before {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    ASSERT_EQ(::sigaction(SIGCHLD, &ignored, &before), 0);
    const RawReply reply = RunRawDecoderProcess(requestOf(RawTask::Identify), QByteArray("bytes"), nullptr);
    std::ifstream list(pids);
    std::vector<pid_t> children;
    for (pid_t pid = 0; list >> pid;)
        children.push_back(pid);
    EXPECT_EQ(reply.outcome, RawOutcome::Failed);
    EXPECT_EQ(rawOutcomeText(reply, RawTask::Identify).toStdString(),
              "the camera raw decoder's end could not be waited for: " + std::string(std::strerror(ECHILD)));
    EXPECT_EQ(children.size(), size_t(3)) << "the stand-in started its children";
    for (pid_t pid : children) {
        SCOPED_TRACE(pid);
        const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (pidFd < 0) {
            EXPECT_EQ(errno, ESRCH);
            continue;
        }
        pollfd ended{pidFd, POLLIN, 0};
        const bool gone = ::poll(&ended, 1, Pelor::Test::kEventWaitMs) == 1;
        EXPECT_TRUE(gone) << "a child of the decoder outlived it";
        if (!gone)
            ::kill(pid, SIGKILL);
        ::close(pidFd);
    }
    ::sigaction(SIGCHLD, &before, nullptr);
}

// A stand-in decoder's lies are refused in words and cost the program
// little, its heap's peak counted at the allocations: a reply never written
// (it used to be told as a header cut short), one made long with ftruncate
// (about 120 written bytes made the converter hold 2.1 GB and write a black
// 16,384 x 16,384 picture), one the decoder sealed itself (it used to be
// told as still open for writing elsewhere), a memory limit no decoder sets,
// words with control characters, a tree at its budget and one past it.
TEST(RawDecoderReply, AStandInDecodersLiesAreRefusedAtLittleCost)
{
    Pelor::Test::coreApplication();
    const std::filesystem::path dir = Pelor::Test::makeTempDir("standinlies");
    int n = 0;
    const auto saved = [&](const QByteArray& bytes) {
        const QString path = QString::fromStdString((dir / ("reply" + std::to_string(n++))).string());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return QFile::encodeName(path);
    };
    const RawRequest identify = requestOf(RawTask::Identify), develop = developWithMetadata();
    const QByteArray identified = HandReply().head().info().image().plane().nothingMore().bytes();
    // A developed picture of 16,384 x 16,384 whose samples are never written.
    const QByteArray pictureHead = HandReply()
                                       .head()
                                       .info()
                                       .image()
                                       .number(qint32(16384))
                                       .number(qint32(16384))
                                       .number(qint32(4))
                                       .number(qint32(2))
                                       .number(qint32(DataStorage::ElementType::UInt16))
                                       .bytes();
    const qint64 pictureLength = pictureHead.size() + qint64(16384) * 16384 * 2 * 4 + 3 * 8 + 2 + 4;
    const qint64 longIdentify = qint64(16) << 20;
    const QByteArray escape = "Damaged \x1b]0;TITLE\x07\x1b[31mred\x1b[0m";
    const QString plainEscape = QStringLiteral("Damaged \\x1b]0;TITLE\\x07\\x1b[31mred\\x1b[0m");
    const QByteArray budgetTree = container(stringsNode(9, {4000000, 4000000, 4000000}), 1);
    const QByteArray pastTree = container(stringsNode(9, {4000000, 4000000, 4700000}), 1);
    const struct {
        const char* name;
        std::vector<std::pair<std::string, QByteArray>> settings;
        RawRequest request;
        RawOutcome outcome;
        std::string words;
    } lies[] = {
        {"a reply never written", {}, identify, RawOutcome::Failed, "the camera raw decoder ended without a reply"},
        {"a reply made long", {{"REPLY", saved(identified)}, {"LENGTH", QByteArray::number(longIdentify)}}, identify,
         RawOutcome::Failed,
         "the camera raw decoder's reply does not read: bytes it never wrote at offset " +
             thousands(quint64(firstHole(identified, longIdentify))) + " of its " + thousands(quint64(longIdentify))},
        {"a developed picture of 16,384 x 16,384 never written",
         {{"REPLY", saved(pictureHead)}, {"LENGTH", QByteArray::number(pictureLength)}}, develop, RawOutcome::Failed,
         "the camera raw decoder's reply does not read: bytes it never wrote at offset " +
             thousands(quint64(firstHole(pictureHead, pictureLength))) + " of its " +
             thousands(quint64(pictureLength))},
        {"a reply sealed by the decoder", {{"REPLY", saved(identified)}, {"SEAL", "1"}}, identify, RawOutcome::Failed,
         "the camera raw decoder sealed its reply itself"},
        {"an inherited memory limit of 2^64 - 1 bytes",
         {{"REPLY", saved(HandReply()
                              .words(RawOutcome::NoMemory, {}, {}, {}, ~quint64(0), true)
                              .info()
                              .image()
                              .plane()
                              .nothingMore()
                              .bytes())}},
         identify, RawOutcome::Failed,
         "the camera raw decoder's reply does not read: an inherited memory limit of 17,592,186,044,415 MB, above "
         "the 4,096 MB asked for"},
        {"an inherited memory limit of the one asked for",
         {{"REPLY", saved(HandReply()
                              .words(RawOutcome::NoMemory, {}, {}, {}, quint64(4096) << 20, true)
                              .info()
                              .image()
                              .plane()
                              .nothingMore()
                              .bytes())}},
         identify, RawOutcome::Failed,
         "the camera raw decoder's reply does not read: an inherited memory limit of 4,096 MB, not below the 4,096 "
         "MB asked for"},
        {"words with control characters",
         {{"REPLY", saved(HandReply().words(RawOutcome::Damaged, escape, {escape}).info().image().plane()
                              .nothingMore().bytes())}},
         identify, RawOutcome::Damaged, plainEscape.toStdString()},
        {"a tree at its budget", {{"REPLY", saved(developReply(budgetTree))}}, develop, RawOutcome::Done, ""},
        {"a tree past its budget", {{"REPLY", saved(developReply(pastTree))}}, develop, RawOutcome::Failed,
         "the camera raw decoder's reply does not read: a metadata tree of more than 25,165,824 bytes once read"},
    };
    for (const auto& lie : lies) {
        SCOPED_TRACE(lie.name);
        auto settings = lie.settings;
        settings.emplace_back("END", "exit 0");
        const StandInDecoder standIn(settings);
        const DecoderLimits limits(60, quint64(4096) << 20);
        const LogCapture log;
        RawReply reply;
        const size_t peak = Pelor::Test::allocationPeakOf(
            [&] { reply = RunRawDecoderProcess(lie.request, QByteArray("bytes"), nullptr); });
        EXPECT_EQ(reply.outcome, lie.outcome) << reply.error.toStdString();
        if (lie.outcome != RawOutcome::Done) {
            EXPECT_EQ(rawOutcomeText(reply, lie.request.task).toStdString(), lie.words);
        }
        EXPECT_LT(peak, size_t(200) << 20);
        if (lie.outcome == RawOutcome::Damaged) {
            EXPECT_TRUE(log.contains(plainEscape)) << "the decoder's log line is logged as visible text";
            EXPECT_FALSE(log.contains(QStringLiteral("\x1b")));
        }
    }
}

} // namespace RawDecoderReplyTestFile
