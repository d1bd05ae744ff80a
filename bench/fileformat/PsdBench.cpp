// PSD and PSB beside ImageMagick through libvips (magickload and magicksave
// on one thread, in memory): a flat 24-megapixel 8-bit RGB photograph coded
// with PackBits, loaded and saved; a 50-layer 16-bit RGBA document (layers
// in "Lr16" with predicted deflate) loaded as layers and saved; a PSB
// 40,000 pixels wide loaded; and our thumbnails from the embedded JPEG and
// from a reduced read of the merged image (no peer reads PSD thumbnails).

// libvips (glib) comes before Qt, whose keyword macros clash with glib's names.
#include "bench/fileformat/FormatBenchSupport.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "fileformat/core/FileSaveOptionsPSD.h"
#include "fileformat/psd/FileFormatPSD.h"

#include <QBuffer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

namespace FF = Pelor::Document::FileFormat;
namespace DS = Pelor::DataStorage;
namespace Doc = Pelor::Document;

// 6000 x 4000 is 24,000,000 pixels, or 72,000,000 bytes of packed RGB. The wide picture (40000 x
// 600) has the same number of pixels, so the two loads differ in shape and format but not in raw
// size.
constexpr int kFlatWidth = 6000;
constexpr int kFlatHeight = 4000;
constexpr int kLayers = 50;
constexpr int kLayerWidth = 800;
constexpr int kLayerHeight = 600;
// Above the 30000 pixels a side that a PSD may have, so this picture needs PSB.
constexpr int kWideWidth = 40000;
constexpr int kWideHeight = 600;

// Must come before other libvips calls; the rows that use libvips ask it first and skip themselves
// on false.
bool vipsStarted() { return Pelor::Bench::vipsOnOneThread("bench_fileformat_psd"); }

// Packed 8-bit RGB rows of the synthesised photograph.
std::vector<uint8_t> photo(int w, int h)
{
    std::vector<uint8_t> v(size_t(w) * size_t(h) * 3);
    Pelor::Bench::synthesisePhoto(w, h, [&v](size_t i, float level) {
        // Rounds first, then clamps: 254.6 gives 255, 256.3 gives 255 and -0.7 gives 0. Without
        // the clamp the cast to a byte would wrap. The limits are long because std::clamp needs
        // one type and lround returns long.
        v[i] = uint8_t(std::clamp(std::lround(level), 0L, 255L));
    });
    return v;
}

// `rgb` must hold w * h * 3 bytes with no padding between rows, since the row stride passed on is
// exactly w * 3.
DS::PixelPlane planeOf(const std::vector<uint8_t>& rgb, int w, int h)
{
    DS::PixelPlane plane(0x1C, -1, Pelor::ISize(w, h));
    DS::setData(plane, plane.rect(), rgb.data(), unsigned(w * 3), plane.pixelFormat(0x1C));
    return plane;
}

// Built on the first call and then shared by flatFile() and the flat save row.
const DS::PixelPlane& flatPlane()
{
    static const DS::PixelPlane plane = planeOf(photo(kFlatWidth, kFlatHeight), kFlatWidth, kFlatHeight);
    return plane;
}

// A flat file written by the format: merged image only, PackBits.
QByteArray saveFlat(FF::FileFormatPSD& format, const DS::PixelPlane& plane, int depth)
{
    // The last number but one follows the format object's limit, not the plane's size: a limit
    // above 30000 gives 2, otherwise 1, the version numbers in PSB and PSD headers. So one
    // function serves both formats.
    Pelor::SharedPtr<FF::FileSaveOptionsPSD> options(new FF::FileSaveOptionsPSD(
        &format, 2, depth, format.Capabilities(), 0, QStringLiteral("Bench"), format.MaxDimension() > 30000 ? 2 : 1,
        false));
    options->SetUsedAlpha(false);
    options->SetUsedLayers(false);
    // The plane goes in before Save, which gets the same options object with the device added in
    // between.
    format.SetPlaneForSave(FF::FileSaveOptionsPtr(options.get()), plane, {}, {});
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    options->m_device = &device;
    // An empty array is the sign of failure that saveOurs tests for.
    if (!format.Save(FF::FileSaveOptionsPtr(options.get()), nullptr))
        return {};
    return bytes;
}

// The 16-bit document: layers of the photograph's colours shifted per
// layer with a fine grain in the low bits (as a 16-bit photograph has),
// each with a soft alpha, so that no two layers share tiles.
Doc::NamedDocumentList layeredDocument()
{
    const std::vector<uint8_t> rgb = photo(kLayerWidth, kLayerHeight);
    Doc::DocumentData::ptr_t doc(new Doc::DocumentData());
    doc->SetSize(Pelor::ISize(kLayerWidth, kLayerHeight));
    doc->SetChannels(0x201C);
    doc->SetColorType(-2);
    std::vector<uint16_t> samples(size_t(kLayerWidth) * kLayerHeight * 4);
    // A fixed seed makes the document the same in every run. The state runs on from layer to layer
    // rather than starting again, so the grain differs between layers.
    uint32_t grain = 12345;
    for (int i = 0; i < kLayers; ++i) {
        for (size_t p = 0; p < size_t(kLayerWidth) * kLayerHeight; ++p) {
            for (int c = 0; c < 3; ++c) {
                // A linear congruential step that relies on unsigned 32-bit wraparound. The sample
                // takes the top eight bits (0 to 255), because the low bits of such a generator
                // repeat after short periods.
                grain = grain * 1664525u + 1013904223u;
                // For a byte of 200 in the last layer (i = 49) with grain 255: 50000 + 4753 + 255
                // = 55008. A byte of 255 would reach 68758, which the cast would wrap to 3222,
                // hence the limit of 65535.
                samples[p * 4 + size_t(c)] =
                    uint16_t(std::min(65535u, rgb[p * 3 + size_t(c)] * 250u + uint32_t(i) * 97u + (grain >> 24)));
            }
            // Alpha falls by 40 per column and is the same in each row. In the first layer it runs
            // from 65535 at the left to 33575 at column 799; the last layer is 49 lower, so the
            // subtraction cannot go below zero.
            samples[p * 4 + 3] = uint16_t(65535 - (p % size_t(kLayerWidth)) * 40 - size_t(i));
        }
        DS::PixelPlane::ptr_t plane(new DS::PixelPlane(0x201C, -2, doc->Size()));
        // Four 16-bit samples make 8 bytes a pixel, so a row is 6400 bytes.
        DS::setData(*plane, plane->rect(), samples.data(), unsigned(kLayerWidth * 8), plane->pixelFormat(0x201C));
        auto* raster = new Doc::RasterLayer();
        Doc::Layer::ptr_t layer(raster);
        raster->SetName(QStringLiteral("Layer %1").arg(i + 1));
        raster->SetPlane(plane);
        raster->SetChannels(0x201C);
        raster->SetCombiner(Doc::LayerCombiner::ptr_t(new Doc::LayerCombiner()));
        doc->AddLayer(layer, 0, 0, 1);
    }
    Doc::NamedDocumentList list;
    list.documents.push_back({doc, QString()});
    list.current = 0;
    return list;
}

const Doc::NamedDocumentList& layered()
{
    static const Doc::NamedDocumentList list = layeredDocument();
    return list;
}

QByteArray saveLayered()
{
    FF::FileFormatPSD format;
    const Doc::DocumentData& doc = *layered().Current();
    // The first layer's plane serves as the merged image; this function does no blending of the
    // fifty layers. front() needs at least one layer, which layeredDocument() provides.
    const DS::PixelPlane& composite = *doc.Root()->Children().front()->GetPlane();
    Pelor::SharedPtr<FF::FileSaveOptionsPSD> options(
        new FF::FileSaveOptionsPSD(&format, 2, -2, format.Capabilities(), 0, QStringLiteral("Bench"), 1, false));
    options->SetUsedLayers(true);
    options->SetUsedAlpha(true);
    format.PrepareDocumentForSave(FF::FileSaveOptionsPtr(options.get()), layered(), composite);
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    options->m_device = &device;
    if (!format.Save(FF::FileSaveOptionsPtr(options.get()), nullptr))
        return {};
    return bytes;
}

const QByteArray& flatFile()
{
    static const QByteArray bytes = [] {
        FF::FileFormatPSD format;
        return saveFlat(format, flatPlane(), -1);
    }();
    return bytes;
}

const QByteArray& layeredFile()
{
    static const QByteArray bytes = saveLayered();
    return bytes;
}

// The pixels and the plane are temporaries, and just the coded file is kept for the two wide rows.
const QByteArray& wideFile()
{
    static const QByteArray bytes = [] {
        FF::FileFormatPSB format;
        return saveFlat(format, planeOf(photo(kWideWidth, kWideHeight), kWideWidth, kWideHeight), -1);
    }();
    return bytes;
}

void loadOurs(benchmark::State& state, const QByteArray& bytes, bool psb)
{
    FF::FileFormatPSD psd;
    FF::FileFormatPSB psbFormat;
    // A reference to the base type, so the PSB object is used in place and not sliced.
    FF::FileFormatPSD& format = psb ? psbFormat : psd;
    for (auto _ : state) {
        // QBuffer takes a non-const pointer, hence the cast on the shared file. A new device for
        // each run starts again at the beginning.
        QBuffer device(const_cast<QByteArray*>(&bytes));
        DS::PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        if (!format.LoadPlane(&device, plane, profile, noMetadata, nullptr, nullptr)) {
            // SkipWithError marks the row as failed but does not leave the loop, so the return is
            // needed.
            state.SkipWithError(format.m_error.toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(plane.width());
    }
}

// libvips' ImageMagick loader, every page (n = -1) or the first.
void loadVips(benchmark::State& state, const QByteArray& bytes, bool allPages)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    // With no free function the blob borrows the bytes, so `bytes` must outlive it; the callers
    // pass function statics.
    VipsBlob* blob = vips_blob_new(nullptr, bytes.constData(), size_t(bytes.size()));
    try {
        for (auto _ : state) {
            const vips::VImage image =
                vips::VImage::magickload_buffer(blob, vips::VImage::option()->set("n", allPages ? -1 : 1));
            size_t size = 0;
            // libvips computes pixels on demand, so writing the whole image to memory is what
            // forces the decode. The buffer comes from glib and goes back through g_free.
            void* memory = image.write_to_memory(&size);
            benchmark::DoNotOptimize(memory);
            g_free(memory);
        }
    } catch (const vips::VError& e) {
        // ImageMagick's default resource limits refuse very wide pictures.
        state.SkipWithError(e.what());
    }
    // Reached after a caught error too, so the blob is released either way.
    vips_area_unref(VIPS_AREA(blob));
}

// The file is an argument, so it is made before loadOurs starts its timed loop.
void FlatLoad_Pelor(benchmark::State& state) { loadOurs(state, flatFile(), false); }
void FlatLoad_VipsMagick(benchmark::State& state) { loadVips(state, flatFile(), false); }

// Runs the save until it fails.
void saveOurs(benchmark::State& state, const std::function<QByteArray()>& save)
{
    for (auto _ : state)
        if (save().isEmpty()) {
            state.SkipWithError("the save failed");
            return;
        }
}

void FlatSave_Pelor(benchmark::State& state)
{
    FF::FileFormatPSD format;
    saveOurs(state, [&] { return saveFlat(format, flatPlane(), -1); });
}
void FlatSave_VipsMagick(benchmark::State& state)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    // new_from_memory does not copy, so the pixels must outlive `image`; the static sees to that.
    static const std::vector<uint8_t> rgb = photo(kFlatWidth, kFlatHeight);
    const vips::VImage image = vips::VImage::new_from_memory(const_cast<uint8_t*>(rgb.data()), rgb.size(),
                                                             kFlatWidth, kFlatHeight, 3, VIPS_FORMAT_UCHAR);
    for (auto _ : state)
        vips_area_unref(VIPS_AREA(image.magicksave_buffer(vips::VImage::option()->set("format", "psd"))));
}

void LayeredLoad_Pelor(benchmark::State& state)
{
    const QByteArray& bytes = layeredFile();
    FF::FileFormatPSD format;
    for (auto _ : state) {
        QBuffer device(const_cast<QByteArray*>(&bytes));
        Doc::NamedDocumentList list;
        if (!format.LoadData(&device, list, nullptr)) {
            state.SkipWithError(format.m_error.toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(list.documents.size());
    }
    // Size of the file in millions of bytes, given when all runs have succeeded.
    state.counters["MB"] = double(bytes.size()) / 1e6;
}
void LayeredLoad_VipsMagick(benchmark::State& state) { loadVips(state, layeredFile(), true); }

// saveLayered makes a new format object for each save, whereas the flat row keeps one throughout.
void LayeredSave_Pelor(benchmark::State& state) { saveOurs(state, saveLayered); }
void LayeredSave_VipsMagick(benchmark::State& state)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    // The layers as one tall image of pages, as libvips hands layers to
    // ImageMagick.
    VipsBlob* blob = vips_blob_new(nullptr, layeredFile().constData(), size_t(layeredFile().size()));
    const vips::VImage pages = vips::VImage::magickload_buffer(blob, vips::VImage::option()->set("n", -1));
    // Drops this function's reference to the blob; the bytes themselves stay in layeredFile()'s
    // static.
    vips_area_unref(VIPS_AREA(blob));
    for (auto _ : state)
        vips_area_unref(VIPS_AREA(pages.magicksave_buffer(vips::VImage::option()->set("format", "psd"))));
}

void WideLoad_Pelor(benchmark::State& state) { loadOurs(state, wideFile(), true); }
void WideLoad_VipsMagick(benchmark::State& state) { loadVips(state, wideFile(), false); }

void thumbnail(benchmark::State& state, const QByteArray& bytes)
{
    FF::FileFormatPSD format;
    for (auto _ : state) {
        QBuffer device(const_cast<QByteArray*>(&bytes));
        QImage image;
        if (!format.LoadThumbnail(&device, image, 128, nullptr)) {
            state.SkipWithError(format.m_error.toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(image.width());
    }
}

// Our flat file carries the embedded JPEG; ImageMagick's holds none, so its
// thumbnail is a reduced read of the merged image.
void ThumbnailJpeg_Pelor(benchmark::State& state) { thumbnail(state, flatFile()); }
void ThumbnailReduced_Pelor(benchmark::State& state)
{
    // libvips is needed here to make the input file; the timed work is our own reader's.
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    static const QByteArray bytes = [] {
        const std::vector<uint8_t> rgb = photo(kFlatWidth, kFlatHeight);
        const vips::VImage image = vips::VImage::new_from_memory(const_cast<uint8_t*>(rgb.data()), rgb.size(),
                                                                 kFlatWidth, kFlatHeight, 3, VIPS_FORMAT_UCHAR);
        VipsBlob* blob = image.magicksave_buffer(vips::VImage::option()->set("format", "psd"));
        size_t size = 0;
        const void* data = vips_blob_get(blob, &size);
        // This constructor copies the bytes, which vips_blob_get merely points to, so the blob can
        // be released next.
        QByteArray copy(static_cast<const char*>(data), int(size));
        vips_area_unref(VIPS_AREA(blob));
        return copy;
    }();
    thumbnail(state, bytes);
}

} // namespace

// PELOR_PSD_BENCH(FlatLoad, Pelor) registers FlatLoad_Pelor under the name "FlatLoad/Pelor", so a
// function's name must be the two parts joined by an underscore. Wall-clock time also counts work
// done on other threads, which the main thread's processor time would miss.
#define PELOR_PSD_BENCH(op, impl) BENCHMARK(op##_##impl)->Name(#op "/" #impl)->Unit(benchmark::kMillisecond)->UseRealTime()

PELOR_PSD_BENCH(FlatLoad, Pelor);
PELOR_PSD_BENCH(FlatLoad, VipsMagick);
PELOR_PSD_BENCH(FlatSave, Pelor);
PELOR_PSD_BENCH(FlatSave, VipsMagick);
PELOR_PSD_BENCH(LayeredLoad, Pelor);
PELOR_PSD_BENCH(LayeredLoad, VipsMagick);
PELOR_PSD_BENCH(LayeredSave, Pelor);
PELOR_PSD_BENCH(LayeredSave, VipsMagick);
PELOR_PSD_BENCH(WideLoad, Pelor);
PELOR_PSD_BENCH(WideLoad, VipsMagick);
PELOR_PSD_BENCH(ThumbnailJpeg, Pelor);
PELOR_PSD_BENCH(ThumbnailReduced, Pelor);
