// The camera raw decoder's reply (RawDecoder.h): its layout, the decoder's
// writer and the program's reader. The layout is this program's own, in the
// byte order of the machine both ends run on: a magic number and version,
// the outcome and its words, the decoder's log, the task's numbers, then
// the pictures as their sizes and packed samples, the metadata tree as
// tagged values, the embedded profile's bytes. Nothing in it describes its
// own type to a generic reader: every value is one of the few tags below,
// lists nest to a fixed depth, and the reader takes only what the request's
// task makes, each count checked against the bytes left, and each part of
// the metadata tree against what the tree may cost once read, before
// anything is allocated for it. The decoder's words are read as plain text.

#include "fileformat/raw/RawDecoder.h"

#include "app/CountWords.h"
#include "app/MemoryFailure.h"
#include "app/VisibleText.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/ImageLimits.h"

#include <QIODevice>
#include <QVariantList>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

constexpr quint32 kReplyMagic = 0x43565257; // "CVRW"
constexpr quint32 kReplyVersion = 2;

// Texts: the refusal's words, and each log line and warning, in UTF-16
// units as written (at most three bytes of UTF-8 each when read).
constexpr int kErrorChars = 65536;
constexpr int kLineChars = 4096;
constexpr int kMaxLines = 1000;
constexpr int kMaxThumbnailSizes = 4;
// The preview of a development (LoadPlane's side).
constexpr int kPreviewSide = 256;
// The metadata tree: its depth, a list's depth inside a value, the longest
// name, the largest text or byte value, and how many nodes, values (each
// attribute and each item of a list counts one) and bytes the whole tree
// may take in the reply, and what it may cost this program once read. The
// tree the decoder makes has a shape of its own: 143 nodes and 4,251
// values (4,096 of them the tone curve) in 25 KB of the reply, 90 KB once
// read, whatever the camera; only its texts grow with the file, the largest
// an XMP packet, which LibRaw 0.20 takes up to 5,100,000 bytes (the packets
// of the editors' files in the test data hold at most 35 KB; with one of
// those the tree takes 60 KB, 160 KB once read). The limits are a few times
// the tree with the largest packet LibRaw takes (5.1 MB in the reply, 10.2 MB
// once read); the decoder leaves out a value past its limit, so that the
// program never refuses the tree of a file.
constexpr int kTreeDepth = 64;
constexpr int kListDepth = 4;
constexpr quint32 kMaxNameBytes = 4096;
constexpr quint32 kMaxValueBytes = quint32(8) << 20;
constexpr quint32 kMaxTreeNodes = 1 << 10;
constexpr quint32 kMaxTreeValues = 1 << 14;
constexpr quint64 kMaxTreeBytes = quint64(16) << 20;
constexpr quint64 kMaxTreeCost = quint64(24) << 20;
constexpr quint32 kMaxProfileBytes = quint32(64) << 20;
// The smallest encodings, for the counts checked against the bytes left: a
// data node is its name's length and two counts, a container four counts,
// an attribute its key's length and a tag, a value its tag.
constexpr quint64 kDataNodeBytes = 12, kContainerBytes = 16, kAttributeBytes = 5, kValueBytes = 1;

// The length of a null text or byte string (an empty one has 0).
constexpr quint32 kNullLength = 0xFFFFFFFF;

// The tags of the values the metadata tree holds; 0 is none of them, so
// that a run of zero bytes (a sparse file) reads as no value.
enum ValueTag : quint8 {
    kInvalid = 1,
    kBool = 2,
    kInt = 3,
    kUInt = 4,
    kInt64 = 5,
    kUInt64 = 6,
    kFloat = 7,
    kDouble = 8,
    kString = 9,
    kBytes = 10,
    kList = 11,
};

// The pictures a task makes: the channels and the one element type.
struct PlaneKind {
    DataStorage::ChannelSet channels;
    int type;
};
const PlaneKind kDevelopedKind{DataStorage::ChannelSet(0x201C), DataStorage::ElementType::UInt16};
const PlaneKind kLinearKind{DataStorage::ChannelSet(0x201C), DataStorage::ElementType::Float};

// What the request's task answers beside its outcome and words.
struct TaskParts {
    int imageSide = 0; // the largest side of its thumbnail, 0 for none
    const PlaneKind* plane = nullptr;
    const PlaneKind* rawData = nullptr;
    bool tree = false;
    bool profile = false;
    bool sizes = false;
    bool info = false;
};

TaskParts partsOf(const RawRequest& request)
{
    TaskParts parts;
    switch (request.task) {
    case RawTask::ImageInfo:
        parts.info = true;
        break;
    case RawTask::ThumbnailSizes:
        parts.sizes = true;
        break;
    case RawTask::Thumbnail:
        parts.imageSide = std::max(request.side, 1);
        break;
    case RawTask::MetaInfo:
        parts.tree = true;
        break;
    case RawTask::Develop:
        parts.imageSide = request.preview ? kPreviewSide : 0;
        parts.plane = &kDevelopedKind;
        parts.rawData = request.metadata && request.storeRawData ? &kLinearKind : nullptr;
        parts.tree = true;
        parts.profile = true;
        break;
    default:
        break;
    }
    return parts;
}

// The formats of a thumbnail, as the number the reply holds (any number
// before it is taken for a format: the enumeration has no others).
bool thumbnailFormat(qint32 f)
{
    return f == QImage::Format_Grayscale8 || f == QImage::Format_RGB888 || f == QImage::Format_RGB32 ||
           f == QImage::Format_ARGB32 || f == QImage::Format_Indexed8;
}

int thumbnailDepth(QImage::Format f)
{
    return f == QImage::Format_RGB888 ? 24 : f == QImage::Format_Grayscale8 || f == QImage::Format_Indexed8 ? 8 : 32;
}

// ---- Writing ----

class ReplyWriter {
public:
    explicit ReplyWriter(QIODevice& device) : device_(device) {}

    void raw(const void* data, size_t size)
    {
        if (size > kBuffer) {
            flush();
            ok_ = ok_ && device_.write(static_cast<const char*>(data), qint64(size)) == qint64(size);
            return;
        }
        buffer_.append(static_cast<const char*>(data), int(size));
        if (size_t(buffer_.size()) >= kBuffer)
            flush();
    }
    template <class T>
    void number(T value)
    {
        raw(&value, sizeof value);
    }
    // A null byte string or text (not an empty one) as its own length.
    void bytes(const QByteArray& data)
    {
        number(data.isNull() ? kNullLength : quint32(data.size()));
        raw(data.constData(), size_t(data.size()));
    }
    void text(const QString& words, int maxChars) { bytes(words.left(maxChars).toUtf8()); }
    void lines(const QStringList& list)
    {
        const int n = std::min(int(list.size()), kMaxLines);
        number(quint32(n));
        for (int i = 0; i < n; ++i)
            text(list.at(i), kLineChars);
    }
    void fail() { ok_ = false; }
    bool finish()
    {
        flush();
        return ok_;
    }

private:
    static constexpr size_t kBuffer = size_t(1) << 20;
    void flush()
    {
        if (!buffer_.isEmpty())
            ok_ = ok_ && device_.write(buffer_) == buffer_.size();
        buffer_.clear();
    }
    QIODevice& device_;
    QByteArray buffer_;
    bool ok_ = true;
};

// A value as its tag; false for a type the tree does not hold. A text or
// byte value past the reader's limit is left out (written as none).
bool writeValue(ReplyWriter& out, const QVariant& value, int depth)
{
    const auto sized = [&](quint8 tag, const QByteArray& data) {
        if (quint32(data.size()) > kMaxValueBytes) {
            out.number(quint8(kInvalid));
            return;
        }
        out.number(tag);
        out.bytes(data);
    };
    switch (value.userType()) {
    case QMetaType::UnknownType:
        out.number(quint8(kInvalid));
        return true;
    case QMetaType::Bool:
        out.number(quint8(kBool));
        out.number(quint8(value.toBool() ? 1 : 0));
        return true;
    case QMetaType::Int:
        out.number(quint8(kInt));
        out.number(qint32(value.toInt()));
        return true;
    case QMetaType::UInt:
        out.number(quint8(kUInt));
        out.number(quint32(value.toUInt()));
        return true;
    case QMetaType::LongLong:
        out.number(quint8(kInt64));
        out.number(qint64(value.toLongLong()));
        return true;
    case QMetaType::ULongLong:
        out.number(quint8(kUInt64));
        out.number(quint64(value.toULongLong()));
        return true;
    case QMetaType::Float:
        out.number(quint8(kFloat));
        out.number(value.toFloat());
        return true;
    case QMetaType::Double:
        out.number(quint8(kDouble));
        out.number(value.toDouble());
        return true;
    case QMetaType::QString:
        sized(kString, value.toString().toUtf8());
        return true;
    case QMetaType::QByteArray:
        sized(kBytes, value.toByteArray());
        return true;
    case QMetaType::QVariantList: {
        if (depth >= kListDepth)
            return false;
        const QVariantList list = value.toList();
        out.number(quint8(kList));
        out.number(quint32(list.size()));
        for (const QVariant& item : list)
            if (!writeValue(out, item, depth + 1))
                return false;
        return true;
    }
    default:
        return false;
    }
}

bool writeAttributes(ReplyWriter& out, const QMap<QByteArray, QVariant>& attributes)
{
    out.number(quint32(attributes.size()));
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        out.bytes(it.key().left(int(kMaxNameBytes)));
        if (!writeValue(out, it.value(), 0))
            return false;
    }
    return true;
}

bool writeTree(ReplyWriter& out, const ContainerNode& node, int depth)
{
    if (depth > kTreeDepth)
        return false;
    out.bytes(node.m_name.left(int(kMaxNameBytes)));
    if (!writeAttributes(out, node.m_attributes))
        return false;
    out.number(quint32(node.m_data.size()));
    for (const DataNode::ptr& data : node.m_data) {
        out.bytes(data->m_name.left(int(kMaxNameBytes)));
        if (!writeAttributes(out, data->m_attributes))
            return false;
        out.number(quint32(data->m_values.size()));
        for (const QVariant& value : data->m_values)
            if (!writeValue(out, value, 0))
                return false;
    }
    out.number(quint32(node.m_containers.size()));
    for (const ContainerNode::ptr& child : node.m_containers)
        if (!writeTree(out, *child, depth + 1))
            return false;
    return true;
}

// A plane as its size and channels, each channel's samples packed row by
// row, in bands.
void writePlane(ReplyWriter& out, const DataStorage::PixelPlane& plane)
{
    using namespace DataStorage;
    constexpr int kBandRows = 256;
    const int w = plane.width(), h = plane.height();
    std::vector<std::pair<int, int>> channels;
    for (int id = 0; id < 31; ++id)
        if (plane.hasChannel(id))
            channels.emplace_back(id, plane.channelType(id));
    out.number(qint32(w));
    out.number(qint32(h));
    out.number(qint32(channels.size()));
    std::vector<char> band;
    for (const auto& [id, type] : channels) {
        out.number(qint32(id));
        out.number(qint32(type));
        const PixelFormat format({id}, type);
        const size_t row = size_t(w) * size_t(elementTypeSize(type));
        for (int top = 0; top < h; top += kBandRows) {
            const int rows = std::min(kBandRows, h - top);
            band.resize(row * size_t(rows));
            getData(plane, IRect(0, top, w, top + rows), band.data(), unsigned(row), format);
            out.raw(band.data(), band.size());
        }
    }
}

// The thumbnail, or none where the task's side refuses it; in one of the
// formats the reader takes.
void writeImage(ReplyWriter& out, const QImage& image, int maxSide)
{
    if (image.isNull() || image.width() > maxSide || image.height() > maxSide) {
        out.number(qint32(0));
        out.number(qint32(0));
        out.number(qint32(0));
        return;
    }
    const QImage kept = thumbnailFormat(image.format())
                            ? image
                            : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                            : QImage::Format_RGB32);
    out.number(qint32(kept.format()));
    out.number(qint32(kept.width()));
    out.number(qint32(kept.height()));
    const size_t row = size_t(kept.width()) * size_t(thumbnailDepth(kept.format())) / 8;
    for (int y = 0; y < kept.height(); ++y)
        out.raw(kept.constScanLine(y), row);
}

// ---- Reading ----

// The reply's bytes from the front, every take checked against what is
// left; the first failure's words in why().
// A count of the reply's items with their plural noun ("list items",
// "values"), made singular for one.
QString countedItems(quint64 n, const char* plural)
{
    QString noun = QLatin1String(plural);
    if (n == 1 && noun.endsWith(QLatin1Char('s')))
        noun.chop(1);
    return countText(n) + QLatin1Char(' ') + noun;
}

class ReplyReader {
public:
    ReplyReader(const char* data, size_t size) : at_(data), begin_(data), end_(data + size) {}

    size_t left() const { return size_t(end_ - at_); }
    size_t consumed() const { return size_t(at_ - begin_); }
    const QString& why() const { return why_; }
    bool fail(const QString& why)
    {
        if (why_.isEmpty())
            why_ = why;
        return false;
    }

    bool take(quint64 size, const char*& data, const char* what)
    {
        if (size > left())
            return fail(
                QStringLiteral("%1 of %2 where %3 %4 left")
                    .arg(QLatin1String(what), countOf(size, "byte", "bytes"), countText(left()),
                         QLatin1String(left() == 1 ? "is" : "are")));
        data = at_;
        at_ += size;
        return true;
    }
    template <class T>
    bool number(T& value, const char* what)
    {
        const char* data = nullptr;
        if (!take(sizeof value, data, what))
            return false;
        std::memcpy(&value, data, sizeof value);
        return true;
    }
    // A count of at most `most`, of items taking at least `each` bytes.
    bool count(quint32& n, quint64 each, quint64 most, const char* what)
    {
        if (!number(n, what))
            return false;
        if (n > most)
            return fail(QStringLiteral("%1, more than %2").arg(countedItems(n, what), countText(most)));
        if (quint64(n) * each > left())
            return fail(QStringLiteral("%1 in %2").arg(countedItems(n, what), countOf(left(), "byte", "bytes")));
        return true;
    }
    // A byte string of at most `most` bytes, where it lies in the reply
    // (`at` null for a null string); `afford`, where given, is asked whether
    // its size may be taken before anything is made of it.
    bool span(const char*& at, quint32& size, quint32 most, const char* what,
              const std::function<bool(quint32)>& afford = nullptr)
    {
        at = nullptr;
        if (!number(size, what))
            return false;
        if (size == kNullLength) {
            size = 0;
            return true;
        }
        if (size > most)
            return fail(QStringLiteral("%1 of %2, more than %3")
                            .arg(QLatin1String(what), countOf(size, "byte", "bytes"), countText(most)));
        if (size <= left() && afford && !afford(size))
            return false;
        return take(size, at, what);
    }
    bool bytes(QByteArray& data, quint32 most, const char* what,
               const std::function<bool(quint32)>& afford = nullptr)
    {
        const char* at = nullptr;
        quint32 size = 0;
        if (!span(at, size, most, what, afford))
            return false;
        data = at ? QByteArray(at, int(size)) : QByteArray();
        return true;
    }
    // A text decoded from the reply's own bytes (no copy of them is made
    // first), up to its first zero byte, as Qt decodes a byte string.
    bool utf8(QString& text, quint32 most, const char* what, const std::function<bool(quint32)>& afford = nullptr)
    {
        const char* at = nullptr;
        quint32 size = 0;
        if (!span(at, size, most, what, afford))
            return false;
        text = at ? QString::fromUtf8(at, int(qstrnlen(at, size))) : QString();
        return true;
    }
    // Words of the decoder's (its refusal, a log line, a warning), every
    // byte of them, made visible: they may carry a file's own text, and
    // are printed.
    bool text(QString& words, int maxChars, const char* what)
    {
        const char* at = nullptr;
        quint32 size = 0;
        if (!span(at, size, quint32(maxChars) * 3, what))
            return false;
        words = at ? visibleText(QByteArray::fromRawData(at, int(size))) : QString();
        return true;
    }
    bool lines(QStringList& list, const char* what)
    {
        quint32 n = 0;
        if (!count(n, 4, kMaxLines, what))
            return false;
        for (quint32 i = 0; i < n; ++i) {
            QString line;
            if (!text(line, kLineChars, what))
                return false;
            list.append(line);
        }
        return true;
    }

private:
    const char* at_;
    const char* begin_;
    const char* end_;
    QString why_;
};

// What the parts of the tree cost this program once read, as the blocks
// glibc's allocator gives for them (the size asked for and 8 bytes more, in
// steps of 16, at least 32): a node behind its shared pointer (the object
// and the pointer's count), its place in its parent's list and in the
// parent's index of names (a container builds one over a long list at its
// first look-up); an attribute's map node (and a map's own record once)
// and its key; a value's place in its node; a list's array and each of its
// items (a QVariantList keeps every QVariant in a block of its own); a
// text's UTF-16 units (Qt decodes UTF-8 into as many units as it has bytes
// and keeps them all) and a byte string's bytes. The lists and nodes are
// made to the size their counts give, so that no growth doubles them.
constexpr quint64 heapBlock(quint64 bytes)
{
    return std::max<quint64>(32, (bytes + 8 + 15) / 16 * 16);
}
constexpr quint64 kSharedPointerCount = 16;
constexpr quint64 kNameIndexEntry = heapBlock(sizeof(QHashNode<QByteArray, size_t>)) + 2 * sizeof(void*);
constexpr quint64 kContainerCost =
    heapBlock(sizeof(ContainerNode) + kSharedPointerCount) + sizeof(ContainerNode::ptr) + kNameIndexEntry;
constexpr quint64 kDataNodeCost =
    heapBlock(sizeof(DataNode) + kSharedPointerCount) + sizeof(DataNode::ptr) + kNameIndexEntry;
constexpr quint64 kAttributeCost = heapBlock(sizeof(QMapNode<QByteArray, QVariant>));
constexpr quint64 kAttributeMapCost = heapBlock(sizeof(QMapDataBase));
constexpr quint64 kValueCost = sizeof(QVariant);
constexpr quint64 kListItemCost = heapBlock(sizeof(QVariant)) + sizeof(void*);
constexpr quint64 kListCost = heapBlock(sizeof(QListData::Data));
constexpr quint64 byteStringCost(quint32 size)
{
    return heapBlock(sizeof(QArrayData) + quint64(size) + 1);
}
constexpr quint64 textCost(quint32 size)
{
    return heapBlock(sizeof(QArrayData) + 2 * (quint64(size) + 1));
}

// What the tree has taken so far: its nodes, its values, its bytes from
// where it begins in the reply and its cost once read; each is taken
// before anything is made for it.
class TreeBudget {
public:
    explicit TreeBudget(ReplyReader& in) : in_(in), begin_(in.consumed()) {}

    bool nodes(quint32 n, quint64 each)
    {
        nodes_ += n;
        if (nodes_ > kMaxTreeNodes)
            return in_.fail(
                QStringLiteral("a metadata tree of more than %1").arg(countOf(kMaxTreeNodes, "node", "nodes")));
        return cost(quint64(n) * each);
    }
    bool values(quint32 n, quint64 each)
    {
        values_ += n;
        if (values_ > kMaxTreeValues)
            return in_.fail(QStringLiteral("a metadata tree of more than %1").arg(countOf(kMaxTreeValues, "value", "values")));
        return cost(quint64(n) * each);
    }
    bool cost(quint64 bytes)
    {
        cost_ += bytes;
        if (cost_ > kMaxTreeCost)
            return in_.fail(QStringLiteral("a metadata tree of more than %1 once read").arg(countOf(kMaxTreeCost, "byte", "bytes")));
        return within(0);
    }
    // The tree's bytes in the reply so far, and `more` after them.
    bool within(quint64 more)
    {
        if (in_.consumed() - begin_ + more > kMaxTreeBytes)
            return in_.fail(QStringLiteral("a metadata tree of more than %1").arg(countOf(kMaxTreeBytes, "byte", "bytes")));
        return true;
    }
    // A name, key or value of `size` bytes costing `bytes` once read.
    std::function<bool(quint32)> sized(quint64 (*bytes)(quint32))
    {
        return [this, bytes](quint32 size) { return within(size) && cost(bytes(size)); };
    }

private:
    ReplyReader& in_;
    size_t begin_;
    quint64 nodes_ = 0, values_ = 0, cost_ = 0;
};

bool readValue(ReplyReader& in, QVariant& value, int depth, TreeBudget& budget)
{
    if (!budget.within(0))
        return false;
    quint8 tag = 0;
    if (!in.number(tag, "a value's tag"))
        return false;
    switch (tag) {
    case kInvalid:
        value = QVariant();
        return true;
    case kBool: {
        quint8 v = 0;
        if (!in.number(v, "a truth value"))
            return false;
        if (v > 1)
            return in.fail(QStringLiteral("a truth value of %1").arg(v));
        value = QVariant(v == 1);
        return true;
    }
    case kInt: {
        qint32 v = 0;
        return in.number(v, "an integer") && (value = QVariant(int(v)), true);
    }
    case kUInt: {
        quint32 v = 0;
        return in.number(v, "an integer") && (value = QVariant(uint(v)), true);
    }
    case kInt64: {
        qint64 v = 0;
        return in.number(v, "an integer") && (value = QVariant::fromValue<qint64>(v), true);
    }
    case kUInt64: {
        quint64 v = 0;
        return in.number(v, "an integer") && (value = QVariant::fromValue<quint64>(v), true);
    }
    case kFloat: {
        float v = 0;
        return in.number(v, "a number") && (value = QVariant(v), true);
    }
    case kDouble: {
        double v = 0;
        return in.number(v, "a number") && (value = QVariant(v), true);
    }
    case kString: {
        QString text;
        return in.utf8(text, kMaxValueBytes, "a text", budget.sized(&textCost)) && (value = QVariant(text), true);
    }
    case kBytes: {
        QByteArray data;
        return in.bytes(data, kMaxValueBytes, "a byte string", budget.sized(&byteStringCost)) &&
               (value = QVariant(data), true);
    }
    case kList: {
        quint32 n = 0;
        if (depth >= kListDepth)
            return in.fail(QStringLiteral("lists nested deeper than %1").arg(kListDepth));
        if (!in.count(n, kValueBytes, kMaxTreeValues, "list items") || !budget.cost(kListCost) ||
            !budget.values(n, kListItemCost))
            return false;
        QVariantList list;
        list.reserve(int(n));
        for (quint32 i = 0; i < n; ++i) {
            QVariant item;
            if (!readValue(in, item, depth + 1, budget))
                return false;
            list.append(item);
        }
        value = list;
        return true;
    }
    default:
        return in.fail(QStringLiteral("a value of tag %1").arg(tag));
    }
}

bool readName(ReplyReader& in, QByteArray& name, const char* what, TreeBudget& budget)
{
    return in.bytes(name, kMaxNameBytes, what, budget.sized(&byteStringCost));
}

bool readAttributes(ReplyReader& in, QMap<QByteArray, QVariant>& attributes, TreeBudget& budget)
{
    quint32 n = 0;
    if (!in.count(n, kAttributeBytes, kMaxTreeValues, "attributes") || !budget.values(n, kAttributeCost) ||
        (n > 0 && !budget.cost(kAttributeMapCost)))
        return false;
    for (quint32 i = 0; i < n; ++i) {
        QByteArray key;
        QVariant value;
        if (!readName(in, key, "an attribute's name", budget) || !readValue(in, value, 0, budget))
            return false;
        attributes.insert(key, value);
    }
    return true;
}

bool readDataNodes(ReplyReader& in, ContainerNode& node, TreeBudget& budget)
{
    quint32 n = 0;
    if (!in.count(n, kDataNodeBytes, kMaxTreeNodes, "data nodes") || !budget.nodes(n, kDataNodeCost))
        return false;
    node.m_data.reserve(n);
    for (quint32 i = 0; i < n; ++i) {
        auto data = std::make_shared<DataNode>();
        quint32 values = 0;
        if (!readName(in, data->m_name, "a node's name", budget) || !readAttributes(in, data->m_attributes, budget) ||
            !in.count(values, kValueBytes, kMaxTreeValues, "values") || !budget.values(values, kValueCost))
            return false;
        data->m_values.reserve(values);
        for (quint32 v = 0; v < values; ++v) {
            QVariant value;
            if (!readValue(in, value, 0, budget))
                return false;
            data->m_values.push_back(value);
        }
        node.m_data.push_back(data);
    }
    return true;
}

bool readTree(ReplyReader& in, ContainerNode& node, int depth, TreeBudget& budget)
{
    if (depth > kTreeDepth)
        return in.fail(QStringLiteral("a metadata tree deeper than %1").arg(kTreeDepth));
    quint32 n = 0;
    if (!readName(in, node.m_name, "a container's name", budget) || !readAttributes(in, node.m_attributes, budget) ||
        !readDataNodes(in, node, budget) || !in.count(n, kContainerBytes, kMaxTreeNodes, "containers") ||
        !budget.nodes(n, kContainerCost))
        return false;
    node.m_containers.reserve(n);
    for (quint32 i = 0; i < n; ++i) {
        auto child = ContainerNode::Create();
        if (!readTree(in, *child, depth + 1, budget))
            return false;
        node.m_containers.push_back(child);
    }
    return true;
}

// A plane of the kind the task makes, or none (0 x 0 without channels).
bool readPlane(ReplyReader& in, const PlaneKind* kind, DataStorage::PixelPlane& plane, const char* what)
{
    using namespace DataStorage;
    qint32 w = 0, h = 0, count = 0;
    if (!in.number(w, what) || !in.number(h, what) || !in.number(count, what))
        return false;
    if (w == 0 && h == 0 && count == 0) {
        plane = PixelPlane();
        return true;
    }
    if (!kind)
        return in.fail(QStringLiteral("%1 the task does not make").arg(QLatin1String(what)));
    if (!imageSizeAccepted(w, h) || count != kind->channels.count())
        return in.fail(
            QStringLiteral("%1 of %2 x %3 with %4")
                .arg(QLatin1String(what))
                .arg(w)
                .arg(h)
                .arg(countOf(count, "channel", "channels")));
    PixelPlane out(ChannelSet(), kind->type, ISize{w, h});
    const size_t row = size_t(w) * size_t(elementTypeSize(kind->type));
    for (qint32 k = 0; k < count; ++k) {
        qint32 id = 0, type = 0;
        const char* samples = nullptr;
        if (!in.number(id, what) || !in.number(type, what))
            return false;
        if (id < 0 || id > 30 || !kind->channels.contains(id) || out.hasChannel(id) || type != kind->type)
            return in.fail(
                QStringLiteral("%1 with channel %2 of element type %3").arg(QLatin1String(what)).arg(id).arg(type));
        if (!in.take(quint64(row) * quint64(h), samples, what))
            return false;
        out.addChannel(id, type);
        setData(out, IRect(0, 0, w, h), samples, unsigned(row), PixelFormat({id}, type));
    }
    plane.swap(out);
    return true;
}

// The thumbnail within the task's side; one past it is skipped (its bytes
// passed over), one the task does not make refuses the reply.
bool readImage(ReplyReader& in, int maxSide, QImage& image, QStringList& skipped)
{
    qint32 format = 0, w = 0, h = 0;
    if (!in.number(format, "a thumbnail") || !in.number(w, "a thumbnail") || !in.number(h, "a thumbnail"))
        return false;
    if (w == 0 && h == 0 && format == 0) {
        image = QImage();
        return true;
    }
    if (maxSide <= 0 || !thumbnailFormat(format) || !imageSizeAccepted(w, h))
        return in.fail(QStringLiteral("a thumbnail of %1 x %2 in format %3").arg(w).arg(h).arg(format));
    const QImage::Format f = QImage::Format(format);
    const size_t row = size_t(w) * size_t(thumbnailDepth(f)) / 8;
    const char* pixels = nullptr;
    if (!in.take(quint64(row) * quint64(h), pixels, "a thumbnail"))
        return false;
    if (w > maxSide || h > maxSide) {
        skipped.append(QStringLiteral("a thumbnail of %1 x %2, larger than %3 x %3").arg(w).arg(h).arg(maxSide));
        image = QImage();
        return true;
    }
    QImage out(w, h, f);
    if (out.isNull())
        throw OutOfMemory(row * size_t(h));
    if (f == QImage::Format_Indexed8) {
        // Decoded JPEG greys come as indexed grey.
        QVector<QRgb> greys(256);
        for (int i = 0; i < 256; ++i)
            greys[i] = qRgb(i, i, i);
        out.setColorTable(greys);
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y), pixels + row * size_t(y), row);
    image = out;
    return true;
}

bool readHead(ReplyReader& in, RawReply& reply)
{
    quint32 magic = 0, version = 0;
    qint32 outcome = -1;
    quint8 inherited = 0;
    if (!in.number(magic, "the header") || !in.number(version, "the header"))
        return false;
    if (magic != kReplyMagic || version != kReplyVersion)
        return in.fail(QStringLiteral("no reply of the decoder's"));
    if (!in.number(outcome, "the outcome") || !in.text(reply.error, kErrorChars, "the refusal") ||
        !in.number(reply.bytesAsked, "the bytes asked for") || !in.number(reply.memoryLimit, "the memory limit") ||
        !in.number(inherited, "the memory limit") || !in.lines(reply.log, "log lines") ||
        !in.lines(reply.warnings, "warnings"))
        return false;
    if (outcome < int(RawOutcome::Done) || outcome > int(RawOutcome::NoMemory) || inherited > 1)
        return in.fail(QStringLiteral("outcome %1").arg(outcome));
    reply.outcome = RawOutcome(outcome);
    reply.memoryLimitInherited = inherited == 1;
    return true;
}

bool readInfo(ReplyReader& in, const TaskParts& parts, RawReply& reply)
{
    qint32 w = 0, h = 0, bits = 0, colors = 0;
    quint32 sizes = 0;
    if (!in.number(w, "the image information") || !in.number(h, "the image information") ||
        !in.number(bits, "the image information") || !in.number(colors, "the image information") ||
        !in.count(sizes, 8, kMaxThumbnailSizes, "thumbnail sizes"))
        return false;
    if ((w != 0 || h != 0) && (!parts.info || !imageSizeAccepted(w, h)))
        return in.fail(QStringLiteral("a developed size of %1 x %2").arg(w).arg(h));
    if (sizes > 0 && !parts.sizes)
        return in.fail(QStringLiteral("thumbnail sizes the task does not make"));
    reply.width = w;
    reply.height = h;
    reply.bits = bits;
    reply.colors = colors;
    for (quint32 i = 0; i < sizes; ++i) {
        if (!in.number(w, "a thumbnail size") || !in.number(h, "a thumbnail size"))
            return false;
        if (imageSizeAccepted(w, h))
            reply.sizes.append(ISize{w, h});
        else
            reply.skipped.append(QStringLiteral("a thumbnail size of %1 x %2").arg(w).arg(h));
    }
    return true;
}

bool readPictures(ReplyReader& in, const TaskParts& parts, RawReply& reply)
{
    quint8 hasRawData = 0;
    if (!readImage(in, parts.imageSide, reply.image, reply.skipped) ||
        !readPlane(in, parts.plane, reply.plane, "a developed picture") || !in.number(hasRawData, "the linear picture"))
        return false;
    if (hasRawData > 1 || (hasRawData == 1 && !parts.rawData))
        return in.fail(QStringLiteral("a linear picture the task does not make"));
    reply.hasRawData = hasRawData == 1;
    return !reply.hasRawData || readPlane(in, parts.rawData, reply.rawData, "a linear picture");
}

bool readTreeAndProfile(ReplyReader& in, const TaskParts& parts, RawReply& reply)
{
    quint8 hasRoot = 0;
    if (!in.number(hasRoot, "the metadata tree"))
        return false;
    if (hasRoot > 1 || (hasRoot == 1 && !parts.tree))
        return in.fail(QStringLiteral("a metadata tree the task does not make"));
    if (hasRoot == 1) {
        TreeBudget budget(in);
        if (!budget.nodes(1, kContainerCost))
            return false;
        reply.root = ContainerNode::Create();
        if (!readTree(in, *reply.root, 0, budget) || !budget.within(0))
            return false;
    }
    if (!in.bytes(reply.profile, kMaxProfileBytes, "the embedded profile"))
        return false;
    if (!reply.profile.isEmpty() && !parts.profile)
        return in.fail(QStringLiteral("a profile the task does not make"));
    return true;
}

} // namespace

quint64 RawReplyBytesLimit(const RawRequest& request)
{
    const TaskParts parts = partsOf(request);
    // The header, the words and the numbers.
    quint64 bytes = 64 + quint64(kErrorChars) * 3 + 2 * quint64(kMaxLines) * (4 + 3 * quint64(kLineChars)) +
                    8 * quint64(kMaxThumbnailSizes) + 5 + 12;
    if (parts.imageSide > 0)
        bytes += quint64(std::min<qint64>(qint64(parts.imageSide) * parts.imageSide, kMaxImagePixels)) * 4;
    const auto planeBytes = [](const PlaneKind* kind) {
        return kind ? 12 + quint64(kind->channels.count()) *
                               (8 + quint64(kMaxImagePixels) * quint64(DataStorage::elementTypeSize(kind->type)))
                    : 0;
    };
    bytes += planeBytes(parts.plane) + planeBytes(parts.rawData);
    if (parts.tree)
        bytes += kMaxTreeBytes;
    if (parts.profile)
        bytes += kMaxProfileBytes;
    return bytes;
}

bool WriteRawReply(QIODevice& device, const RawRequest& request, const RawReply& reply)
{
    const TaskParts parts = partsOf(request);
    ReplyWriter out(device);
    out.number(kReplyMagic);
    out.number(kReplyVersion);
    out.number(qint32(reply.outcome));
    out.text(reply.error, kErrorChars);
    out.number(quint64(reply.bytesAsked));
    out.number(quint64(reply.memoryLimit));
    out.number(quint8(reply.memoryLimitInherited ? 1 : 0));
    out.lines(reply.log);
    out.lines(reply.warnings);
    out.number(qint32(reply.width));
    out.number(qint32(reply.height));
    out.number(qint32(reply.bits));
    out.number(qint32(reply.colors));
    QList<ISize> sizes;
    for (const ISize& size : reply.sizes)
        if (imageSizeAccepted(size.w, size.h) && sizes.size() < kMaxThumbnailSizes)
            sizes.append(size);
    out.number(quint32(sizes.size()));
    for (const ISize& size : sizes) {
        out.number(qint32(size.w));
        out.number(qint32(size.h));
    }
    // What the task answers, only when it is done: a refusal's picture is
    // what its last step left.
    const bool done = reply.outcome == RawOutcome::Done;
    writeImage(out, done ? reply.image : QImage(), parts.imageSide);
    writePlane(out, done ? reply.plane : DataStorage::PixelPlane());
    const bool rawData = done && reply.hasRawData;
    out.number(quint8(rawData ? 1 : 0));
    if (rawData)
        writePlane(out, reply.rawData);
    out.number(quint8(done && reply.root ? 1 : 0));
    if (done && reply.root && !writeTree(out, *reply.root, 0))
        out.fail();
    out.bytes(done && quint32(reply.profile.size()) <= kMaxProfileBytes ? reply.profile : QByteArray());
    return out.finish();
}

bool ReadRawReply(const char* data, size_t size, const RawRequest& request, RawReply& reply, QString& why)
{
    const TaskParts parts = partsOf(request);
    ReplyReader in(data, size);
    RawReply read;
    bool ok = readHead(in, read) && readInfo(in, parts, read) && readPictures(in, parts, read) &&
              readTreeAndProfile(in, parts, read);
    if (ok && in.left() != 0)
        ok = in.fail(QStringLiteral("%1 past the reply's end").arg(countOf(in.left(), "byte", "bytes")));
    if (!ok) {
        why = in.why();
        return false;
    }
    reply = std::move(read);
    return true;
}

bool ReadRawReply(const QByteArray& bytes, const RawRequest& request, RawReply& reply, QString& why)
{
    return ReadRawReply(bytes.constData(), size_t(bytes.size()), request, reply, why);
}

} // namespace Pelor::Document::FileFormat
