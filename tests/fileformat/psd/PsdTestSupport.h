#pragma once

// Shared pieces of the PSD tests: the outside tools (ImageMagick, a python3
// with psd-tools and numpy), loads through the format from files and bytes,
// planes as raw samples, a byte builder for hand-made files and file
// structures over memory.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/DocumentData.h"
#include "fileformat/core/FileSaveOptionsPSD.h"
#include "fileformat/psd/FileFormatPSD.h"
#include "fileformat/psd/PsdFileStruct.h"
#include "document/layers/Layer.h"
#include "document/workspace/DocumentComposite.h"
#include "tests/fileformat/native/NativeTestSupport.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"
#include "tests/fileformat/VectorTestSupport.h"
#include "fileformat/png/FileFormatPNG.h"
#include "tests/common/ResidentPython.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Pelor::Test::Psd {

using Tiff::haveTool;
using Tiff::magickSamples;
using Tiff::planeSamples;
using Tiff::readAll;
using Tiff::runTool;

// The system's python3 when it imports psd_tools and numpy, else empty.
inline const QString& psdPython()
{
    static const QString found = [] {
        const QString candidate = QStringLiteral("/usr/bin/python3");
        if (QFile::exists(candidate) &&
            runTool(candidate, {QStringLiteral("-c"), QStringLiteral("import psd_tools, numpy")}))
            return candidate;
        return QString();
    }();
    return found;
}

inline bool havePsdTools() { return !psdPython().isEmpty(); }

// Runs a python snippet (psd-tools and numpy imported as psd_tools, np)
// with arguments; true on success, the standard output in `output`.
inline bool runPsdPython(const QString& code, const QStringList& args = {}, QByteArray* output = nullptr)
{
    return runPythonCode(psdPython(), QStringLiteral("import sys, numpy as np, psd_tools\n") + code, args,
                         {QStringLiteral("numpy"), QStringLiteral("psd_tools")}, output, 120000);
}

inline bool haveMagick() { return haveTool("convert"); }

// The test name of a table row: its `name` with every character but letters
// and digits made '_'.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        std::string out;
        for (const char ch : std::string_view(info.param.name))
            out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return out;
    }
};

// The plane's channels in the set (ascending ids) as raw samples, 16-bit
// ones big-endian as ImageMagick writes them.
inline QByteArray planeBytes(const DataStorage::PixelPlane& plane, uint32_t set)
{
    const DataStorage::PixelFormat format = plane.pixelFormat(set);
    const int size = format.pixelSize();
    QByteArray out(plane.width() * plane.height() * size, '\0');
    DataStorage::getData(plane, plane.rect(), out.data(), unsigned(plane.width() * size), format);
    if (plane.colorType() == -2) {
        char* p = out.data();
        for (int i = 0; i + 1 < out.size(); i += 2)
            std::swap(p[i], p[i + 1]);
    }
    return out;
}

// A channel's samples as a PSD stores them: big-endian, floats as their
// bits.
inline QByteArray storedSamples(const DataStorage::DataChannel& channel)
{
    const int size = channel.elementSize();
    QByteArray out(channel.width() * channel.height() * size, '\0');
    Pelor::DataStorage::getData(channel, channel.rect(), out.data(), unsigned(channel.width() * size));
    if (size > 1)
        for (int i = 0; i + size <= out.size(); i += size)
            std::reverse(out.begin() + i, out.begin() + i + size);
    return out;
}

struct Loaded {
    bool ok = false;
    QString error;
    DataStorage::PixelPlane plane;
    CMM::cProfile::ptr_t profile;
};

inline Loaded loadBytes(const QByteArray& bytes, Document::MetaData::ptr metadata = {},
                        QImage* preview = nullptr, DataStorage::ProgressData* progress = nullptr)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    Document::FileFormat::FileFormatPSD format;
    Loaded loaded;
    loaded.ok = format.LoadPlane(&buffer, loaded.plane, loaded.profile, metadata, preview, progress);
    loaded.error = format.m_error;
    return loaded;
}

inline Loaded loadFile(const QString& path, Document::MetaData::ptr metadata = {})
{
    return loadBytes(readAll(path), metadata);
}

// A plane's RGBA samples as floats 0..1, row after row.
inline std::vector<float> rgbaFloats(const DataStorage::PixelPlane& plane)
{
    std::vector<float> out(size_t(plane.width()) * size_t(plane.height()) * 4, 1.0f);
    DataStorage::getData(plane, plane.rect(), out.data(), unsigned(plane.width() * 16),
                         DataStorage::PixelFormat({2, 3, 4, 13}, -3));
    for (float& v : out)
        v = std::clamp(v, 0.0f, 1.0f);
    return out;
}

// The RMSE of two pictures of RGBA samples 0..1 over white (the colour
// samples composited onto white by their alpha).
inline double rmseOverWhite(const std::vector<float>& x, const std::vector<float>& y)
{
    if (x.size() != y.size() || x.empty())
        return 1.0;
    double sum = 0;
    for (size_t p = 0; p < x.size(); p += 4)
        for (size_t c = 0; c < 3; ++c) {
            const double u = x[p + c] * x[p + 3] + 1.0 - x[p + 3];
            const double v = y[p + c] * y[p + 3] + 1.0 - y[p + 3];
            sum += (u - v) * (u - v);
        }
    return std::sqrt(sum / double(x.size() / 4 * 3));
}

inline double rmseOverWhite(const DataStorage::PixelPlane& a, const DataStorage::PixelPlane& b)
{
    return rmseOverWhite(rgbaFloats(a), rgbaFloats(b));
}

// The largest difference of two pictures of RGBA samples 0..1 over white,
// the alpha included (1 for pictures of different sizes): what a merged
// image keeps of its picture, whose colours the format stores matted on
// white.
inline double maxDifferenceOverWhite(const std::vector<float>& x, const std::vector<float>& y)
{
    if (x.size() != y.size() || x.empty())
        return 1.0;
    double most = 0;
    for (size_t p = 0; p < x.size(); p += 4) {
        most = std::max(most, std::abs(double(x[p + 3]) - double(y[p + 3])));
        for (size_t c = 0; c < 3; ++c) {
            const double u = x[p + c] * x[p + 3] + 1.0 - x[p + 3];
            const double v = y[p + c] * y[p + 3] + 1.0 - y[p + 3];
            most = std::max(most, std::abs(u - v));
        }
    }
    return most;
}

// 8-bit RGBA samples as floats 0..1.
inline std::vector<float> rgbaFloats(const QByteArray& samples)
{
    std::vector<float> out(size_t(samples.size()));
    for (int i = 0; i < samples.size(); ++i)
        out[size_t(i)] = uint8_t(samples[i]) / 255.0f;
    return out;
}

// A gradient as a fill descriptor gives it, in double precision: its
// shape ("Lnr " 0, "Rflc" 3), angle in degrees, colour stops (location
// 0..1, samples 0..255) and smoothness ("Intr", 0..4096), evaluated as the
// editor draws a fill of the rectangle: the ends from the rectangle's
// middle to its edge along the angle (both ways for a linear one), each on
// the whole pixel below it; positions at whole-pixel coordinates; between
// stops whose midpoints lie half-way, the blend of the straight ramp and
// the smooth-step curve that the smoothness gives (4096: half of each).
// Checked against the layer pixels the editor stored in psd-tools' test
// files gradient-fill.psd (90 degrees, 32 x 32: exact), gradient-sizes.psd
// (10 degrees over 64 x 64 and 32 x 64: the ramp from (0, 37) to (64, 26)
// and from (73, 34) to (105, 29), within the editor's dither) and
// 4x4_8bit_rgb.psd (reflected at 30 degrees: from (2, 2) to (4, 0), so its
// levels run along the diagonal).
struct Ramp {
    struct Stop {
        double at;
        std::array<double, 3> colour;
    };
    int shape = 0;
    double angle = 0;
    std::vector<Stop> stops;
    double smoothness = 4096;

    std::array<double, 3> at(const IRect& rect, int x, int y) const
    {
        const double radians = angle * 3.14159265358979323846 / 180.0;
        const double c = std::cos(radians), s = std::sin(radians);
        const double w = rect.width() * 0.5, h = rect.height() * 0.5;
        const double half = std::abs(c) < 1e-6   ? h / std::abs(s)
                            : std::abs(s) < 1e-6 ? w / std::abs(c)
                                                 : std::min(w / std::abs(c), h / std::abs(s));
        const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6 ? std::round(v) : std::floor(v); };
        const double cx = rect.left + w, cy = rect.top + h;
        const double ex = whole(cx + c * half), ey = whole(cy - s * half);
        const double sx = whole(shape == 0 ? cx - c * half : cx), sy = whole(shape == 0 ? cy + s * half : cy);
        const double dx = ex - sx, dy = ey - sy;
        const double along = ((x - sx) * dx + (y - sy) * dy) / (dx * dx + dy * dy);
        const double p = std::clamp(shape == 0 ? along : std::abs(along), 0.0, 1.0);
        size_t k = 0;
        while (k + 2 < stops.size() && stops[k + 1].at < p)
            ++k;
        const Stop& lo = stops[k];
        const Stop& hi = stops[std::min(k + 1, stops.size() - 1)];
        const double t = hi.at > lo.at ? std::clamp((p - lo.at) / (hi.at - lo.at), 0.0, 1.0) : 0.0;
        const double g = smoothness / 4096.0 * 0.5;
        const double blend = (1 - g) * t + g * t * t * (3 - 2 * t);
        std::array<double, 3> out{};
        for (size_t i = 0; i < 3; ++i)
            out[i] = lo.colour[i] + (hi.colour[i] - lo.colour[i]) * blend;
        return out;
    }
};

// Big-endian byte building for hand-made files.
struct Bytes {
    QByteArray data;

    Bytes& u8(uint32_t v)
    {
        data.append(char(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Bytes& u64(uint64_t v) { return u32(uint32_t(v >> 32)).u32(uint32_t(v)); }
    Bytes& text(const char* t)
    {
        data.append(t);
        return *this;
    }
    Bytes& raw(const QByteArray& b)
    {
        data.append(b);
        return *this;
    }
    Bytes& zeros(int n)
    {
        data.append(QByteArray(n, '\0'));
        return *this;
    }
    int size() const { return data.size(); }
};

// The 26-byte header.
inline Bytes header(uint16_t channels, uint32_t height, uint32_t width, uint16_t depth, uint16_t mode,
                    uint16_t version = 1)
{
    Bytes b;
    b.text("8BPS").u16(version).zeros(6).u16(channels).u32(height).u32(width).u16(depth).u16(mode);
    return b;
}

// The body of a "vmsk" block of one rectangle (document pixels) on a page
// of the size, with the flags (0x2 not linked, 0x4 disabled): the fill-rule
// record, the initial-fill record (every pixel, or none), then one closed
// subpath of the combine value (0 exclude, 1 add, 2 subtract, 3 intersect).
inline QByteArray rectangleVectorMask(int left, int top, int right, int bottom, ISize page = ISize(8, 8),
                                      uint32_t flags = 0, bool everyPixel = false, uint16_t combine = 1)
{
    Bytes b;
    b.u32(3).u32(flags);
    b.u16(6).zeros(24).u16(8).u16(everyPixel ? 1 : 0).zeros(22);
    b.u16(0).u16(4).u16(combine).zeros(20);
    const auto fixed = [](int v, int side) { return uint32_t(int32_t(int64_t(v) * 16777216 / side)); };
    for (const auto& [x, y] : {std::pair{left, top}, std::pair{right, top}, std::pair{right, bottom},
                               std::pair{left, bottom}}) {
        b.u16(2);
        for (int k = 0; k < 3; ++k)
            b.u32(fixed(y, page.h)).u32(fixed(x, page.w));
    }
    return b.data;
}

// The image resources of a file, block by block as stored (signature, id,
// Pascal name, data), and the file around the section, by the format's
// layout: made and taken apart by the tests, independent of our reader.
struct ResourceBlock {
    QByteArray signature;
    uint16_t id = 0;
    QByteArray name;
    QByteArray data;
};

struct ResourceSection {
    QByteArray before, after;
    std::vector<ResourceBlock> blocks;
};

inline uint32_t u32At(const QByteArray& bytes, int at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

inline QByteArray u32Bytes(uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

// The resource section of a file by the format's layout (header, colour
// mode data, the section's length, then blocks of a signature, id, padded
// Pascal name, size and data padded to even).
inline ResourceSection splitResources(const QByteArray& file)
{
    ResourceSection s;
    int at = 26;
    at += 4 + int(u32At(file, at));
    const int end = at + 4 + int(u32At(file, at));
    s.before = file.left(at);
    s.after = file.mid(end);
    for (int p = at + 4; p + 12 <= end;) {
        ResourceBlock b;
        b.signature = file.mid(p, 4);
        b.id = uint16_t(uint8_t(file[p + 4]) << 8 | uint8_t(file[p + 5]));
        const int n = uint8_t(file[p + 6]);
        b.name = file.mid(p + 7, n);
        p += 6 + ((n + 2) & ~1);
        const int size = int(u32At(file, p));
        b.data = file.mid(p + 4, size);
        p += 4 + ((size + 1) & ~1);
        s.blocks.push_back(b);
    }
    return s;
}

inline QByteArray joinResources(const ResourceSection& s)
{
    QByteArray body;
    for (const ResourceBlock& b : s.blocks) {
        body += b.signature;
        body += char(b.id >> 8);
        body += char(b.id & 0xFF);
        body += char(b.name.size());
        body += b.name;
        if (b.name.size() % 2 == 0)
            body += '\0';
        body += u32Bytes(uint32_t(b.data.size()));
        body += b.data;
        if (b.data.size() % 2)
            body += '\0';
    }
    return s.before + u32Bytes(uint32_t(body.size())) + body + s.after;
}

inline int resourceIndex(const ResourceSection& s, uint16_t id)
{
    for (size_t k = 0; k < s.blocks.size(); ++k)
        if (s.blocks[k].id == id)
            return int(k);
    return -1;
}

// A file structure reading the bytes (kept alive by the holder).
struct MemoryFile {
    explicit MemoryFile(const QByteArray& bytes, uint16_t version = 1) : data(bytes), buffer(&data)
    {
        buffer.open(QIODevice::ReadOnly);
        file = std::make_unique<Document::FileFormat::PsdFileStruct>(&buffer, version);
    }
    QByteArray data;
    QBuffer buffer;
    std::unique_ptr<Document::FileFormat::PsdFileStruct> file;
};

// Header, colour mode data, resources (into a tree) and the layer and mask
// information, as the loaders walk a file.
inline void readHeaderToLayers(Document::FileFormat::PsdFileStruct& file)
{
    file.ReadHeader();
    file.ReadColorModeData(26);
    file.ReadImageResources(file.imageResourcesOffset, Document::FileFormat::ContainerNode::Create());
    file.ReadLayerAndMaskInfo(file.layerMaskOffset);
}

// A file structure writing into memory.
struct MemoryWriter {
    explicit MemoryWriter(uint16_t version = 1) : buffer(&data)
    {
        buffer.open(QIODevice::ReadWrite);
        file = std::make_unique<Document::FileFormat::PsdFileStruct>(&buffer, version);
    }
    QByteArray data;
    QBuffer buffer;
    std::unique_ptr<Document::FileFormat::PsdFileStruct> file;
};

// Layered documents saved and loaded through the formats in memory, with
// bit 1 of the option word (editable text and shapes) set or clear, with
// the document's profile embedded when asked for. The save keeps layers and
// alpha; asConverter saves as the converter does, keeping what the format's
// analysis of the document finds it uses (LostDocumentFeatures: layers but
// for a flat picture, alpha where the picture has transparency).
// What the save tells (the format's warnings after it) goes into `told`
// when given.
inline QByteArray saveDocument(const Document::DocumentData::ptr_t& document, const DataStorage::PixelPlane& composite,
                               uint16_t version, bool editable = true, bool profile = false, bool asConverter = false,
                               QStringList* told = nullptr)
{
    Document::FileFormat::FileFormatPSD psd;
    Document::FileFormat::FileFormatPSB psb;
    Document::FileFormat::FileFormatPSD& format = version == 2 ? psb : psd;
    if (editable)
        format.m_options |= 2;
    SharedPtr<Document::FileFormat::FileSaveOptionsPSD> options(new Document::FileFormat::FileSaveOptionsPSD(
        &format, 2, document->ColorType(), format.Capabilities(), 0, QStringLiteral("PsdTest"), version, false));
    Document::NamedDocumentList list;
    list.documents.push_back(Document::NamedDocument{document, QString()});
    list.current = 0;
    if (asConverter) {
        uint32_t used = 0, lost = 0;
        format.LostDocumentFeatures(list, composite, used, lost);
        options->m_usedFeatures = used & uint32_t(format.Capabilities());
    } else {
        options->SetUsedLayers(true);
        options->SetUsedAlpha(true);
    }
    options->SetUsedProfile(profile);
    format.PrepareDocumentForSave(Document::FileFormat::FileSaveOptionsPtr(options.get()), list, composite);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    options->m_device = &out;
    EXPECT_TRUE(format.Save(Document::FileFormat::FileSaveOptionsPtr(options.get()), nullptr))
        << format.m_error.toStdString();
    if (told)
        *told = format.m_warnings;
    return bytes;
}

// The document saved as the converter saves it (above), with its profile
// as the converter's default keeps it.
inline QByteArray saveAsConverter(const Document::DocumentData::ptr_t& document,
                                  const DataStorage::PixelPlane& composite, uint16_t version,
                                  QStringList* told = nullptr)
{
    return saveDocument(document, composite, version, false, true, true, told);
}

// A layered load: its result, error text and warnings (the damage a load
// read with damage tells), the documents, and the one document when there
// is exactly one. Loaded as the converter loads (bit 1 clear) unless
// editable text and shapes are asked for.
struct LoadedDocument {
    bool ok = false;
    QString error;
    QStringList warnings;
    // What the load passed over that is no damage (FileFormatBase::m_notes).
    QStringList notes;
    Document::NamedDocumentList list;
    Document::DocumentData::ptr_t document;
};

inline LoadedDocument loadDocument(const QByteArray& bytes, bool editable = true)
{
    QByteArray data = bytes;
    QBuffer in(&data);
    Document::FileFormat::FileFormatPSD format;
    if (editable)
        format.m_options |= 2;
    LoadedDocument loaded;
    loaded.ok = format.LoadData(&in, loaded.list, nullptr);
    loaded.error = format.m_error;
    loaded.warnings = format.m_warnings;
    loaded.notes = format.m_notes;
    if (loaded.ok && loaded.list.documents.size() == 1)
        loaded.document = loaded.list.documents.front().document;
    return loaded;
}

inline QString writeTemp(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Saves a 50 x 40 RGB document of the layers (bottom first, 8 or 16 bits)
// as PSD without editable layers (bit 1 of the option word clear) and reads
// it back with them asked for: exactly one raster layer must come back, the
// named one at its offset with the pixels, and psd-tools must list the file
// as `listing` (name, kind and box per layer).
inline void expectOnePixelLayerBack(std::vector<Document::Layer::ptr_t> layers, int type, const QString& name,
                                    IPoint offset, const DataStorage::PixelPlane& pixels, const std::string& listing)
{
    Document::DocumentData::ptr_t document(new Document::DocumentData());
    document->SetChannels(0x201C);
    document->SetColorType(type);
    document->SetSize(ISize(50, 40));
    for (Document::Layer::ptr_t& layer : layers)
        document->AddLayer(layer, 0, 0, 1);
    const QByteArray bytes =
        saveDocument(document, *Native::patternPlane(0x201C, type, ISize(50, 40), 6), 1, false);
    const LoadedDocument loaded = loadDocument(bytes);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const auto& top = loaded.document->Root()->Children();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->Name(), name);
    EXPECT_EQ(top[0]->Kind(), Document::Layer::RasterKind);
    EXPECT_EQ(top[0]->Offset(), DPoint(offset.x, offset.y));
    EXPECT_TRUE(Native::planesIdentical(*top[0]->GetPlane(), pixels));
    if (!havePsdTools())
        return;
    QTemporaryDir dir;
    QByteArray reading;
    ASSERT_TRUE(runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                            "for l in PSDImage.open(sys.argv[1]): print(l.name, l.kind, l.bbox)\n"),
                             {writeTemp(dir, "layers.psd", bytes)}, &reading));
    EXPECT_EQ(reading.toStdString(), listing);
}

// The bytes of a file of tests/data (the path below it), inflated by zlib
// when it is gzipped; empty when it cannot be read.
inline QByteArray testDataBytes(const std::string& path)
{
    const QByteArray bytes = readAll(QString::fromStdString(Pelor::Test::dataFile(path).string()));
    if (path.size() <= 3 || path.compare(path.size() - 3, 3, ".gz") != 0)
        return bytes;
    QByteArray inflated;
    return Vector::inflateAll(bytes, inflated, 16 + MAX_WBITS) ? inflated : QByteArray();
}

// --- The editor's files --------------------------------------------------

// The path of a file under tests/data/psd-editor, and its bytes.
inline QString editorFile(const std::string& name)
{
    return QString::fromStdString(Pelor::Test::dataFile("psd-editor/" + name).string());
}

inline QByteArray editorBytes(const std::string& name) { return readAll(editorFile(name + ".psd")); }

// A PNG of the test data read by the library's PNG reader, with the
// profile it gives it (the merged images are 8-bit sRGB).
inline DataStorage::PixelPlane pngPlane(const QString& path)
{
    QFile file(path);
    DataStorage::PixelPlane plane;
    CMM::cProfile::ptr_t profile;
    Document::MetaData::ptr noMetadata;
    Document::FileFormat::FileFormatPNG png;
    if (file.open(QIODevice::ReadOnly))
        png.LoadPlane(&file, plane, profile, noMetadata, nullptr, nullptr);
    plane.setProfile(profile);
    return plane;
}

// The merged image the editor stored beside a file, as the test data holds it.
inline DataStorage::PixelPlane mergedImage(const std::string& name) { return pngPlane(editorFile(name + ".merged.png")); }

// psd-tools' composite of a file drawn from its layers (with force, fills
// and shapes from their descriptors; without, from the pixels stored for
// them), as RGBA floats; empty when it fails.
inline std::vector<float> psdToolsComposite(const QByteArray& file, bool force = true)
{
    QTemporaryDir dir;
    QByteArray raw;
    if (!runPsdPython(QStringLiteral("from psd_tools import PSDImage\n"
                                     "image = PSDImage.open(sys.argv[1]).composite(force=%1, ignore_preview=True)"
                                     ".convert('RGBA')\n"
                                     "sys.stdout.buffer.write(image.tobytes())\n")
                          .arg(force ? QStringLiteral("True") : QStringLiteral("False")),
                      {writeTemp(dir, "drawn.psd", file)}, &raw))
        return {};
    std::vector<float> out;
    out.reserve(size_t(raw.size()));
    for (const char c : raw)
        out.push_back(uint8_t(c) / 255.0f);
    return out;
}

// A one-document list of the document, current.
inline Document::NamedDocumentList documentList(const Document::DocumentData::ptr_t& document)
{
    Document::NamedDocumentList list;
    list.documents.push_back(Document::NamedDocument{document, QString()});
    list.current = 0;
    return list;
}

// The document saved as a native file (with the composite of its layers)
// and read back; empty when the read fails.
inline Document::DocumentData::ptr_t throughNative(const Document::DocumentData::ptr_t& document)
{
    Document::NamedDocumentList list = documentList(document);
    const QByteArray file = Native::saveDocuments(list, Document::CompositeDocuments(list), 2);
    QString error;
    Document::NamedDocumentList back = Native::loadDocuments(file, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return back.documents.empty() ? Document::DocumentData::ptr_t() : back.documents.front().document;
}

// A layer the PSD save writes as the pixels it shows: the document saved as
// the converter saves it (directly, or after a trip through the native
// format), whose words hold the line `told` once, and read back. `bytes` is
// the file, `layer` the layer of that name among those read back (null where
// the save or the read failed, which the case is told of).
struct SavedAsPixels {
    QByteArray bytes;
    Document::Layer::ptr_t layer;
};

inline SavedAsPixels savedAsPixelsAndTold(const Document::DocumentData::ptr_t& document, bool native,
                                          const DataStorage::PixelPlane& composite, const QString& name,
                                          const QString& told)
{
    SavedAsPixels saved;
    const Document::DocumentData::ptr_t saving = native ? throughNative(document) : document;
    EXPECT_TRUE(saving);
    if (!saving)
        return saved;
    QStringList words;
    saved.bytes = saveAsConverter(saving, composite, 1, &words);
    EXPECT_EQ(words.filter(QStringLiteral("layer '%1': %2").arg(name, told)).size(), 1)
        << words.join('\n').toStdString();
    const LoadedDocument loaded = loadDocument(saved.bytes);
    EXPECT_TRUE(loaded.ok) << loaded.error.toStdString();
    if (!loaded.ok || !loaded.document)
        return saved;
    for (const Document::Layer::ptr_t& layer : loaded.document->Root()->Children())
        if (layer->Name() == name)
            saved.layer = layer;
    EXPECT_TRUE(saved.layer) << "no layer " << name.toStdString() << " read back";
    if (saved.layer) {
        EXPECT_EQ(saved.layer->Kind(), Document::Layer::RasterKind);
    }
    return saved;
}

} // namespace Pelor::Test::Psd
