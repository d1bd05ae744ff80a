// Raster images of an SVG file: inline base64 data decoded on the fly from
// the attribute's bytes, or a linked file in the SVG file's folder; PNG,
// else JPEG.

#include "fileformat/core/FileFormatError.h"
#include "app/VisibleText.h"
#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/svg/SvgImages.h"
#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgRecords.h"
#include "fileformat/svg/SvgStyle.h"

#include "document/core/MetaData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(svgImageLog, "pelor.fileformat.svg")

namespace Pelor::Document::FileFormat {

namespace {

constexpr uint8_t kSkip = 0xFE;
constexpr uint8_t kEnd = 0xFD;

// Base64 values; blanks are skipped, "=" ends the data, and so does any
// other character outside the alphabet.
struct DecodeTable {
    uint8_t v[256];
    DecodeTable()
    {
        for (uint8_t& x : v)
            x = kEnd;
        for (int i = 0; i < 26; ++i) {
            v['A' + i] = uint8_t(i);
            v['a' + i] = uint8_t(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            v['0' + i] = uint8_t(52 + i);
        v[uint8_t('+')] = 62;
        v[uint8_t('/')] = 63;
        for (char c : {'\b', '\t', '\n', '\r', ' '})
            v[uint8_t(c)] = kSkip;
    }
};
const DecodeTable kTable;

// Linked pictures larger than this are not opened.
constexpr qint64 kMaxLinkedImageBytes = qint64(1) << 30;

} // namespace

ImageData::ImageData(Opener opener, int64_t encodedLength)
    : m_opener(std::move(opener)), m_encodedLength(std::max<int64_t>(encodedLength, 0))
{
    m_source = m_opener();
}

ImageData::~ImageData() = default;

qint64 ImageData::size() const { return m_encodedLength / 4 * 3 + (m_encodedLength % 4) * 3 / 4; }

bool ImageData::fillGroup()
{
    if (m_ended || !m_source)
        return false;
    uint32_t group = 0;
    int got = 0;
    char c = 0;
    while (got < 4 && m_source->GetChar(&c)) {
        const uint8_t v = kTable.v[uint8_t(c)];
        if (v == kSkip)
            continue;
        if (v == kEnd)
            break;
        group = (group << 6) | v;
        ++got;
    }
    if (got < 4)
        m_ended = true;
    // Two characters give one byte, three give two; one gives none.
    const int bytes = got == 4 ? 3 : got == 3 ? 2 : got == 2 ? 1 : 0;
    group <<= 6 * (4 - got);
    m_bits = group >> (8 * (3 - bytes));
    m_pending = bytes;
    return bytes > 0;
}

qint64 ImageData::readData(char* data, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        if (m_pending == 0 && !fillGroup())
            break;
        data[done++] = char((m_bits >> (8 * (m_pending - 1))) & 0xFF);
        --m_pending;
    }
    return done;
}

bool ImageData::seek(qint64 position)
{
    if (position < 0)
        return false;
    if (position < pos()) {
        m_source = m_opener();
        m_pending = 0;
        m_bits = 0;
        m_ended = false;
        QIODevice::seek(0);
    }
    char buffer[4096];
    while (pos() < position) {
        const qint64 n = read(buffer, std::min<qint64>(sizeof buffer, position - pos()));
        if (n <= 0)
            return false;
    }
    return true;
}

bool ImageData::atEnd() const { return m_pending == 0 && (m_ended || !m_source || m_source->AtEnd()); }

// --- Image records -------------------------------------------------------

namespace {

// Loads a picture from the device with the PNG reader, else the JPEG one.
DataStorage::PixelPlane::ptr_t loadPicture(QIODevice& device)
{
    const auto attempt = [&](FileFormatBase& format) -> DataStorage::PixelPlane::ptr_t {
        DataStorage::PixelPlane::ptr_t plane(new DataStorage::PixelPlane);
        CMM::cProfile::ptr_t profile;
        MetaData::ptr metadata(new MetaData);
        if (!format.LoadPlane(&device, *plane, profile, metadata, nullptr, nullptr))
            return {};
        if (plane->width() <= 0 || plane->height() <= 0)
            return {};
        plane->setProfile(profile);
        return plane;
    };
    FileFormatPNG png;
    if (DataStorage::PixelPlane::ptr_t plane = attempt(png))
        return plane;
    FileFormatJpeg jpeg;
    return attempt(jpeg);
}

} // namespace

QString SvgLinkedImagePath(QIODevice* svgDevice, const QByteArray& reference)
{
    const auto* file = qobject_cast<const QFile*>(svgDevice);
    if (!file || reference.isEmpty())
        return {};
    const QString folder = QFileInfo(file->fileName()).absoluteDir().canonicalPath();
    if (folder.isEmpty())
        return {};
    QString name = QString::fromLatin1(reference);
    if (name.startsWith(QLatin1String("file://")))
        name = name.mid(7);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString given = QDir::isAbsolutePath(name) ? name : folder + QLatin1Char('/') + name;
    const QString beside = folder + QLatin1Char('/') + name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    for (const QString& candidate : {given, beside}) {
        const QFileInfo info(candidate);
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty())
            continue;
        // Only regular files inside the SVG file's folder or below it.
        if (!canonical.startsWith(folder + QLatin1Char('/'))) {
            qCWarning(svgImageLog, "linked image %s lies outside the SVG file's folder; not opened",
                      qUtf8Printable(visibleText(canonical)));
            continue;
        }
        const QFileInfo target(canonical);
        if (!target.isFile() || target.size() > kMaxLinkedImageBytes) {
            qCWarning(svgImageLog, "linked image %s is not a regular file within the size limit; not opened",
                      qUtf8Printable(visibleText(canonical)));
            continue;
        }
        qCDebug(svgImageLog, "opening linked image %s", qUtf8Printable(visibleText(canonical)));
        return canonical;
    }
    return {};
}

void SvgFileStruct::LoadLinkedImage(DataStorage::PixelPlane::ptr_t& plane, const SvgNodeData::ptr& node)
{
    QVariant value = GetAttribute(node.get(), QByteArrayLiteral("xlink:href"));
    if (!value.isValid())
        value = GetAttribute(node.get(), QByteArrayLiteral("href"));
    if (!value.isValid())
        return;
    const int64_t total = IsFileDataRef(value) ? int64_t(ToFileDataRef(value).length) : ValueToByteArray(value).size();
    // Scan to the first comma; a file name is not longer than this.
    constexpr int kMaxName = 4096;
    QByteArray prefix;
    {
        std::unique_ptr<DataSource> source = OpenValue(value);
        char c = 0;
        while (source->GetChar(&c)) {
            prefix.append(c);
            if (c == ',')
                break;
            if (prefix.size() > kMaxName && !prefix.contains(','))
                break;
        }
    }
    if (prefix.endsWith(',')) {
        const int skip = prefix.size();
        ImageData device(
            [this, value, skip] {
                std::unique_ptr<DataSource> source = OpenValue(value);
                char c = 0;
                for (int i = 0; i < skip && source->GetChar(&c); ++i) {
                }
                return source;
            },
            total - skip);
        if (!device.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return;
        plane = loadPicture(device);
        return;
    }
    if (prefix.size() > kMaxName)
        return;
    const int zero = prefix.indexOf('\0');
    const QString path = SvgLinkedImagePath(m_device, zero >= 0 ? prefix.left(zero) : prefix);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    plane = loadPicture(file);
}

SVGLayerStruct::ptr SvgFileStruct::CreateImageRecord(const SvgNodeData::ptr& node)
{
    auto record = std::make_shared<SVGLayerStruct>();
    record->kind = SVGLayerStruct::Raster;
    if (!node->id.isEmpty())
        record->name = ValueText(node->id);
    LoadLinkedImage(record->plane, node);
    if (!record->plane)
        return {};
    const double em = ResolveLength(*this, FontSizeOf(node), double(height), 0);
    const double pw = record->plane->width(), ph = record->plane->height();
    const auto own = [&](const char* name, double reference, double fallback) {
        if (!NodeHasAttribute(node, QByteArray(name)))
            return fallback;
        const double v = ResolveLength(*this, GetAttribute(node.get(), QByteArray(name)), reference, em);
        return std::isfinite(v) ? v : fallback;
    };
    const double x = own("x", width, 0), y = own("y", height, 0);
    const double w = own("width", width, pw), h = own("height", height, ph);
    double sx = w / pw, sy = h / ph;
    const bool stretch = NodeHasAttribute(node, QByteArrayLiteral("preserveAspectRatio")) &&
                         ValueToByteArray(GetAttribute(node.get(), QByteArrayLiteral("preserveAspectRatio"))) == "none";
    if (!stretch)
        sx = sy = std::min(sx, sy);
    const DAffineTransform e = CombinedTransform(node.get());
    record->transform = DAffineTransform(sx * e.m11, sx * e.m12, sx * e.m13, sy * e.m21, sy * e.m22, sy * e.m23,
                                         x * e.m11 + y * e.m21 + e.m31, x * e.m12 + y * e.m22 + e.m32,
                                         x * e.m13 + y * e.m23 + e.m33);
    return record;
}

} // namespace Pelor::Document::FileFormat
