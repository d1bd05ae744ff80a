#pragma once

// Shared pieces of the TIFF tests: the outside tools (a python3 that has
// tifffile and numpy, libtiff's tools), the case generator of
// data/tiff/make_tiff_cases.py, planes read back as raw samples, loads
// through the format from a file or from bytes, and planes and libtiff's
// decode as 8-bit RGBA pictures.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/tiff/FileFormatTiff.h"
#include "tests/common/ResidentPython.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/FormatTestData.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Pelor::Test::Tiff {

inline QString dataDir() { return Pelor::Test::formatDataPath("tiff"); }

// Runs a program; true when it exits with 0. Output and errors are kept.
inline bool runTool(const QString& program, const QStringList& args, QByteArray* output = nullptr,
                    QByteArray* errors = nullptr, int timeoutMs = 60000)
{
    const ChildRun run = runChild(program, args, {}, timeoutMs);
    if (!run.started)
        return false;
    if (output)
        *output = run.output;
    if (errors)
        *errors = run.errors;
    return run.ok();
}

// A python3 that imports tifffile and numpy (the system's first), or empty.
inline const QString& python()
{
    static const QString found = [] {
        QStringList candidates{QStringLiteral("/usr/bin/python3")};
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (!onPath.isEmpty())
            candidates << onPath;
        for (const QString& candidate : candidates)
            if (QFile::exists(candidate) &&
                runTool(candidate, {QStringLiteral("-c"), QStringLiteral("import tifffile, numpy")}))
                return candidate;
        return QString();
    }();
    return found;
}

// ImageMagick's decode of a file as raw samples ("rgb", "rgba", "gray",
// "cmyk", ...), 16-bit ones big-endian.
inline QByteArray magickSamples(const QString& path, const char* layout, int depth)
{
    QByteArray out;
    runTool(QStringLiteral("convert"), {path, QStringLiteral("-endian"), QStringLiteral("MSB"), QStringLiteral("-depth"),
                                        QString::number(depth), QStringLiteral("%1:-").arg(QLatin1String(layout))},
            &out);
    return out;
}

inline bool haveTool(const char* name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

// The bytes as the file of the name in the folder; its path.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Runs a python snippet with arguments (in the resident interpreter, with
// tifffile and numpy imported); true on success.
inline bool runPython(const QString& code, const QStringList& args = {}, QByteArray* output = nullptr)
{
    return runPythonCode(python(), code, args, {QStringLiteral("numpy"), QStringLiteral("tifffile")}, output, 60000);
}

// The plane's channels 1 to 17 (colour, then alpha) as raw samples.
inline std::vector<uint8_t> planeSamples(const DataStorage::PixelPlane& plane)
{
    const DataStorage::PixelFormat format = plane.pixelFormat(0x3FFFE);
    std::vector<uint8_t> out(size_t(plane.width()) * size_t(plane.height()) * size_t(format.pixelSize()));
    DataStorage::getData(plane, plane.rect(), out.data(), unsigned(plane.width() * format.pixelSize()), format);
    return out;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A load of the file's page through the format; the preview is filled
// when asked for.
inline bool loadFile(const QString& path, DataStorage::PixelPlane& plane, QString* error = nullptr,
                     QImage* preview = nullptr, Document::MetaData::ptr metadata = {})
{
    Document::FileFormat::FileFormatTiff format;
    QFile file(path);
    CMM::cProfile::ptr_t profile;
    const bool ok = format.LoadPlane(&file, plane, profile, metadata, preview, nullptr);
    if (error)
        *error = format.m_error;
    return ok;
}

// A load of bytes; what it tells goes to `notes` and `warnings` when given.
inline bool loadBytes(const QByteArray& bytes, DataStorage::PixelPlane& plane, QString* error = nullptr,
                      QStringList* notes = nullptr, QStringList* warnings = nullptr)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    Document::FileFormat::FileFormatTiff format;
    CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    const bool ok = format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr);
    if (error)
        *error = format.m_error;
    if (notes)
        *notes = format.m_notes;
    if (warnings)
        *warnings = format.m_warnings;
    return ok;
}

// Float samples equal, NaN equal to NaN.
inline bool sameFloat(float a, float b) { return a == b || (a != a && b != b); }

// The plane as 8-bit RGBA (16-bit samples by their high byte, gray in all
// three colours).
inline QImage rgbaOf(const DataStorage::PixelPlane& plane)
{
    namespace Id = DataStorage::ChannelId;
    const bool grayPlane = plane.hasChannel(Id::Gray);
    const DataStorage::PixelFormat format =
        grayPlane ? DataStorage::PixelFormat({Id::Gray, Id::Alpha}, -1)
                  : DataStorage::PixelFormat({Id::Red, Id::Green, Id::Blue, Id::Alpha}, -1);
    const int n = format.count();
    std::vector<uint8_t> samples(size_t(plane.width()) * size_t(plane.height()) * size_t(n));
    DataStorage::getData(plane, plane.rect(), samples.data(), unsigned(plane.width() * n), format);
    QImage image(plane.width(), plane.height(), QImage::Format_RGBA8888);
    for (int y = 0; y < plane.height(); ++y)
        for (int x = 0; x < plane.width(); ++x) {
            const uint8_t* p = samples.data() + (size_t(y) * plane.width() + x) * size_t(n);
            image.setPixel(x, y, grayPlane ? qRgba(p[0], p[0], p[0], p[1]) : qRgba(p[0], p[1], p[2], p[3]));
        }
    return image;
}

// libtiff's RGBA decodes of the files (tiff2rgba, one python for them
// all); a null image where it makes none. libtiff multiplies the colours of
// unassociated alpha by it: `premultiplied` says so, file by file.
inline std::vector<QImage> libtiffDecodeEach(const QStringList& paths, const QTemporaryDir& dir,
                                             std::vector<bool>* premultiplied = nullptr)
{
    std::vector<QImage> images(size_t(paths.size()));
    if (premultiplied)
        premultiplied->assign(images.size(), false);
    const QString out = dir.filePath(QStringLiteral("rgba"));
    QStringList raws;
    for (int i = 0; i < paths.size(); ++i) {
        raws << out + QString::number(i) + QStringLiteral(".raw");
        // Nothing of an earlier decode in the same folder stands for this one.
        QFile::remove(raws.back());
        QFile::remove(raws.back() + QStringLiteral(".tif"));
    }
    if (!runPython(QStringLiteral("import sys, subprocess, tifffile\n"
                                  "n = (len(sys.argv) - 1) // 2\n"
                                  "for path, raw in zip(sys.argv[1:1 + n], sys.argv[1 + n:]):\n"
                                  "    r = subprocess.run(['tiff2rgba', '-c', 'none', path, raw + '.tif'],"
                                  " capture_output=True)\n"
                                  "    try:\n"
                                  "        a = tifffile.imread(raw + '.tif')\n"
                                  "    except Exception:\n"
                                  "        continue\n"
                                  "    if r.returncode != 0 or a.ndim != 3: continue\n"
                                  "    try:\n"
                                  "        extra = tifffile.TiffFile(path).pages[0].extrasamples\n"
                                  "    except Exception:\n"
                                  "        extra = ()\n"
                                  "    unassociated = 1 if len(extra) and extra[0] == 2 else 0\n"
                                  "    open(raw, 'wb').write(bytes([a.shape[1] >> 8, a.shape[1] & 255,"
                                  " a.shape[0] >> 8, a.shape[0] & 255, unassociated]) + a.tobytes())\n"),
                   paths + raws))
        return images;
    for (int i = 0; i < paths.size(); ++i) {
        const QByteArray bytes = readAll(raws[i]);
        if (bytes.size() < 5)
            continue;
        const int w = (uint8_t(bytes[0]) << 8) | uint8_t(bytes[1]);
        const int h = (uint8_t(bytes[2]) << 8) | uint8_t(bytes[3]);
        if (bytes.size() != 5 + w * h * 4)
            continue;
        if (premultiplied)
            (*premultiplied)[size_t(i)] = bytes[4] != 0;
        QImage image(w, h, QImage::Format_RGBA8888);
        for (int y = 0; y < h; ++y)
            std::memcpy(image.scanLine(y), bytes.constData() + 5 + y * w * 4, size_t(w) * 4);
        images[size_t(i)] = image;
    }
    return images;
}

// libtiff's RGBA decode of one file; a null image when it cannot make one.
inline QImage libtiffDecode(const QString& path, const QTemporaryDir& dir, bool* premultiplied = nullptr)
{
    std::vector<bool> flags;
    const QImage image = libtiffDecodeEach({path}, dir, &flags).front();
    if (premultiplied)
        *premultiplied = flags.front();
    return image;
}

} // namespace Pelor::Test::Tiff

namespace Pelor::Test::Tiff {

// Little-endian TIFF files of 8-bit gray directories built in memory, for
// page choice, masks, thumbnails and damaged descriptions: each directory
// holds one strip (or the strips its tags say) of the given samples; tags
// given as extra replace the defaults of the same number (a count of 0
// leaves the tag out).
struct TinyTag {
    uint16_t tag;
    // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL (values: numerator,
    // denominator, ...), 6 SBYTE, 7 UNDEFINED, 8 SSHORT, 9 SLONG, 10
    // SRATIONAL (as RATIONAL), 13 IFD,
    // 16 LONG8, 17 SLONG8 (each value sign-extended from 32 bits), 18 IFD8;
    // signed values as their two's complement.
    uint16_t type;
    std::vector<uint32_t> values;
    QByteArray bytes = {};
};

struct TinyIfd {
    uint32_t width = 1;
    uint32_t height = 1;
    QByteArray samples;
    std::vector<TinyTag> tags;
    std::vector<TinyIfd> subIfds;
};

class TinyTiff {
public:
    QByteArray build(const std::vector<TinyIfd>& chain)
    {
        m_out = QByteArray("II*\0", 4) + le32(0);
        uint32_t linkAt = 4;
        for (const TinyIfd& ifd : chain) {
            const uint32_t at = place(ifd);
            patch(linkAt, at);
            linkAt = m_lastNext;
        }
        return m_out;
    }

private:
    static QByteArray le16(uint32_t v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); }
    static QByteArray le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

    void patch(uint32_t at, uint32_t value) { m_out.replace(int(at), 4, le32(value)); }

    // Places the directory (with its data and sub-directories); returns its offset.
    uint32_t place(const TinyIfd& ifd)
    {
        std::vector<uint32_t> children;
        for (const TinyIfd& sub : ifd.subIfds) {
            const uint32_t saved = m_lastNext;
            children.push_back(place(sub));
            m_lastNext = saved;
        }
        if (m_out.size() & 1)
            m_out.append('\0');
        const uint32_t dataAt = uint32_t(m_out.size());
        m_out.append(ifd.samples);
        std::map<uint16_t, TinyTag> tags;
        tags[256] = {256, 4, {ifd.width}};
        tags[257] = {257, 4, {ifd.height}};
        tags[258] = {258, 3, {8}};
        tags[262] = {262, 3, {1}};
        tags[273] = {273, 4, {dataAt}};
        tags[277] = {277, 3, {1}};
        tags[279] = {279, 4, {uint32_t(ifd.samples.size())}};
        if (!children.empty())
            tags[330] = {330, 4, children};
        for (const TinyTag& t : ifd.tags)
            tags[t.tag] = t;
        // Values stored apart come first, then the directory.
        std::map<uint16_t, uint32_t> apart;
        for (auto& [number, t] : tags) {
            const QByteArray value = encode(t);
            if (value.size() > 4) {
                if (m_out.size() & 1)
                    m_out.append('\0');
                apart[number] = uint32_t(m_out.size());
                m_out.append(value);
            }
        }
        if (m_out.size() & 1)
            m_out.append('\0');
        const uint32_t at = uint32_t(m_out.size());
        int count = 0;
        for (auto& [number, t] : tags)
            count += (t.values.empty() && t.bytes.isEmpty()) ? 0 : 1;
        m_out.append(le16(uint32_t(count)));
        for (auto& [number, t] : tags) {
            if (t.values.empty() && t.bytes.isEmpty())
                continue;
            const QByteArray value = encode(t);
            const uint32_t n = !t.bytes.isEmpty() ? uint32_t(t.bytes.size())
                               : t.type == 5 || t.type == 10 ? uint32_t(t.values.size() / 2)
                                                   : uint32_t(t.values.size());
            m_out.append(le16(number) + le16(t.type) + le32(n));
            if (apart.count(number))
                m_out.append(le32(apart[number]));
            else
                m_out.append(value + QByteArray(4 - value.size(), '\0'));
        }
        m_lastNext = uint32_t(m_out.size());
        m_out.append(le32(0));
        return at;
    }

    static QByteArray encode(const TinyTag& t)
    {
        if (!t.bytes.isEmpty())
            return t.bytes;
        QByteArray v;
        for (uint32_t x : t.values) {
            switch (t.type) {
            case 3:
            case 8: v.append(le16(x)); break;
            case 4:
            case 5:
            case 9:
            case 10:
            case 13: v.append(le32(x)); break;
            case 16:
            case 18: v.append(le32(x) + le32(0)); break;
            case 17: v.append(le32(x) + le32(int32_t(x) < 0 ? 0xFFFFFFFFu : 0)); break;
            default: v.append(char(x)); break;
            }
        }
        return v;
    }

    QByteArray m_out;
    uint32_t m_lastNext = 4;
};

} // namespace Pelor::Test::Tiff
