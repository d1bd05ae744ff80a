// Every writer's choices as a user reaches them ("--save-option" given to
// the converter's save, here in this process; ConvertSaveOptionsTest runs
// the program), each file read by the outside readers that read its kind,
// all files of a test in one run of read_written.py: TIFF by libtiff
// (tiffinfo -D without a complaint, its own decode of every row, tiff2rgba),
// tifffile and Pillow; BMP by Pillow, ImageMagick and OpenCV; TGA by Pillow
// and ImageMagick; JPEG qualities by djpeg and ImageMagick's estimate; PNG
// levels, interlacing and resolution by Pillow and zlib's header; WebP by
// dwebp; PDF with alpha by poppler and qpdf. Expected samples come from the
// picture itself (a double-precision composite over white where alpha is
// dropped), not from our reader.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/common/SourceTree.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"
#include "tests/tools/OutsideReaders.h"
#include "tools/convert/Converter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ConvertWritersTestFile {

namespace {

using Pelor::ISize;
using Pelor::DataStorage::ChannelSet;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::Tools::Convert::SaveOption;
using Pelor::Tools::Convert::SaveOptions;
using Pelor::Test::Tiff::haveTool;
using Pelor::Test::Tiff::readAll;

constexpr uint32_t kGray = 0x2, kRgb = 0x1C, kCmyk = 0x1E0, kAlpha = 0x2000;
constexpr int kWidth = 37, kHeight = 23;
constexpr double kInfinite = std::numeric_limits<double>::infinity();

double topOf(int type) { return type == -1 ? 255 : type == -2 ? 65535 : 1; }

int countOf(uint32_t set) { return PixelFormat(ChannelSet(set), -1).count(); }

// The plane's channels of the set, chunky, as numbers in the plane's range.
std::vector<double> samplesOf(const PixelPlane& plane, uint32_t set)
{
    const int type = plane.colorType();
    const PixelFormat format(ChannelSet(set), type);
    const size_t count = size_t(kWidth) * kHeight * size_t(format.count());
    std::vector<uint8_t> bytes(count * (type == -1 ? 1 : type == -2 ? 2 : 4));
    Pelor::DataStorage::getData(plane, plane.rect(), bytes.data(), unsigned(kWidth * format.pixelSize()), format);
    std::vector<double> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = type == -1 ? bytes[i] : type == -2 ? reinterpret_cast<const uint16_t*>(bytes.data())[i]
                                                    : reinterpret_cast<const float*>(bytes.data())[i];
    return out;
}

// A picture of the colour channels at the depth: waves, another in each
// channel, smooth as photographs are (so JPEG keeps them); with alpha, alpha
// rising from 0 in the left column to full in the right one, so that what
// lies under wholly transparent pixels shows where a writer leaves it.
PixelPlane picture(uint32_t colours, bool alpha, int type)
{
    const uint32_t set = colours | (alpha ? kAlpha : 0);
    PixelPlane plane(ChannelSet(set), type, ISize(kWidth, kHeight));
    const PixelFormat format(ChannelSet(set), type);
    const int n = format.count();
    const double top = topOf(type);
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * size_t(format.pixelSize()));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < n; ++c) {
                double f = 0.5 + 0.45 * std::sin((x + 5.0 * c) / 6.0 + c) * std::cos((y - 3.0 * c) / 5.0);
                if (alpha && c == n - 1)
                    f = double(x) / (kWidth - 1);
                const size_t i = (size_t(y) * kWidth + size_t(x)) * size_t(n) + size_t(c);
                if (type == -1)
                    bytes[i] = uint8_t(std::lround(f * top));
                else if (type == -2)
                    reinterpret_cast<uint16_t*>(bytes.data())[i] = uint16_t(std::lround(f * top));
                else
                    reinterpret_cast<float*>(bytes.data())[i] = float(f);
            }
    Pelor::DataStorage::setData(plane, plane.rect(), bytes.data(), unsigned(kWidth * format.pixelSize()), format);
    return plane;
}

// What a file of the picture holds: its colours and, kept, its alpha; or,
// alpha dropped, its colours over white paper (no ink in CMYK).
std::vector<double> stored(const PixelPlane& plane, uint32_t colours, bool alpha, bool keepAlpha)
{
    if (!alpha || keepAlpha)
        return samplesOf(plane, colours | (alpha ? kAlpha : 0));
    const double top = topOf(plane.colorType());
    const std::vector<double> all = samplesOf(plane, colours | kAlpha);
    const int n = countOf(colours);
    std::vector<double> out;
    for (size_t p = 0; p < all.size() / size_t(n + 1); ++p) {
        const double a = all[p * size_t(n + 1) + size_t(n)] / top;
        for (int c = 0; c < n; ++c)
            out.push_back(all[p * size_t(n + 1) + size_t(c)] * a + (colours == kCmyk ? 0 : top) * (1 - a));
    }
    return out;
}

// 8-bit RGBA of samples of `n` channels (grey, grey and alpha, RGB, RGBA)
// in the range `top`, the colours multiplied by alpha when premultiplied.
std::vector<double> rgba8(const std::vector<double>& samples, int n, double top, bool premultiplied = false)
{
    std::vector<double> out;
    const bool alpha = n == 2 || n == 4;
    const int colours = alpha ? n - 1 : n;
    for (size_t p = 0; p < samples.size() / size_t(n); ++p) {
        const double* s = &samples[p * size_t(n)];
        const double a = alpha ? s[n - 1] / top * 255 : 255;
        for (int c = 0; c < 3; ++c) {
            const double v = s[colours == 1 ? 0 : c] / top * 255;
            out.push_back(premultiplied ? v * a / 255 : v);
        }
        out.push_back(a);
    }
    return out;
}

// libtiff's RGB of 8-bit CMYK samples (no ink at 0): each colour is
// (255 - K)(255 - C) / 255, floored; opaque.
std::vector<double> cmykToRgba8(const std::vector<double>& samples, int n)
{
    std::vector<double> out;
    for (size_t p = 0; p < samples.size() / size_t(n); ++p) {
        const double* s = &samples[p * size_t(n)];
        for (int c = 0; c < 3; ++c)
            out.push_back(std::floor((255 - s[3]) * (255 - s[c]) / 255));
        out.push_back(255);
    }
    return out;
}

// ----- the readers' run -----

using Pelor::Test::Convert::OutsideReadings;
using Pelor::Test::Convert::Reading;

// The files a test writes, each read by the same outside readers, all in
// one run of read_written.py.
class WrittenFiles {
public:
    explicit WrittenFiles(QStringList readers) : m_readers(std::move(readers)) {}

    // The picture saved as the next file, named with the extension, through
    // the converter's save with the options (a failed save fails the test),
    // to be read by the readers and the `extra` ones; the notes on options
    // taken as other values, one line each, those the writer gives after
    // "<path>: ".
    QStringList add(const PixelPlane& plane, const char* extension, const SaveOptions& saveOptions,
                    const QStringList& extra = {})
    {
        const QString path = m_dir.filePath(QStringLiteral("file%1.%2").arg(m_paths.size()).arg(QLatin1String(extension)));
        m_paths.push_back(path);
        m_readings.add(path, m_readers + extra);
        QString message;
        QStringList notes;
        EXPECT_TRUE(Pelor::Tools::Convert::savePlane(plane, path, message, saveOptions, &notes))
            << path.toStdString() << ": " << message.toStdString();
        return notes;
    }

    // Every file read by every reader; false when the run failed.
    bool read() { return m_readings.read(m_dir.filePath(QStringLiteral("manifest.txt"))); }

    const QString& path(size_t i) const { return m_paths[i]; }
    size_t count() const { return m_paths.size(); }
    QByteArray bytes(size_t i) const { return readAll(m_paths[i]); }
    const Reading& of(size_t i, const char* reader) const { return m_readings.of(m_paths[i], reader); }

private:
    QTemporaryDir m_dir;
    QStringList m_readers;
    std::vector<QString> m_paths;
    OutsideReadings m_readings;
};

// The largest difference of a reader's samples from the expected ones;
// infinite when their counts differ.
double maxDifference(const std::vector<double>& got, const std::vector<double>& want)
{
    if (got.size() != want.size())
        return kInfinite;
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::fabs(got[i] - want[i]));
    return worst;
}

double psnr(const std::vector<double>& got, const std::vector<double>& want, double top)
{
    if (got.size() != want.size() || got.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < got.size(); ++i)
        sum += (got[i] - want[i]) * (got[i] - want[i]);
    return 10 * std::log10(top * top * double(got.size()) / std::max(sum, 1e-12));
}

std::vector<double> flippedRows(const std::vector<double>& samples, int n)
{
    std::vector<double> out;
    const size_t row = size_t(kWidth) * size_t(n);
    for (int y = kHeight - 1; y >= 0; --y)
        out.insert(out.end(), samples.begin() + long(size_t(y) * row), samples.begin() + long(size_t(y + 1) * row));
    return out;
}

SaveOptions options(std::initializer_list<std::pair<const char*, QString>> list)
{
    SaveOptions out;
    for (const auto& [key, value] : list)
        out.push_back(SaveOption{QLatin1String(key), value});
    return out;
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

bool haveReaders(std::initializer_list<const char*> tools)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")) ||
        !Pelor::Test::Tiff::runTool(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral("-c"), QStringLiteral("import numpy, PIL, tifffile")}))
        return false;
    for (const char* tool : tools)
        if (!haveTool(tool))
            return false;
    return true;
}

// ----- TIFF -----

struct TiffCase {
    uint32_t colours;
    bool alpha;
    int type;
    int compression;
    int planar;
    bool keepAlpha = true;
    bool bigEndian = false;
    int quality = 100; // given as Tiff/Quality when not the default

    std::string name() const
    {
        return std::string(colours == kGray ? "grey" : colours == kRgb ? "rgb" : "cmyk") + (alpha ? "a" : "") +
               (type == -1 ? "8" : type == -2 ? "16" : "f") + " c" + std::to_string(compression) + " p" +
               std::to_string(planar) + (keepAlpha ? "" : " alpha dropped") + (bigEndian ? " big-endian" : "") +
               (quality != 100 ? " q" + std::to_string(quality) : "");
    }
    bool kept() const { return alpha && keepAlpha; }
    bool jpeg() const { return compression == 7 && type == -1 && !kept(); }
    int samples() const { return countOf(colours) + (kept() ? 1 : 0); }
    int written() const { return compression == 7 && !jpeg() ? 1 : compression; }
    // JPEG pages are chunky; one sample a pixel is chunky and planar alike,
    // and written as chunky.
    int planarWritten() const { return jpeg() || samples() == 1 ? 1 : planar; }
    // What the converter says of the options the page cannot take.
    QStringList notes(const QString& path) const
    {
        QStringList out;
        if (compression == 7 && !jpeg())
            out << path + QStringLiteral(": Tiff/Compression=7 is taken as 1: TIFF's JPEG compression takes 8-bit "
                                         "pictures without alpha, and this one has %1")
                              .arg(QLatin1String(kept() ? "alpha" : type == -2 ? "16-bit samples" : "float samples"));
        if (jpeg() && planar == 2 && samples() > 1)
            out << path + QStringLiteral(": Tiff/Planar=2 is taken as 1: JPEG-compressed pages are written chunky");
        if (compression != 7 && quality != 100)
            out << path + QStringLiteral(": Tiff/Quality=%1 is not used: it is the quality of JPEG compression "
                                         "(Tiff/Compression=7), and the page is written with compression %2")
                              .arg(quality)
                              .arg(compression);
        return out;
    }
};

// Each compression the writer offers at 8 and 16 bits and in float,
// chunky and planar, grey, RGB and CMYK, with and without alpha (JPEG,
// asked of pictures it does not take, writes them uncompressed and says
// so: chunky ones suffice); alpha dropped by Tiff/UsedAlpha=false; the
// big-endian byte order; JPEG's quality, and the quality given without
// JPEG.
std::vector<TiffCase> tiffCases()
{
    std::vector<TiffCase> cases;
    for (uint32_t colours : {kGray, kRgb, kCmyk})
        for (bool alpha : {false, true})
            for (int type : {-1, -2, -3})
                for (int planar : {1, 2})
                    for (int compression : {1, 5, 7, 8, 32773})
                        if (compression != 7 || planar == 1 || (type == -1 && !alpha))
                            cases.push_back({colours, alpha, type, compression, planar});
    for (uint32_t colours : {kGray, kRgb, kCmyk})
        for (int type : {-1, -2, -3}) {
            cases.push_back({colours, true, type, 8, 1, false, false});
            cases.push_back({colours, true, type, 5, 2, true, true});
        }
    cases.push_back({kRgb, true, -1, 7, 1, false, false});
    cases.push_back({kRgb, false, -1, 7, 1, true, false, 50});
    cases.push_back({kRgb, false, -1, 5, 1, true, false, 50});
    return cases;
}

const char* tiffinfoCompression(int code)
{
    switch (code) {
    case 1: return "None";
    case 5: return "LZW";
    case 7: return "JPEG";
    case 8: return "AdobeDeflate";
    default: return "PackBits";
    }
}

// The samples of a file of the picture at 16 bits, as ImageMagick gives
// them: 8-bit samples times 257, floats times 65535.
std::vector<double> asSixteenBits(std::vector<double> samples, int type)
{
    for (double& v : samples)
        v = type == -1 ? v * 257 : type == -3 ? v * 65535 : v;
    return samples;
}

// Every choice: the tags say it (tiffinfo's compression, planar
// configuration and rows per strip, which every page carries, also of one
// strip; tifffile's samples, extra samples, byte order and JPEG tables),
// the converter tells each option the page cannot take, and the samples
// that libtiff, tifffile, tiff2rgba, Pillow, ImageMagick (uncompressed and
// JPEG files) and our own reader read are the picture's.
TEST(ConvertWriters, EveryTiffChoiceIsReadAlikeByLibtiffTifffileAndPillow)
{
    if (!haveReaders({"tiffinfo", "tiff2rgba", "convert"}))
        GTEST_SKIP() << "Debian's python3 with numpy, PIL and tifffile, libtiff-tools and ImageMagick are needed";
    const std::vector<TiffCase> cases = tiffCases();
    WrittenFiles files({QStringLiteral("tiffinfo"), QStringLiteral("tifftags"), QStringLiteral("libtiff"),
                        QStringLiteral("tifffile"), QStringLiteral("tiff2rgba"), QStringLiteral("pillow")});
    std::vector<std::vector<double>> expected;
    for (const TiffCase& c : cases) {
        const PixelPlane plane = picture(c.colours, c.alpha, c.type);
        SaveOptions given = options({{"Tiff/Compression", QString::number(c.compression)},
                                     {"Tiff/Planar", QString::number(c.planar)}});
        if (!c.keepAlpha)
            given.push_back({QStringLiteral("Tiff/UsedAlpha"), QStringLiteral("false")});
        if (c.bigEndian)
            given.push_back({QStringLiteral("Tiff/Format"), QStringLiteral("19789")});
        if (c.quality != 100)
            given.push_back({QStringLiteral("Tiff/Quality"), QString::number(c.quality)});
        const bool magick = c.compression == 1 || c.compression == 7;
        const QStringList extra = magick ? QStringList{QStringLiteral("magick-native")} : QStringList();
        const QStringList notes = files.add(plane, "tif", given, extra);
        EXPECT_EQ(notes, c.notes(files.path(expected.size()))) << c.name();
        expected.push_back(stored(plane, c.colours, c.alpha, c.keepAlpha));
    }
    ASSERT_TRUE(files.read());
    for (size_t i = 0; i < cases.size(); ++i) {
        const TiffCase& c = cases[i];
        SCOPED_TRACE(c.name());
        const std::vector<double>& want = expected[i];
        const double top = topOf(c.type);
        // ints exactly; dropped alpha within the floored composite's unit;
        // JPEG near the picture, nearer at the default quality of 100
        const double tolerance = c.alpha && !c.keepAlpha ? (c.type == -3 ? 1e-6 : 1) : 0;
        const double near = c.quality == 100 ? 30.0 : 25.0;

        const Reading& info = files.of(i, "tiffinfo");
        EXPECT_TRUE(info.ok) << info.error.toStdString();
        EXPECT_EQ(info.info[QStringLiteral("Compression Scheme")].toString(),
                  QLatin1String(tiffinfoCompression(c.written())));
        EXPECT_EQ(info.info[QStringLiteral("Planar Configuration")].toString(),
                  QLatin1String(c.planarWritten() == 2 ? "separate image planes" : "single image plane"));
        EXPECT_EQ(info.info[QStringLiteral("Rows/Strip")].toString(), QString::number(kHeight));
        const Reading& tags = files.of(i, "tifftags");
        ASSERT_TRUE(tags.ok) << tags.error.toStdString();
        EXPECT_EQ(tags.info[QStringLiteral("compression")].toInt(), c.written());
        EXPECT_EQ(tags.info[QStringLiteral("planar")].toInt(), c.planarWritten());
        EXPECT_EQ(tags.info[QStringLiteral("rowsperstrip")].toInt(), kHeight);
        EXPECT_EQ(tags.info[QStringLiteral("samples")].toInt(), c.samples());
        EXPECT_EQ(tags.info[QStringLiteral("extrasamples")].toArray().size(), c.kept() ? 1 : 0);
        EXPECT_EQ(tags.info[QStringLiteral("byteorder")].toString(), QLatin1String(c.bigEndian ? ">" : "<"));
        // The luminance table's first step: 16 at quality 50, 1 at 100 (the
        // IJG scaling of the standard table).
        EXPECT_EQ(tags.info[QStringLiteral("quantisation")].toInt(), c.jpeg() ? (c.quality == 50 ? 16 : 1) : -1);

        // libtiff decodes every file.
        const Reading& libtiff = files.of(i, "libtiff");
        ASSERT_TRUE(libtiff.ok) << libtiff.error.toStdString();
        if (c.jpeg()) {
            EXPECT_GT(psnr(libtiff.values, want, top), near);
        } else {
            EXPECT_LE(maxDifference(libtiff.values, want), tolerance);
        }

        // tifffile decodes what it has decoders for (without imagecodecs:
        // none, deflate and PackBits).
        const Reading& tifffile = files.of(i, "tifffile");
        if (c.written() == 1 || c.written() == 8 || c.written() == 32773) {
            EXPECT_TRUE(tifffile.ok) << tifffile.error.toStdString();
        }
        if (tifffile.ok) {
            if (c.jpeg()) {
                EXPECT_GT(psnr(tifffile.values, want, top), near);
            } else {
                EXPECT_LE(maxDifference(tifffile.values, want), tolerance);
            }
        }

        // ImageMagick, in the file's own channels at 16 bits (it multiplied
        // colours by alpha and misread CMYK in pages without RowsPerStrip).
        // Its own fault: planar grey with alpha, libtiff's tiffcp's too, it
        // reads as grey without alpha made of both planes.
        const bool magickFault = c.colours == kGray && c.kept() && c.planarWritten() == 2;
        if ((c.written() == 1 || c.jpeg()) && !magickFault) {
            const Reading& magick = files.of(i, "magick-native");
            ASSERT_TRUE(magick.ok) << magick.error.toStdString();
            const std::vector<double> want16 = asSixteenBits(want, c.type);
            if (c.jpeg()) {
                EXPECT_GT(psnr(magick.values, want16, 65535), near);
            } else {
                EXPECT_LE(maxDifference(magick.values, want16), 1 + tolerance * 257);
            }
        }

        // Our own reader.
        PixelPlane back;
        QString message;
        ASSERT_TRUE(Pelor::Tools::Convert::loadPicture(files.path(i), back, message)) << message.toStdString();
        const std::vector<double> ours = samplesOf(back, c.colours | (c.kept() ? kAlpha : 0));
        if (c.jpeg()) {
            EXPECT_GT(psnr(ours, want, top), near);
        } else {
            EXPECT_LE(maxDifference(ours, want), tolerance);
        }

        // libtiff's RGBA picture: not of float samples, 16-bit CMYK or
        // planar CMYK with alpha, which its RGBA reader does not take.
        const Reading& rgba = files.of(i, "tiff2rgba");
        const bool rgbaReads =
            c.type != -3 && !(c.colours == kCmyk && (c.type == -2 || (c.planarWritten() == 2 && c.kept())));
        EXPECT_EQ(rgba.ok, rgbaReads) << rgba.error.toStdString();
        if (rgba.ok) {
            const std::vector<double> file8 = [&] {
                std::vector<double> v = want;
                for (double& s : v)
                    s = c.type == -2 ? std::floor(s / 257 + 0.5) : s;
                return v;
            }();
            // Unassociated alpha comes premultiplied, but for chunky grey
            // (libtiff's grey-and-alpha path keeps the colours as they are,
            // and drops a 16-bit alpha); CMYK's alpha is left out.
            const bool chunkyGrey = c.colours == kGray && c.kept() && c.planarWritten() == 1;
            std::vector<double> picture8 = c.colours == kCmyk ? cmykToRgba8(file8, c.samples())
                                                              : rgba8(file8, c.samples(), 255, !chunkyGrey);
            if (chunkyGrey && c.type == -2)
                for (size_t k = 3; k < picture8.size(); k += 4)
                    picture8[k] = 255;
            const std::vector<double>& got = rgba.values;
            if (c.jpeg()) {
                EXPECT_GT(psnr(got, picture8, 255), near);
            } else {
                EXPECT_LE(maxDifference(got, picture8), 1 + tolerance);
            }
        }

        // Pillow: 8-bit grey, grey and alpha, RGB(A) and CMYK, 16-bit grey
        // without alpha, RGB(A) and CMYK (as 8-bit, their high bytes), float
        // grey without alpha. Its own faults: planar grey with alpha (the
        // uncompressed refused, as its raw decoder has no mode for them; of
        // the compressed, which go through libtiff, the alpha plane read as
        // 0) and uncompressed planar 16-bit samples (its raw decoder reads
        // each plane as 8-bit, or refuses grey); libtiff reads them all.
        const Reading& pillow = files.of(i, "pillow");
        const int n = c.samples();
        const bool grey = c.colours == kGray;
        const bool pillowKind = c.type == -1 ? !(c.colours == kCmyk && c.kept())
                                : c.type == -2 ? (grey ? !c.kept() : !(c.colours == kCmyk && c.kept()))
                                               : grey && !c.kept();
        const bool planar = c.planarWritten() == 2;
        const bool pillowFault = planar && ((grey && c.kept()) || (c.type == -2 && c.written() == 1));
        if (!pillowFault) {
            EXPECT_EQ(pillow.ok, pillowKind) << pillow.error.toStdString();
        }
        if (pillow.ok && !pillowFault) {
            std::vector<double> pillowWant = want;
            if (c.type == -2 && !grey)
                for (double& s : pillowWant)
                    s = std::floor(s / 256);
            if (c.jpeg()) {
                EXPECT_GT(psnr(pillow.values, pillowWant, top), near);
            } else {
                EXPECT_LE(maxDifference(pillow.values, pillowWant), tolerance) << n;
            }
        }
    }
}

// ----- BMP and TGA -----

// A reading of `channels` samples a pixel (grey, grey and alpha, RGB, RGBA)
// as 8-bit RGBA; empty when the count fits none.
std::vector<double> asRgba8(const std::vector<double>& values)
{
    const size_t pixels = size_t(kWidth) * kHeight;
    if (values.empty() || values.size() % pixels != 0 || values.size() / pixels > 4)
        return {};
    return rgba8(values, int(values.size() / pixels), 255);
}

// The picture as a file without alpha shows it, or with it, as 8-bit RGBA.
std::vector<double> shownRgba8(const PixelPlane& plane, uint32_t colours, bool alpha, bool keepAlpha)
{
    return rgba8(stored(plane, colours, alpha, keepAlpha), countOf(colours) + (alpha && keepAlpha ? 1 : 0), 255);
}

// OpenCV's reading (imread, every channel it finds), as 8-bit RGBA.
std::vector<double> openCvRgba8(const QString& path)
{
    const cv::Mat image = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_UNCHANGED);
    if (image.empty() || image.depth() != CV_8U || image.cols != kWidth || image.rows != kHeight)
        return {};
    std::vector<double> out;
    const int n = image.channels();
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            const uint8_t* px = image.ptr<uint8_t>(y) + x * n;
            if (n == 1)
                out.insert(out.end(), {double(px[0]), double(px[0]), double(px[0]), 255.0});
            else
                out.insert(out.end(), {double(px[2]), double(px[1]), double(px[0]), n == 4 ? double(px[3]) : 255.0});
        }
    return out;
}

uint32_t u32At(const QByteArray& b, int at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

struct RasterCase {
    uint32_t colours;
    bool alpha;
    bool keepAlpha;
    bool compress;
    bool flipped;
    bool packed = false;

    std::string name() const
    {
        return std::string(colours == kGray ? "grey" : "rgb") + (alpha ? "a" : "") + (keepAlpha ? "" : " alpha dropped") +
               (compress ? " compressed" : "") + (flipped ? " flipped" : "") + (packed ? " packed" : "");
    }
    bool kept() const { return alpha && keepAlpha; }
};

// Every switch of the writer on grey and RGB pictures with and without
// alpha (alpha dropped only where there is some).
std::vector<RasterCase> rasterCases(bool withPacked)
{
    std::vector<RasterCase> cases;
    for (uint32_t colours : {kGray, kRgb})
        for (bool alpha : {false, true})
            for (bool keepAlpha : {true, false})
                for (bool compress : {false, true})
                    for (bool flipped : {false, true})
                        if (keepAlpha || alpha)
                            cases.push_back({colours, alpha, keepAlpha, compress, flipped});
    if (withPacked) {
        for (bool compress : {false, true})
            for (bool flipped : {false, true})
                cases.push_back({kRgb, false, true, compress, flipped, true});
        // Packed pixels are RGB without alpha: asked of others, not packed.
        cases.push_back({kGray, false, true, false, false, true});
        cases.push_back({kRgb, true, true, true, false, true});
        cases.push_back({kRgb, true, false, false, true, true});
    }
    return cases;
}

// BMP: alpha in the 124-byte header's bit fields, which Pillow, ImageMagick
// and OpenCV read (each took the 40-byte header's fourth byte for opaque
// but ImageMagick); no alpha kept, the 40-byte header at 24 bits, or 8 with
// the grey table, run-length rows where asked of those; rows from the top
// where asked (not of run-length rows, which BMP stores bottom-up).
// BMP/Compress on a picture of another kind, and BMP/Flipped beside
// run-length rows, are taken as false, and the converter says so.
TEST(ConvertWriters, EveryBmpSwitchIsReadAlikeByPillowImageMagickAndOpenCv)
{
    if (!haveReaders({"convert"}))
        GTEST_SKIP() << "Debian's python3 with numpy, PIL and tifffile, and ImageMagick are needed";
    const std::vector<RasterCase> cases = rasterCases(false);
    WrittenFiles files({QStringLiteral("pillow"), QStringLiteral("magick")});
    for (const RasterCase& c : cases) {
        const QStringList notes = files.add(picture(c.colours, c.alpha, -1), "bmp",
                                            options({{"BMP/UsedAlpha", flag(c.keepAlpha)}, {"BMP/Compress", flag(c.compress)},
                                                     {"BMP/Flipped", flag(c.flipped)}}));
        // Run-length rows are for 8-bit grey only: the set takes the switch
        // as false for RGB, the writer for grey whose alpha it keeps; and
        // they go bottom-up.
        const QString path = files.path(files.count() - 1);
        QStringList want;
        if (c.compress && c.colours == kRgb)
            want << QStringLiteral("--save-option BMP/Compress=true is taken as false by the *.bmp writer");
        if (c.compress && c.colours == kGray && c.kept())
            want << path + QStringLiteral(": BMP/Compress=true is taken as false: BMP's run-length rows hold 8-bit "
                                          "grey pictures without alpha, and this one keeps its alpha");
        if (c.compress && c.flipped && c.colours == kGray && !c.kept())
            want << path + QStringLiteral(": BMP/Flipped=true is taken as false: BMP's run-length rows go from the "
                                          "bottom row up");
        EXPECT_EQ(notes, want) << c.name();
    }
    ASSERT_TRUE(files.read());
    for (size_t i = 0; i < cases.size(); ++i) {
        const RasterCase& c = cases[i];
        SCOPED_TRACE(c.name());
        const QByteArray bytes = files.bytes(i);
        const bool grey8 = c.colours == kGray && !c.kept();
        const bool rle = grey8 && c.compress;
        ASSERT_GE(bytes.size(), 54);
        EXPECT_EQ(u32At(bytes, 14), c.kept() ? 124u : 40u);
        EXPECT_EQ(u32At(bytes, 28) & 0xFFFF, c.kept() ? 32u : grey8 ? 8u : 24u);
        EXPECT_EQ(u32At(bytes, 30), c.kept() ? 3u : rle ? 1u : 0u);
        EXPECT_EQ(int32_t(u32At(bytes, 22)) < 0, c.flipped && !rle);
        const std::vector<double> want = shownRgba8(picture(c.colours, c.alpha, -1), c.colours, c.alpha, c.keepAlpha);
        const double tolerance = c.alpha && !c.keepAlpha ? 1 : 0;
        const Reading& pillow = files.of(i, "pillow");
        ASSERT_TRUE(pillow.ok) << pillow.error.toStdString();
        EXPECT_LE(maxDifference(asRgba8(pillow.values), want), tolerance);
        const Reading& magick = files.of(i, "magick");
        ASSERT_TRUE(magick.ok) << magick.error.toStdString();
        EXPECT_LE(maxDifference(rgba8(magick.values, 4, 255), want), tolerance);
        EXPECT_LE(maxDifference(openCvRgba8(files.path(i)), want), tolerance);
    }
}

// TGA: run-length packets, rows from the top (the top-left origin bit),
// 16-bit packed pixels of RGB pictures without alpha, alpha kept or
// dropped; Pillow reads every file upright. ImageMagick 6.9.11 ignores the
// origin bit and shows a file stored from the bottom row upside down (its
// fault: the files say bottom-up, and Pillow reads them so); it reads the
// top-down files upright. Nor does it read 16-bit grey pixels with 8 alpha
// bits (it takes them for grey without alpha, in other values; it writes
// grey with alpha as RGBA itself): those files are Pillow's alone.
TEST(ConvertWriters, EveryTgaSwitchIsReadAlikeByPillowAndImageMagick)
{
    if (!haveReaders({"convert"}))
        GTEST_SKIP() << "Debian's python3 with numpy, PIL and tifffile, and ImageMagick are needed";
    const std::vector<RasterCase> cases = rasterCases(true);
    WrittenFiles files({QStringLiteral("pillow"), QStringLiteral("magick")});
    for (const RasterCase& c : cases) {
        const QStringList notes = files.add(picture(c.colours, c.alpha, -1), "tga",
                                            options({{"TGA/UsedAlpha", flag(c.keepAlpha)}, {"TGA/Compress", flag(c.compress)},
                                                     {"TGA/Flipped", flag(c.flipped)}, {"TGA/Packed", flag(c.packed)}}));
        QStringList want;
        if (c.packed && (c.colours == kGray || c.kept()))
            want << files.path(files.count() - 1) +
                        QStringLiteral(": TGA/Packed=true is taken as false: TGA's packed pixels are 16-bit RGB without "
                                       "alpha, and this picture %1")
                            .arg(QLatin1String(c.colours == kGray ? "is grey" : "has alpha"));
        EXPECT_EQ(notes, want) << c.name();
    }
    ASSERT_TRUE(files.read());
    for (size_t i = 0; i < cases.size(); ++i) {
        const RasterCase& c = cases[i];
        SCOPED_TRACE(c.name());
        const QByteArray bytes = files.bytes(i);
        ASSERT_GE(bytes.size(), 18);
        const bool grey = c.colours == kGray;
        const bool packed = c.packed && !grey && !c.kept();
        EXPECT_EQ(int(uint8_t(bytes[2])), (grey ? 3 : 2) + (c.compress ? 8 : 0)); // image type
        EXPECT_EQ(int(uint8_t(bytes[16])), c.kept() ? (grey ? 16 : 32) : packed ? 16 : grey ? 8 : 24);
        EXPECT_EQ(uint8_t(bytes[17]) & 0x20, c.flipped ? 0x20 : 0); // top-left origin
        EXPECT_EQ(uint8_t(bytes[17]) & 0x0F, c.kept() ? 8 : 0);    // alpha bits
        const std::vector<double> want = shownRgba8(picture(c.colours, c.alpha, -1), c.colours, c.alpha, c.keepAlpha);
        // Packed pixels hold five bits a colour.
        const double tolerance = packed ? 8 : c.alpha && !c.keepAlpha ? 1 : 0;
        const Reading& pillow = files.of(i, "pillow");
        ASSERT_TRUE(pillow.ok) << pillow.error.toStdString();
        EXPECT_LE(maxDifference(asRgba8(pillow.values), want), tolerance);
        const Reading& magick = files.of(i, "magick");
        ASSERT_TRUE(magick.ok) << magick.error.toStdString();
        const std::vector<double> shown = rgba8(magick.values, 4, 255);
        if (grey && c.kept())
            continue;
        if (c.flipped) {
            EXPECT_LE(maxDifference(shown, want), tolerance);
        } else {
            EXPECT_LE(std::min(maxDifference(shown, want), maxDifference(shown, flippedRows(want, 4))), tolerance);
        }
    }
}

// ----- JPEG, PNG, WebP, PDF -----

// JPEG qualities: djpeg decodes every file without a warning, closer to the
// picture the higher the quality, and ImageMagick's estimate from the
// quantisation tables is the quality asked for.
TEST(ConvertWriters, JpegQualitiesAreTheQualitiesDjpegAndImageMagickFind)
{
    if (!haveReaders({"djpeg", "identify"}))
        GTEST_SKIP() << "Debian's python3 with numpy, PIL and tifffile, djpeg and ImageMagick are needed";
    const int qualities[] = {10, 50, 75, 90, 100};
    WrittenFiles files({QStringLiteral("djpeg"), QStringLiteral("magick-quality"), QStringLiteral("markers")});
    for (uint32_t colours : {kRgb, kGray})
        for (int quality : qualities)
            EXPECT_EQ(files.add(picture(colours, false, -1), "jpg", options({{"Jpeg/Quality", QString::number(quality)}})),
                      QStringList());
    ASSERT_TRUE(files.read());
    size_t i = 0;
    for (uint32_t colours : {kRgb, kGray}) {
        const std::vector<double> want = samplesOf(picture(colours, false, -1), colours);
        double previous = 0;
        for (int quality : qualities) {
            SCOPED_TRACE(std::to_string(colours) + " quality " + std::to_string(quality));
            // JFIF, Adobe's and EXIF's segments, the working profile of a
            // picture without one (the profile is kept), the tables.
            const QJsonArray markers = files.of(i, "markers").info[QStringLiteral("markers")].toArray();
            EXPECT_TRUE(markers.contains(0xE2)) << "an ICC segment";
            EXPECT_TRUE(markers.contains(0xDB)) << "quantisation tables";
            const Reading& djpeg = files.of(i, "djpeg");
            ASSERT_TRUE(djpeg.ok) << djpeg.error.toStdString();
            const double closeness = psnr(djpeg.values, want, 255);
            EXPECT_GT(closeness, previous);
            previous = closeness;
            const Reading& estimate = files.of(i++, "magick-quality");
            ASSERT_TRUE(estimate.ok) << estimate.error.toStdString();
            EXPECT_EQ(estimate.info[QStringLiteral("quality")].toInt(), quality);
        }
        EXPECT_GT(previous, 40.0);
    }
}

// The deflate level of a PNG's first IDAT chunk, as its zlib header's
// FLEVEL says (0 for levels 0 and 1, 1 for 2 to 5, 2 for 6, 3 for 7 to 9);
// -1 without one. Whether a chunk of the type stands in the file.
int zlibLevelClass(const QByteArray& png)
{
    const int idat = png.indexOf("IDAT");
    return idat < 0 || idat + 6 > png.size() ? -1 : uint8_t(png[idat + 5]) >> 6;
}

// PNG: each deflate level from 0 to 9 in the zlib header, Adam7 interlacing
// in Pillow's reading, the resolution chunk only where asked, alpha kept or
// dropped; the samples Pillow reads are the picture's, at 8 and 16 bits.
TEST(ConvertWriters, PngLevelsInterlacingAndResolutionAreWhatPillowReads)
{
    if (!haveReaders({}))
        GTEST_SKIP() << "Debian's python3 with numpy, PIL and tifffile is needed";
    struct Case {
        uint32_t colours;
        bool alpha;
        int type;
        int level;
        bool interlaced;
        bool resolution = true;
        bool keepAlpha = true;
    };
    std::vector<Case> cases;
    for (int level : {0, 1, 4, 6, 9})
        for (bool interlaced : {false, true}) {
            cases.push_back({kRgb, true, -1, level, interlaced});
            cases.push_back({kGray, false, -2, level, interlaced});
        }
    cases.push_back({kRgb, false, -2, 6, false, false});
    cases.push_back({kRgb, true, -1, 6, true, true, false});
    WrittenFiles files({QStringLiteral("pillow"), QStringLiteral("chunks")});
    for (const Case& c : cases)
        EXPECT_EQ(files.add(picture(c.colours, c.alpha, c.type), "png",
                            options({{"PNG/Compression", QString::number(c.level)}, {"PNG/Interlaced", flag(c.interlaced)},
                                     {"PNG/Resolution", flag(c.resolution)}, {"PNG/UsedAlpha", flag(c.keepAlpha)}})),
                  QStringList());
    ASSERT_TRUE(files.read());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.colours) + " level " + std::to_string(c.level) +
                     (c.interlaced ? " interlaced" : "") + (c.resolution ? "" : " no resolution") +
                     (c.keepAlpha ? "" : " alpha dropped"));
        const QByteArray bytes = files.bytes(i);
        EXPECT_EQ(zlibLevelClass(bytes), c.level <= 1 ? 0 : c.level <= 5 ? 1 : c.level == 6 ? 2 : 3);
        // The chunks: pHYs where asked, no time (two saves are the same
        // bytes), no profile of a picture without one.
        const QJsonArray chunks = files.of(i, "chunks").info[QStringLiteral("chunks")].toArray();
        EXPECT_EQ(chunks.contains(QStringLiteral("pHYs")), c.resolution);
        EXPECT_FALSE(chunks.contains(QStringLiteral("tIME")));
        EXPECT_FALSE(chunks.contains(QStringLiteral("iCCP")));
        EXPECT_EQ(chunks.first().toString(), QStringLiteral("IHDR"));
        EXPECT_EQ(chunks.last().toString(), QStringLiteral("IEND"));
        const Reading& pillow = files.of(i, "pillow");
        ASSERT_TRUE(pillow.ok) << pillow.error.toStdString();
        EXPECT_EQ(pillow.info[QStringLiteral("interlace")].toInt(), c.interlaced ? 1 : 0);
        EXPECT_EQ(pillow.info.contains(QStringLiteral("dpi")), c.resolution);
        // Pillow gives 16-bit colour pictures 8 bits (their high bytes).
        std::vector<double> want = stored(picture(c.colours, c.alpha, c.type), c.colours, c.alpha, c.keepAlpha);
        if (c.type == -2 && c.colours == kRgb)
            for (double& v : want)
                v = std::floor(v / 256);
        EXPECT_LE(maxDifference(pillow.values, want), c.alpha && !c.keepAlpha ? 1 : 0);
    }
}

// Partial transparency next to strong colours: alpha 0, 1, 127, 254 and
// 255 (0, 1, 32767, 65534 and 65535 at 16 bits) in turn along each row,
// under saturated primaries, black and white, through every writer that
// holds alpha and each of its layouts, read by the outside readers of its
// kind: the same straight colours and alpha come back, exactly, the
// colours under alpha 0 too (no writer changes them), and TIFF declares
// the alpha unassociated (ExtraSamples 2, its colours not premultiplied)
// as tifffile reads the tag.
PixelPlane strongColours(int type)
{
    static constexpr uint8_t kColours[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                                               {255, 0, 255}, {0, 255, 255}, {0, 0, 0},     {255, 255, 255}};
    static constexpr uint8_t kAlphas[5] = {0, 1, 127, 254, 255};
    const PixelFormat format(ChannelSet(kRgb | kAlpha), type);
    PixelPlane plane(ChannelSet(kRgb | kAlpha), type, ISize(kWidth, kHeight));
    std::vector<uint16_t> samples(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint16_t* px = samples.data() + (size_t(y) * kWidth + size_t(x)) * 4;
            const uint8_t* colour = kColours[(x + 3 * y) % 8];
            const uint8_t alpha = kAlphas[x % 5];
            for (int c = 0; c < 3; ++c)
                px[c] = uint16_t(type == -2 ? colour[c] * 257 : colour[c]);
            // The 16-bit steps beside 0 and the top are one unit, not 257.
            px[3] = type == -2 ? uint16_t(alpha == 1 ? 1 : alpha == 254 ? 65534 : alpha * 257) : alpha;
        }
    std::vector<uint8_t> bytes(samples.size() * (type == -2 ? 2 : 1));
    for (size_t i = 0; i < samples.size(); ++i)
        if (type == -2)
            std::memcpy(bytes.data() + 2 * i, &samples[i], 2);
        else
            bytes[i] = uint8_t(samples[i]);
    Pelor::DataStorage::setData(plane, plane.rect(), bytes.data(), unsigned(kWidth * format.pixelSize()), format);
    return plane;
}

TEST(ConvertWriters, PartialTransparencyNextToStrongColoursComesBackFromEveryWriterOfAlpha)
{
    if (!haveReaders({"dwebp", "convert"}))
        GTEST_SKIP() << "Debian's python3 with numpy, PIL and tifffile, dwebp and ImageMagick are needed";
    struct Case {
        const char* extension;
        int type;
        SaveOptions options;
        QStringList readers;
    };
    const QStringList pillow{QStringLiteral("pillow")};
    // libtiff's own decode of every row beside tifffile's, which without
    // imagecodecs reads no LZW.
    const QStringList tiff{QStringLiteral("tifffile"), QStringLiteral("libtiff"), QStringLiteral("tifftags")};
    const QStringList lzw{QStringLiteral("libtiff"), QStringLiteral("tifftags")};
    const Case cases[] = {
        {"png", -1, {}, {QStringLiteral("pillow"), QStringLiteral("libpng")}},
        {"png", -1, options({{"PNG/Interlaced", flag(true)}}), pillow},
        {"png", -2, {}, {QStringLiteral("magick-native")}},
        {"tif", -1, {}, tiff},
        {"tif", -1, options({{"Tiff/Planar", QStringLiteral("2")}, {"Tiff/Compression", QStringLiteral("5")}}), lzw},
        {"tif", -2, options({{"Tiff/Compression", QStringLiteral("8")}, {"Tiff/Format", QStringLiteral("19789")}}),
         tiff},
        {"tif", -2, options({{"Tiff/Planar", QStringLiteral("2")}, {"Tiff/Compression", QStringLiteral("32773")}}),
         tiff},
        {"webp", -1, options({{"Webp/Lostless", flag(true)}}), {QStringLiteral("dwebp")}},
        {"bmp", -1, {}, {QStringLiteral("pillow"), QStringLiteral("magick")}},
        {"bmp", -1, options({{"BMP/Flipped", flag(true)}}), pillow},
        {"tga", -1, {}, pillow},
        {"tga", -1, options({{"TGA/Compress", flag(true)}, {"TGA/Flipped", flag(true)}}), pillow},
    };
    WrittenFiles files({});
    for (const Case& c : cases)
        EXPECT_EQ(files.add(strongColours(c.type), c.extension, c.options, c.readers), QStringList());
    ASSERT_TRUE(files.read());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.extension) + " at " + std::to_string(c.type) + ", file " + std::to_string(i));
        const std::vector<double> want = samplesOf(strongColours(c.type), kRgb | kAlpha);
        for (const QString& reader : c.readers) {
            SCOPED_TRACE(reader.toStdString());
            const Reading& reading = files.of(i, reader.toLatin1().constData());
            ASSERT_TRUE(reading.ok) << reading.error.toStdString();
            if (reader == QLatin1String("tifftags")) {
                EXPECT_EQ(reading.info[QStringLiteral("extrasamples")].toArray(), QJsonArray{2});
                EXPECT_EQ(reading.info[QStringLiteral("bits")].toInt(), c.type == -2 ? 16 : 8);
                continue;
            }
            EXPECT_EQ(maxDifference(reading.values, want), 0);
        }
    }
}

// JPEG and Radiance HDR hold no alpha: a picture with alpha goes as the
// picture over white (no ink in CMYK), not as the colours under its
// transparent pixels, read by djpeg (Pillow for CMYK, whose inks djpeg
// does not convert) and by ImageMagick (Radiance's floats as they are);
// the wholly transparent left column is white. The save says so (before,
// it dropped the transparency without a word).
TEST(ConvertWriters, AJpegOrRadianceFileOfAPictureWithAlphaShowsItOverWhite)
{
    if (!haveReaders({"djpeg", "convert"}))
        GTEST_SKIP() << "Debian's python3 with numpy, PIL and tifffile, djpeg and ImageMagick are needed";
    struct Case {
        uint32_t colours;
        int type;
        const char* extension;
    };
    const Case cases[] = {{kRgb, -1, "jpg"}, {kGray, -1, "jpg"}, {kCmyk, -1, "jpg"}, {kRgb, -2, "jpg"},
                          {kRgb, -1, "hdr"}, {kGray, -1, "hdr"}};
    WrittenFiles files({});
    for (const Case& c : cases) {
        const QStringList reader{QLatin1String(c.extension == std::string("hdr") ? "magick"
                                               : c.colours == kCmyk               ? "pillow"
                                                                                  : "djpeg")};
        const QStringList notes = files.add(picture(c.colours, true, c.type), c.extension, {}, reader);
        const QString writer = QLatin1String(c.extension == std::string("hdr") ? "Radiance HDR" : "JPEG");
        QStringList told;
        // A 16-bit picture in JPEG's 8 bits.
        if (c.type == -2)
            told << QStringLiteral("%1: the 16-bit samples are not kept (the JPEG writer writes samples of at most 8 "
                                   "bits): the picture is saved at 8 bits")
                        .arg(files.path(files.count() - 1));
        told << QStringLiteral("%1: the transparency is not kept (the %2 writer writes no alpha): the picture is saved "
                               "over white")
                    .arg(files.path(files.count() - 1), writer);
        EXPECT_EQ(notes, told);
    }
    ASSERT_TRUE(files.read());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.extension) + " of " + std::to_string(c.colours) + " at " + std::to_string(c.type));
        const bool hdr = c.extension == std::string("hdr");
        const Reading& reading = files.of(i, hdr ? "magick" : c.colours == kCmyk ? "pillow" : "djpeg");
        ASSERT_TRUE(reading.ok) << reading.error.toStdString();
        // The picture over white at 8 bits; RGBA from ImageMagick, grey
        // from Radiance's RGB.
        const PixelPlane plane = picture(c.colours, true, c.type);
        std::vector<double> want = stored(plane, c.colours, true, false);
        const double top = topOf(c.type);
        for (double& v : want)
            v = v / top * 255;
        const int n = countOf(c.colours);
        std::vector<double> got = reading.values;
        if (hdr)
            want = rgba8(want, n, 255);
        ASSERT_EQ(got.size(), want.size());
        const int stride = hdr ? 4 : n;
        const double paper = c.colours == kCmyk ? 0 : 255;
        for (int y = 0; y < kHeight; ++y)
            for (int k = 0; k < (hdr ? 3 : n); ++k)
                EXPECT_NEAR(got[size_t(y) * kWidth * size_t(stride) + size_t(k)], paper, 3) << "row " << y;
        if (hdr && c.colours == kGray) {
            // Grey goes to Radiance's RGB converted from the built-in grey
            // (its darks differ from the samples): neutral, within the
            // rounding of the shared exponent.
            for (size_t p = 0; p < got.size(); p += 4)
                EXPECT_TRUE(std::fabs(got[p] - got[p + 1]) <= 1 && std::fabs(got[p] - got[p + 2]) <= 1)
                    << "pixel " << p / 4;
        } else if (hdr) {
            // Radiance's shared exponent keeps about two decimal digits.
            EXPECT_LE(maxDifference(got, want), 2);
        } else {
            EXPECT_GT(psnr(got, want, 255), 30.0);
        }
    }
}

// Two saves of one picture give the same bytes in every format the
// converter writes (PNG wrote the time of the save), so that outputs can
// be compared: a PNG of the picture converted twice into each. The
// OpenDocument image is left out: its archive dates each member with the
// time of the save, as that format's writer does.
TEST(ConvertWriters, TwoSavesOfOnePictureAreTheSameBytesInEveryFormat)
{
    WrittenFiles sources({});
    sources.add(picture(kRgb, true, -1), "png", {});
    sources.add(picture(kGray, false, -2), "png", {});
    QTemporaryDir dir;
    for (size_t source = 0; source < sources.count(); ++source)
        for (const char* extension :
             {"png", "jpg", "tif", "webp", "bmp", "tga", "hdr", "pelor", "psd", "psb", "svg", "pdf"}) {
            SCOPED_TRACE(std::string(extension) + (source == 1 ? " of grey" : " of rgba"));
            QByteArray saves[2];
            for (QByteArray& bytes : saves) {
                const QString out = dir.filePath(QStringLiteral("out.%1").arg(QLatin1String(extension)));
                QString message;
                ASSERT_EQ(Pelor::Tools::Convert::convert(sources.path(source), out, message), 0)
                    << message.toStdString();
                bytes = readAll(out);
                QFile::remove(out);
            }
            ASSERT_FALSE(saves[0].isEmpty());
            EXPECT_TRUE(saves[0] == saves[1]);
        }
}

// WebP: lossless files hold the picture exactly, lossy ones come nearer it
// the higher the quality; alpha is kept either way, as dwebp reads it.
TEST(ConvertWriters, WebpLosslessAndQualitiesAreWhatDwebpReads)
{
    if (!haveReaders({"dwebp"}))
        GTEST_SKIP() << "Debian's python3 with numpy, PIL and tifffile, and dwebp are needed";
    const PixelPlane plane = picture(kRgb, true, -1);
    struct Case {
        bool lossless;
        int quality;
    };
    const Case cases[] = {{true, 75}, {false, 20}, {false, 60}, {false, 95}};
    WrittenFiles files({QStringLiteral("dwebp")});
    for (const Case& c : cases)
        EXPECT_EQ(files.add(plane, "webp",
                            options({{"Webp/Lostless", flag(c.lossless)}, {"Webp/Quality", QString::number(c.quality)}})),
                  QStringList());
    ASSERT_TRUE(files.read());
    const std::vector<double> want = samplesOf(plane, kRgb | kAlpha);
    double previous = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].quality) + (cases[i].lossless ? " lossless" : ""));
        const Reading& dwebp = files.of(i, "dwebp");
        ASSERT_TRUE(dwebp.ok) << dwebp.error.toStdString();
        ASSERT_EQ(dwebp.values.size(), want.size());
        double alphaError = 0;
        for (size_t k = 3; k < want.size(); k += 4)
            alphaError = std::max(alphaError, std::fabs(dwebp.values[k] - want[k]));
        EXPECT_EQ(alphaError, 0);
        if (cases[i].lossless) {
            // Where alpha is 0 the colours are the encoder's to choose.
            std::vector<double> shown = dwebp.values, expected = want;
            for (size_t k = 0; k < shown.size(); k += 4)
                if (want[k + 3] == 0)
                    for (size_t j = 0; j < 3; ++j)
                        shown[k + j] = expected[k + j] = 0;
            EXPECT_EQ(maxDifference(shown, expected), 0);
            continue;
        }
        const double closeness = psnr(dwebp.values, want, 255);
        EXPECT_GT(closeness, previous);
        previous = closeness;
    }
}

// PDF: a picture with alpha is shown by poppler as the picture over its
// white page (its left column, wholly transparent, white); qpdf finds the
// file sound.
TEST(ConvertWriters, APdfOfAPictureWithAlphaShowsItOverThePage)
{
    if (!haveReaders({"pdftoppm", "qpdf"}))
        GTEST_SKIP() << "Debian's python3 with numpy, PIL and tifffile, poppler-utils and qpdf are needed";
    WrittenFiles files({QStringLiteral("qpdf"), QStringLiteral("pdftoppm")});
    for (uint32_t colours : {kRgb, kGray, kCmyk})
        EXPECT_EQ(files.add(picture(colours, true, -1), "pdf", {}), QStringList());
    ASSERT_TRUE(files.read());
    size_t i = 0;
    for (uint32_t colours : {kRgb, kGray, kCmyk}) {
        SCOPED_TRACE(colours);
        EXPECT_TRUE(files.of(i, "qpdf").ok) << files.of(i, "qpdf").error.toStdString();
        const Reading& page = files.of(i++, "pdftoppm");
        ASSERT_TRUE(page.ok) << page.error.toStdString();
        ASSERT_EQ(page.values.size(), size_t(kWidth) * kHeight * 3);
        // Fully transparent: the page's white.
        for (int y = 0; y < kHeight; ++y)
            for (int k = 0; k < 3; ++k)
                EXPECT_GE(page.values[size_t(y) * kWidth * 3 + size_t(k)], 253) << "row " << y;
        if (colours == kCmyk)
            continue; // poppler's own CMYK to RGB
        const std::vector<double> over = rgba8(stored(picture(colours, true, -1), colours, true, false), countOf(colours), 255);
        std::vector<double> want;
        for (size_t p = 0; p < over.size(); p += 4)
            want.insert(want.end(), {over[p], over[p + 1], over[p + 2]});
        // Poppler's image filter blurs a little even at one pixel a sample.
        EXPECT_GT(psnr(page.values, want, 255), 30.0);
    }
}

} // namespace

} // namespace ConvertWritersTestFile
