// PNG writing: saves of gray and RGB planes at 8 and 16 bits, with and
// without alpha, plain and Adam7, read back pixel for pixel by ImageMagick
// and by our reader; the chunk order and the resolution chunk; refused
// colour models; the image data within 1 % of zlib's one stream of the same
// rows for noise, dithers, tokens, tiles and a painting at every level; the
// IDAT framing of the chunk stream; the codec's filter choice by entropy
// against a double-precision reference and the rule written out (rows of
// alike pixels and of a repeated tile through their shortcut too), and its
// filters, vector and scalar, against their definitions.

#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/png/PngFileStruct.h"

#include "app/JobsPool.h"
#include "app/RandomGenerator.h"
#include "datastorage/simd/SimdLevel.h"
#include "fileformat/codecs/PngZipCodec.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsPNG.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/document/support/PythonOracle.h"
#include "tests/fileformat/PngTestSupport.h"
#include "tests/fileformat/NoisePictures.h"
#include "tests/fileformat/RunBaitPicture.h"

#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

namespace Png = Pelor::Test::Png;
using Pelor::ISize;
using Pelor::CMM::cProfile;
using Pelor::DataStorage::ChannelSet;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::FileFormat::FileFormatPNG;
using Pelor::Document::FileFormat::FileSaveOptionsPNG;
using Pelor::Document::FileFormat::FileSaveOptionsPtr;
using Pelor::Document::FileFormat::PngFileStruct;
using Pelor::Document::FileFormat::Codecs::PngZipCodec;

// A plane of the channel set with a pattern that uses the whole sample range
// and a varied alpha.
PixelPlane patternPlane(uint32_t set, int type, int w, int h)
{
    PixelPlane plane(ChannelSet(set), type, ISize(w, h));
    const PixelFormat format(ChannelSet(set), -2);
    const int channels = format.count();
    std::vector<uint16_t> data(size_t(w) * size_t(h) * size_t(channels));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                uint16_t v = uint16_t((x * 7919 + y * 10477 + c * 31337 + x * y * 17) & 0xFFFF);
                if (type == -1)
                    v = uint16_t((v >> 8) * 257);
                data[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(c)] = v;
            }
    Pelor::DataStorage::setData(plane, plane.rect(), data.data(), 0, format);
    return plane;
}

FileSaveOptionsPtr job(FileFormatPNG& format, const PixelPlane& plane, int depth, bool alpha, bool interlaced,
                       bool resolution, QIODevice* device)
{
    FileSaveOptionsPtr options = format.CreateSaveOptions(2, depth, plane.size(), unsigned(format.Capabilities()),
                                                          0, QString());
    auto* png = dynamic_cast<FileSaveOptionsPNG*>(options.get());
    png->SetUsedAlpha(alpha);
    png->SetUsedProfile(true);
    png->m_interlaced = interlaced;
    png->m_resolution = resolution;
    png->m_compression = 6;
    png->m_plane = plane;
    png->m_device = device;
    return options;
}

// ImageMagick's decode of a file as 16-bit RGBA; empty without ImageMagick.
std::vector<uint16_t> magickDecode(const QString& path)
{
    QProcess convert;
    convert.start(QStringLiteral("convert"), {path, QStringLiteral("-depth"), QStringLiteral("16"),
                                              QStringLiteral("rgba:-")});
    if (!convert.waitForFinished(30000) || convert.exitCode() != 0)
        return {};
    const QByteArray bytes = convert.readAllStandardOutput();
    std::vector<uint16_t> samples(size_t(bytes.size()) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<uint16_t>(bytes.constData() + 2 * i);
    return samples;
}

// The chunk types of a file in order.
std::vector<std::string> chunkTypes(const QByteArray& bytes)
{
    std::vector<std::string> types;
    for (int at = 8; at + 8 <= bytes.size();) {
        const uint32_t length = qFromBigEndian<uint32_t>(bytes.constData() + at);
        types.emplace_back(bytes.constData() + at + 4, 4);
        at += 12 + int(length);
    }
    return types;
}

struct SaveCase {
    uint32_t set;
    int type;
    int depth; // depth code of the job
    bool alpha;
    bool interlaced;
};

class PngSave : public testing::TestWithParam<SaveCase> {};

TEST_P(PngSave, RoundTripsThroughImageMagickAndOurReader)
{
    Pelor::Test::coreApplication();
    const SaveCase& c = GetParam();
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.png"));
    const PixelPlane plane = patternPlane(c.set, c.type, 21, 13);
    FileFormatPNG format;
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(format.Save(job(format, plane, c.depth, c.alpha, c.interlaced, false, &file), nullptr))
        << format.m_error.toStdString();
    ASSERT_TRUE(file.commit());

    // What was written: the plane at the file's depth, alpha opaque when
    // not kept.
    PixelPlane expected = plane;
    if (!c.alpha || !plane.hasChannel(13)) {
        expected.addChannel(13, c.type);
        expected.channelForOverwrite(13)->fillRectMax(expected.rect());
    }
    std::vector<uint16_t> want = Png::planeRgba16(expected);
    if (c.depth != -2)
        for (uint16_t& v : want)
            v = uint16_t((v >> 8) * 257);

    const std::vector<uint16_t> magick = magickDecode(path);
    ASSERT_FALSE(magick.empty());
    EXPECT_EQ(magick, want);

    QFile back(path);
    PixelPlane read;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&back, read, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(Png::planeRgba16(read), want);
    EXPECT_EQ(read.commonType(), c.depth == -2 ? -2 : -1);
}

INSTANTIATE_TEST_SUITE_P(Planes, PngSave,
                         testing::Values(SaveCase{0x2002, -1, -1, true, false}, SaveCase{0x2002, -2, -2, true, true},
                                         SaveCase{0x0002, -1, -1, false, true}, SaveCase{0x0002, -2, -2, false, false},
                                         SaveCase{0x201C, -1, -1, true, false}, SaveCase{0x201C, -1, -1, true, true},
                                         SaveCase{0x201C, -2, -2, true, false}, SaveCase{0x201C, -2, -2, false, true},
                                         // Alpha cleared in the job: colour type 2, three samples.
                                         SaveCase{0x201C, -1, -1, false, false},
                                         // Alpha kept but absent: written opaque.
                                         SaveCase{0x001C, -1, -1, true, false}));

// A plane like a photograph: smooth fields and a fine grain, so that the
// deflate finds matches near and far.
PixelPlane photoPlane(uint32_t set, int type, int w, int h)
{
    PixelPlane plane(ChannelSet(set), type, ISize(w, h));
    const PixelFormat format(ChannelSet(set), -2);
    const int channels = format.count();
    std::vector<uint16_t> data(size_t(w) * size_t(h) * size_t(channels));
    Pelor::RandomGenerator random(9);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const double field = 32768.0 + 25000.0 * std::sin(0.004 * x + 0.011 * y + c) +
                                     double(random.next() % 1024) - 512.0;
                uint16_t v = uint16_t(std::clamp(field, 0.0, 65535.0));
                if (type == -1)
                    v = uint16_t((v >> 8) * 257);
                data[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(c)] = v;
            }
    Pelor::DataStorage::setData(plane, plane.rect(), data.data(), 0, format);
    return plane;
}

// A painting over a tiled texture: the upper half smooth strokes with a
// faint grain (small residues once filtered, which runs deflate smaller
// than the level's matches), the lower half a tile of 37 x 23 random pixels
// over and over (which the level's matches reach a tile back for).
PixelPlane strokesOverTilesPlane(int w, int h)
{
    PixelPlane plane(ChannelSet(0x1C), -1, ISize(w, h));
    std::vector<uint8_t> data(size_t(w) * size_t(h) * 3);
    Pelor::RandomGenerator random(17);
    std::vector<uint8_t> tile(37 * 23 * 3);
    for (uint8_t& v : tile)
        v = uint8_t(random.next());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = data[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)];
                if (y < h / 2) {
                    const double field = 128.0 + 90.0 * std::sin(0.004 * x + 0.011 * y + c) +
                                         double(random.next() % 3) - 1.0;
                    v = uint8_t(std::clamp(std::lround(field), 0L, 255L));
                } else {
                    v = tile[(size_t(y % 23) * 37 + size_t(x % 37)) * 3 + size_t(c)];
                }
            }
    Pelor::DataStorage::setData(plane, plane.rect(), data.data(), 0, PixelFormat(ChannelSet(0x1C), -1));
    return plane;
}

// The data of the file's chunks of one type, joined.
QByteArray chunkData(const QByteArray& bytes, const char* type)
{
    QByteArray data;
    for (int at = 8; at + 8 <= bytes.size();) {
        const uint32_t length = qFromBigEndian<uint32_t>(bytes.constData() + at);
        if (bytes.mid(at + 4, 4) == type)
            data.append(bytes.mid(at + 8, int(length)));
        at += 12 + int(length);
    }
    return data;
}

// The plane's file at the level (no interlacing, no resolution chunk) at
// the worker bound; empty when the save fails.
QByteArray savedAt(const PixelPlane& plane, int depth, bool alpha, int level, unsigned workers)
{
    Pelor::WorkerLimit limit(workers);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    FileFormatPNG format;
    FileSaveOptionsPtr options = job(format, plane, depth, alpha, false, false, &buffer);
    dynamic_cast<FileSaveOptionsPNG*>(options.get())->m_compression = level;
    if (!format.Save(options, nullptr))
        return QByteArray();
    return bytes;
}

// The plane's file at the level, saved at one, three and eight workers: the
// same bytes at each (checked); empty when a save fails.
QByteArray savedAtEveryWorkerCount(const PixelPlane& plane, int depth, bool alpha, int level, const std::string& what)
{
    QByteArray reference;
    for (const unsigned workers : {1u, 3u, 8u}) {
        const QByteArray bytes = savedAt(plane, depth, alpha, level, workers);
        if (bytes.isEmpty()) {
            ADD_FAILURE() << what << ": the save at " << workers << " workers failed";
            return QByteArray();
        }
        if (reference.isEmpty())
            reference = bytes;
        EXPECT_EQ(bytes, reference) << what << " at " << workers << " workers";
    }
    return reference;
}

// The filtered rows that image data inflates to (empty when it does not
// inflate whole to rowsBytes).
std::vector<uint8_t> inflatedRows(const QByteArray& idat, size_t rowsBytes)
{
    std::vector<uint8_t> rows(rowsBytes + 1);
    uLongf produced = uLongf(rows.size());
    uLong used = uLong(idat.size());
    if (uncompress2(rows.data(), &produced, reinterpret_cast<const Bytef*>(idat.constData()), &used) != Z_OK ||
        produced != rowsBytes || used != uLong(idat.size()))
        return {};
    rows.resize(produced);
    return rows;
}

// The size of zlib's one stream of the bytes (its header and check
// included) at the level with the strategy.
size_t zlibStreamSize(const std::vector<uint8_t>& bytes, int level, int strategy)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy) != Z_OK)
        return 0;
    std::vector<uint8_t> out(deflateBound(&z, uLong(bytes.size())));
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = uInt(bytes.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const bool ended = deflate(&z, Z_FINISH) == Z_STREAM_END;
    const size_t size = out.size() - z.avail_out;
    deflateEnd(&z);
    return ended ? size : 0;
}

// Large pictures (their image data deflated in many pieces, side by side on
// the job pool, some with runs and some at the level) are the same file at
// one, three and eight workers but for the time chunk; their image data is
// one zlib stream that zlib inflates, no more than 1 % larger than zlib's
// one stream of the same filtered rows, and ImageMagick and our reader
// decode the plane.
TEST(PngSave, LargePictureIsTheSameFileOnAnyWorkerCount)
{
    Pelor::Test::coreApplication();
    const bool magick = !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
    if (!magick)
        std::printf("ImageMagick is not installed: the decode beside ours is skipped\n");
    struct Case {
        uint32_t set;
        int type;
        int w, h;
        bool tiles; // strokes over tiles instead of a photograph
    } cases[] = {{0x1C, -1, 1400, 1000, false}, {0x201C, -2, 640, 480, false}, {0x1C, -1, 1400, 1000, true}};
    for (const Case& c : cases) {
        const PixelPlane plane = c.tiles ? strokesOverTilesPlane(c.w, c.h) : photoPlane(c.set, c.type, c.w, c.h);
        const bool alpha = plane.hasChannel(13);
        QByteArray reference = savedAtEveryWorkerCount(plane, c.type, alpha, 6,
                                                       std::to_string(c.w) + " x " + std::to_string(c.h));
        ASSERT_FALSE(reference.isEmpty());
        // No time chunk: the same bytes at every save.
        EXPECT_EQ(reference.indexOf("tIME"), -1);
        const QByteArray idat = chunkData(reference, "IDAT");
        const size_t rowBytes = size_t(c.w) * size_t(alpha ? 4 : 3) * (c.type == -2 ? 2 : 1) + 1;
        std::vector<uint8_t> filtered(rowBytes * size_t(c.h) + 1);
        uLongf produced = uLongf(filtered.size());
        uLong used = uLong(idat.size());
        ASSERT_EQ(uncompress2(filtered.data(), &produced, reinterpret_cast<const Bytef*>(idat.constData()), &used),
                  Z_OK);
        EXPECT_EQ(produced, rowBytes * size_t(c.h));
        EXPECT_EQ(used, uLong(idat.size()));
        std::vector<uint8_t> single(compressBound(produced));
        uLongf singleSize = uLongf(single.size());
        ASSERT_EQ(compress2(single.data(), &singleSize, filtered.data(), produced, 6), Z_OK);
        EXPECT_LE(double(idat.size()), 1.01 * double(singleSize));

        PixelPlane expected = plane;
        std::vector<uint16_t> want = Png::planeRgba16(expected);
        if (!alpha)
            for (size_t i = 3; i < want.size(); i += 4)
                want[i] = 65535;
        if (magick) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("large.png"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(reference);
            file.close();
            EXPECT_EQ(magickDecode(path), want);
        }
        QBuffer back(&reference);
        back.open(QIODevice::ReadOnly);
        FileFormatPNG format;
        PixelPlane read;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&back, read, profile, noMetadata, nullptr, nullptr));
        EXPECT_EQ(Png::planeRgba16(read), want);
    }
}

// Pictures of 1365 x 768 whose rows of 4096 bytes (filter byte and RGB)
// put the rows 0, 16, 32 and 48 of every 64 where the deflate samples each
// 256 KiB of image data: those rows are a grey walk of small steps, whose
// residues runs deflate smaller than the level's matches do; the rows
// between are, in one picture, diagonal stripes of seven random colours
// (repeats 21 bytes apart under every filter), in the other one walk
// shifted a pixel a row (the same residues as the sampled rows, repeating a
// row back). Runs alone make such image data many times zlib's.
PixelPlane misleadingSamplesPlane(bool stripes)
{
    const int w = 1365, h = 768;
    PixelPlane plane(ChannelSet(0x1C), -1, ISize(w, h));
    std::vector<uint8_t> data(size_t(w) * size_t(h) * 3);
    Pelor::RandomGenerator random(41);
    // A walk of small steps, 0 to 255.
    const auto walk = [&](uint8_t* out, size_t n) {
        int v = 128;
        for (size_t i = 0; i < n; ++i) {
            const int step = int(random.next() % 5) - 2;
            v = std::clamp(v + step, 0, 255);
            out[i] = uint8_t(v);
        }
    };
    uint8_t colours[7][3];
    for (auto& colour : colours)
        for (uint8_t& v : colour)
            v = uint8_t(random.next());
    std::vector<uint8_t> shifted(size_t(w + h) * 3);
    walk(shifted.data(), shifted.size());
    for (int y = 0; y < h; ++y) {
        uint8_t* row = data.data() + size_t(y) * size_t(w) * 3;
        if (y % 16 == 0)
            walk(row, size_t(w) * 3);
        else if (stripes)
            for (int x = 0; x < w; ++x)
                std::copy(colours[(x + y) % 7], colours[(x + y) % 7] + 3, row + size_t(x) * 3);
        else
            std::copy(shifted.begin() + std::ptrdiff_t(y) * 3, shifted.begin() + std::ptrdiff_t(y + w) * 3, row);
    }
    Pelor::DataStorage::setData(plane, plane.rect(), data.data(), 0, PixelFormat(ChannelSet(0x1C), -1));
    return plane;
}

// Pictures whose sampled rows favour runs while the rest repeats at longer
// distances: their image data stays within a few per cent of zlib's one
// stream of the same filtered rows at the default level (runs alone gave
// several times it), the same file at one, three and eight workers, and
// ImageMagick (through libpng) and our reader decode the picture.
TEST(PngSave, PicturesWhoseSamplesMisleadStayWithinAFewPerCentOfZlib)
{
    Pelor::Test::coreApplication();
    const bool magick = !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
    if (!magick)
        std::printf("ImageMagick is not installed: its decode is skipped\n");
    for (const bool stripes : {true, false}) {
        const char* const what = stripes ? "stripes" : "a shifted walk";
        const PixelPlane plane = misleadingSamplesPlane(stripes);
        QByteArray reference = savedAtEveryWorkerCount(plane, -1, false, 6, what);
        ASSERT_FALSE(reference.isEmpty()) << what;
        const QByteArray idat = chunkData(reference, "IDAT");
        const std::vector<uint8_t> filtered = inflatedRows(idat, size_t(768) * (1 + size_t(1365) * 3));
        ASSERT_FALSE(filtered.empty()) << what;
        const size_t singleSize = zlibStreamSize(filtered, Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY);
        // The picture is what it claims: zlib's run-length deflate of the
        // same rows is several times the level's.
        EXPECT_GT(zlibStreamSize(filtered, Z_DEFAULT_COMPRESSION, Z_RLE), 5 * singleSize) << what;
        EXPECT_LE(double(idat.size()), 1.03 * double(singleSize))
            << what << ": " << idat.size() << " bytes against zlib's " << singleSize;

        std::vector<uint16_t> want = Png::planeRgba16(plane);
        for (size_t i = 3; i < want.size(); i += 4)
            want[i] = 65535;
        if (magick) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("misleading.png"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(reference);
            file.close();
            EXPECT_EQ(magickDecode(path), want) << what;
        }
        QBuffer back(&reference);
        back.open(QIODevice::ReadOnly);
        FileFormatPNG format;
        PixelPlane read;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&back, read, profile, noMetadata, nullptr, nullptr)) << what;
        EXPECT_EQ(Png::planeRgba16(read), want) << what;
    }
}

// Pictures made to bait the choice of runs (runs where 4 KiB samples of
// each piece fall, long repeats of black and white between), of three seeds,
// one piece and four: their image data stays within 5 % of zlib's one
// stream of the same filtered rows at the levels 6 and 7 (with samples
// judging the pieces, every piece took runs: 2.3 to 2.5 times it at 6), and
// is the same bytes at one, three and eight workers.
TEST(PngSave, PicturesMadeToBaitRunsStayWithinFivePerCentOfZlib)
{
    Pelor::Test::coreApplication();
    struct Case {
        int height;
        uint32_t seed;
    } cases[] = {{64, 1}, {64, 2}, {64, 3}, {256, 4}};
    const int w = 4095;
    for (const Case& c : cases) {
        // The sanitizer build: one picture of one piece and the one of four.
        if (Pelor::Test::kSanitized && (c.seed == 2 || c.seed == 3))
            continue;
        const std::vector<uint8_t> grey = Pelor::Test::runBaitGrey(w, c.height, c.seed);
        PixelPlane plane(ChannelSet(0x2), -1, ISize(w, c.height));
        Pelor::DataStorage::setData(plane, plane.rect(), grey.data(), 0, PixelFormat(ChannelSet(0x2), -1));
        for (const int level : {6, 7}) {
            const std::string what = std::to_string(w) + " x " + std::to_string(c.height) + ", seed " +
                                     std::to_string(c.seed) + ", level " + std::to_string(level);
            const QByteArray reference = savedAtEveryWorkerCount(plane, -1, false, level, what);
            ASSERT_FALSE(reference.isEmpty()) << what;
            const QByteArray idat = chunkData(reference, "IDAT");
            const std::vector<uint8_t> filtered = inflatedRows(idat, size_t(c.height) * (1 + size_t(w)));
            ASSERT_FALSE(filtered.empty()) << what;
            const size_t singleSize = zlibStreamSize(filtered, level, Z_DEFAULT_STRATEGY);
            // The picture is what it claims: zlib's run-length deflate of
            // the same rows is over twice the level's.
            EXPECT_GT(zlibStreamSize(filtered, level, Z_RLE), 2 * singleSize) << what;
            EXPECT_LE(double(idat.size()), 1.05 * double(singleSize))
                << what << ": " << idat.size() << " bytes against zlib's " << singleSize;
        }
    }
}

// Noise of two values and of more (to every byte value), dithers (of a
// smooth field and of a grey ramp), two-valued textures, tokens with noise
// in the alpha, repeats just past the deflate window, small tiles repeated
// and a photograph's grain, in every colour type at 8 and 16 bits
// (tests/fileformat/NoisePictures.h): at the levels 1 to 7, and at 8 or 9
// for every third picture, the image data is at most 1 % over zlib's one
// stream of the same filtered rows at the level (what compress2 makes of
// them), and the same bytes at one, three and eight workers at the default
// level and at 2. With the choice of runs of before, a dither of a grey
// ramp came to 1.035 of zlib's stream at 6 and a repeated 7 x 13 tile to
// 1.01 to 1.025 at every level.
TEST(PngSave, NoiseDithersTokensAndTilesStayWithinOnePerCentOfZlibAtEveryLevel)
{
    Pelor::Test::coreApplication();
    uint32_t seed = 40;
    int index = 0;
    for (const Pelor::Test::NoisePicture& picture : Pelor::Test::noisePictures()) {
        std::vector<int> levels{1, 2, 3, 4, 5, 6, 7};
        if (index % 6 == 0)
            levels.push_back(8);
        if (index % 6 == 3)
            levels.push_back(9);
        ++index;
        if (Pelor::Test::kSanitized)
            levels = {6};
        const std::vector<uint16_t> samples = Pelor::Test::noisePictureSamples(picture, ++seed);
        PixelPlane plane(ChannelSet(picture.set), picture.type, ISize(picture.width, picture.height));
        Pelor::DataStorage::setData(plane, plane.rect(), samples.data(), 0, PixelFormat(ChannelSet(picture.set), -2));
        const bool alpha = (picture.set & 0x2000) != 0;
        const size_t channels = (picture.set & 0x1C ? 3 : 1) + (alpha ? 1 : 0);
        const size_t rowsBytes =
            size_t(picture.height) * (1 + size_t(picture.width) * channels * (picture.type == -2 ? 2 : 1));
        std::string line = picture.name;
        for (const int level : levels) {
            const std::string what = std::string(picture.name) + ", level " + std::to_string(level);
            // The same bytes on any worker count: checked at the default
            // level and at 2 (whose pieces are judged by samples), the
            // others at eight workers.
            const QByteArray file = level == 6 || level == 2
                                        ? savedAtEveryWorkerCount(plane, picture.type, alpha, level, what)
                                        : savedAt(plane, picture.type, alpha, level, 8);
            ASSERT_FALSE(file.isEmpty()) << what;
            const std::vector<uint8_t> rows = inflatedRows(chunkData(file, "IDAT"), rowsBytes);
            ASSERT_FALSE(rows.empty()) << what << ": the image data inflates whole to the rows";
            const size_t single = zlibStreamSize(rows, level, Z_DEFAULT_STRATEGY);
            const size_t ours = size_t(chunkData(file, "IDAT").size());
            EXPECT_LE(double(ours), 1.01 * double(single)) << what << ": " << ours << " against zlib's " << single;
            char figure[64];
            std::snprintf(figure, sizeof figure, "  L%d %.4f", level, double(ours) / double(single));
            line += figure;
        }
        std::printf("%s\n", line.c_str());
    }
}

// A photograph's grain of 1024 x 400 RGB (image data of 1.2 MiB: a first
// piece of 1 MiB judged by samples) with a band of a repeated 7 x 13 tile
// over the rows 5 to 44, between the first two samples. The samples show
// runs plainly, but the whole piece's runs come out far from what they
// foretold, so the piece is parsed whole and takes the level: at 3, 6 and 7
// the image data stays within 1 % of zlib's one stream of the same rows,
// the same bytes at one, three and eight workers. Taking the samples' word
// alone, the band went out as runs: 1.05 to 1.11 of zlib's stream.
TEST(PngSave, APhotographWithABandOfRepeatsBetweenItsSamplesStaysWithinOnePerCentOfZlib)
{
    Pelor::Test::coreApplication();
    using Kind = Pelor::Test::NoisePicture::Kind;
    const int w = 1024, h = 400;
    const Pelor::Test::NoisePicture photo{"photo", Kind::Photo, 0x1C, -1, w, h};
    const Pelor::Test::NoisePicture tile{"tile", Kind::Tile, 0x1C, -1, w, h};
    std::vector<uint16_t> samples = Pelor::Test::noisePictureSamples(photo, 7);
    const std::vector<uint16_t> band = Pelor::Test::noisePictureSamples(tile, 8);
    const size_t row = size_t(w) * 3;
    std::copy(band.begin() + std::ptrdiff_t(5 * row), band.begin() + std::ptrdiff_t(45 * row),
              samples.begin() + std::ptrdiff_t(5 * row));
    PixelPlane plane(ChannelSet(0x1C), -1, ISize(w, h));
    Pelor::DataStorage::setData(plane, plane.rect(), samples.data(), 0, PixelFormat(ChannelSet(0x1C), -2));
    std::string line = "photograph with a band of repeats";
    for (const int level : {3, 6, 7}) {
        const std::string what = "level " + std::to_string(level);
        const QByteArray file = savedAtEveryWorkerCount(plane, -1, false, level, what);
        ASSERT_FALSE(file.isEmpty()) << what;
        const QByteArray idat = chunkData(file, "IDAT");
        const std::vector<uint8_t> rows = inflatedRows(idat, size_t(h) * (1 + row));
        ASSERT_FALSE(rows.empty()) << what << ": the image data inflates whole to the rows";
        const size_t single = zlibStreamSize(rows, level, Z_DEFAULT_STRATEGY);
        EXPECT_LE(double(idat.size()), 1.01 * double(single)) << what << ": " << idat.size() << " against " << single;
        char figure[64];
        std::snprintf(figure, sizeof figure, "  L%d %.4f", level, double(idat.size()) / double(single));
        line += figure;
    }
    std::printf("%s\n", line.c_str());
}

// A watercolour painting's rows (a crop of the program's painting of the
// rocket photo, tests/data/paintings): at every level 1 to 9 the image data
// is at most 1 % over zlib's one stream of the same filtered rows at the
// level, and under it at 1 to 7, where the pieces take runs. At 8 and 9 the
// level finds the repeats of the paper's grain that the quick parse of the
// choice misses: zlib's run-length stream is more than 5 % over the level's
// there, and with the margins of before the pieces took runs and came to
// 1.055 and 1.089 of zlib's stream.
TEST(PngSave, APaintingsRowsStayWithinOnePerCentOfZlibAtEveryLevel)
{
    Pelor::Test::coreApplication();
    const std::string path = Pelor::Test::dataFile("paintings/watercolour-rocket-crop.png").string();
    const QImage image = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(image.isNull());
    const int w = image.width(), h = image.height();
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels.data() + size_t(y) * size_t(w) * 3, image.constScanLine(y), size_t(w) * 3);
    PixelPlane plane(ChannelSet(0x1C), -1, ISize(w, h));
    Pelor::DataStorage::setData(plane, plane.rect(), pixels.data(), 0, PixelFormat(ChannelSet(0x1C), -1));
    const size_t rowsBytes = size_t(h) * (1 + size_t(w) * 3);
    std::string line = "watercolour crop";
    for (int level = 1; level <= 9; ++level) {
        const std::string what = "level " + std::to_string(level);
        const QByteArray file = savedAt(plane, -1, false, level, 3);
        const QByteArray idat = chunkData(file, "IDAT");
        const std::vector<uint8_t> rows = inflatedRows(idat, rowsBytes);
        ASSERT_FALSE(rows.empty()) << what << ": the image data inflates whole to the rows";
        const size_t single = zlibStreamSize(rows, level, Z_DEFAULT_STRATEGY);
        EXPECT_LE(double(idat.size()), 1.01 * double(single)) << what << ": " << idat.size() << " against " << single;
        if (level <= 7) {
            EXPECT_LT(size_t(idat.size()), single) << what;
        }
        if (level >= 8) {
            EXPECT_GT(double(zlibStreamSize(rows, level, Z_RLE)), 1.05 * double(single)) << what << ": what it claims";
        }
        char figure[64];
        std::snprintf(figure, sizeof figure, "  L%d %.4f", level, double(idat.size()) / double(single));
        line += figure;
    }
    std::printf("%s\n", line.c_str());
}

// Every level 0 to 9 writes image data that zlib inflates to the filtered
// rows: stored at level 0, at most 1 % over zlib's one stream of the rows
// at the level otherwise, and under it at the levels 1 to 9, where the
// painted half's first piece (of 1 MiB) takes runs. pngcheck passes each
// file, and Python's zlib and Pillow read each to the plane's pixels, as
// does our reader.
TEST(PngSave, EveryLevelWritesAStreamThatOtherReadersRead)
{
    Pelor::Test::coreApplication();
    const int w = 1024, h = 768;
    const PixelPlane plane = strokesOverTilesPlane(w, h);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 3);
    Pelor::DataStorage::getData(plane, plane.rect(), pixels.data(), 0, PixelFormat(ChannelSet(0x1C), -1));
    const size_t rowsBytes = size_t(h) * (1 + size_t(w) * 3);
    QTemporaryDir dir;
    QStringList paths;
    for (int level = 0; level <= 9; ++level) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        FileFormatPNG format;
        FileSaveOptionsPtr options = job(format, plane, -1, false, false, false, &buffer);
        dynamic_cast<FileSaveOptionsPNG*>(options.get())->m_compression = level;
        ASSERT_TRUE(format.Save(options, nullptr)) << "level " << level;

        const QByteArray idat = chunkData(bytes, "IDAT");
        std::vector<uint8_t> filtered(rowsBytes + 1);
        uLongf produced = uLongf(filtered.size());
        uLong used = uLong(idat.size());
        ASSERT_EQ(uncompress2(filtered.data(), &produced, reinterpret_cast<const Bytef*>(idat.constData()), &used),
                  Z_OK) << "level " << level;
        EXPECT_EQ(produced, rowsBytes) << "level " << level;
        if (level == 0) {
            EXPECT_GT(size_t(idat.size()), rowsBytes) << "stored";
        } else {
            std::vector<uint8_t> single(compressBound(produced));
            uLongf singleSize = uLongf(single.size());
            ASSERT_EQ(compress2(single.data(), &singleSize, filtered.data(), produced, level), Z_OK);
            EXPECT_LE(double(idat.size()), 1.01 * double(singleSize)) << "level " << level;
            EXPECT_LT(uLongf(idat.size()), singleSize) << "level " << level;
        }

        QBuffer back(&bytes);
        back.open(QIODevice::ReadOnly);
        PixelPlane read;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&back, read, profile, noMetadata, nullptr, nullptr)) << "level " << level;
        EXPECT_EQ(Png::planeRgba16(read), Png::planeRgba16(plane)) << "level " << level;

        paths << dir.filePath(QStringLiteral("level%1.png").arg(level));
        QFile file(paths.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    if (QStandardPaths::findExecutable(QStringLiteral("pngcheck")).isEmpty()) {
        std::printf("pngcheck is not installed: its check is skipped\n");
    } else {
        QProcess check;
        check.start(QStringLiteral("pngcheck"), QStringList{QStringLiteral("-q")} + paths);
        ASSERT_TRUE(check.waitForFinished(60000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }

    // Python's zlib inflates each file's joined image data to the rows, and
    // Pillow decodes each to the pixels given on its standard input.
    const QString script = QStringLiteral(R"(import sys, struct, zlib
from PIL import Image
want = sys.stdin.buffer.read()
for path in %1:
    data = open(path, 'rb').read()
    at, idat = 8, b''
    while at < len(data):
        n, = struct.unpack('>I', data[at:at + 4])
        if data[at + 4:at + 8] == b'IDAT':
            idat += data[at + 8:at + 8 + n]
        at += 12 + n
    rows = len(zlib.decompress(idat))
    image = Image.open(path)
    print(path[-10:], rows, image.mode, image.tobytes() == want)
)");
    QStringList quoted;
    for (const QString& path : paths)
        quoted << QLatin1Char('\'') + path + QLatin1Char('\'');
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(
        script.arg(QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QLatin1Char(']')),
        QByteArray(reinterpret_cast<const char*>(pixels.data()), int(pixels.size())), {QStringLiteral("PIL")});
    if (!run.skipReason.isEmpty()) {
        std::printf("%s: Python's check is skipped\n", qPrintable(run.skipReason));
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QStringList want;
    for (const QString& path : paths)
        want << QStringLiteral("%1 %2 RGB True").arg(path.right(10)).arg(rowsBytes);
    EXPECT_EQ(QString::fromUtf8(run.output).trimmed(), want.join(QLatin1Char('\n')));
}

TEST(PngSave, ChunkOrderResolutionAndRefusedModels)
{
    Pelor::Test::coreApplication();
    FileFormatPNG format;
    const PixelPlane plane = patternPlane(0x201C, -1, 5, 3);
    for (bool resolution : {false, true}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(format.Save(job(format, plane, -1, false, false, resolution, &buffer), nullptr));
        std::vector<std::string> want = {"IHDR", "tEXt"};
        if (resolution)
            want.push_back("pHYs");
        want.insert(want.end(), {"IDAT", "IEND"});
        EXPECT_EQ(chunkTypes(bytes), want);
        EXPECT_EQ(bytes.mid(25, 1).at(0), 2) << "colour type";
        EXPECT_TRUE(bytes.contains(QByteArray("Software\0PELOR Canvora", 21)));
        if (resolution) {
            const int at = bytes.indexOf("pHYs");
            EXPECT_EQ(qFromBigEndian<uint32_t>(bytes.constData() + at + 4), 2835u); // 72 dpi
            EXPECT_EQ(bytes.at(at + 12), 1);
        }
        EXPECT_TRUE(bytes.endsWith(QByteArray("\0\0\0\0IEND\xAE\x42\x60\x82", 12)));
    }
    EXPECT_EQ(FileFormatPNG::PixelsPerMetre(300.0), 11811u);
    EXPECT_EQ(FileFormatPNG::PixelsPerMetre(std::nan("")), 0u);

    // CMYK and Lab planes are not written at all.
    for (uint32_t set : {0x1E0u, 0xE00u}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_FALSE(format.Save(job(format, PixelPlane(ChannelSet(set), -1, ISize(4, 4)), -1, true, false, false,
                                     &buffer),
                                 nullptr));
        EXPECT_TRUE(bytes.isEmpty());
    }
    // A device that refuses writes fails the save with the write error.
    QBuffer closed;
    EXPECT_FALSE(format.Save(job(format, plane, -1, true, false, false, &closed), nullptr));
    EXPECT_EQ(format.m_error, "Write error!");
}

TEST(PngSave, EmbeddedProfileRoundTrips)
{
    Pelor::Test::coreApplication();
    QFile source(Png::dataDir() + "/iccp-t2-d8.png");
    FileFormatPNG format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&source, plane, profile, noMetadata, nullptr, nullptr));
    ASSERT_TRUE(profile);
    plane.setProfile(profile);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(format.Save(job(format, plane, -1, true, false, false, &buffer), nullptr));
    const int at = bytes.indexOf("iCCP");
    ASSERT_GT(at, 0);
    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    PngFileStruct png(&buffer);
    png.ReadStructure();
    cProfile::ptr_t read;
    png.ReadProfile(read);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->colorSpace, profile->colorSpace);
    const QString* desc = read->Tag<QString>(0x64657363u);
    const QString* original = profile->Tag<QString>(0x64657363u);
    ASSERT_TRUE(desc && original);
    EXPECT_EQ(*desc, *original);
    EXPECT_EQ(bytes.mid(at + 4, original->size()), original->toLatin1().left(79));

    // The iCCP profile name made of the profile's description by PNG's
    // keyword rules (Latin-1 bytes 32 to 126 and 161 to 255, no leading,
    // trailing or consecutive spaces, 1 to 79 bytes), as libpng's writer
    // makes it: before, the description's bytes went out as they were, and
    // pngcheck called the saved file's name an error (leading, trailing
    // spaces, control characters). Each expected name is derived by hand
    // from those rules; pngcheck passes every saved file.
    const struct {
        QString description;
        QByteArray name;
    } cases[] = {
        {QStringLiteral("ProPhoto RGB"), "ProPhoto RGB"},
        {QStringLiteral(" ProPhoto  RGB "), "ProPhoto RGB"},
        {QStringLiteral("ProPhoto\x01RGB\n"), "ProPhoto RGB"},
        {QStringLiteral("ProPhoto\tRGB\u00a0v2"), "ProPhoto RGB v2"},
        {QStringLiteral("caf\u00e9 \u00ff"), "caf\xe9 \xff"},
        {QStringLiteral("\u0421\u0443\u043c\u0456\u0441\u043d\u0438\u0439 \u0437 Adobe RGB"), "???????? ? Adobe RGB"},
        {QString::fromLatin1("Gray\0tail", 9), "Gray"},
        {QString(100, QLatin1Char('a')), QByteArray(79, 'a')},
        {QString(78, QLatin1Char('x')) + QStringLiteral("  y"), QByteArray(78, 'x')},
        {QStringLiteral("  \n "), "P"},
        {QString(), "P"},
    };
    const bool withPngcheck = !QStandardPaths::findExecutable(QStringLiteral("pngcheck")).isEmpty();
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        cProfile::ptr_t named(new cProfile(*profile));
        named->SetText(0x64657363u, c.description);
        plane.setProfile(named);
        QByteArray saved;
        QBuffer out(&saved);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(format.Save(job(format, plane, -1, true, false, false, &out), nullptr));
        const int nameAt = saved.indexOf("iCCP") + 4;
        ASSERT_GT(nameAt, 4);
        EXPECT_EQ(saved.mid(nameAt, saved.indexOf('\0', nameAt) - nameAt), c.name);
        if (withPngcheck) {
            const QString path = dir.filePath(QStringLiteral("named.png"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(saved);
            file.close();
            QProcess check;
            check.start(QStringLiteral("pngcheck"), {QStringLiteral("-v"), path});
            ASSERT_TRUE(check.waitForFinished(30000));
            EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
        }
    }
    if (!withPngcheck)
        GTEST_SKIP() << "pngcheck is needed to check the saved names";
}

TEST(PngChunkStream, WritesAndReadsIdatFraming)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    PngFileStruct writer(&buffer);
    const QByteArray first(16384, 'a');
    const QByteArray second(100, 'b');
    writer.WriteBytes(first.constData(), first.size());
    EXPECT_TRUE(bytes.isEmpty()) << "16384 bytes stay buffered";
    writer.WriteBytes(second.constData(), second.size());
    ASSERT_EQ(bytes.size(), 12 + 16484);
    EXPECT_EQ(qFromBigEndian<uint32_t>(bytes.constData()), 16484u);
    const QByteArray typed = bytes.mid(4, 4 + 16484);
    EXPECT_EQ(qFromBigEndian<uint32_t>(bytes.constData() + 8 + 16484),
              uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));

    // Reading: chunks with a zero-length one and another chunk between them
    // come back as one stream; the damaged chunk fails when its last byte is
    // delivered, not before.
    const QByteArray file = Png::signature() + Png::ihdr(1, 1, 8, 0) + Png::chunk("IDAT", "abc") +
                            Png::chunk("IDAT", "") + Png::chunk("tEXt", "x\0y") + Png::chunk("IDAT", "defg") +
                            Png::chunk("IEND", {});
    QBuffer in;
    in.setData(file);
    in.open(QIODevice::ReadOnly);
    PngFileStruct reader(&in);
    reader.ReadStructure();
    char got[16] = {};
    EXPECT_EQ(reader.ReadBytes(got, 5), 5);
    EXPECT_EQ(reader.ReadBytes(got + 5, 10), 2);
    EXPECT_EQ(QByteArray(got, 7), "abcdefg");
    EXPECT_EQ(reader.ReadBytes(got, 4), 0);

    QByteArray damaged = file;
    damaged[damaged.indexOf("defg") + 1] = 'X';
    QBuffer bad;
    bad.setData(damaged);
    bad.open(QIODevice::ReadOnly);
    PngFileStruct badReader(&bad);
    badReader.ReadStructure();
    EXPECT_EQ(badReader.ReadBytes(got, 5), 5);
    EXPECT_THROW(badReader.ReadBytes(got, 2), Pelor::Document::FileFormat::FileFormatError);

    // Chunk data cut short by the end of the device ends the stream.
    QBuffer cut;
    cut.setData(file.left(file.indexOf("defg") + 2));
    cut.open(QIODevice::ReadOnly);
    PngFileStruct cutReader(&cut);
    cutReader.m_idat = {uint64_t(file.indexOf("defg") - 8)};
    EXPECT_EQ(cutReader.ReadBytes(got, 4), 2);
    EXPECT_EQ(cutReader.ReadBytes(got, 4), 0);
}

// The entropy of a candidate in double precision (the oracle).
double entropy(const std::vector<uint8_t>& candidate)
{
    std::map<int, int> counts;
    for (size_t i = 1; i < candidate.size(); ++i)
        ++counts[candidate[i]];
    double h = 0;
    for (auto [value, k] : counts) {
        const double p = double(k) / double(candidate.size());
        h -= p * std::log(p);
    }
    return h;
}

TEST(PngZipCodec, ChoosesTheFilterOfSmallestEntropy)
{
    std::array<std::vector<uint8_t>, 5> candidates;
    std::vector<uint8_t> ramp(100);
    for (int i = 0; i < 100; ++i)
        ramp[size_t(i)] = uint8_t(i);
    // Up and Paeth both give zeros; the lower type wins.
    EXPECT_EQ(PngZipCodec::ChooseFilter(ramp.data(), 100, ramp, 1, candidates)[0], 2);
    // A first row: only None and Sub compete; Sub gives 0 and 99 ones.
    EXPECT_EQ(PngZipCodec::ChooseFilter(ramp.data(), 100, {}, 1, candidates)[0], 1);
    const std::vector<uint8_t> constant(50, 7);
    EXPECT_EQ(PngZipCodec::ChooseFilter(constant.data(), 50, constant, 1, candidates)[0], 0);

    // Random rows: the choice is the smallest double-precision entropy
    // (single precision may tie where double does not; skip near ties).
    Pelor::RandomGenerator random(1);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> previous(64), row(64);
        for (size_t i = 0; i < 64; ++i) {
            previous[i] = uint8_t(random.next() % 8 * 16);
            row[i] = uint8_t(previous[i] + random.next() % 3 + (i % 4) * 5);
        }
        const int chosen = PngZipCodec::ChooseFilter(row.data(), 64, previous, 3, candidates)[0];
        std::vector<double> h;
        for (const auto& candidate : candidates)
            h.push_back(entropy(candidate));
        const double best = *std::min_element(h.begin(), h.end());
        EXPECT_LT(h[size_t(chosen)] - best, 1e-5) << "trial " << trial;
    }
}

// The filter rule written out here from the PNG filter definitions: the five
// filtered rows (type byte first), the single-precision entropy of each over
// the byte values in order, the first smallest wins.
std::vector<uint8_t> referenceFilter(const std::vector<uint8_t>& row, const std::vector<uint8_t>& previous, int d,
                                     int t)
{
    std::vector<uint8_t> out{uint8_t(t)};
    for (size_t i = 0; i < row.size(); ++i) {
        const int x = row[i];
        const int a = i >= size_t(d) ? row[i - size_t(d)] : 0;
        const int b = previous.empty() ? 0 : previous[i];
        const int c = previous.empty() || i < size_t(d) ? 0 : previous[i - size_t(d)];
        int predicted = 0;
        if (t == 1)
            predicted = a;
        else if (t == 2)
            predicted = b;
        else if (t == 3)
            predicted = (a + b) / 2;
        else if (t == 4) {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        out.push_back(uint8_t(x - predicted));
    }
    return out;
}

std::vector<uint8_t> referenceFilteredRow(const std::vector<uint8_t>& row, const std::vector<uint8_t>& previous,
                                          int d)
{
    const size_t n = row.size();
    const int kinds = previous.empty() ? 2 : 5;
    std::vector<uint8_t> best;
    float bestH = 0;
    for (int t = 0; t < kinds; ++t) {
        const std::vector<uint8_t> out = referenceFilter(row, previous, d, t);
        uint32_t counts[256] = {};
        for (size_t i = 1; i < out.size(); ++i)
            ++counts[out[i]];
        float h = 0.0f;
        for (uint32_t k : counts)
            if (k != 0) {
                const float p = float(k) / float(n + 1);
                h += -p * std::log(p);
            }
        if (t == 0 || h < bestH) {
            bestH = h;
            best = out;
        }
    }
    return best;
}

// The vector paths a row's filters and counts take: thirty-two bytes at a
// time where the processor has AVX2, sixteen where it is hidden, and the
// scalar loops alone.
enum class VectorPath { Wide, Narrow, Scalar };

const char* vectorPathName(VectorPath path)
{
    return path == VectorPath::Wide ? "AVX2 where the processor has it"
           : path == VectorPath::Narrow ? "AVX2 hidden"
                                        : "scalar";
}

// Rows of varied pixels, on every vector path: every filter's bytes, for
// every pixel size and for widths around both vector lengths (16 and 32
// bytes), are the definitions', and the chosen row is the rule's.
TEST(PngZipCodec, VariedRowsGetTheFiltersOfTheDefinitionsOnEveryPath)
{
    std::array<std::vector<uint8_t>, 5> candidates;
    Pelor::RandomGenerator random(5);
    int cases = 0;
    for (const VectorPath path : {VectorPath::Wide, VectorPath::Narrow, VectorPath::Scalar}) {
        const Pelor::DataStorage::Simd::ScalarOnlyScope forced;
        const Pelor::DataStorage::Simd::Avx2HiddenScope hidden;
        Pelor::DataStorage::Simd::setScalarOnly(path == VectorPath::Scalar);
        Pelor::DataStorage::Simd::setAvx2Hidden(path != VectorPath::Wide);
        for (int d : {1, 2, 3, 4, 6, 8})
            for (size_t n : {size_t(1), size_t(d), size_t(15), size_t(16), size_t(17), size_t(31), size_t(32),
                             size_t(33), size_t(63), size_t(64), size_t(65), size_t(100), size_t(257)})
                for (const bool first : {false, true}) {
                    std::vector<uint8_t> row(n), previous(first ? 0 : n);
                    // Wide swings, so that Paeth's three choices all occur.
                    for (uint8_t& v : row)
                        v = uint8_t(random.next() % 256);
                    for (uint8_t& v : previous)
                        v = uint8_t(random.next() % 256);
                    const std::vector<uint8_t>& chosen =
                        PngZipCodec::ChooseFilter(row.data(), int32_t(n), previous, d, candidates);
                    const std::vector<uint8_t> want = referenceFilteredRow(row, previous, d);
                    ASSERT_EQ(std::vector<uint8_t>(chosen.begin(), chosen.begin() + std::ptrdiff_t(n + 1)), want)
                        << vectorPathName(path) << ", pixel size " << d << ", " << n << " bytes";
                    // A row of one pixel takes the shortcut of alike
                    // pixels, which writes the winner's bytes alone.
                    for (int t = 0; n > size_t(d) && t < (first ? 2 : 5); ++t)
                        EXPECT_EQ(std::vector<uint8_t>(candidates[size_t(t)].begin(),
                                                       candidates[size_t(t)].begin() + std::ptrdiff_t(n + 1)),
                                  referenceFilter(row, previous, d, t))
                            << vectorPathName(path) << ", type " << t << ", pixel size " << d << ", " << n
                            << " bytes";
                    ++cases;
                }
    }
    EXPECT_EQ(cases, 3 * 6 * 13 * 2);
}

// Rows whose samples are alike column by column (a grey picture stored as
// RGB, grey with its own alpha, 16-bit samples of 8-bit values) have their
// counts taken from one column of each run of alike ones: for every pixel
// size, width and previous row (none, alike the same way, varied) the
// chosen row is the rule's.
TEST(PngZipCodec, RowsOfAlikeSamplesGetTheFilterOfTheFullRule)
{
    std::array<std::vector<uint8_t>, 5> candidates;
    Pelor::RandomGenerator random(9);
    int cases = 0;
    for (int d : {2, 3, 4, 6, 8})
        for (int pixels : {1, 2, 5, 17, 100})
            for (int trial = 0; trial < 6; ++trial) {
                const size_t n = size_t(d) * size_t(pixels);
                // The sample's bytes (2 for pixels of 6 and 8 bytes); the
                // columns from it on repeat the one a sample before, all of
                // them (mode 0) or all but the last sample's (mode 1, an
                // alpha), or none (mode 2).
                const size_t k = d >= 6 ? 2 : 1;
                const auto make = [&](int mode) {
                    std::vector<uint8_t> out(n);
                    for (size_t i = 0; i < n; ++i) {
                        const size_t c = i % size_t(d);
                        const bool copies = c >= k && mode != 2 && !(mode == 1 && c + k >= size_t(d));
                        out[i] = copies ? out[i - k]
                                        : trial % 2 == 0 ? uint8_t(random.next() % 3 * 100) : uint8_t(random.next() % 256);
                    }
                    return out;
                };
                for (int mode : {0, 1})
                    for (int above : {-1, 0, 1, 2}) {
                        const std::vector<uint8_t> row = make(mode);
                        const std::vector<uint8_t> previous = above < 0 ? std::vector<uint8_t>() : make(above);
                        const std::vector<uint8_t>& chosen =
                            PngZipCodec::ChooseFilter(row.data(), int32_t(n), previous, d, candidates);
                        ASSERT_EQ(std::vector<uint8_t>(chosen.begin(), chosen.begin() + std::ptrdiff_t(n + 1)),
                                  referenceFilteredRow(row, previous, d))
                            << "pixel size " << d << ", " << pixels << " pixels, mode " << mode << ", above "
                            << above;
                        ++cases;
                    }
            }
    EXPECT_EQ(cases, 5 * 5 * 6 * 2 * 4);
}

// Rows whose pixels are all alike (an empty canvas, a flat background) take
// a shortcut through the filter choice: for every pixel size, width and
// previous row (none, alike pixels, varied pixels) the type and every byte
// equal the rule's.
TEST(PngZipCodec, RowsOfAlikePixelsGetTheFilterAndBytesOfTheFullRule)
{
    std::array<std::vector<uint8_t>, 5> candidates;
    Pelor::RandomGenerator random(3);
    int cases = 0;
    for (int d : {1, 2, 3, 4, 6, 8})
        for (int pixels : {1, 2, 3, 17, 64, 500})
            for (int trial = 0; trial < 12; ++trial) {
                const size_t n = size_t(d) * size_t(pixels);
                // Pixel values from a small set, so that filters tie often.
                const auto pixel = [&](std::vector<uint8_t>& out) {
                    std::vector<uint8_t> px(static_cast<size_t>(d), uint8_t(0));
                    for (uint8_t& v : px)
                        v = trial % 3 == 0 ? uint8_t(random.next() % 3 * 128) : uint8_t(random.next() % 256);
                    out.resize(n);
                    for (size_t i = 0; i < n; ++i)
                        out[i] = px[i % size_t(d)];
                };
                std::vector<uint8_t> row, previous;
                pixel(row);
                if (trial % 4 == 1) {
                    pixel(previous);
                } else if (trial % 4 == 2) {
                    previous.resize(n);
                    for (uint8_t& v : previous)
                        v = uint8_t(random.next() % 256);
                } else if (trial % 4 == 3) {
                    previous = row;
                }
                const std::vector<uint8_t>& chosen =
                    PngZipCodec::ChooseFilter(row.data(), int32_t(n), previous, d, candidates);
                ASSERT_EQ(std::vector<uint8_t>(chosen.begin(), chosen.begin() + std::ptrdiff_t(n + 1)),
                          referenceFilteredRow(row, previous, d))
                    << "pixel size " << d << ", " << pixels << " pixels, trial " << trial;
                ++cases;
            }
    EXPECT_EQ(cases, 6 * 6 * 12);
}

// Rows of a pattern repeated along them (a tile of 2 to 40 pixels, the
// previous row repeating with the same tile, with a tile that fits the
// row's some times over, with another or not at all, or no previous row)
// take the shortcut through the filter choice that rows of alike pixels
// take: the type and every byte equal the rule's, and of the five filtered
// rows only the winner's is left written out where both rows repeat (rows
// of 16 bytes or more).
TEST(PngZipCodec, RowsOfARepeatedTileGetTheFilterAndBytesOfTheFullRule)
{
    Pelor::RandomGenerator random(11);
    int cases = 0, shortcuts = 0;
    for (int d : {1, 3, 4, 6, 8})
        for (int tile : {2, 3, 7, 13, 40})
            for (int pixels : {tile * 4, tile * 4 + 1, tile * 9 + 5, 700})
                for (int trial = 0; trial < 6; ++trial) {
                    const size_t n = size_t(d) * size_t(pixels);
                    // A tile of `width` pixels laid from the row's start;
                    // values from a small set, so that filters tie often.
                    const auto tiled = [&](int width) {
                        std::vector<uint8_t> px(size_t(d) * size_t(width));
                        for (uint8_t& v : px)
                            v = trial % 2 == 0 ? uint8_t(random.next() % 3 * 100) : uint8_t(random.next() % 256);
                        std::vector<uint8_t> out(n);
                        for (size_t i = 0; i < n; ++i)
                            out[i] = px[i % px.size()];
                        return out;
                    };
                    const std::vector<uint8_t> row = tiled(tile);
                    std::vector<uint8_t> previous;
                    bool repeats = true;
                    switch (trial) {
                    case 0:
                    case 1:
                        previous = tiled(tile);
                        break;
                    case 2:
                        previous = tiled(tile * 2);
                        repeats = pixels >= tile * 8;
                        break;
                    case 3:
                        previous = tiled(tile + 1);
                        repeats = false;
                        break;
                    case 4:
                        previous.resize(n);
                        for (uint8_t& v : previous)
                            v = uint8_t(random.next() % 256);
                        repeats = false;
                        break;
                    default:
                        break;
                    }
                    std::array<std::vector<uint8_t>, 5> candidates;
                    const std::vector<uint8_t>& chosen =
                        PngZipCodec::ChooseFilter(row.data(), int32_t(n), previous, d, candidates);
                    const std::string what = "pixel size " + std::to_string(d) + ", tile " + std::to_string(tile) +
                                             ", " + std::to_string(pixels) + " pixels, trial " + std::to_string(trial);
                    ASSERT_EQ(std::vector<uint8_t>(chosen.begin(), chosen.begin() + std::ptrdiff_t(n + 1)),
                              referenceFilteredRow(row, previous, d))
                        << what;
                    size_t written = 0;
                    for (const std::vector<uint8_t>& c : candidates)
                        written += c.size();
                    if (repeats && n >= 16) {
                        EXPECT_EQ(written, n + 1) << what << ": one filtered row";
                        ++shortcuts;
                    }
                    ++cases;
                }
    EXPECT_EQ(cases, 5 * 5 * 4 * 6);
    EXPECT_GT(shortcuts, cases / 3);
}

// A canvas of a gigapixel is rows of alike pixels: each row's filter is
// chosen from one pixel, so a row costs what storing it costs, where the
// five filters and their entropies over every byte took seconds. The work
// is counted in the bytes the choice writes: one filtered row (the winner's)
// for such a row, five for a row of varied pixels, whatever the machine's
// speed. Through the codec, the rows of a wide canvas deflate to what the
// rule's filtered rows inflate from.
TEST(PngZipCodec, AlikePixelRowsOfAHugeCanvasAreFilteredOnce)
{
    const int width = 16384, rows = 8;
    std::vector<uint8_t> alike(size_t(width) * 4);
    for (size_t i = 0; i < alike.size(); ++i)
        alike[i] = uint8_t(i % 4 == 3 ? 0 : 255);
    std::vector<uint8_t> varied(alike.size());
    Pelor::RandomGenerator random(7);
    for (uint8_t& v : varied)
        v = uint8_t(random.next() % 256);
    const auto bytesWritten = [](const std::array<std::vector<uint8_t>, 5>& candidates) {
        size_t n = 0;
        for (const std::vector<uint8_t>& c : candidates)
            n += c.size();
        return n;
    };
    const size_t n = alike.size();
    for (const bool withPrevious : {false, true}) {
        SCOPED_TRACE(withPrevious ? "after a row of alike pixels" : "first row");
        const std::vector<uint8_t> previous = withPrevious ? alike : std::vector<uint8_t>();
        std::array<std::vector<uint8_t>, 5> candidates;
        PngZipCodec::ChooseFilter(alike.data(), int32_t(n), previous, 4, candidates);
        EXPECT_EQ(bytesWritten(candidates), n + 1) << "one filtered row";
        std::array<std::vector<uint8_t>, 5> full;
        PngZipCodec::ChooseFilter(varied.data(), int32_t(n), previous, 4, full);
        EXPECT_EQ(bytesWritten(full), (withPrevious ? 5 : 2) * (n + 1)) << "every filter over every byte";
    }

    QByteArray bytes;
    {
        QBuffer sink(&bytes);
        sink.open(QIODevice::WriteOnly);
        using Pelor::Document::FileFormat::BaseReadWrite;
        BaseReadWrite stream(&sink, BaseReadWrite::kBigEndian);
        PngZipCodec codec(&stream, 4, 0, 0);
        int64_t written = 0;
        for (int y = 0; y < rows; ++y)
            written += codec.EncodeBytes(alike.data(), int32_t(n));
        written += codec.Finish();
        EXPECT_EQ(written, bytes.size());
    }
    std::vector<uint8_t> inflated(size_t(rows) * (n + 1) + 1);
    uLongf size = uLongf(inflated.size());
    const auto* deflated = reinterpret_cast<const Bytef*>(bytes.constData());
    ASSERT_EQ(uncompress(inflated.data(), &size, deflated, uLong(bytes.size())), Z_OK);
    ASSERT_EQ(size, uLongf(rows) * (n + 1));
    std::vector<uint8_t> previous;
    for (int y = 0; y < rows; ++y) {
        const std::vector<uint8_t> expected = referenceFilteredRow(alike, previous, 4);
        const auto at = inflated.begin() + std::ptrdiff_t(y) * std::ptrdiff_t(n + 1);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), at)) << "row " << y;
        previous = alike;
    }
}

// The samples as a row's bytes in the host's order (16-bit values as the
// host orders their bytes, else their low bytes) and as the file orders them.
void rowBytes(const std::vector<uint16_t>& v, bool sixteen, std::vector<uint8_t>& host, std::vector<uint8_t>& file)
{
    for (const uint16_t value : v) {
        if (sixteen) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
            host.insert(host.end(), bytes, bytes + 2);
            file.push_back(uint8_t(value >> 8));
            file.push_back(uint8_t(value & 0xFF));
        } else {
            host.push_back(uint8_t(value));
            file.push_back(uint8_t(value));
        }
    }
}

// The rows (host: as given, 16-bit values in the host's order; file: as the
// file orders their bytes) given to a codec of `channels` samples a pixel
// at the level, the first alone where `firstAlone`, then in calls of the
// counts of rows: the stream inflates to the rule's filtered rows, one row
// after another.
void expectRowsInCallsGiveTheRulesRows(const std::vector<std::vector<uint8_t>>& host,
                                       const std::vector<std::vector<uint8_t>>& file, int channels, bool sixteen,
                                       int level, bool firstAlone, const std::vector<int>& counts)
{
    using Pelor::Document::FileFormat::BaseReadWrite;
    const int rows = int(host.size());
    const size_t n = file[0].size();
    const size_t values = sixteen ? n / 2 : n;
    QByteArray bytes;
    {
        QBuffer sink(&bytes);
        sink.open(QIODevice::WriteOnly);
        BaseReadWrite stream(&sink, BaseReadWrite::kBigEndian);
        PngZipCodec codec(&stream, channels, 0, level);
        int64_t written = 0;
        int y = 0;
        if (firstAlone) {
            written += sixteen ? codec.EncodeU16(reinterpret_cast<const uint16_t*>(host[0].data()), int32_t(values))
                               : codec.EncodeBytes(host[0].data(), int32_t(values));
            y = 1;
        }
        for (const int count : counts) {
            std::vector<uint8_t> batch;
            for (int k = 0; k < count; ++k)
                batch.insert(batch.end(), host[size_t(y + k)].begin(), host[size_t(y + k)].end());
            written += codec.EncodeRows(batch.data(), count, int32_t(values), sixteen);
            y += count;
        }
        ASSERT_EQ(y, rows);
        written += codec.Finish();
        EXPECT_EQ(written, bytes.size());
    }
    std::vector<uint8_t> inflated(size_t(rows) * (n + 1) + 1);
    uLongf size = uLongf(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &size, reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size())),
              Z_OK);
    ASSERT_EQ(size, uLongf(rows) * (n + 1));
    std::vector<uint8_t> previous;
    for (int y = 0; y < rows; ++y) {
        const std::vector<uint8_t> expected =
            referenceFilteredRow(file[size_t(y)], previous, sixteen ? 2 * channels : channels);
        const auto at = inflated.begin() + std::ptrdiff_t(y) * std::ptrdiff_t(n + 1);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), at)) << "row " << y;
        previous = file[size_t(y)];
    }
}

// Rows given to the codec many at a time, whose filters it chooses side by
// side on the job pool, deflate to what the rule's filtered rows inflate
// from, one row after another across the calls, for 8-bit and 16-bit rows
// (the 16-bit values in the host's order, filtered big-endian) and for a
// first call that follows a row given alone.
TEST(PngZipCodec, RowsGivenManyAtATimeAreFilteredAsOneAfterAnother)
{
    const int channels = 3, width = 61, rows = 40;
    Pelor::RandomGenerator random(11);
    for (const bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        const size_t values = size_t(width) * channels;
        // Varied rows, rows of alike pixels and smooth rows, each in host
        // order and as the file orders its bytes.
        std::vector<std::vector<uint8_t>> host(rows), file(rows);
        for (int y = 0; y < rows; ++y) {
            std::vector<uint16_t> v(values);
            for (size_t i = 0; i < values; ++i) {
                const uint32_t r = random.next();
                v[i] = y % 3 == 0 ? uint16_t(r) : y % 3 == 1 ? uint16_t(1000 * (i % channels) + y) : uint16_t(i * 97 + y * 13);
                if (!sixteen)
                    v[i] &= 0xFF;
            }
            rowBytes(v, sixteen, host[size_t(y)], file[size_t(y)]);
        }
        expectRowsInCallsGiveTheRulesRows(host, file, channels, sixteen, 6, true, {1, 3, 7, 2, rows - 14});
    }
}

// Rows of few values (dithers, two-valued noise, line art, as grey, as
// grey stored as RGB, as 16-bit samples) given many at a time: each row's
// candidates are counted by compares where they hold the values of the row
// before's. Rows whose values stay, lose one, gain one in the middle or in
// the last byte, or are more than the compares take, of lengths under,
// at and past both vector lengths (16 and 32 bytes) and past 255 times
// each, deflate from the rule's filtered rows, with AVX2 where the
// processor has it and hidden.
TEST(PngZipCodec, FewValuedRowsGivenManyAtATimeGetTheRulesFilters)
{
    const int rows = 30;
    Pelor::RandomGenerator random(29);
    // (The two values of a row come in shares that grow row by row, so
    // that some rows' candidates come close to each other.)
    int cases = 0;
    for (const VectorPath path : {VectorPath::Wide, VectorPath::Narrow}) {
        for (const int channels : {1, 3})
            for (const int width : {21, 64, 65, 77, 100, 1500})
                for (const bool sixteen : {false, true}) {
                    const Pelor::DataStorage::Simd::Avx2HiddenScope hidden;
                    Pelor::DataStorage::Simd::setAvx2Hidden(path != VectorPath::Wide);
                    SCOPED_TRACE(testing::Message() << vectorPathName(path) << ", " << channels << " channels, "
                                                    << width << " pixels, " << (sixteen ? "16-bit" : "8-bit"));
                    const size_t values = size_t(width) * size_t(channels);
                    std::vector<std::vector<uint8_t>> host(rows), file(rows);
                    for (int y = 0; y < rows; ++y) {
                        // The values of the row: two, the same two, the two and
                        // another in the last nine samples alone (past the last
                        // bytes compared sixteen or thirty-two at once, in most
                        // widths), three (one new), one of them, a dozen.
                        const int kind = y % 6;
                        std::vector<uint16_t> v(values);
                        for (size_t i = 0; i < values; ++i) {
                            const uint32_t r = random.next();
                            uint16_t value = kind == 4   ? 0
                                             : kind == 3 ? uint16_t(r % 3 * 127)
                                             : kind == 5 ? uint16_t(r % 12 * 20)
                                                         : uint16_t(r % 100 < uint32_t(5 + y * 3) ? 255 : 0);
                            // Grey stored as RGB on every other row.
                            if (channels == 3 && y % 2 == 0 && i % 3 != 0)
                                value = v[i - i % 3];
                            if (kind == 2 && i + 9 >= values)
                                value = 7;
                            v[i] = sixteen ? uint16_t(value * 257) : value;
                        }
                        rowBytes(v, sixteen, host[size_t(y)], file[size_t(y)]);
                    }
                    expectRowsInCallsGiveTheRulesRows(host, file, channels, sixteen, 1, false, {7, 1, rows - 8});
                    ++cases;
                }
    }
    EXPECT_EQ(cases, 2 * 2 * 6 * 2);
}

// Rows that repeat along themselves (alike pixels, tiles of 2 to 40 pixels,
// in rows that hold the tile 4 to some hundred times, with a part of it
// left at the end or not), under a row of the same tile, of another or of
// varied bytes, given many at a time: the check value of each such row is
// made from its period's, and zlib's inflate of the stream (which checks
// it) gives the rule's filtered rows, 8-bit and 16-bit.
TEST(PngZipCodec, RepeatingRowsGivenManyAtATimeKeepTheStreamsCheckValue)
{
    Pelor::RandomGenerator random(41);
    int cases = 0;
    for (const int channels : {1, 3, 4})
        for (const bool sixteen : {false, true})
            for (const int tile : {1, 2, 7, 13, 40})
                for (const int pixels : {tile * 4, tile * 4 + 1, tile * 9 + 5, 700, 1601}) {
                    SCOPED_TRACE(testing::Message() << channels << " channels, " << (sixteen ? "16-bit" : "8-bit")
                                                    << ", tile " << tile << ", " << pixels << " pixels");
                    const size_t values = size_t(pixels) * size_t(channels);
                    const int rows = 12;
                    std::vector<std::vector<uint8_t>> host(rows), file(rows);
                    for (int y = 0; y < rows; ++y) {
                        // Two rows of one tile, one of another tile, one of
                        // varied samples, by turns.
                        const int width = y % 4 == 2 ? tile + 1 : tile;
                        std::vector<uint16_t> px(size_t(width) * size_t(channels));
                        for (uint16_t& v : px)
                            v = uint16_t(random.next() % (y % 2 == 0 ? 3u : 65536u) * (y % 2 == 0 ? 20000u : 1u));
                        std::vector<uint16_t> v(values);
                        for (size_t i = 0; i < values; ++i)
                            v[i] = y % 4 == 3 ? uint16_t(random.next()) : px[i % px.size()];
                        if (!sixteen)
                            for (uint16_t& x : v)
                                x &= 0xFF;
                        rowBytes(v, sixteen, host[size_t(y)], file[size_t(y)]);
                    }
                    expectRowsInCallsGiveTheRulesRows(host, file, channels, sixteen, 6, false, {5, 1, rows - 6});
                    ++cases;
                }
    EXPECT_EQ(cases, 3 * 2 * 5 * 5);
}

TEST(PngZipCodec, FinishWithoutRowsWritesNothing)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    PngFileStruct png(&buffer);
    PngZipCodec codec(&png, 1, 0, 6);
    EXPECT_EQ(codec.Finish(), 0);
    EXPECT_EQ(codec.Finish(), 0);
    EXPECT_TRUE(bytes.isEmpty());
}

} // namespace
