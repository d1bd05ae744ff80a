// The older read-only forms, written by the fixture writer of the tests from
// the format's tables: older document blocks, tile pools without a kind
// byte, channel blocks without a form byte, the JPEG preview, and raster
// records with cached post-processing data with the rebuild of their plane,
// checked against a double-precision reference of the lighting written
// here.

#include "NativeFixtureWriter.h"
#include "NativeTestSupport.h"

#include "datastorage/planes/PlaneTransfer.h"
#include "document/core/Selection.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "fileformat/core/FileSaveOptions.h"
#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/native/PelorCacheRebuild.h"
#include "fileformat/native/PelorConstantTables.h"

#include <QImage>

#include <cmath>

namespace {

using namespace Pelor::Test::Native;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::ColorExchange;
using Pelor::Document::DocumentData;
using Pelor::Document::Layer;
using Pelor::Document::NamedDocumentList;
using FF::PostProcessingCacheParams;

QByteArray predStream(const QByteArray& elements) { return deflated(QByteArray(1, '\0') + elements); }

// Two 64 x 64 tiles side by side, as the 128 x 64 channel's rows.
std::vector<uint8_t> sideBySide(const QByteArray& left, const QByteArray& right)
{
    std::vector<uint8_t> rows;
    for (int y = 0; y < 64; ++y) {
        rows.insert(rows.end(), left.begin() + y * 64, left.begin() + y * 64 + 64);
        rows.insert(rows.end(), right.begin() + y * 64, right.begin() + y * 64 + 64);
    }
    return rows;
}

QByteArray bytesRamp(int seed)
{
    QByteArray tile(4096, '\0');
    for (int i = 0; i < 4096; ++i)
        tile[i] = char((i * 7 + seed * 31) % 256);
    return tile;
}

TEST(NativeOldForms, OlderDocumentBlocksPoolsAndChannels)
{
    // Pool 13: records of kind 2 (filter byte, then the elements).
    const QByteArray first = bytesRamp(1);
    const QByteArray second = bytesRamp(2);
    const QByteArray pool = tilePool(-1, {tileRecord(predStream(first)), tileRecord(predStream(second))});
    // A raster layer whose plane's channels are in the older form (id 2),
    // an older mask (5) and an older alpha-channel mask. (An older block of
    // 9 + 1 bytes is the uniform form, so the tiled ones have two tiles.)
    LayerHeader raster;
    raster.id = 4;
    raster.name = QStringLiteral("Old");
    raster.active = 1;
    const QByteArray plane = planeBlock(0x2004, {tiledChannel(128, 64, -1, {0, 1}, true),
                                                 uniformChannel(128, 64, -1, Bytes().u8(200), true)},
                                        2);
    const QByteArray rasterRecord =
        block(raster.bytes(), {{5, tiledChannel(128, 64, -1, {1, 0}, true)}, {0x800002, plane}});
    const QByteArray root = block(LayerHeader().bytes(), {{0x800007, rasterRecord}});
    const QByteArray alpha = block(Bytes().utf16(QStringLiteral("A")).u32(1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0),
                                   {{2, tiledChannel(128, 64, -1, {1, 0}, true)}});
    // Paths in an older document block are passed over.
    const QByteArray document = block(documentHeader(QStringLiteral("old"), 128, 64, 0x2004, -1, 1, false),
                                      {{0x800006, root}, {0x80000e, alpha}, {40, QByteArray(8, '\0')}});
    const QByteArray file = nativeFile(0, {{0x80000d, document}, {13, pool}});

    const NamedDocumentList list = loadDocuments(file);
    ASSERT_EQ(list.documents.size(), 1u);
    const DocumentData& doc = *list.documents[0].document;
    EXPECT_EQ(list.documents[0].name, QStringLiteral("old"));
    ASSERT_EQ(doc.Root()->Children().size(), 1u);
    const Layer& layer = *doc.Root()->Children()[0];
    EXPECT_EQ(layer.Name(), QStringLiteral("Old"));
    ASSERT_TRUE(layer.GetPlane());
    EXPECT_EQ(elementsOf(*layer.GetPlane()->channel(2)), sideBySide(first, second));
    EXPECT_EQ(elementsOf(*layer.GetPlane()->channel(13)), std::vector<uint8_t>(8192, 200));
    ASSERT_TRUE(layer.Mask());
    EXPECT_EQ(elementsOf(*layer.Mask()), sideBySide(second, first));
    EXPECT_EQ(layer.Mask()->tileAt(0), doc.AlphaChannels()[0]->GetMask()->tileAt(0))
        << "the mask and the alpha channel share their record's tile";
    EXPECT_TRUE(doc.Paths().empty());
    EXPECT_EQ(doc.Active().activeChannelId, 1u);
    EXPECT_EQ(doc.Active().layers.ids, std::vector<uint32_t>{4});
}

TEST(NativeOldForms, JpegPreview)
{
    // A JPEG stream from the format library's own JPEG writer.
    const PixelPlane::ptr_t picture = patternPlane(0x1C, -1, ISize(320, 200), 4);
    FF::FileFormatJpeg jpeg;
    FF::FileSaveOptionsPtr options = jpeg.CreateSaveOptions(2, -1, picture->size(), 0xFFFF, 0, QStringLiteral("T"));
    jpeg.SetPlaneForSave(options, *picture, {}, {});
    Memory stream;
    options->m_device = &stream.buffer;
    ASSERT_TRUE(jpeg.Save(options, nullptr));

    const QByteArray root = block(LayerHeader().bytes(), {});
    const QByteArray document = block(documentHeader(QString(), 320, 200, 0x1C, -1, 0), {{0x800006, root}});
    const QByteArray composite = planeBlock(0x1C, {uniformChannel(320, 200, -1, Bytes().u8(1)),
                                                   uniformChannel(320, 200, -1, Bytes().u8(2)),
                                                   uniformChannel(320, 200, -1, Bytes().u8(3))});
    const QByteArray file =
        nativeFile(0, {{0x800003, stream.data}, {0x800001, composite}, {0x800017, document}});
    FF::FileFormatPelor format;
    Memory in(file);
    const QList<ISize> sizes = format.GetThumbnailSizes(&in.buffer);
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[1].w, 320);
    EXPECT_EQ(sizes[1].h, 200);
    QImage thumbnail;
    ASSERT_TRUE(format.LoadThumbnail(&in.buffer, thumbnail, 100, nullptr));
    EXPECT_EQ(thumbnail.width(), 100);
    EXPECT_EQ(thumbnail.height(), 63);
    const NamedDocumentList list = loadDocuments(file);
    QImage root160;
    ASSERT_TRUE(list.documents[0].document->Root()->GetThumbnail(root160, false, -1));
    EXPECT_EQ(root160.width(), 160) << "older previews are read at 160";
}

// The lighting of a colour with a unit normal, in double precision.
void referenceLight(const double in[3], double nx, double ny, double nz, double out[3])
{
    const auto& l = FF::BumpLightDirection();
    const double f = std::max(0.0, nz * l[2] + nx * l[0] + ny * l[1]);
    const double e = std::max(0.0, 2 * f * nz - l[2]);
    const double r = in[0] / 255, g = in[1] / 255, b = in[2] / 255;
    double y = (f - 0.602) * 0.5 + (0.299 * r + 0.587 * g + 0.114 * b);
    if (e > 0)
        y += std::pow(e, 32) * std::min(1 - y, 0.8 * y);
    const double cb = -0.16874 * r - 0.33126 * g + 0.5 * b;
    const double cr = 0.5 * r - 0.41869 * g - 0.08131 * b;
    const double rgb[3] = {y + 1.402 * cr, y - 0.34414 * cb - 0.71414 * cr, y + 1.772 * cb};
    for (int i = 0; i < 3; ++i)
        out[i] = std::floor(std::clamp(rgb[i], 0.0, 1.0) * 255 + 0.5);
}

struct RebuildInput {
    PostProcessingCacheParams params;
    ISize size{100, 100};
};

PixelPlane::ptr_t uniformRgba(const ISize& size, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    PixelPlane::ptr_t plane(new PixelPlane(0x201C, -1, size));
    const uint8_t values[4] = {r, g, b, a};
    const int ids[4] = {2, 3, 4, 13};
    for (int i = 0; i < 4; ++i)
        plane->channelForWrite(ids[i])->fillRect(plane->rect(), &values[i]);
    return plane;
}

DataChannel::shared_ptr_t floatRamp(const ISize& size, float slope)
{
    DataChannel::shared_ptr_t channel(new DataChannel(size, -3));
    std::vector<float> row(size_t(size.w));
    for (int y = 0; y < size.h; ++y) {
        for (int x = 0; x < size.w; ++x)
            row[size_t(x)] = slope * float(x);
        Pelor::DataStorage::setData(*channel, IRect(0, y, size.w, y + 1), row.data(), unsigned(row.size() * 4),
                                    Pelor::DataStorage::CopyThreads::Caller);
    }
    return channel;
}

// The rebuilt plane's pixel as red, green, blue, alpha.
std::array<int, 4> pixel(const PixelPlane& plane, int x, int y)
{
    uint8_t p[4] = {};
    Pelor::DataStorage::getData(plane, IRect(x, y, x + 1, y + 1), p, 4,
                                Pelor::DataStorage::PixelFormat({2, 3, 4, 13}, -1));
    return {p[0], p[1], p[2], p[3]};
}

PixelPlane rebuild(const PostProcessingCacheParams& params, const ISize& size)
{
    PixelPlane output(0x201C, -1, size);
    Pelor::DataStorage::tBufferMgr<PixelPlane> buffers;
    FF::RebuildPostProcessingCache(params, output, buffers);
    return output;
}

PostProcessingCacheParams tintParams(uint32_t flags, float opacity, float balance, const PixelPlane::ptr_t& source)
{
    PostProcessingCacheParams params;
    params.flags = flags;
    params.tintOpacity = opacity;
    params.gradientBalance = balance;
    params.color1 = ColorExchange::fromQColor(QColor(200, 10, 10));
    params.color2 = ColorExchange::fromQColor(QColor(10, 20, 250));
    params.source = source;
    params.relief = floatRamp(source->size(), 0.0f);
    params.channelB = params.relief;
    return params;
}

TEST(NativeCacheRebuild, TintsAndTheirGradient)
{
    const ISize size(100, 100);
    const PixelPlane::ptr_t clear = uniformRgba(size, 0, 0, 0, 0);
    // Nothing to show.
    EXPECT_EQ(pixel(rebuild(tintParams(0, 1, 1, clear), size), 40, 40), (std::array<int, 4>{0, 0, 0, 0}));
    // Tint alone: colour 1 at half opacity.
    EXPECT_EQ(pixel(rebuild(tintParams(2, 0.5f, 1, clear), size), 40, 40), (std::array<int, 4>{200, 10, 10, 128}));
    EXPECT_EQ(pixel(rebuild(tintParams(2, 0.5f, -1, clear), size), 0, 99), (std::array<int, 4>{10, 20, 250, 128}));
    // An opacity above 1 is full opacity, not a wrapped byte.
    EXPECT_EQ(pixel(rebuild(tintParams(2, 3.0f, 1, clear), size), 1, 1)[3], 255);
    // Balance 0: colour 1 at the top left, colour 2 at the bottom right,
    // within the dither's reach of the blend between.
    const PixelPlane blend = rebuild(tintParams(2, 1, 0, clear), size);
    EXPECT_EQ(pixel(blend, 0, 0), (std::array<int, 4>{200, 10, 10, 255}));
    EXPECT_EQ(pixel(blend, 99, 99), (std::array<int, 4>{10, 20, 250, 255}));
    const auto middle = pixel(blend, 49, 50);
    EXPECT_NEAR(middle[0], 105, 1);
    EXPECT_NEAR(middle[2], 130, 1);
    // Balance 0.5: everything left of and above 49 is colour 1.
    const PixelPlane half = rebuild(tintParams(2, 1, 0.5f, clear), size);
    EXPECT_EQ(pixel(half, 30, 40), (std::array<int, 4>{200, 10, 10, 255}));
    EXPECT_EQ(pixel(half, 99, 99), (std::array<int, 4>{10, 20, 250, 255}));
}

TEST(NativeCacheRebuild, LightingAndCompositing)
{
    const ISize size(100, 100);
    // A flat relief changes nothing beyond the byte rounding; an opaque
    // source hides the tint.
    const PixelPlane::ptr_t opaque = uniformRgba(size, 90, 140, 60, 255);
    const auto flat = pixel(rebuild(tintParams(2, 1, 1, opaque), size), 20, 30);
    EXPECT_NEAR(flat[0], 90, 1);
    EXPECT_NEAR(flat[1], 140, 1);
    EXPECT_NEAR(flat[2], 60, 1);
    EXPECT_EQ(flat[3], 255);

    // A slope lights the source as the reference says (interior and edge
    // pixels, across the tile boundary at x = 64).
    PostProcessingCacheParams sloped = tintParams(0x2, 0, 1, opaque);
    sloped.flags = 0x2;
    sloped.tintOpacity = 0.5f;
    sloped.relief = floatRamp(size, 0.8f);
    const PixelPlane lit = rebuild(sloped, size);
    const double colour[3] = {90, 140, 60};
    for (int x : {0, 30, 63, 64, 99}) {
        const double p = x == 0 ? -0.8 : (x == 99 ? -0.8 : -1.6);
        const double length = std::sqrt(p * p + 1);
        double expected[3];
        referenceLight(colour, p / length, 0, 1 / length, expected);
        const auto got = pixel(lit, x, 50);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], expected[c], 1) << "x " << x << " channel " << c;
    }

    // Half-transparent source over half-transparent tint.
    const PixelPlane::ptr_t half = uniformRgba(size, 100, 100, 100, 128);
    const auto over = pixel(rebuild(tintParams(2, 128.0f / 255.0f, 1, half), size), 50, 50);
    EXPECT_EQ(over[3], 192);
}

TEST(NativeCacheRebuild, TexturesAndTheirChecks)
{
    const ISize size(100, 60);
    const PixelPlane::ptr_t opaque = uniformRgba(size, 120, 120, 120, 255);
    PostProcessingCacheParams textured = tintParams(0x1, 0, 1, opaque);
    textured.textureScale = 2;
    textured.textureDepth = 50;
    textured.texture = DataChannel::shared_ptr_t(new DataChannel(patternChannel(ISize(7, 5), -1, 12)));
    const PixelPlane out = rebuild(textured, size);
    // The texture repeats every 2 x its width.
    for (int x = 1; x < 40; x += 3)
        EXPECT_EQ(pixel(out, x, 20), pixel(out, x + 14, 20)) << x;
    const PixelPlane plain = rebuild(tintParams(0x1, 0, 1, opaque), size);
    EXPECT_NE(pixel(out, 5, 20), pixel(plain, 5, 20)) << "the texture lights the source";

    // A scale that is not a positive number, or one so small that a pixel's
    // texture coordinate passes the float range (every pixel but the first
    // column's then reads the texture's first byte: no slope), a texture of
    // another element type and relief heights of another size or type leave
    // the relief off.
    for (float scale : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 1e-38f,
                        std::numeric_limits<float>::denorm_min()}) {
        PostProcessingCacheParams bad = textured;
        bad.textureScale = scale;
        const PixelPlane result = rebuild(bad, size);
        EXPECT_EQ(pixel(result, 5, 20), pixel(plain, 5, 20)) << scale;
    }
    PostProcessingCacheParams wide = textured;
    wide.texture = DataChannel::shared_ptr_t(new DataChannel(patternChannel(ISize(7, 5), -3, 12)));
    EXPECT_EQ(pixel(rebuild(wide, size), 5, 20), pixel(plain, 5, 20));
    PostProcessingCacheParams reliefs = tintParams(0x2, 0.5f, 1, opaque);
    reliefs.relief = floatRamp(ISize(10, 10), 5.0f);
    EXPECT_EQ(pixel(rebuild(reliefs, size), 5, 5), pixel(rebuild(tintParams(0x2, 0.5f, 1, opaque), size), 5, 5));
    reliefs.relief = DataChannel::shared_ptr_t(new DataChannel(patternChannel(size, -1, 3)));
    EXPECT_EQ(pixel(rebuild(reliefs, size), 5, 5), pixel(rebuild(tintParams(0x2, 0.5f, 1, opaque), size), 5, 5));
}

QByteArray cachedRecord(const LayerHeader& header, uint32_t flags, float opacity, const SubBlocks& subs)
{
    Bytes fields;
    fields.raw(header.bytes()).u32(flags).f32(1).f32(0).f32(opacity).f32(1).raw(rgbColor(0.5f, 0.25f, 0.75f)).raw(
        rgbColor(0, 0, 0));
    return block(fields, subs);
}

TEST(NativeOldForms, CachedRasterRecordsAreRebuilt)
{
    const QByteArray source = planeBlock(0x201C, {uniformChannel(64, 32, -1, Bytes().u8(10)),
                                                  uniformChannel(64, 32, -1, Bytes().u8(20)),
                                                  uniformChannel(64, 32, -1, Bytes().u8(30)),
                                                  uniformChannel(64, 32, -1, Bytes().u8(255))});
    const QByteArray relief = uniformChannel(64, 32, -3, Bytes().f32(0));
    LayerHeader header;
    header.id = 7;
    header.name = QStringLiteral("Cached");
    const QByteArray mask = uniformChannel(64, 32, -1, Bytes().u8(99));
    const QByteArray rebuilt = cachedRecord(header, 0, 0, {{9, source}, {27, relief}, {10, QByteArray(1, 'x')},
                                                           {11, uniformChannel(64, 32, -3, Bytes().f32(0), true)},
                                                           {26, mask}});
    LayerHeader marked;
    marked.id = 8;
    const QByteArray absent = cachedRecord(marked, 2, 1, {{35, QByteArray(1, '\0')}, {26, mask}});
    const QByteArray root = block(LayerHeader().bytes(), {{0x80000c, rebuilt}, {0x80000c, absent}});
    const QByteArray document = block(documentHeader(QString(), 64, 32, 0x201C, -1, 0), {{0x800006, root}});
    const QByteArray file = nativeFile(0, {{0x800017, document}});
    const NamedDocumentList list = loadDocuments(file);
    ASSERT_EQ(list.documents.size(), 1u);
    const auto& children = list.documents[0].document->Root()->Children();
    ASSERT_EQ(children.size(), 2u);
    const Layer& withPlane = *children[1];
    EXPECT_EQ(withPlane.Name(), QStringLiteral("Cached"));
    ASSERT_TRUE(withPlane.GetPlane());
    const auto p = pixel(*withPlane.GetPlane(), 10, 10);
    EXPECT_NEAR(p[0], 10, 1);
    EXPECT_NEAR(p[1], 20, 1);
    EXPECT_NEAR(p[2], 30, 1);
    EXPECT_EQ(p[3], 255);
    const Layer& marker = *children[0];
    EXPECT_EQ(marker.Id(), 8u);
    EXPECT_EQ(marker.GetPlane()->channelCount(), 0) << "sub-block 35: no plane";
    EXPECT_TRUE(marker.Mask());

    // Without sub-block 35 the source and both channels are required.
    const QByteArray missing = cachedRecord(header, 0, 0, {{9, source}, {27, relief}});
    const QByteArray badRoot = block(LayerHeader().bytes(), {{0x80000c, missing}});
    QString error;
    loadDocuments(nativeFile(0, {{0x800017, block(documentHeader(QString(), 64, 32, 0x201C, -1, 0),
                                                  {{0x800006, badRoot}})}}),
                  &error);
    EXPECT_THAT(error.toStdString(), testing::AllOf(IsRefusal("Damaged file!"),
                                      testing::HasSubstr("lists no block 28 or block 11)")));
}

} // namespace
