// The records of an SVG load: element records, the file structure, values
// as bytes, text and character sources, references and view boxes.

#include "fileformat/svg/SvgRecords.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgXmlReader.h"

#include <QIODevice>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Pelor::Document::FileFormat {

SvgNodeData::ptr SvgNodeData::DeepCopy() const
{
    // Fields are copied one by one, so a field added to SvgNodeData must also be added here.
    // QByteArray and the Qt containers share their data until one side changes it.
    auto copy = std::make_shared<SvgNodeData>();
    copy->name = name;
    copy->id = id;
    copy->transform = transform;
    copy->value = value;
    copy->attributes = attributes;
    copy->styleAttributes = styleAttributes;
    copy->presentation = presentation;
    copy->styleProperties = styleProperties;
    copy->classes = classes;
    copy->children.reserve(children.size());
    for (const ptr& child : children) {
        ptr c = child->DeepCopy();
        // The recursive call returns a child whose parent is null, so the owner is set here. It is
        // a raw pointer into this copy and is valid only while the copy lives.
        c->parent = copy.get();
        copy->children.push_back(std::move(c));
    }
    return copy;
}

int64_t SvgNodeData::Count() const
{
    int64_t n = 1;
    for (const ptr& child : children)
        n += child->Count();
    return n;
}

int SvgNodeData::Height() const
{
    // A record without children keeps h at 0 and reports 1; a record with one childless child
    // reports 2.
    int h = 0;
    for (const ptr& child : children)
        h = std::max(h, child->Height());
    return h + 1;
}

SvgFileStruct::SvgFileStruct(QIODevice* device)
    : BaseReadWrite(device, kBigEndian), layerRoot(std::make_shared<SVGLayerStruct>()), m_window(device)
{
    Seek(0);
}

SvgFileStruct::~SvgFileStruct() = default;

int64_t SvgFileStruct::fileSize()
{
    // A negative m_size means not measured yet. Later calls return the stored size, even if the
    // device has changed since.
    if (m_size < 0)
        m_size = Size();
    return m_size;
}

XmlData::ptr SvgFileStruct::ReadXmlTree()
{
    SvgXmlReader reader(*this);
    return reader.ReadTree();
}

QByteArray SvgFileStruct::ValueToByteArray(const QVariant& value)
{
    if (!IsFileDataRef(value))
        return value.toByteArray();
    const SVG::FileDataRef ref = ToFileDataRef(value);
    // Never allocate for a range the file does not hold.
    const int64_t size = fileSize();
    // The offset is checked first, so the subtraction cannot wrap, and offset + length, which
    // could overflow, is never formed. In a file of 100 bytes, offset 90 with length 20 fails
    // because 20 > 10. The last test keeps the length within int.
    if (ref.length == 0 || ref.offset > quint64(size) || ref.length > quint64(size) - ref.offset ||
        ref.length > quint64(std::numeric_limits<int>::max()))
        return {};
    const QByteArray bytes = m_window.Read(int64_t(ref.offset), int64_t(ref.length));
    if (bytes.size() != int64_t(ref.length))
        return {};
    // References are decoded only in the single-byte and UTF-8 encodings. Wider encodings stay raw
    // here, because their characters span 2 or 4 bytes and wideText still has to assemble them.
    if (!ref.literal && encoding <= 1)
        return DecodeXmlReferences(bytes, encoding == 0, &entities);
    return bytes;
}

namespace {

// UTF-16 or UCS-4 units from their byte-order mark, big-endian without one.
QString wideText(const QByteArray& bytes, int unit)
{
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    // Counts whole units, so an incomplete unit at the end is dropped: 5 bytes at unit 2 give 2
    // characters.
    int64_t n = bytes.size() / unit;
    int64_t i = 0;
    bool little = false;
    if (unit == 2 && n >= 1 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        little = b[0] == 0xFF;
        i = 1;
    }
    if (unit == 4 && n >= 1) {
        if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
            little = true;
            i = 1;
        } else if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
            i = 1;
        }
    }
    if (unit == 2) {
        QString text;
        text.reserve(int(n - i));
        for (; i < n; ++i) {
            const uint8_t* u = b + 2 * i;
            // Surrogates are appended one unit at a time; two adjacent halves form their pair in
            // the QString.
            text += QChar(little ? uint16_t(u[0] | (u[1] << 8)) : uint16_t((u[0] << 8) | u[1]));
        }
        return text;
    }
    std::vector<uint> units;
    units.reserve(size_t(n - i));
    for (; i < n; ++i) {
        const uint8_t* u = b + 4 * i;
        // The top byte is widened to uint before its shift, since a value of 0x80 or more would
        // not fit a signed int. Big-endian 00 01 F6 00 gives 0x1F600, which fromUcs4 turns into a
        // surrogate pair.
        units.push_back(little ? uint(u[0] | (u[1] << 8) | (u[2] << 16) | (uint(u[3]) << 24))
                               : uint((uint(u[0]) << 24) | (u[1] << 16) | (u[2] << 8) | u[3]));
    }
    return QString::fromUcs4(units.data(), int(units.size()));
}

} // namespace

QString SvgFileStruct::ValueText(const QVariant& value)
{
    // Only file references and byte arrays depend on the document's encoding; other variants, such
    // as a QString, are converted directly.
    if (!IsFileDataRef(value) && value.userType() != QMetaType::QByteArray)
        return value.toString();
    QByteArray bytes = ValueToByteArray(value);
    switch (encoding) {
    case 0:
        return QString::fromLatin1(bytes);
    case 1:
        return QString::fromUtf8(bytes);
    case 2:
    case 3:
        return wideText(bytes, 2);
    case 4:
        return wideText(bytes, 4);
    default:
        return value.toString();
    }
}

std::unique_ptr<DataSource> SvgFileStruct::OpenValue(const QVariant& value)
{
    if (IsFileDataRef(value)) {
        const SVG::FileDataRef ref = ToFileDataRef(value);
        const int64_t size = fileSize();
        // Unlike ValueToByteArray, a range past the end is clamped, not refused: in a file of 100
        // bytes, offset 90 with length 20 gives a source of 10 bytes. Clamping start first keeps
        // size - start from going negative.
        const int64_t start = int64_t(std::min<quint64>(ref.offset, quint64(size)));
        const int64_t length = int64_t(std::min<quint64>(ref.length, quint64(size - start)));
        // The source is given pointers to m_window and entities, which belong to this object, so
        // use it only while this object lives.
        return std::make_unique<DataSourceFile>(&m_window, start, length, !ref.literal && encoding <= 1,
                                                encoding == 0, &entities);
    }
    if (value.canConvert<QByteArray>())
        return std::make_unique<DataSourceMem>(value.toByteArray());
    throwFormatError("Read error!", QStringLiteral("a value of type %1 where text was expected")
                                        .arg(QLatin1String(value.typeName() ? value.typeName() : "none")));
}

QByteArray ReferenceOf(SvgFileStruct& file, const XmlData& element)
{
    // "xlink:href" wins when both attributes are present, even if it is empty.
    const QVariant href = element.HasAttribute(QByteArrayLiteral("xlink:href")) ? element.Attribute(QByteArrayLiteral("xlink:href")) : element.Attribute(QByteArrayLiteral("href"));
    return file.ValueToByteArray(href).mid(1);
}

bool ParseViewBox(const QString& text, DRect& box)
{
    // SVG's number list: blanks or commas between the numbers, or nothing
    // where a sign or a second point starts the next ("0-5" is two).
    std::vector<double> v;
    ParseNumberList(text.toUtf8(), v);
    if (v.size() < 4)
        return false;
    // The box holds corners, not a size: "10 20 100 50" becomes (10, 20, 110, 70). Numbers after
    // the fourth are ignored, and box is left untouched on failure.
    box = DRect(v[0], v[1], v[0] + v[2], v[1] + v[3]);
    return true;
}

ViewBoxFit ParseAspectRatio(const QByteArray& text)
{
    ViewBoxFit fit;
    QList<QByteArray> words = text.simplified().split(' ');
    if (!words.isEmpty() && words.front() == "defer")
        words.pop_front();
    if (words.isEmpty())
        return fit;
    const QByteArray align = words.front();
    if (align == "none") {
        // An alignment is matched by position and case: "xMidYMax" splits into "Mid" and "Max",
        // giving the shares 0.5 and 1.
        fit.none = true;
    } else if (align.size() == 8 && align.startsWith('x') && align.mid(4, 1) == "Y") {
        const auto share = [](const QByteArray& a) { return a == "Min" ? 0.0 : a == "Max" ? 1.0 : 0.5; };
        const QByteArray x = align.mid(1, 3), y = align.mid(5, 3);
        const auto known = [](const QByteArray& a) { return a == "Min" || a == "Mid" || a == "Max"; };
        // One unknown half discards the whole value, including a following "slice".
        if (!known(x) || !known(y))
            return ViewBoxFit();
        fit.alignX = share(x);
        fit.alignY = share(y);
    } else {
        return fit;
    }
    // This can also be set together with "none", where ViewBoxMatrix ignores it.
    fit.slice = words.size() > 1 && words[1] == "slice";
    return fit;
}

DAffineTransform ViewBoxMatrix(const DRect& box, double width, double height, const ViewBoxFit& fit)
{
    // The box must have a width and height other than zero, as both are divisors.
    double sx = width / box.width(), sy = height / box.height();
    double tx = 0, ty = 0;
    if (!fit.none) {
        // A 100 x 50 box in a 200 x 200 viewport has the ratios 2 and 4. Meet takes 2 and leaves
        // 100 units of height, so a share of 0.5 shifts by 50; slice takes 4 and the width
        // overflows by 200, so the shift is -100.
        sx = sy = fit.slice ? std::max(sx, sy) : std::min(sx, sy);
        tx = (width - box.width() * sx) * fit.alignX;
        ty = (height - box.height() * sy) * fit.alignY;
    }
    // Subtracting the scaled corner brings the box's top left to the origin before the alignment
    // shift applies.
    return DAffineTransform(sx, 0, 0, 0, sy, 0, tx - box.left * sx, ty - box.top * sy, 1);
}

} // namespace Pelor::Document::FileFormat
