// WebP: fixtures written by cwebp decoded exactly like dwebp (both run
// libwebp), image information and thumbnails, foreign files, and saves of
// RGB, RGBA, gray and CMYK planes read back by our reader and by dwebp (when
// installed): lossless saves keep every sample and take the quality as
// cwebp's -lossless -q does (its files, byte for byte), planes without alpha
// save opaque, the profile travels in an "ICCP" chunk of RGB planes only.

#include "fileformat/webp/FileFormatWebp.h"

#include "cmm/manager/ManagerProfile.h"
#include "cmm/planes/Thumbnail.h"
#include "fileformat/core/FileSaveOptionsWebp.h"
#include "tests/common/ResidentPython.h"
#include "tests/common/TestApplication.h"
#include "tests/fileformat/JpegTestSupport.h"

#include <QBuffer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::CMM::cProfile;
using Pelor::DataStorage::PixelPlane;
using Pelor::ISize;
namespace J = Pelor::Test::Jpeg;

class WebpFixture : public ::testing::TestWithParam<J::Fixture> {};

TEST_P(WebpFixture, DecodesLikeDwebp)
{
    Pelor::Test::coreApplication();
    const J::Fixture& f = GetParam();
    QFile file(J::fixturePath(f.name));
    FileFormatWebp format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    QImage preview;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&file, plane, profile, noMetadata, &preview, nullptr)) << format.m_error.toStdString();
    ASSERT_EQ(plane.size(), ISize(f.width, f.height));
    EXPECT_EQ(plane.presentChannels(Pelor::DataStorage::ChannelSet(0x3FFFE)).bits(), 0x201Cu);
    EXPECT_EQ(J::planeBytes(plane, 0x201C), J::reference(f));
    EXPECT_FALSE(preview.isNull());

    ImageInfo info;
    ASSERT_TRUE(format.GetImageInfo(&file, info));
    EXPECT_EQ(ISize(info.width, info.height), ISize(f.width, f.height));
    EXPECT_EQ(info.channels, f.name.find("alpha") != std::string::npos ? 4 : 3);
    EXPECT_EQ(info.colorModel, 2);
    EXPECT_EQ(format.GetThumbnailSizes(&file), QList<ISize>{ISize(f.width, f.height)});
    QImage thumbnail;
    ASSERT_TRUE(format.LoadThumbnail(&file, thumbnail, 8, nullptr));
    EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), 8);
    EXPECT_FALSE(format.LoadThumbnail(&file, thumbnail, 0, nullptr));
    EXPECT_FALSE(format.LoadThumbnail(&file, thumbnail, -3, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Files, WebpFixture, ::testing::ValuesIn(J::manifest(".webp")), [](const auto& info) {
    std::string name = info.param.name.substr(0, info.param.name.rfind('.'));
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// libwebp's file of RGBA samples, lossy at the quality or lossless, of the
// RGB alone without alpha; `size` is 0 when the encoder fails. The caller
// frees `encoded` with WebPFree.
size_t webpEncoded(const std::vector<uint8_t>& rgba, int w, int h, bool alpha, bool lossless, float quality,
                   uint8_t** encoded)
{
    if (alpha)
        return lossless ? WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, encoded)
                        : WebPEncodeRGBA(rgba.data(), w, h, w * 4, quality, encoded);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < size_t(w) * h; ++i)
        std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    return lossless ? WebPEncodeLosslessRGB(rgb.data(), w, h, w * 3, encoded)
                    : WebPEncodeRGB(rgb.data(), w, h, w * 3, quality, encoded);
}

// Pictures large enough that the decoder gets its bitstream in many pieces
// and hands over many bands: the plane holds what a one-call decode by
// libwebp gives, lossy and lossless, with and without alpha.
TEST(WebpRead, LargePicturesLoadAsTheLibraryDecodesThemInOneCall)
{
    Pelor::Test::coreApplication();
    const int w = 517, h = 389;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    uint32_t state = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 255 / w + (state >> 28));
            p[1] = uint8_t(y * 255 / h);
            p[2] = uint8_t(state >> 24);
            p[3] = uint8_t(255 - (x + y) % 200);
        }
    for (const bool alpha : {false, true})
        for (const bool lossless : {false, true}) {
            uint8_t* encoded = nullptr;
            const size_t size = webpEncoded(rgba, w, h, alpha, lossless, 100, &encoded);
            ASSERT_GT(size, 100000u) << "the picture must span many pieces of the bitstream";
            int dw = 0, dh = 0;
            uint8_t* decoded = WebPDecodeRGBA(encoded, size, &dw, &dh);
            ASSERT_TRUE(decoded);
            const QByteArray expected(reinterpret_cast<const char*>(decoded), w * h * 4);
            WebPFree(decoded);
            QByteArray bytes(reinterpret_cast<const char*>(encoded), int(size));
            WebPFree(encoded);
            QBuffer device(&bytes);
            FileFormatWebp format;
            PixelPlane plane;
            cProfile::ptr_t profile;
            Pelor::Document::MetaData::ptr noMetadata;
            ASSERT_TRUE(format.LoadPlane(&device, plane, profile, noMetadata, nullptr, nullptr)) << format.m_error.toStdString();
            ASSERT_EQ(plane.size(), ISize(w, h));
            EXPECT_EQ(J::planeBytes(plane, 0x201C), expected) << (alpha ? "alpha" : "opaque")
                                                              << (lossless ? ", lossless" : ", lossy");
        }
}

TEST(WebpRead, ForeignAndDamagedFiles)
{
    Pelor::Test::coreApplication();
    FileFormatWebp format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    QFile riff(J::fixturePath("riff-not-webp.webp"));
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(format.LoadPlane(&riff, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(format.m_error, "Bad File Format (the file does not start with \"RIFF\" and \"WEBP\" at bytes 0 and 8)");
    EXPECT_TRUE(format.GetThumbnailSizes(&riff).isEmpty());
    EXPECT_FALSE(format.Probe(nullptr));

    // Cut copies of a valid file: never a plane, sizes (0, 0) when the
    // features cannot be read.
    const QByteArray whole = J::readFile(J::fixturePath("lossy-37x23.webp"));
    for (int length : {12, 20, 30, 60, whole.size() - 40}) {
        QBuffer buffer;
        buffer.setData(whole.left(length));
        EXPECT_FALSE(format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr)) << length;
        // The refusal names what does not read.
        EXPECT_TRUE(format.m_error.startsWith(QLatin1String("Bad File Format ("))) << format.m_error.toStdString();
        const QList<ISize> sizes = format.GetThumbnailSizes(&buffer);
        ASSERT_EQ(sizes.size(), 1) << length;
    }
    // A RIFF size other than the file's, named as the cause (Pillow refuses
    // both files): the file cut by 40 bytes, and its RIFF size made 100
    // bytes smaller than the file's.
    QByteArray smaller = whole;
    qToLittleEndian<uint32_t>(uint32_t(whole.size() - 8 - 100), smaller.data() + 4);
    for (const auto& [bytes, riff] : {std::pair{whole.left(whole.size() - 40), whole.size()},
                                      std::pair{smaller, whole.size() - 100}}) {
        QBuffer buffer;
        buffer.setData(bytes);
        EXPECT_FALSE(format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr));
        EXPECT_EQ(format.m_error, QStringLiteral("Bad File Format (the RIFF container's header gives %1 bytes where "
                                                 "the file holds %2 bytes)")
                                      .arg(riff)
                                      .arg(bytes.size()));
    }
}

TEST(WebpRead, AnimationsLoadTheirFirstFrameAndBadProfilesAreDropped)
{
    Pelor::Test::coreApplication();
    FileFormatWebp format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    // The first frame (21 x 13 at 0, 0) on the 57 x 33 canvas, transparent
    // black around it, as Pillow shows the file.
    QFile animated(J::fixturePath("animated-first-21x13.webp"));
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(format.LoadPlane(&animated, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(plane.size(), ISize(57, 33));
    const QByteArray frame = J::readFile(J::fixturePath("lossless-alpha-21x13.rgba"));
    QByteArray canvas(57 * 33 * 4, '\0');
    for (int y = 0; y < 13; ++y)
        canvas.replace(y * 57 * 4, 21 * 4, frame.mid(y * 21 * 4, 21 * 4));
    EXPECT_EQ(J::planeBytes(plane, 0x201C), canvas);
    // The frames lost are told, as the PNG reader tells an acTL animation
    // (webpinfo lists 2 ANMF chunks).
    EXPECT_EQ(format.m_notes, QStringList{QStringLiteral("1 of the animation's 2 frames is not kept: the first frame "
                                                         "is read alone")});
    ImageInfo info;
    ASSERT_TRUE(format.GetImageInfo(&animated, info));
    EXPECT_EQ(ISize(info.width, info.height), ISize(57, 33));

    // An "ICCP" chunk that is no profile: the pixels load, the profile is
    // not taken from the chunk (the built-in RGB profile stands in).
    QFile bad(J::fixturePath("bad-iccp-37x23.webp"));
    profile = cProfile::ptr_t();
    ASSERT_TRUE(format.LoadPlane(&bad, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(J::planeBytes(plane, 0x201C), J::readFile(J::fixturePath("lossy-37x23.rgba")));
    if (profile) {
        EXPECT_EQ(profile->colorSpace, 0x52474220u);
    }
    QImage thumbnail;
    EXPECT_TRUE(format.LoadThumbnail(&bad, thumbnail, 16, nullptr));
}

// An animation's first frame is read on its canvas: the frame at its offset,
// black around it whatever the background colour (transparent when a frame
// has alpha, as the file's flags then say, opaque when none has), as Pillow
// (libwebp's animation decoder) shows the file; the image information, the
// thumbnail sizes and the thumbnail give the canvas too. The frames are
// built by libwebp's mux; Pillow is the judge.
struct AnimationCase {
    const char* name;
    ISize canvas;
    ISize frame;
    int x, y;       // the first frame's offset
    bool alpha;     // the first frame has alpha
    bool lossless;  // the first frame is lossless
    int frames;     // 1: a lone frame that leaves part of the canvas bare
    uint32_t background;
};

class WebpAnimationCanvas : public ::testing::TestWithParam<AnimationCase> {};

// A still WebP of w x h pixels of a pattern, with or without alpha.
QByteArray webpStill(int w, int h, bool alpha, bool lossless, int seed)
{
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        rgba[size_t(i) * 4 + 0] = uint8_t(i * 7 + seed * 50);
        rgba[size_t(i) * 4 + 1] = uint8_t(i * 13 + 90);
        rgba[size_t(i) * 4 + 2] = uint8_t(255 - i * 3);
        rgba[size_t(i) * 4 + 3] = alpha ? uint8_t(i % 3 == 0 ? 0 : 40 + i * 11) : 255;
    }
    uint8_t* encoded = nullptr;
    const size_t size = webpEncoded(rgba, w, h, alpha, lossless, 90, &encoded);
    QByteArray bytes(reinterpret_cast<const char*>(encoded), int(size));
    WebPFree(encoded);
    return bytes;
}

QByteArray webpAnimation(const AnimationCase& c)
{
    WebPMux* mux = WebPMuxNew();
    const QByteArray first = webpStill(c.frame.w, c.frame.h, c.alpha, c.lossless, 1);
    const QByteArray second = webpStill(c.canvas.w, c.canvas.h, true, true, 2);
    bool ok = WebPMuxSetCanvasSize(mux, c.canvas.w, c.canvas.h) == WEBP_MUX_OK;
    const WebPMuxAnimParams params{c.background, 0};
    ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
    for (int n = 0; n < c.frames; ++n) {
        const QByteArray& still = n == 0 ? first : second;
        WebPMuxFrameInfo info{};
        info.bitstream = WebPData{reinterpret_cast<const uint8_t*>(still.constData()), size_t(still.size())};
        info.x_offset = n == 0 ? c.x : 0;
        info.y_offset = n == 0 ? c.y : 0;
        info.duration = 100;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        ok = ok && WebPMuxPushFrame(mux, &info, 1) == WEBP_MUX_OK;
    }
    WebPData assembled{nullptr, 0};
    ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    QByteArray bytes = ok ? QByteArray(reinterpret_cast<const char*>(assembled.bytes), int(assembled.size)) : QByteArray();
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return bytes;
}

TEST_P(WebpAnimationCanvas, FirstFrameIsReadOnItsCanvasAsPillowShowsIt)
{
    Pelor::Test::coreApplication();
    const AnimationCase& c = GetParam();
    const QByteArray bytes = webpAnimation(c);
    ASSERT_FALSE(bytes.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("animation.webp"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QByteArray pillow;
    if (!Pelor::Test::runPythonCode(
            QStringLiteral("/usr/bin/python3"),
            QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                           "print(im.width, im.height, getattr(im, 'n_frames', 1))\n"
                           "sys.stdout.flush()\nsys.stdout.buffer.write(im.convert('RGBA').tobytes())\n"),
            {path}, {QStringLiteral("PIL")}, &pillow, 60000))
        GTEST_SKIP() << "Python's Pillow with WebP is needed";
    const int line = pillow.indexOf('\n');
    const QList<QByteArray> head = pillow.left(line).split(' ');
    ASSERT_EQ(head.size(), 3);
    ASSERT_EQ(ISize(head[0].toInt(), head[1].toInt()), c.canvas);
    ASSERT_EQ(head[2].toInt(), c.frames);

    QFile file(path);
    FileFormatWebp format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData);
    ASSERT_TRUE(format.LoadPlane(&file, plane, profile, metadata, nullptr, nullptr)) << format.m_error.toStdString();
    ASSERT_EQ(plane.size(), c.canvas);
    EXPECT_EQ(J::planeBytes(plane, 0x201C), pillow.mid(line + 1));
    // The canvas the metadata names is the picture's.
    const auto std = metadata->GetSection("/STD");
    ASSERT_TRUE(std);
    EXPECT_EQ(ISize(std->GetValue("Width").toInt(), std->GetValue("Height").toInt()), c.canvas);

    ImageInfo info;
    ASSERT_TRUE(format.GetImageInfo(&file, info));
    EXPECT_EQ(ISize(info.width, info.height), c.canvas);
    // Pillow's mode: RGBA when the file's flags say it holds alpha.
    const bool alpha = c.alpha || c.frames > 1;
    EXPECT_EQ(info.channels, alpha ? 4 : 3);
    EXPECT_EQ(format.GetThumbnailSizes(&file), QList<ISize>{c.canvas});
    QImage thumbnail;
    ASSERT_TRUE(format.LoadThumbnail(&file, thumbnail, 8, nullptr));
    const ISize small = Pelor::DataStorage::thumbnailSize(c.canvas, 8);
    EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), std::min(8, std::max(c.canvas.w, c.canvas.h)));
    EXPECT_LE(std::abs(thumbnail.width() - small.w) + std::abs(thumbnail.height() - small.h), 1);
    // The bare canvas shows in the thumbnail: its first pixel, wherever the
    // frame leaves it bare, is transparent or opaque black.
    if (c.x > 0 && c.y > 0) {
        EXPECT_EQ(thumbnail.convertToFormat(QImage::Format_ARGB32).pixel(0, 0), alpha ? 0u : 0xFF000000u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WebpAnimationCanvas,
    ::testing::Values(AnimationCase{"LosslessAlphaAtAnOffset", {20, 14}, {8, 6}, 4, 2, true, true, 2, 0x00FF00FFu},
                      AnimationCase{"LossyOpaqueAtTheCornerSmaller", {31, 17}, {9, 5}, 0, 0, false, false, 2,
                                    0xFFFFFFFFu},
                      AnimationCase{"LossyAlphaAtAnOddPlace", {40, 30}, {13, 7}, 26, 22, true, false, 2,
                                    0xFF000000u},
                      AnimationCase{"LosslessOpaqueLoneFrame", {24, 24}, {10, 12}, 14, 12, false, true, 1,
                                    0xFF2080C0u},
                      AnimationCase{"LoneFrameOfOnePixel", {3, 5}, {1, 1}, 2, 4, true, true, 1, 0u},
                      AnimationCase{"FrameFillingTheCanvas", {12, 10}, {12, 10}, 0, 0, true, false, 2, 0xFFFFFFFFu},
                      AnimationCase{"WideCanvasThumbnailScaled", {400, 50}, {37, 21}, 300, 20, true, true, 2,
                                    0u}),
    [](const auto& info) { return std::string(info.param.name); });

FileSaveOptionsPtr job(FileFormatWebp& format, const PixelPlane& plane, QIODevice* device, bool lossless,
                       uint32_t quality, bool profile)
{
    FileSaveOptionsPtr options =
        format.CreateSaveOptions(2, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
    auto* webp = dynamic_cast<FileSaveOptionsWebp*>(options.get());
    webp->SetUsedProfile(profile);
    webp->m_lossless = lossless;
    webp->m_quality = quality;
    webp->m_plane = plane;
    webp->m_device = device;
    return options;
}

QByteArray dwebpDecode(const QByteArray& file)
{
    const QString dwebp = QStandardPaths::findExecutable(QStringLiteral("dwebp"));
    if (dwebp.isEmpty())
        return QByteArray();
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("saved.webp")));
    in.open(QIODevice::WriteOnly);
    in.write(file);
    in.close();
    const QString out = dir.filePath(QStringLiteral("saved.pam"));
    QProcess::execute(dwebp, {QStringLiteral("-quiet"), in.fileName(), QStringLiteral("-pam"), QStringLiteral("-o"), out});
    const QByteArray pam = J::readFile(out);
    const int body = pam.indexOf("ENDHDR\n");
    return body < 0 ? QByteArray() : pam.mid(body + 7);
}

// Damage the mux or the decoder refuses, refused in words that name it, as
// dwebp refuses each file (its status beside the row): a still picture's
// VP8X canvas other than its bitstream's size (3, a bitstream error), an
// ALPH chunk of a compression method that does not exist or of too few
// bytes (3), a VP8 chunk cut short with the sizes set to match (7, not
// enough data). The last three said "decoder status 6" or nothing of the
// cause.
TEST(WebpRead, DamageTheDecoderRefusesIsNamedAsDwebpNamesIt)
{
    Pelor::Test::coreApplication();
    const int w = 33, h = 17;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 37 + (i >> 5));
    uint8_t* encoded = nullptr;
    const size_t size = WebPEncodeRGB(rgb.data(), w, h, w * 3, 90, &encoded);
    ASSERT_GT(size, 300u);
    const QByteArray simple(reinterpret_cast<const char*>(encoded), int(size));
    WebPFree(encoded);
    ASSERT_EQ(simple.mid(12, 4), QByteArray("VP8 "));
    const QByteArray vp8 = simple.mid(12);
    const auto chunk = [](const char* fourcc, const QByteArray& payload) {
        QByteArray bytes(fourcc, 4);
        char length[4];
        qToLittleEndian<uint32_t>(uint32_t(payload.size()), length);
        bytes += QByteArray(length, 4) + payload;
        if (payload.size() & 1)
            bytes += '\0';
        return bytes;
    };
    const auto file = [&](uint8_t flags, int cw, int ch, const QByteArray& chunks) {
        QByteArray vp8x(10, '\0');
        vp8x[0] = char(flags);
        for (int b = 0; b < 3; ++b) {
            vp8x[4 + b] = char((cw - 1) >> (8 * b));
            vp8x[7 + b] = char((ch - 1) >> (8 * b));
        }
        const QByteArray body = "WEBP" + chunk("VP8X", vp8x) + chunks;
        char length[4];
        qToLittleEndian<uint32_t>(uint32_t(body.size()), length);
        return "RIFF" + QByteArray(length, 4) + body;
    };
    QByteArray cut = simple.left(simple.size() - 120);
    qToLittleEndian<uint32_t>(uint32_t(cut.size() - 8), cut.data() + 4);
    qToLittleEndian<uint32_t>(uint32_t(cut.size() - 20), cut.data() + 16);
    // The frame's rows: the bytes of its data, then the row reached and the
    // cause.
    const QString frame = QStringLiteral("decode to row 0 of 17: ");
    const struct {
        const char* name;
        QByteArray bytes;
        QString told;
    } cases[] = {
        {"canvas larger", file(0, 40, 20, vp8),
         QStringLiteral("the VP8X chunk's canvas of 40 x 20 pixels is not the 33 x 17 pixels of the VP8 chunk; dwebp "
                        "refuses such a file too")},
        {"canvas smaller", file(0, 20, 10, vp8),
         QStringLiteral("the VP8X chunk's canvas of 20 x 10 pixels is not the 33 x 17 pixels of the VP8 chunk; dwebp "
                        "refuses such a file too")},
        {"alpha of method 2", file(0x10, w, h, chunk("ALPH", '\x02' + QByteArray(w * h, '\x09')) + vp8),
         frame + QStringLiteral("a bitstream error")},
        {"alpha too short", file(0x10, w, h, chunk("ALPH", '\x00' + QByteArray(w * h - 40, '\x09')) + vp8),
         frame + QStringLiteral("a bitstream error")},
        {"bitstream cut", cut, frame + QStringLiteral("the data end early")},
    };
    const bool judged = !QStandardPaths::findExecutable(QStringLiteral("dwebp")).isEmpty();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        QBuffer device(&bytes);
        FileFormatWebp format;
        PixelPlane plane;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        EXPECT_FALSE(format.LoadPlane(&device, plane, profile, noMetadata, nullptr, nullptr));
        const QString told = c.told.startsWith(frame) ? QStringLiteral("the first frame's data (") : c.told;
        EXPECT_TRUE(format.m_error.startsWith(QStringLiteral("Bad File Format (") + told)) << format.m_error.toStdString();
        EXPECT_TRUE(format.m_error.endsWith(c.told + QLatin1Char(')'))) << format.m_error.toStdString();
        if (judged) {
            EXPECT_TRUE(dwebpDecode(c.bytes).isEmpty());
        }
    }
}

// The ends of a container that libwebp's decoder (dwebp, the judge) takes
// and its mux refused as "does not parse": bytes after the RIFF container
// that are no chunk, a last chunk of odd size without its pad byte,
// a container that ends in fewer bytes than a chunk header. They read as
// dwebp decodes them, told; a container that claims more than the file
// holds stays refused, as dwebp refuses it, and one whose size ends inside
// a chunk that the file holds whole, which the mux read without a word, is
// read with damage.
struct ContainerEndCase {
    const char* name;
    int trailing;      // bytes after the container
    int fragment;      // bytes inside it after the last chunk
    bool oddChunk;     // an odd chunk of 3 bytes at the end, without its pad
    int riffOffset;    // added to the RIFF size that fits
    const char* told;  // the damage or note, or the refusal's cause
    bool read;
};

class WebpContainerEnd : public ::testing::TestWithParam<ContainerEndCase> {};

TEST_P(WebpContainerEnd, ReadsAsDwebpDecodes)
{
    Pelor::Test::coreApplication();
    const ContainerEndCase& c = GetParam();
    QByteArray bytes = J::readFile(J::fixturePath("lossy-37x23.webp"));
    if (c.oddChunk)
        bytes += QByteArray("XTRA\x03\x00\x00\x00" "abc", 11);
    bytes += QByteArray(c.fragment, '\x7F');
    qToLittleEndian<uint32_t>(uint32_t(bytes.size() - 8 + c.riffOffset), bytes.data() + 4);
    bytes += QByteArray(c.trailing, 'Z');
    QBuffer buffer(&bytes);
    FileFormatWebp format;
    PixelPlane plane;
    cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    const bool read = format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr);
    const QByteArray theirs = dwebpDecode(bytes);
    const bool judged = !QStandardPaths::findExecutable(QStringLiteral("dwebp")).isEmpty();
    ASSERT_EQ(read, c.read) << c.name << ": " << format.m_error.toStdString();
    if (!c.read) {
        EXPECT_EQ(format.m_error.toStdString(), std::string("Bad File Format (") + c.told + ")");
        if (judged) {
            EXPECT_TRUE(theirs.isEmpty()) << c.name;
        }
        return;
    }
    EXPECT_EQ((format.m_warnings + format.m_notes).join(QLatin1Char('\n')).toStdString(), c.told) << c.name;
    if (!judged)
        return;
    // The picture is the fixture's, which dwebp decodes; it decodes the
    // file itself too but where its RIFF size ends inside the chunk.
    EXPECT_EQ(J::planeBytes(plane, 0x201C), dwebpDecode(J::readFile(J::fixturePath("lossy-37x23.webp")))) << c.name;
    if (c.riffOffset >= 0)
        EXPECT_EQ(J::planeBytes(plane, 0x201C), theirs) << c.name;
    else
        EXPECT_TRUE(theirs.isEmpty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WebpContainerEnd,
    ::testing::Values(
        ContainerEndCase{"one_byte_after", 1, 0, false, 0,
                         "passed over: 1 byte after the RIFF container's end, from byte 428 (webpinfo warns of such "
                         "bytes)",
                         true},
        ContainerEndCase{"seven_bytes_after", 7, 0, false, 0,
                         "passed over: 7 bytes after the RIFF container's end, from byte 428 (webpinfo warns of such "
                         "bytes)",
                         true},
        ContainerEndCase{"ten_bytes_after", 10, 0, false, 0,
                         "passed over: 10 bytes after the RIFF container's end, from byte 428 (webpinfo warns of such "
                         "bytes)",
                         true},
        ContainerEndCase{"odd_chunk_without_pad", 0, 0, true, 0,
                         "the last chunk, of an odd size, lacks its pad byte at the container's end; it is read as "
                         "it stands (webpinfo: Errors detected)",
                         true},
        ContainerEndCase{"fragment_inside", 0, 1, false, 0,
                         "the RIFF container ends in 1 byte from byte 428, too few for a chunk; passed over "
                         "(webpinfo: Errors detected)",
                         true},
        ContainerEndCase{"fragment_and_bytes_after", 2, 5, false, 0,
                         "the RIFF container ends in 5 bytes from byte 428, too few for a chunk; passed over "
                         "(webpinfo: Errors detected)\npassed over: 2 bytes after the RIFF container's end, from "
                         "byte 433 (webpinfo warns of such bytes)",
                         true},
        ContainerEndCase{"size_inside_the_last_chunk", 0, 0, false, -3,
                         "the RIFF container's header gives 425 bytes, which end inside the VP8 chunk of bytes 12 "
                         "to 428; the chunk is read whole from the file (dwebp refuses it)",
                         true},
        ContainerEndCase{"size_past_the_file", 0, 0, false, 2,
                         "the RIFF container's header gives 430 bytes where the file holds 428 bytes", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebpSave, LosslessKeepsEverySampleAndDwebpAgrees)
{
    Pelor::Test::coreApplication();
    FileFormatWebp format;
    for (const ISize size : {ISize(1, 1), ISize(1, 9), ISize(9, 1), ISize(70, 66)}) {
        const PixelPlane plane = J::patternPlane(0x201C, size.w, size.h);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Quality 0: the encoder's least effort, still every sample kept.
        ASSERT_TRUE(format.Save(job(format, plane, &buffer, true, 0, false), nullptr));
        buffer.close();
        EXPECT_EQ(bytes.indexOf("ICCP"), -1);
        PixelPlane read;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&buffer, read, profile, noMetadata, nullptr, nullptr));
        EXPECT_EQ(J::planeBytes(read, 0x201C), J::planeBytes(plane, 0x201C)) << size.w << "x" << size.h;
        const QByteArray theirs = dwebpDecode(bytes);
        if (!theirs.isEmpty()) {
            EXPECT_EQ(theirs, J::planeBytes(plane, 0x201C));
        }
    }
}

// Waves with a little grain and a column band of varying alpha: enough for
// the lossless encoder's effort to change its choices.
PixelPlane wavesPlane(int w, int h)
{
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    uint32_t state = 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int v = int(128 + 100 * std::sin(x / 9.0) * std::cos(y / 7.0));
            uint8_t* p = rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = uint8_t(v + int(state >> 30));
            p[1] = uint8_t(v / 2 + x);
            p[2] = uint8_t((x / 8) * (y / 8) * 37);
            p[3] = x < w * 3 / 4 ? 255 : uint8_t(x * 7);
        }
    PixelPlane plane(Pelor::DataStorage::ChannelSet(0x201C), -1, ISize(w, h));
    Pelor::DataStorage::setData(plane, plane.rect(), rgba.data(), 0, Pelor::DataStorage::rgba8Format);
    return plane;
}

// cwebp's file of the plane's RGBA samples with the arguments given; empty
// when cwebp is not installed or fails.
QByteArray cwebpEncode(const PixelPlane& plane, const QStringList& arguments)
{
    const QString cwebp = QStandardPaths::findExecutable(QStringLiteral("cwebp"));
    if (cwebp.isEmpty())
        return QByteArray();
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("plane.pam")));
    in.open(QIODevice::WriteOnly);
    in.write(QStringLiteral("P7\nWIDTH %1\nHEIGHT %2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
                 .arg(plane.width())
                 .arg(plane.height())
                 .toLatin1());
    in.write(J::planeBytes(plane, 0x201C));
    in.close();
    const QString out = dir.filePath(QStringLiteral("cwebp.webp"));
    if (QProcess::execute(cwebp, QStringList{QStringLiteral("-quiet")} + arguments +
                                     QStringList{in.fileName(), QStringLiteral("-o"), out}) != 0)
        return QByteArray();
    return J::readFile(out);
}

// A lossless save takes the quality as the encoder's effort, as cwebp's
// -lossless -q does: each quality gives cwebp's own file of the same pixels
// (-exact: the colours under transparent pixels are kept), the qualities give
// three different files, and dwebp reads each back exactly.
TEST(WebpSave, LosslessQualityIsTheEffortAsCwebpTakesIt)
{
    Pelor::Test::coreApplication();
    if (QStandardPaths::findExecutable(QStringLiteral("cwebp")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dwebp")).isEmpty())
        GTEST_SKIP() << "cwebp and dwebp (Debian's webp) are needed";
    FileFormatWebp format;
    const PixelPlane plane = wavesPlane(128, 96);
    std::vector<QByteArray> files;
    for (const uint32_t quality : {0u, 50u, 100u}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(format.Save(job(format, plane, &buffer, true, quality, false), nullptr)) << quality;
        const QByteArray theirs = cwebpEncode(plane, {QStringLiteral("-lossless"), QStringLiteral("-exact"),
                                                      QStringLiteral("-q"), QString::number(quality)});
        ASSERT_FALSE(theirs.isEmpty()) << quality;
        EXPECT_EQ(bytes, theirs) << "quality " << quality;
        EXPECT_EQ(dwebpDecode(bytes), J::planeBytes(plane, 0x201C)) << "quality " << quality;
        for (const QByteArray& other : files)
            EXPECT_NE(bytes, other) << "quality " << quality;
        files.push_back(bytes);
    }
}

TEST(WebpSave, PlanesWithoutAlphaSaveOpaqueAndOnlyRgbCarriesTheProfile)
{
    Pelor::Test::coreApplication();
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    FileFormatWebp format;
    struct Case {
        const char* name;
        uint32_t set;
        int kind;
        bool iccp;
    };
    for (const Case& c : {Case{"rgb", 0x1C, 2, true}, Case{"gray", 0x2, 1, false}, Case{"cmyk", 0x1E0, 3, false}}) {
        PixelPlane plane = J::patternPlane(c.set, 23, 17);
        plane.setProfile(manager->GetProfile(manager->WorkingProfileName(c.kind)));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(format.Save(job(format, plane, &buffer, false, 90, true), nullptr)) << c.name;
        buffer.close();
        EXPECT_EQ(bytes.indexOf("ICCP") >= 0, c.iccp) << c.name;
        PixelPlane read;
        cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        ASSERT_TRUE(format.LoadPlane(&buffer, read, profile, noMetadata, nullptr, nullptr)) << c.name;
        uint8_t alpha = 0;
        ASSERT_TRUE(read.channel(13)->isUniform(&alpha)) << c.name;
        EXPECT_EQ(alpha, 255) << c.name;
        if (c.iccp) {
            ASSERT_TRUE(profile);
            EXPECT_EQ(profile->colorSpace, 0x52474220u);
        }
    }
}

TEST(WebpSave, RefusesWhatCannotBeWritten)
{
    Pelor::Test::coreApplication();
    FileFormatWebp format;
    QByteArray fixed;
    QBuffer readOnly(&fixed);
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(format.Save(job(format, J::patternPlane(0x1C, 8, 8), &readOnly, false, 75, false), nullptr));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(format.Save(job(format, PixelPlane(), &buffer, false, 75, false), nullptr));
    EXPECT_FALSE(format.Save(
        job(format, PixelPlane(Pelor::DataStorage::ChannelSet(0x1C), -1, ISize(20000, 1)), &buffer, false, 75, false),
        nullptr));
    EXPECT_TRUE(bytes.isEmpty());
    // The encoder's side limit, in words; 16383 itself is written.
    EXPECT_EQ(format.MaxDimension(), 16383u);
    EXPECT_EQ(format.m_error.toStdString(),
              "WebP stores pictures of at most 16383 pixels a side; this one is 20000 x 1 pixels");
    EXPECT_FALSE(format.Save(
        job(format, PixelPlane(Pelor::DataStorage::ChannelSet(0x1C), -1, ISize(2, 16384)), &buffer, false, 75, false),
        nullptr));
    EXPECT_EQ(format.m_error.toStdString(),
              "WebP stores pictures of at most 16383 pixels a side; this one is 2 x 16384 pixels");
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(format.Save(
        job(format, PixelPlane(Pelor::DataStorage::ChannelSet(0x1C), -1, ISize(16383, 1)), &buffer, false, 75, false),
        nullptr));
    EXPECT_TRUE(bytes.startsWith("RIFF"));
}

} // namespace
