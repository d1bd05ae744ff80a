// The Huffman code tree against a canonical-code generator written here,
// and the TIFF JPEG codec: quality tables, streams of libjpeg's cjpeg
// decoded like djpeg (chroma replicated), our encoder's streams decoded by
// djpeg and by our decoder, the refusals of frames the decoder does not
// take, edge pixels repeated into the padding, and old-style streams
// against djpeg and libtiff.

#include "tests/fileformat/codecs/TiffCodecTestSupport.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"

#include "fileformat/codecs/HuffmanTree.h"
#include "fileformat/codecs/TiffJpegCodec.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/tiff/TiffFileStruct.h"
#include "tests/common/SourceTree.h"
#include "tests/common/TestApplication.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

// Names of this file, apart from those of the files it is compiled with.
namespace TiffJpegCodecTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using namespace Pelor::Document::FileFormat::Codecs;
using namespace Pelor::Test::TiffCodecs;
using Bytes = std::vector<uint8_t>;

const uint8_t kDcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// A symbol from a bit string, as the codec decodes (first eight bits by the
// table, then bit by bit); -1 for an invalid code.
int decode(const HuffmanTreeData& table, const std::string& bits)
{
    std::string padded = bits + std::string(16, '0');
    int index = 0;
    for (int i = 0; i < 8; ++i)
        index = index << 1 | (padded[size_t(i)] - '0');
    const auto& entry = table.entries[size_t(index)];
    if (entry.length != 0)
        return entry.value;
    const HuffmanNode* node = entry.node;
    size_t at = 8;
    if (!node)
        return -1;
    while (!node->IsLeaf()) {
        node = node->child[padded[at++] - '0'].get();
        if (!node)
            return -1;
    }
    return node->value;
}

TEST(HuffmanTree, TheStandardLuminanceDcTable)
{
    const auto table = MakeHuffmanTable(kDcCounts, kDcValues);
    const auto expectRange = [&](int from, int to, int length, int value) {
        for (int i = from; i <= to; ++i) {
            EXPECT_EQ(table->entries[size_t(i)].length, length) << i;
            EXPECT_EQ(table->entries[size_t(i)].value, value) << i;
        }
    };
    expectRange(0x00, 0x3F, 2, 0);
    expectRange(0x40, 0x5F, 3, 1);
    expectRange(0x60, 0x7F, 3, 2);
    expectRange(0x80, 0x9F, 3, 3);
    expectRange(0xA0, 0xBF, 3, 4);
    expectRange(0xC0, 0xDF, 3, 5);
    expectRange(0xE0, 0xEF, 4, 6);
    expectRange(0xF0, 0xF7, 5, 7);
    expectRange(0xF8, 0xFB, 6, 8);
    expectRange(0xFC, 0xFD, 7, 9);
    EXPECT_EQ(table->entries[0xFE].length, 0);
    EXPECT_EQ(table->entries[0xFF].length, 0);
    EXPECT_EQ(decode(*table, "11111110"), 10);
    EXPECT_EQ(decode(*table, "111111110"), 11);
    EXPECT_EQ(decode(*table, "111111111"), -1);
}

TEST(HuffmanTree, CodesThatDoNotFitGiveAnEmptyTable)
{
    const uint8_t one[16] = {1};
    const uint8_t v5[1] = {5};
    const auto single = MakeHuffmanTable(one, v5);
    EXPECT_EQ(single->entries[0x00].length, 1);
    EXPECT_EQ(single->entries[0x7F].value, 5);
    EXPECT_EQ(single->entries[0x80].length, 0);
    EXPECT_EQ(single->entries[0x80].node, single->root.get());
    const uint8_t two[16] = {2};
    const uint8_t v59[2] = {5, 9};
    const auto pair = MakeHuffmanTable(two, v59);
    EXPECT_EQ(pair->entries[0x00].value, 5);
    EXPECT_EQ(pair->entries[0xFF].value, 9);
    EXPECT_EQ(pair->entries[0xFF].length, 1);
    const uint8_t three[16] = {3};
    const uint8_t v[3] = {1, 2, 3};
    const uint8_t none[16] = {};
    for (const auto& table : {MakeHuffmanTable(three, v), MakeHuffmanTable(none, v)})
        for (const auto& entry : table->entries) {
            EXPECT_EQ(entry.node, nullptr);
            EXPECT_EQ(entry.length, 0);
        }
}

TEST(HuffmanTree, EveryCanonicalCodeDecodesToItsValue)
{
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        // Counts that fit: Kraft's sum stays below 1.
        uint8_t counts[16] = {};
        double kraft = 0;
        int total = 0;
        for (int length = 1; length <= 16 && total < 200; ++length) {
            const int room = int(std::floor((1.0 - kraft) * double(1 << length))) - 1;
            const int n = room > 0 ? int(random() % uint32_t(std::min(room, 40) + 1)) : 0;
            counts[length - 1] = uint8_t(n);
            kraft += n / double(1 << length);
            total += n;
        }
        std::vector<uint8_t> values(static_cast<size_t>(total));
        for (int i = 0; i < total; ++i)
            values[size_t(i)] = uint8_t(random());
        const auto table = MakeHuffmanTable(counts, values.data());
        // T.81 Annex C: consecutive codes within a length, doubled between.
        uint32_t code = 0;
        int k = 0;
        for (int length = 1; length <= 16; ++length) {
            for (int i = 0; i < counts[length - 1]; ++i, ++code, ++k) {
                std::string bits;
                for (int b = length - 1; b >= 0; --b)
                    bits += char('0' + ((code >> b) & 1));
                ASSERT_EQ(decode(*table, bits), values[size_t(k)]) << bits;
            }
            code <<= 1;
        }
    }
}

TEST(TiffJpegCodec, QualityScalesTheAnnexKTables)
{
    CodecFile file;
    file.tiff.colorKind = 1;
    const auto tablesAt = [&](int quality) {
        TiffJpegCodec codec(&file.tiff, quality);
        return std::make_pair(codec.quantTables[0], codec.quantTables[1]);
    };
    const auto [lum50, chrom50] = tablesAt(50);
    EXPECT_EQ(lum50[0], 16);
    EXPECT_EQ(lum50[1], 11);  // zigzag 1 = natural 1
    EXPECT_EQ(lum50[2], 12);  // zigzag 2 = natural 8
    EXPECT_EQ(chrom50[63], 99);
    for (uint16_t q : tablesAt(100).first)
        EXPECT_EQ(q, 1);
    EXPECT_EQ(tablesAt(75).first[0], 8);
    for (uint16_t q : tablesAt(0).first)
        EXPECT_LE(q, 255);
    EXPECT_EQ(tablesAt(0).first[63], 255);
    // Gray JPEGTables still hold both quantisation tables and four Huffman tables.
    TiffJpegCodec gray(&file.tiff, 90);
    const QByteArray tables = gray.MakeJpegTables();
    EXPECT_EQ(tables.count(QByteArray("\xFF\xDB", 2)), 2);
    EXPECT_EQ(tables.count(QByteArray("\xFF\xC4", 2)), 4);
    EXPECT_TRUE(tables.startsWith(QByteArray("\xFF\xD8", 2)));
    EXPECT_TRUE(tables.endsWith(QByteArray("\xFF\xD9", 2)));
}

// Pictures with edges, in 8-bit interleaved samples.
Bytes picture(int w, int h, int n, int seed)
{
    Bytes out(size_t(w) * h * n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                out[(size_t(y) * w + x) * n + c] =
                    uint8_t(std::clamp(128.0 + 90.0 * std::sin((x + seed) / (4.0 + c)) * std::cos(y / 6.0) +
                                           (x > w / 2 ? 20 * c : -15),
                                       0.0, 255.0));
    return out;
}

// Our decode of one stream at the start of the bytes.
Bytes decodeStream(const QByteArray& stream, const QByteArray& tables, int w, int h, int n, uint32_t photometric)
{
    Geometry g;
    g.width = uint32_t(w);
    g.rows = uint32_t(h);
    g.samplesPerPixel = uint32_t(n);
    CodecFile file(stream, g);
    file.tiff.photometric = photometric;
    if (tables.isEmpty())
        file.install<TiffJpegCodec>();
    else
        file.install<TiffJpegCodec>(tables);
    file.rewind();
    Bytes out(size_t(w) * h * n);
    EXPECT_EQ(file.tiff.DecodeBytes(out.data(), int32_t(out.size())), int64_t(out.size()));
    return out;
}

int largestDifference(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

double psnr(const Bytes& a, const Bytes& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// djpeg's decode of a complete stream with its floating-point inverse DCT,
// which ours is: the chroma upsampled as libjpeg does by default (its
// interpolating "fancy" upsampling, as libtiff has libjpeg decode JPEG
// pages), or repeated (-nosmooth), as libtiff reads old-style JPEG raw.
enum class Chroma { Interpolated, Repeated };

Bytes djpeg(const QByteArray& stream, const QString& folder, int& w, int& h, Chroma chroma = Chroma::Interpolated)
{
    const QString path = folder + QStringLiteral("/stream.jpg");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(stream);
    file.close();
    QByteArray out;
    QStringList options{QStringLiteral("-dct"), QStringLiteral("float"), QStringLiteral("-pnm"), path};
    if (chroma == Chroma::Repeated)
        options.prepend(QStringLiteral("-nosmooth"));
    if (!Pelor::Test::Tiff::runTool(QStringLiteral("djpeg"), options, &out))
        return {};
    const QList<QByteArray> fields = out.split('\n');
    int at = 0, line = 0;
    QList<QByteArray> header;
    while (header.size() < 4 && line < fields.size()) {
        for (const QByteArray& word : fields[line].simplified().split(' '))
            if (!word.isEmpty())
                header << word;
        at += fields[line].size() + 1;
        ++line;
    }
    w = header[1].toInt();
    h = header[2].toInt();
    return Bytes(out.begin() + at, out.end());
}

TEST(TiffJpegCodec, StreamsOfCjpegDecodeLikeDjpeg)
{
    using Pelor::Test::Tiff::haveTool;
    if (!haveTool("cjpeg") || !haveTool("djpeg"))
        GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are needed";
    QTemporaryDir folder;
    // The chroma interpolated across MCUs and MCU rows, the picture's edges
    // repeated; a chroma row of at most two samples under 2 x 1 or 2 x 2
    // sampling is repeated, as libjpeg repeats it.
    const struct {
        const char* name;
        QStringList options;
        int components;
        int w = 45;
        int h = 29;
    } cases[] = {{"4:2:0", {"-sample", "2x2"}, 3},
                 {"4:2:2", {"-sample", "2x1"}, 3},
                 {"4:4:0", {"-sample", "1x2"}, 3},
                 {"4:4:4", {"-sample", "1x1"}, 3},
                 {"4:1:1", {"-sample", "4x1"}, 3},
                 {"4:2:0, 4 pixels wide", {"-sample", "2x2"}, 3, 4, 29},
                 {"4:2:2, 5 pixels wide", {"-sample", "2x1"}, 3, 5, 9},
                 {"4:2:0, one row", {"-sample", "2x2"}, 3, 37, 1},
                 {"restarts", {"-sample", "2x2", "-restart", "1B"}, 3},
                 {"restarts every row", {"-restart", "1"}, 3},
                 {"gray", {"-grayscale"}, 1},
                 {"quality 30", {"-quality", "30", "-sample", "2x2"}, 3},
                 {"optimised", {"-optimize", "-sample", "2x2"}, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.w, h = c.h;
        const Bytes rgb = picture(w, h, 3, 0);
        const QString ppm = folder.filePath(QStringLiteral("in.ppm"));
        QFile file(ppm);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("P6\n") + QByteArray::number(w) + " " + QByteArray::number(h) + "\n255\n");
        file.write(reinterpret_cast<const char*>(rgb.data()), qint64(rgb.size()));
        file.close();
        QByteArray stream;
        ASSERT_TRUE(Pelor::Test::Tiff::runTool(QStringLiteral("cjpeg"), c.options + QStringList{ppm}, &stream));
        int dw = 0, dh = 0;
        const Bytes reference = djpeg(stream, folder.path(), dw, dh);
        ASSERT_EQ(dw, w);
        ASSERT_EQ(dh, h);
        const Bytes ours = decodeStream(stream, {}, w, h, c.components, c.components == 3 ? 6 : 1);
        EXPECT_LE(largestDifference(ours, reference), 2);
    }
}

// Saturated colours (every channel 0 or 255 in patches of 5 x 3 pixels,
// with grey edges between), whose decoded Y, Cb and Cr pass their range:
// djpeg holds each to it before the colour conversion, and so must we
// (before, up to 8 levels off djpeg at such pixels of 4:4:4 streams).
TEST(TiffJpegCodec, ColoursAtTheGamutsEdgeDecodeLikeDjpegWithinALevel)
{
    using Pelor::Test::Tiff::haveTool;
    if (!haveTool("cjpeg") || !haveTool("djpeg"))
        GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are needed";
    QTemporaryDir folder;
    const int w = 64, h = 48;
    Bytes rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int patch = (x / 5 + 3 * (y / 3)) % 8;
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * w + x) * 3 + c] = uint8_t(x % 5 == 4 ? 128 : (patch >> c & 1) * 255);
        }
    const QString ppm = folder.filePath(QStringLiteral("edge.ppm"));
    QFile file(ppm);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("P6\n") + QByteArray::number(w) + " " + QByteArray::number(h) + "\n255\n");
    file.write(reinterpret_cast<const char*>(rgb.data()), qint64(rgb.size()));
    file.close();
    for (const char* quality : {"75", "95"}) {
        SCOPED_TRACE(quality);
        QByteArray stream;
        ASSERT_TRUE(Pelor::Test::Tiff::runTool(QStringLiteral("cjpeg"),
                                               {QStringLiteral("-sample"), QStringLiteral("1x1"),
                                                QStringLiteral("-quality"), QLatin1String(quality), ppm},
                                               &stream));
        int dw = 0, dh = 0;
        const Bytes reference = djpeg(stream, folder.path(), dw, dh);
        ASSERT_EQ(dw, w);
        ASSERT_EQ(dh, h);
        EXPECT_LE(largestDifference(decodeStream(stream, {}, w, h, 3, 6), reference), 1);
    }
}

QByteArray encodeStrip(TiffJpegCodec& codec, CodecFile& file, const Bytes& samples, int h)
{
    const int64_t start = file.tiff.Pos();
    codec.BeginStrip(uint32_t(h));
    file.tiff.EncodeBytes(samples.data(), int32_t(samples.size()));
    codec.Finish();
    return file.data.mid(int(start));
}

TEST(TiffJpegCodec, OurStreamsDecodeInDjpegAndInOurDecoder)
{
    QTemporaryDir folder;
    const int w = 53, h = 21;
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        const int n = kind == 1 ? 1 : kind == 2 ? 3 : 4;
        Geometry g;
        g.width = w;
        g.rows = uint32_t(h);
        g.samplesPerPixel = uint32_t(n);
        CodecFile file({}, g);
        file.tiff.colorKind = kind;
        // CMYK is never subsampled (the subsampling is YCbCr's).
        file.tiff.yCbCrSubsampling = kind == 2 ? std::array<uint16_t, 2>{2, 2} : std::array<uint16_t, 2>{1, 1};
        auto codec = file.install<TiffJpegCodec>(95);
        const QByteArray tables = codec->MakeJpegTables();
        const Bytes samples = picture(w, h, n, 3);
        const QByteArray strip = encodeStrip(*codec, file, samples, h);
        ASSERT_TRUE(strip.endsWith(QByteArray("\xFF\xD9", 2)));
        const Bytes ours = decodeStream(strip, tables, w, h, n, kind == 2 ? 6 : kind == 3 ? 5 : 1);
        EXPECT_GT(psnr(ours, samples), 30.0);
        if (Pelor::Test::Tiff::haveTool("djpeg") && kind != 3) {
            int dw = 0, dh = 0;
            const QByteArray whole = QByteArray("\xFF\xD8", 2) + tables.mid(2, tables.size() - 4) + strip.mid(2);
            const Bytes reference = djpeg(whole, folder.path(), dw, dh);
            ASSERT_EQ(dw, w);
            ASSERT_EQ(dh, h);
            EXPECT_LE(largestDifference(ours, reference), 2);
        }
    }
}

TEST(TiffJpegCodec, PaddingRepeatsEdgePixelsWhateverTheBufferHeld)
{
    // A strip after a strip of other content encodes to the same bytes as
    // the strip alone: nothing of the earlier buffer reaches the file.
    Geometry g;
    g.width = 10;
    g.rows = 10;
    g.samplesPerPixel = 3;
    const Bytes small = picture(10, 10, 3, 5);
    CodecFile fresh({}, g);
    fresh.tiff.colorKind = 2;
    fresh.tiff.yCbCrSubsampling = {2, 2};
    auto alone = fresh.install<TiffJpegCodec>(80);
    const QByteArray expected = encodeStrip(*alone, fresh, small, 10);

    CodecFile reused({}, g);
    reused.tiff.colorKind = 2;
    reused.tiff.yCbCrSubsampling = {2, 2};
    auto codec = reused.install<TiffJpegCodec>(80);
    const Bytes noise = picture(10, 16, 3, 99);
    const QByteArray first = encodeStrip(*codec, reused, noise, 10);
    ASSERT_FALSE(first.contains(QByteArray(reinterpret_cast<const char*>(noise.data()), 30)));
    EXPECT_EQ(encodeStrip(*codec, reused, small, 10), expected);
}

QByteArray segment(int marker, const QByteArray& payload)
{
    QByteArray s;
    s.append(char(0xFF));
    s.append(char(marker));
    const int length = payload.size() + 2;
    s.append(char(length >> 8));
    s.append(char(length & 0xFF));
    return s + payload;
}

QByteArray frame(int marker, int precision, int height, int width, std::initializer_list<std::array<int, 3>> comps)
{
    QByteArray p;
    p.append(char(precision));
    p.append(char(height >> 8));
    p.append(char(height));
    p.append(char(width >> 8));
    p.append(char(width));
    p.append(char(comps.size()));
    for (const auto& c : comps) {
        p.append(char(c[0]));
        p.append(char(c[1]));
        p.append(char(c[2]));
    }
    return segment(marker, p);
}

// Reset reads the header: the text it refuses with, empty when taken.
QString refusal(const QByteArray& header, const QByteArray& tables, int width, int samples)
{
    Geometry g;
    g.width = uint32_t(width);
    g.rows = 8;
    g.samplesPerPixel = uint32_t(samples);
    CodecFile file(QByteArray("\xFF\xD8", 2) + header + QByteArray(64, '\0'), g);
    try {
        if (tables.isEmpty())
            file.install<TiffJpegCodec>();
        else
            file.install<TiffJpegCodec>(tables);
        file.rewind();
    } catch (const FileFormatError& e) {
        return e.m_message;
    }
    return QString();
}

TEST(TiffJpegCodec, FramesAndTablesTheDecoderDoesNotTakeAreRefused)
{
    CodecFile source;
    source.tiff.colorKind = 1;
    TiffJpegCodec writer(&source.tiff, 90);
    const QByteArray tables = writer.MakeJpegTables();
    const QByteArray scan1 = segment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    const QByteArray scan3 = segment(0xDA, QByteArray("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10));
    EXPECT_EQ(refusal(frame(0xC0, 8, 8, 16, {{1, 0x11, 0}}) + scan1, tables, 16, 1), QString());
    EXPECT_EQ(refusal(frame(0xC2, 8, 8, 16, {{1, 0x11, 0}}) + scan1, tables, 16, 1),
              QStringLiteral("Unsupported compression: progressive JPEG"));
    EXPECT_EQ(refusal(frame(0xC3, 8, 8, 16, {{1, 0x11, 0}}) + scan1, tables, 16, 1),
              QStringLiteral("Unsupported compression: lossless JPEG"));
    EXPECT_EQ(refusal(frame(0xC9, 8, 8, 16, {{1, 0x11, 0}}) + scan1, tables, 16, 1),
              QStringLiteral("Unsupported compression: arithmetic-coded JPEG"));
    // Two components, a zero factor, the luma not holding the largest factors,
    // a width other than the page's, a precision of 10: each refused with
    // what the frame holds against what the page asks.
    const struct {
        QByteArray frame;
        int samples;
        const char* error;
    } frames[] = {
        {frame(0xC0, 8, 8, 16, {{1, 0x11, 0}, {2, 0x11, 1}}), 1,
         "Damaged file! (a JPEG frame at 8 bits with a component count of 2: 1, 3 or 4 components at 8 or 12 bits "
         "are decoded)"},
        {frame(0xC0, 8, 8, 16, {{1, 0x01, 0}}), 1,
         "Damaged file! (component 1 of the JPEG frame samples 0 x 1: factors are 1 to 4)"},
        {frame(0xC0, 8, 8, 16, {{1, 0x11, 0}, {2, 0x22, 1}, {3, 0x11, 1}}), 3,
         "Damaged file! (component 2 of the JPEG frame samples 2 x 2: the decoder takes chroma sampled 1 x 1)"},
        {frame(0xC0, 8, 8, 24, {{1, 0x11, 0}}), 1,
         "Damaged file! (a JPEG frame of 24 x 8 pixels at 8 bits on a page whose strips are 16 pixels wide at 8 "
         "bits)"},
        {frame(0xC0, 10, 8, 16, {{1, 0x11, 0}}), 1,
         "Damaged file! (a JPEG frame at 10 bits with a component count of 1: 1, 3 or 4 components at 8 or 12 bits "
         "are decoded)"},
    };
    for (const auto& f : frames)
        EXPECT_EQ(refusal(f.frame + scan3, tables, 16, f.samples).toStdString(), f.error);
    // No tables at all.
    EXPECT_EQ(refusal(frame(0xC0, 8, 8, 16, {{1, 0x11, 0}}) + scan1, {}, 16, 1).toStdString(),
              "Damaged file! (component 1 of the JPEG scan takes quantisation table 0, which the stream never "
              "defines)");
    // No frame header on a page of two samples (gray and alpha): the
    // components come from the page, and two are refused like a frame of two
    // (before, the colour conversion read a third block that did not exist).
    const QByteArray scan2 = segment(0xDA, QByteArray("\x02\x01\x00\x02\x11\x00\x3F\x00", 8));
    EXPECT_EQ(refusal(scan2, tables, 16, 2).toStdString(),
              "Damaged file! (a JPEG stream with a component count of 2: 1, 3 or 4 components are decoded)");
    // A DHT whose counts ask for more values than it holds.
    QByteArray dht("\x00", 1);
    dht += QByteArray(15, '\0') + QByteArray(1, char(200));
    dht += QByteArray(10, '\x01');
    EXPECT_EQ(refusal(segment(0xC4, dht) + frame(0xC0, 8, 8, 16, {{1, 0x11, 0}}) + scan1, tables, 16, 1),
              QStringLiteral("Bad huff table (a Huffman table (DHT) counts 200 codes where 10 bytes follow: a table "
                             "holds at most 256)"));
}

TEST(TiffJpegCodec, ADcOnlyBlockIsMidGrayAndDataThatEndEarlyGiveTheRowsBefore)
{
    CodecFile source;
    source.tiff.colorKind = 1;
    TiffJpegCodec writer(&source.tiff, 90);
    const QByteArray tables = writer.MakeJpegTables();
    // DC difference 0 (code 00), end of block (1010): 0x28 then ones.
    const QByteArray header = frame(0xC0, 8, 16, 8, {{1, 0x11, 0}}) +
                              segment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    const QByteArray data("\x28\xAF\xFF\xD9", 4); // two blocks: 00 1010 | 00 1010, then 1-bits
    const Bytes rows = decodeStream(QByteArray("\xFF\xD8", 2) + header + data, tables, 8, 16, 1, 1);
    for (uint8_t v : rows)
        EXPECT_EQ(v, 128);
    Geometry g;
    g.width = 8;
    g.rows = 16;
    // The data end after the first block and the second block's DC code:
    // the first MCU row (8 rows) is delivered, the second block's end of
    // block is missing (the bit reader's zeros past the end give no code).
    CodecFile cut(QByteArray("\xFF\xD8", 2) + header + QByteArray("\x28", 1), g);
    cut.install<TiffJpegCodec>(tables);
    cut.rewind();
    Bytes out(128);
    EXPECT_EQ(cut.tiff.DecodeBytes(out.data(), 128), 64);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 64), Bytes(64, 128));
}

// An old-style JPEG strip (compression 6) of bare entropy-coded data that
// ends without EOI, its last codes in the last bytes of its byte count
// (tests/data/faults/ojpeg_raw_strip_q75.tif, 96 x 64, 4:2:0, the tables
// in JPEGQTables, JPEGDCTables and JPEGACTables): the bit reader pads past
// the count instead of failing, and the picture is djpeg's decode of the
// same data with the same tables in a stream of its own.
TEST(TiffJpegCodec, AnOldStyleStripThatEndsWithItsByteCountDecodesLikeDjpeg)
{
    using Pelor::Test::Tiff::haveTool;
    Pelor::Test::coreApplication();
    const QString path =
        QString::fromStdString(Pelor::Test::sourceFile("tests/data/faults/ojpeg_raw_strip_q75.tif").string());
    Pelor::DataStorage::PixelPlane plane;
    QString error;
    ASSERT_TRUE(Pelor::Test::Tiff::loadFile(path, plane, &error)) << error.toStdString();
    ASSERT_EQ(plane.size(), Pelor::ISize(96, 64));
    if (!haveTool("djpeg"))
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is needed";
    const QByteArray file = Pelor::Test::Tiff::readAll(path);
    QFile device(path);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    TiffFileStruct tiff(&device);
    ASSERT_TRUE(tiff.ReadTags(ContainerNode::Create()));
    ASSERT_EQ(tiff.jpegQTables.size(), 3u);
    ASSERT_EQ(tiff.stripOffsets.size(), 1u);
    const auto segment = [](uint8_t marker, const QByteArray& payload) {
        const int length = payload.size() + 2;
        return QByteArray("\xFF", 1) + char(marker) + char(length >> 8) + char(length & 0xFF) + payload;
    };
    QByteArray stream("\xFF\xD8", 2);
    for (int i = 0; i < 3; ++i)
        stream += segment(0xDB, char(i) + file.mid(int(tiff.jpegQTables[size_t(i)]), 64));
    const auto huffman = [&](uint32_t offset, int head) {
        const QByteArray counts = file.mid(int(offset), 16);
        int total = 0;
        for (char c : counts)
            total += uint8_t(c);
        return segment(0xC4, char(head) + counts + file.mid(int(offset) + 16, total));
    };
    for (int i = 0; i < 3; ++i)
        stream += huffman(tiff.jpegDCTables[size_t(i)], i) + huffman(tiff.jpegACTables[size_t(i)], 0x10 | i);
    stream += segment(0xC0, QByteArray("\x08\x00\x40\x00\x60\x03\x01\x22\x00\x02\x11\x01\x03\x11\x02", 15));
    stream += segment(0xDA, QByteArray("\x03\x01\x00\x02\x11\x03\x22\x00\x3F\x00", 10));
    stream += file.mid(int(tiff.stripOffsets[0]), int(tiff.stripByteCounts[0])) + QByteArray("\xFF\xD9", 2);
    QTemporaryDir folder;
    int w = 0, h = 0;
    const Bytes reference = djpeg(stream, folder.path(), w, h, Chroma::Repeated);
    ASSERT_EQ(w, 96);
    ASSERT_EQ(h, 64);
    Bytes ours(96 * 64 * 3);
    Pelor::DataStorage::getData(plane, plane.rect(), ours.data(), 96 * 3,
                                Pelor::DataStorage::PixelFormat({2, 3, 4}, -1));
    // Pixels with a sample at 0 or 255 are left out: libjpeg clamps Y, Cb
    // and Cr before the colour conversion, this codec clamps the colours
    // after it (there up to 9 apart).
    int compared = 0, worst = 0;
    for (size_t i = 0; i < ours.size(); i += 3) {
        bool clamped = false;
        for (size_t k = i; k < i + 3; ++k)
            clamped = clamped || ours[k] == 0 || ours[k] == 255 || reference[k] == 0 || reference[k] == 255;
        if (clamped)
            continue;
        ++compared;
        for (size_t k = i; k < i + 3; ++k)
            worst = std::max(worst, std::abs(int(ours[k]) - int(reference[k])));
    }
    EXPECT_GT(compared, 96 * 64 * 9 / 10);
    EXPECT_LE(worst, 2);
}

// Value `index` of a tag of the first directory of a little-endian TIFF
// file set to `value` (SHORT or LONG values, in the entry or apart).
void setTagValue(QByteArray& file, uint16_t tag, uint32_t index, uint32_t value)
{
    const auto u16 = [&](int at) { return uint32_t(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8); };
    const auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    const int ifd = int(u32(4));
    for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
        const int entry = ifd + 2 + 12 * int(i);
        if (u16(entry) != tag)
            continue;
        const uint32_t size = u16(entry + 2) == 3 ? 2 : 4;
        ASSERT_LT(index, u32(entry + 4));
        const int values = size * u32(entry + 4) <= 4 ? entry + 8 : int(u32(entry + 8));
        for (uint32_t b = 0; b < size; ++b)
            file[values + int(size * index + b)] = char((value >> (8 * b)) & 0xFF);
        return;
    }
    FAIL() << "no tag " << tag;
}

// Our decode of old-style JPEG against libtiff's: within a band of 8 rows
// to a mean of 1 and everywhere to 12 (libjpeg clamps Y, Cb and Cr before
// the colour conversion, this codec the colours after it).
void expectLikeLibtiff(const QImage& ours, const QImage& reference)
{
    ASSERT_EQ(ours.size(), reference.size());
    int worst = 0;
    for (int band = 0; band < ours.height(); band += 8) {
        int64_t sum = 0, samples = 0;
        for (int y = band; y < std::min(band + 8, ours.height()); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const QRgb p = ours.pixel(x, y), q = reference.pixel(x, y);
                for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                    sum += std::abs(d);
                    worst = std::max(worst, std::abs(d));
                    ++samples;
                }
            }
        EXPECT_LE(double(sum) / double(samples), 1.0) << "rows " << band << " to " << band + 7;
    }
    EXPECT_LE(worst, 12);
}

// Old-style JPEG decoded as libtiff's tiff2rgba decodes it, or refused as
// libtiff refuses it: libtiff's test picture, whose JPEGInterchangeFormat
// bytes hold the tables and the frame and whose first strip begins with
// the scan header (before, that strip was decoded as entropy-coded data and
// came out black), also with a YCbCrSubSampling of 4, 1 against the frame's
// 2, 1 (libtiff warns and takes the frame's; before, striped garbage); and
// the raw strip of ojpeg_raw_strip_q75.tif with JPEGQTables or
// JPEGDCTables offsets of 0 (a later one takes the table of the component
// before, as in libtiff; a first one has no table: refused, where before
// the bytes at offset 0 were taken for a table and gave garbage).
TEST(TiffJpegCodec, OldStyleStreamsDecodeAsLibtiffDecodesThem)
{
    using namespace Pelor::Test::Tiff;
    Pelor::Test::coreApplication();
    const auto source = [](const char* name) {
        return readAll(QString::fromStdString(Pelor::Test::sourceFile(std::string("tests/data/faults/") + name).string()));
    };
    const QByteArray chewey = source("ojpeg_chewey_subsamp21_multi_strip.tiff");
    const QByteArray q75 = source("ojpeg_raw_strip_q75.tif");
    const QByteArray studio = source("tiff_ojpeg_refbw_16_235.tif");
    ASSERT_FALSE(chewey.isEmpty());
    ASSERT_FALSE(q75.isEmpty());
    ASSERT_FALSE(studio.isEmpty());
    struct Change {
        uint16_t tag;
        uint32_t index;
        uint32_t value;
    };
    const struct {
        const char* what;
        const QByteArray& file;
        std::vector<Change> changes;
        const char* error; // empty: decodes as libtiff does
    } cases[] = {
        {"chewey as stored", chewey, {}, ""},
        {"chewey with YCbCrSubSampling 4, 1", chewey, {{530, 0, 4}}, ""},
        {"q75 as stored", q75, {}, ""},
        {"q75, the second quantisation table at offset 0", q75, {{519, 1, 0}}, ""},
        {"q75, the third DC table at offset 0", q75, {{520, 2, 0}}, ""},
        {"q75, every quantisation table at offset 0", q75, {{519, 0, 0}, {519, 1, 0}, {519, 2, 0}},
         "Missing JPEG tables: JPEGQTables points to offset 0"},
        {"q75, the first DC table at offset 0", q75, {{520, 0, 0}}, "Missing JPEG tables: JPEGDCTables points to offset 0"},
        {"q75, the first AC table at offset 0", q75, {{521, 0, 0}}, "Missing JPEG tables: JPEGACTables points to offset 0"},
        // A tile whose ReferenceBlackWhite is 16 to 235 (Y), 128 to 240
        // (Cb, Cr): libtiff expands the range (before, it was taken as full
        // range, 0.041 RMSE off).
        {"tiff_ojpeg_refbw_16_235.tif", studio, {}, ""},
    };
    const bool withLibtiff = haveTool("tiff2rgba") && !python().isEmpty();
    QTemporaryDir dir;
    std::map<std::string, QImage> decoded;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray file = c.file;
        for (const Change& change : c.changes)
            setTagValue(file, change.tag, change.index, change.value);
        const QString path = writeFile(dir, QStringLiteral("ojpeg.tif"), file);
        Pelor::DataStorage::PixelPlane plane;
        QString error;
        const bool loaded = loadFile(path, plane, &error);
        EXPECT_EQ(loaded ? std::string() : error.toStdString(), c.error);
        if (loaded)
            decoded[c.what] = rgbaOf(plane);
        if (!withLibtiff)
            continue;
        const QImage reference = libtiffDecode(path, dir);
        EXPECT_EQ(reference.isNull(), !loaded);
        if (!loaded || reference.isNull())
            continue;
        expectLikeLibtiff(decoded[c.what], reference);
    }
    // The tag's subsampling does not change what the data decode to.
    ASSERT_TRUE(decoded.count("chewey as stored") && decoded.count("chewey with YCbCrSubSampling 4, 1"));
    EXPECT_EQ(decoded["chewey as stored"], decoded["chewey with YCbCrSubSampling 4, 1"]);
    if (!withLibtiff)
        GTEST_SKIP() << "python3 with tifffile and tiff2rgba (libtiff-tools) are needed to compare with libtiff";
}

// Old-style JPEG whose JPEGInterchangeFormat bytes hold the whole stream,
// its one strip pointing inside it: libtiff reads the strip's data from
// those bytes (the strip's own only follow them), and so do we. Before, the
// strip was decoded as bare entropy-coded data from its offset ("Read
// error!" for libtiff's smallliz picture). The cases: that picture (a 160 x
// 160 lizard; Pillow reads it alike), and streams of cjpeg, with and
// without restarts. (libtiff decodes the strips after the first from their
// own offsets, as we do: it cannot be the oracle of a stream whole in
// those bytes over several strips.)
TEST(TiffJpegCodec, AStreamWholeInTheInterchangeBytesDecodesAsLibtiffDecodesIt)
{
    using namespace Pelor::Test::Tiff;
    Pelor::Test::coreApplication();
    const auto source = [](const char* name) {
        return readAll(QString::fromStdString(Pelor::Test::sourceFile(std::string("tests/data/faults/") + name).string()));
    };
    QTemporaryDir dir;
    // A cjpeg stream of a 24 x 32 picture, 2 x 2 subsampled, as the
    // JPEGInterchangeFormat bytes of a page in one strip.
    const auto page = [&](const QStringList& options) {
        const int w = 24, h = 32;
        const Bytes rgb = picture(w, h, 3, 3);
        const QString ppm = dir.filePath(QStringLiteral("in.ppm"));
        QFile file(ppm);
        if (!file.open(QIODevice::WriteOnly))
            return QByteArray();
        file.write(QByteArray("P6\n") + QByteArray::number(w) + " " + QByteArray::number(h) + "\n255\n");
        file.write(reinterpret_cast<const char*>(rgb.data()), qint64(rgb.size()));
        file.close();
        QByteArray stream;
        if (!runTool(QStringLiteral("cjpeg"), QStringList{"-sample", "2x2"} + options + QStringList{ppm}, &stream))
            return QByteArray();
        // The strip points inside the stream's data, as in libtiff's
        // picture.
        const uint32_t size = uint32_t(stream.size());
        return TinyTiff().build({TinyIfd{uint32_t(w), uint32_t(h), stream,
                                         {{259, 3, {6}}, {262, 3, {6}}, {277, 3, {3}}, {258, 3, {8, 8, 8}},
                                          {530, 3, {2, 2}}, {273, 4, {8 + size / 2}}, {279, 4, {size / 4}},
                                          {513, 4, {8}}, {514, 4, {size}}},
                                         {}}});
    };
    if (!haveTool("cjpeg"))
        GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is needed";
    const struct {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"tiff_ojpeg_whole_stream_in_jif.tif", source("tiff_ojpeg_whole_stream_in_jif.tif")},
        {"cjpeg's stream", page({})},
        {"cjpeg's stream, a restart every MCU row", page({"-restart", "1"})},
        {"cjpeg's stream, one MCU between restarts", page({"-restart", "1B"})},
    };
    const bool withLibtiff = haveTool("tiff2rgba") && !python().isEmpty();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.isEmpty());
        const QString path = writeFile(dir, QStringLiteral("ojpeg.tif"), c.file);
        Pelor::DataStorage::PixelPlane plane;
        QString error;
        ASSERT_TRUE(loadFile(path, plane, &error)) << error.toStdString();
        if (!withLibtiff)
            continue;
        const QImage reference = libtiffDecode(path, dir);
        ASSERT_FALSE(reference.isNull());
        expectLikeLibtiff(rgbaOf(plane), reference);
    }
    if (!withLibtiff)
        GTEST_SKIP() << "python3 with tifffile and tiff2rgba (libtiff-tools) are needed to compare with libtiff";
}

} // namespace

} // namespace TiffJpegCodecTestFile
