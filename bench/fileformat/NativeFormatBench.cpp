// Saving and loading a layered 12-megapixel 16-bit RGBA document (4000 x
// 3000) in the native format, ours ("Pelor", on an in-memory device) beside
// libtiff writing and reading the same pixels as 64 x 64 deflate tiles of
// separate planes at the same zlib level (6) in memory, through zlib as our
// codecs do and through libdeflate (libtiff's default here), and libvips' own
// uncompressed ".v" format beside our raw codec (in a temporary folder, as
// libvips writes it only to files). A document whose four layers share all
// but one tile each is saved beside the same document of one layer ("One
// layer"): shared tiles cost a reference, not a record. The lossy tile codec
// runs in megapixels per second.

// libvips (glib) comes before Qt, whose keyword macros clash with glib's names.
#include <vips/vips8>

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "fileformat/codecs/PelorLossyCodec.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileSaveOptionsPelor.h"
#include "fileformat/native/FileFormatPelor.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

namespace FF = Pelor::Document::FileFormat;
namespace DS = Pelor::DataStorage;
namespace Doc = Pelor::Document;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// The image is not a whole number of tiles: 63 columns by 47 rows cover it, 2,961 tiles a plane,
// with the last column 32 pixels wide and the last row 56 high.
constexpr int kTile = 64;
// Goes to libtiff alone; the native save is given a codec number and no level from here.
constexpr int kZipLevel = 6;

// Four planes of 16-bit samples (red, green, blue, alpha), each row-major:
// smooth fields of colour with a fine grain, and a soft alpha.
const std::vector<std::vector<uint16_t>>& photo()
{
    // Built on the first call and kept for the whole run: four planes of 12 million samples, 96
    // MB. Callers hold references into it, so it must stay unchanged.
    static const std::vector<std::vector<uint16_t>> planes = [] {
        std::vector<std::vector<uint16_t>> p(4, std::vector<uint16_t>(size_t(kWidth) * kHeight));
        // The fixed seed makes the grain repeat from run to run, which keeps the reported file
        // sizes comparable. The order of the loops matters too, as it decides which sample gets
        // which grain value.
        std::mt19937 rng(7);
        std::normal_distribution<float> grain(0.0f, 600.0f);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float u = float(x) / kWidth, w = float(y) / kHeight;
                // Alpha is opaque for the left 80 percent and then falls in a straight line: at x
                // = 3600, u is 0.9 and alpha 65535 * 0.6 = 39321. At the right edge it is still
                // about a fifth, so no pixel is fully transparent.
                const float base[4] = {30000 + 23000 * std::sin(6.0f * u + 2.0f * w),
                                       28000 + 20000 * std::cos(4.0f * w - 3.0f * u),
                                       26000 + 18000 * std::sin(9.0f * u * w + 1.0f),
                                       u < 0.8f ? 65535.0f : 65535.0f * (1.0f - (u - 0.8f) * 4.0f)};
                // Alpha takes no grain and draws no random number. Rounding and clamping come
                // before the cast, since a value outside 0..65535 would otherwise wrap round.
                for (int c = 0; c < 4; ++c)
                    p[size_t(c)][size_t(y) * kWidth + x] =
                        uint16_t(std::clamp(std::lround(base[c] + (c < 3 ? grain(rng) : 0.0f)), 0L, 65535L));
            }
        return p;
    }();
    return planes;
}

// Loads photo() into one plane that the documents then copy. The channel ids are the bits set in
// 0x201C (4 + 8 + 16 + 8192), in the order of photo()'s planes, so alpha goes to channel 13. The
// last argument of setData is the length of a source row in bytes, 8000.
DS::PixelPlane::ptr_t photoPlane()
{
    static const DS::PixelPlane::ptr_t plane = [] {
        DS::PixelPlane::ptr_t p(new DS::PixelPlane(0x201C, -2, Pelor::ISize(kWidth, kHeight)));
        const int ids[4] = {2, 3, 4, 13};
        for (int c = 0; c < 4; ++c)
            DS::setData(*p->channelForWrite(ids[c]), p->rect(), photo()[size_t(c)].data(), kWidth * 2);
        return p;
    }();
    return plane;
}

// The smart pointer takes the new layer at once; the raw pointer stays only to reach the
// RasterLayer setters and is valid as long as the layer is held.
Doc::Layer::ptr_t rasterLayer(const DS::PixelPlane::ptr_t& plane)
{
    auto* raster = new Doc::RasterLayer();
    Doc::Layer::ptr_t layer(raster);
    raster->SetPlane(plane);
    raster->SetChannels(0x201C);
    raster->SetCombiner(Doc::LayerCombiner::ptr_t(new Doc::LayerCombiner()));
    return layer;
}

// The document: `layers` raster layers, the first holding the photo and each
// further one a copy with one tile changed (sharing every other tile).
Doc::NamedDocumentList document(int layers)
{
    Doc::DocumentData::ptr_t doc(new Doc::DocumentData());
    doc->SetSize(Pelor::ISize(kWidth, kHeight));
    doc->SetColorType(-2);
    for (int i = 0; i < layers; ++i) {
        DS::PixelPlane::ptr_t plane(new DS::PixelPlane(*photoPlane()));
        if (i > 0) {
            const uint16_t mark = uint16_t(i);
            // The rectangle is aligned to the 64-pixel tiles, so it touches exactly one tile of
            // channel 2, and a different one for each layer: x from 64 to 128 for i = 1, from 192
            // to 256 for i = 3. An unaligned rectangle would unshare more tiles and spoil the
            // comparison with one layer.
            plane->channelForWrite(2)->fillRect(Pelor::IRect(64 * i, 0, 64 * i + 64, 64), &mark);
        }
        Doc::Layer::ptr_t layer = rasterLayer(plane);
        doc->AddLayer(layer, 0, 0, 1);
    }
    Doc::NamedDocumentList list;
    list.documents.push_back({doc, QStringLiteral("Benchmark")});
    list.current = 0;
    return list;
}

// Saves the list into a byte array and returns it, or an empty one when the save fails, which
// BM_SaveNative checks for. It is called inside the timed loop there, so creating the options and
// preparing the document count as part of the save.
QByteArray saveNative(const Doc::NamedDocumentList& list, int codec)
{
    FF::FileFormatPelor format;
    Pelor::SharedPtr<FF::FileSaveOptionsPelor> options(
        new FF::FileSaveOptionsPelor(&format, 2, -2, 0x7FFFFFFF, 0, QStringLiteral("Bench"), false));
    options->m_planeCodec = codec;
    format.PrepareDocumentForSave(FF::FileSaveOptionsPtr(options.get()), list, *photoPlane());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    options->m_device = &buffer;
    if (!format.Save(FF::FileSaveOptionsPtr(options.get()), nullptr))
        return {};
    return bytes;
}

// The number of layers is fixed at registration and the codec comes from the benchmark's argument.
// The document is built before the loop and is not timed. "MB" is the size of the last file in
// millions of bytes.
void BM_SaveNative(benchmark::State& state, int layers)
{
    const int codec = int(state.range(0));
    const Doc::NamedDocumentList list = document(layers);
    size_t size = 0;
    for (auto _ : state) {
        const QByteArray bytes = saveNative(list, codec);
        if (bytes.isEmpty())
            state.SkipWithError("the save failed");
        size = size_t(bytes.size());
    }
    state.counters["MB"] = double(size) / 1e6;
}

void BM_LoadNative(benchmark::State& state)
{
    // The file to load is made once, with the codec under test, and is not timed.
    const QByteArray bytes = saveNative(document(1), int(state.range(0)));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(bytes);
        // The format and the list are new in each iteration, so nothing carries over from the
        // previous load; releasing the loaded document is timed as well.
        FF::FileFormatPelor format;
        Doc::NamedDocumentList list;
        if (!format.LoadData(&buffer, list, nullptr))
            state.SkipWithError("the load failed");
        benchmark::DoNotOptimize(list.documents.size());
    }
}

// libtiff on an in-memory file.
struct MemoryTiff {
    std::vector<uint8_t> data;
    toff_t position = 0;

    static tsize_t read(thandle_t h, tdata_t buf, tsize_t size)
    {
        auto* m = static_cast<MemoryTiff*>(h);
        // Sizes are made signed before the subtraction, so a cursor past the end gives a negative
        // number that becomes 0 instead of a huge unsigned one. With 100 bytes and the cursor at
        // 90, a request for 64 returns 10; at 120 it returns 0.
        const tsize_t n = std::max<tsize_t>(0, std::min<tsize_t>(size, tsize_t(m->data.size()) - tsize_t(m->position)));
        std::memcpy(buf, m->data.data() + m->position, size_t(n));
        m->position += toff_t(n);
        return n;
    }
    static tsize_t write(thandle_t h, tdata_t buf, tsize_t size)
    {
        auto* m = static_cast<MemoryTiff*>(h);
        // Grows the file only when the write runs past its end, so going back to overwrite earlier
        // bytes keeps the length. A gap left by seeking beyond the end is filled with zeros by the
        // resize.
        if (m->position + toff_t(size) > m->data.size())
            m->data.resize(size_t(m->position) + size_t(size));
        std::memcpy(m->data.data() + m->position, buf, size_t(size));
        m->position += toff_t(size);
        return size;
    }
    static toff_t seek(thandle_t h, toff_t offset, int whence)
    {
        auto* m = static_cast<MemoryTiff*>(h);
        m->position = whence == SEEK_SET ? offset : (whence == SEEK_CUR ? m->position + offset : m->data.size() + offset);
        return m->position;
    }
    // Nothing is released here: the bytes stay in the vector after TIFFClose, to be measured or
    // opened again.
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return static_cast<MemoryTiff*>(h)->data.size(); }
    // Returning 0 tells libtiff that the file cannot be mapped, so it goes through read instead.
    static int map(thandle_t, tdata_t*, toff_t*) { return 0; }
    static void unmap(thandle_t, tdata_t, toff_t) {}

    TIFF* open(const char* mode)
    {
        // Rewinds, so that a file just written can be read from its start. The bytes are left
        // alone; writeTiff clears them itself.
        position = 0;
        return TIFFClientOpen("memory", mode, this, read, write, seek, close, size, map, unmap);
    }
};

// libtiff with zlib (the library and level our codecs use) or with
// libdeflate, which Debian's libtiff takes by default.
void writeTiff(MemoryTiff& file, bool libdeflate)
{
    // Drops the previous file, so that no old bytes remain behind a shorter one. The vector keeps
    // its capacity, which spares later iterations the reallocations.
    file.data.clear();
    TIFF* tif = file.open("w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    // RGB accounts for three of the four samples; this tag declares the fourth as alpha that is
    // not multiplied into the colours.
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
    // The compression has to be set before the next two tags, which belong to the deflate codec
    // and are unknown to libtiff until it is chosen.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, kZipLevel);
    TIFFSetField(tif, TIFFTAG_DEFLATE_SUBCODEC, libdeflate ? DEFLATE_SUBCODEC_LIBDEFLATE : DEFLATE_SUBCODEC_ZLIB);
    std::vector<uint16_t> tile(size_t(kTile) * kTile);
    for (uint16_t c = 0; c < 4; ++c)
        for (int ty = 0; ty < kHeight; ty += kTile)
            for (int tx = 0; tx < kWidth; tx += kTile) {
                // libtiff takes whole tiles even at the image's edges. Clearing first keeps the
                // previous tile's samples out of the padding: the last column copies 32 samples
                // (64 bytes) a row, and the last row of tiles copies 56 rows.
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = 0; y < kTile && ty + y < kHeight; ++y)
                    std::memcpy(&tile[size_t(y) * kTile], &photo()[c][size_t(ty + y) * kWidth + tx],
                                size_t(std::min(kTile, kWidth - tx)) * 2);
                TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, uint32_t(tx), uint32_t(ty), 0, c), tile.data(),
                                     tsize_t(tile.size() * 2));
            }
    // Closing writes the directory, so file.data is a complete TIFF only from here on.
    TIFFClose(tif);
}

// The benchmark's argument is not read here: the runs registered with 1 and 2 do the same work,
// and the deflate library is chosen by the bound flag.
void BM_SaveTiff(benchmark::State& state, bool libdeflate)
{
    MemoryTiff file;
    for (auto _ : state)
        writeTiff(file, libdeflate);
    state.counters["MB"] = double(file.data.size()) / 1e6;
}

void BM_LoadTiff(benchmark::State& state, bool libdeflate)
{
    MemoryTiff file;
    writeTiff(file, libdeflate);
    std::vector<std::vector<uint16_t>> planes(4, std::vector<uint16_t>(size_t(kWidth) * kHeight));
    std::vector<uint16_t> tile(size_t(kTile) * kTile);
    for (auto _ : state) {
        TIFF* tif = file.open("r");
        // The choice of library is not stored in the file, so it is made again after each open and
        // before the first tile is decoded.
        TIFFSetField(tif, TIFFTAG_DEFLATE_SUBCODEC, libdeflate ? DEFLATE_SUBCODEC_LIBDEFLATE : DEFLATE_SUBCODEC_ZLIB);
        for (uint16_t c = 0; c < 4; ++c)
            for (int ty = 0; ty < kHeight; ty += kTile)
                for (int tx = 0; tx < kWidth; tx += kTile) {
                    TIFFReadEncodedTile(tif, TIFFComputeTile(tif, uint32_t(tx), uint32_t(ty), 0, c), tile.data(),
                                        tsize_t(tile.size() * 2));
                    // The reverse of the copy in writeTiff: the padding of edge tiles is left out,
                    // which also keeps the copy inside the plane.
                    for (int y = 0; y < kTile && ty + y < kHeight; ++y)
                        std::memcpy(&planes[c][size_t(ty + y) * kWidth + tx], &tile[size_t(y) * kTile],
                                    size_t(std::min(kTile, kWidth - tx)) * 2);
                }
        TIFFClose(tif);
        benchmark::DoNotOptimize(planes[0][12345]);
    }
}

// libvips on one thread without its operation cache, as our save runs.
bool vipsStarted()
{
    // Runs once; a failed start is remembered and not tried again. Turning the cache off matters
    // for loading, where repeating the same operation could otherwise return the earlier result
    // without reading the file.
    static const bool started = [] {
        if (VIPS_INIT("bench_fileformat_native"))
            return false;
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    return started;
}

// libvips takes the samples pixel by pixel, so the four planes are woven together: sample c of
// pixel i lands at i * 4 + c, the blue of pixel 1 at index 6. The vector is static because a
// VImage made from memory refers to it without copying.
const std::vector<uint16_t>& interleaved()
{
    static const std::vector<uint16_t> pixels = [] {
        std::vector<uint16_t> v(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
            for (size_t c = 0; c < 4; ++c)
                v[i * 4 + c] = photo()[c][i];
        return v;
    }();
    return pixels;
}

QString vipsPath()
{
    // The folder lives until the program ends and is then removed with its contents. Saving and
    // loading use the same file, and its suffix selects libvips' own format.
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("photo.v"));
}

void BM_SaveVips(benchmark::State& state)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const vips::VImage image = vips::VImage::new_from_memory(const_cast<uint16_t*>(interleaved().data()),
                                                             interleaved().size() * 2, kWidth, kHeight, 4,
                                                             VIPS_FORMAT_USHORT);
    for (auto _ : state)
        image.write_to_file(vipsPath().toUtf8().constData());
}

void BM_LoadVips(benchmark::State& state)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    // Writes the file itself, so that loading also works when the save benchmark was filtered out.
    vips::VImage::new_from_memory(const_cast<uint16_t*>(interleaved().data()), interleaved().size() * 2, kWidth,
                                  kHeight, 4, VIPS_FORMAT_USHORT)
        .write_to_file(vipsPath().toUtf8().constData());
    for (auto _ : state) {
        // Opening a file reads little more than its header; copy_memory makes libvips bring in all
        // the pixels. Without it the loop would hardly measure loading, as the width is known from
        // the header.
        vips::VImage image = vips::VImage::new_from_file(vipsPath().toUtf8().constData()).copy_memory();
        benchmark::DoNotOptimize(image.width());
    }
}

void BM_LossyTile(benchmark::State& state)
{
    std::vector<uint8_t> tile(4096);
    // Takes the top left 64 x 64 red samples and keeps their high bytes: i = 65 is row 1, column
    // 1, sample 4001 of the plane.
    for (int i = 0; i < 4096; ++i)
        tile[size_t(i)] = uint8_t(photo()[0][size_t(i / 64) * kWidth + size_t(i % 64)] >> 8);
    std::vector<uint8_t> back(4096);
    QByteArray bytes;
    for (auto _ : state) {
        QBuffer buffer(&bytes);
        // Truncating empties the byte array that all iterations share, so each one encodes into an
        // empty file.
        buffer.open(QIODevice::ReadWrite | QIODevice::Truncate);
        FF::BaseReadWrite file(&buffer, FF::BaseReadWrite::kLittleEndian);
        FF::Codecs::PelorLossyCodec codec(&file);
        codec.EncodeBytes(tile.data(), 4096);
        // Encoding leaves the position behind the written bytes, so it has to go back to the start
        // before decoding.
        file.Seek(0);
        codec.DecodeBytes(back.data(), 4096);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
    // One byte counts as one pixel, and a pixel counts once for its encoding and decoding
    // together. kIsRate divides the total by the elapsed time.
    state.counters["MP/s (encode and decode)"] =
        benchmark::Counter(double(state.iterations()) * 4096 / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

// The first bound value is the number of layers and the argument the codec: 1 and 2 in the deflate
// rows, 0 in the raw ones. Name replaces the capture's label, so "one" does not show in the
// results.
BENCHMARK_CAPTURE(BM_SaveNative, one, 1)->Name("SaveDeflate/Pelor")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveTiff, zlib, false)->Name("SaveDeflate/libtiff")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveTiff, libdeflate, true)
    ->Name("SaveDeflate/libtiff with libdeflate")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNative)->Name("LoadDeflate/Pelor")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadTiff, zlib, false)->Name("LoadDeflate/libtiff")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadTiff, libdeflate, true)
    ->Name("LoadDeflate/libtiff with libdeflate")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveNative, raw, 1)->Name("SaveRaw/Pelor")->Arg(0)->Unit(benchmark::kMillisecond);
// BM_SaveVips and BM_LoadVips do not read the argument; it gives their rows the same ending as the
// Pelor rows beside them.
BENCHMARK(BM_SaveVips)->Name("SaveRaw/libvips")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNative)->Name("LoadRaw/Pelor")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadVips)->Name("LoadRaw/libvips")->Arg(0)->Unit(benchmark::kMillisecond);
// Both rows use codec 2, so they differ only in the number of layers, four against one.
BENCHMARK_CAPTURE(BM_SaveNative, shared, 4)->Name("SaveSharedLayers/Pelor")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveNative, single, 1)->Name("SaveSharedLayers/One layer")->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LossyTile)->Name("LossyTile/Pelor");
