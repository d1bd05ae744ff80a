// Loading and saving TIFF: an RGB photograph at 8, 16 and 32-bit float
// samples, in each compression (none, LZW, deflate, PackBits; JPEG at 8
// bits), in strips and in tiles, chunky and planar; ours ("Pelor", the
// format object on an in-memory device) beside libtiff itself (on the same
// bytes in memory) and libvips' tiffload and tiffsave on one thread. JPEG
// strips also beside libjpeg-turbo on a plain JPEG of the same picture.
//
// Every loader reads the same file, written by libtiff (strips of 16 rows,
// 256 x 256 tiles, deflate at zlib's default level, JPEG at quality 90 with
// 2 x 2 YCbCr). The savers write the same pixels with those settings; ours
// also writes its thumbnail directory, as every file it saves has one.
// libvips writes no separate planes, so it has no planar save rows, and
// reads no tiled separate planes (those rows report the error).
//
// The picture is 8192 x 8192 pixels; PELOR_TIFF_BENCH_SIDE sets another
// side (e.g. 1024 for a short run).

// libvips (glib) comes before Qt, whose keyword macros clash with glib's names.
#include "bench/fileformat/FormatBenchSupport.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileSaveOptionsTiff.h"
#include "fileformat/tiff/FileFormatTiff.h"

#include <QBuffer>
#include <QByteArray>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace FF = Pelor::Document::FileFormat;
namespace DS = Pelor::DataStorage;

// Registers a family of benchmarks at static initialisation, one set per combination of sample
// type, codec, layout and plane arrangement, and runs them against shared inputs built on first
// use. A Variant travels by value into each benchmark body and selects both the source pixels and
// the encoded file. Pixels, planes and libtiff-written files sit in function-local statics, so the
// first benchmark that needs one builds it before its timed loop and later ones reuse it. libtiff
// reaches memory through a set of callbacks around a byte vector with a position.
constexpr uint32_t kRowsPerStrip = 16;
// Tile sides in TIFF must be multiples of 16, which 256 meets. JPEG with 2 x 2 chroma also works
// in blocks of 16 x 16 pixels, so the strip height of 16 above is one whole row of such blocks.
constexpr uint32_t kTile = 256;
constexpr int kQuality = 90;

int side()
{
    // The environment is read once, at the first call, so every picture, plane and file of a run
    // agrees on the size.
    static const int value = [] {
        const char* text = std::getenv("PELOR_TIFF_BENCH_SIDE");
        const int v = text ? std::atoi(text) : 0;
        // Unset, non-numeric and small values all fall back to the default: atoi gives 0 for text,
        // so "1024" yields 1024 while "abc" and "8" yield 8192.
        return v >= 16 ? v : 8192;
    }();
    return value;
}

// One combination to measure. The compression and planar fields hold the TIFF tag values
// themselves, so they go to libtiff and to our save options without translation.
struct Variant {
    int type;             // -1 8-bit, -2 16-bit, -3 float
    uint16_t compression; // 1, 5, 8, 32773, 7
    bool tiled;
    uint16_t planar; // 1 chunky, 2 planar

    // Size of one sample, not of a pixel: a chunky 16-bit pixel takes 3 * 2 = 6 bytes.
    int bytes() const { return type == -1 ? 1 : type == -2 ? 2 : 4; }
    // The name serves both as the tail of the benchmark name and as the key of the file cache in
    // fileOf, so two variants whose files differ must never share it. A field added to Variant has
    // to show up here too. Example: {-1, 5, true, 1} gives "rgb8-lzw-tiles-chunky".
    std::string name() const
    {
        const char* depth = type == -1 ? "rgb8" : type == -2 ? "rgb16" : "rgbf";
        const char* codec = compression == 1   ? "none"
                            : compression == 5 ? "lzw"
                            : compression == 8 ? "deflate"
                            : compression == 7 ? "jpeg"
                                               : "packbits";
        return std::string(depth) + "-" + codec + (tiled ? "-tiles" : "-strips") + (planar == 2 ? "-planar" : "-chunky");
    }
};

// ---- The picture: smooth fields of colour with a fine grain.

template <class T>
const std::vector<T>& photo()
{
    // One static per sample type, filled on first use and kept until the program ends; raw
    // pointers into it therefore stay good for libvips and the savers. At a side of 8192 the 8-bit
    // picture takes 8192 * 8192 * 3 = 201,326,592 bytes, the float one four times that.
    static const std::vector<T> pixels = [] {
        const int n = side();
        std::vector<T> v(size_t(n) * size_t(n) * 3);
        Pelor::Bench::synthesisePhoto(n, n, [&v](size_t i, float level) {
            // The level is clamped before scaling so that rounding can't leave the integer range.
            // A level of 127.5 becomes unit 0.5, stored as 128 in 8 bits, 32768 in 16 bits and 0.5
            // in float.
            const float unit = std::clamp(level, 0.0f, 255.0f) / 255.0f;
            if constexpr (sizeof(T) == 1)
                v[i] = T(std::lround(unit * 255.0f));
            else if constexpr (sizeof(T) == 2)
                v[i] = T(std::lround(unit * 65535.0f));
            else
                v[i] = unit;
        });
        return v;
    }();
    return pixels;
}

// Drops the element type so callers can work in bytes; they must take the sample size from the
// same type code. The rows are packed, with no padding between them.
const void* photoData(int type)
{
    return type == -1 ? static_cast<const void*>(photo<uint8_t>().data())
           : type == -2 ? static_cast<const void*>(photo<uint16_t>().data())
                        : static_cast<const void*>(photo<float>().data());
}

const DS::PixelPlane& photoPlane(int type)
{
    // Planes are kept per type. References into a std::map survive later insertions, so the one
    // returned stays valid when another type is added.
    static std::map<int, DS::PixelPlane> planes;
    auto found = planes.find(type);
    if (found != planes.end())
        return found->second;
    const int n = side();
    DS::PixelPlane plane(0x1c, type, Pelor::ISize(n, n));
    const int bytes = type == -1 ? 1 : type == -2 ? 2 : 4;
    // The stride is that of the packed source rows: 8192 float pixels make 8192 * 3 * 4 = 98,304
    // bytes.
    DS::setData(plane, plane.rect(), photoData(type), unsigned(n * 3 * bytes), plane.pixelFormat(0x1c));
    return planes.emplace(type, std::move(plane)).first->second;
}

// ---- libtiff on memory.

struct MemoryFile {
    std::vector<uint8_t> data;
    uint64_t position = 0;
};

tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* f = static_cast<MemoryFile*>(handle);
    // Tested before subtracting, because both values are unsigned and a position past the end
    // would wrap to a huge count.
    const uint64_t left = f->position < f->data.size() ? f->data.size() - f->position : 0;
    // A request that runs over the end is cut short, and the smaller count tells libtiff so. With
    // 100 bytes held and position 96, a request for 8 returns 4.
    const size_t n = size_t(std::min<uint64_t>(left, uint64_t(size)));
    std::memcpy(buffer, f->data.data() + f->position, n);
    f->position += n;
    return tmsize_t(n);
}

tmsize_t memoryWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* f = static_cast<MemoryFile*>(handle);
    // Grows only when the write passes the current end. libtiff goes back to fill in offsets it
    // wrote earlier, and such a write must leave the bytes after it in place. With 100 bytes held,
    // 8 bytes at position 96 make 104, while 8 bytes at position 4 leave 100. Growth may move the
    // buffer, so pointers into the data don't outlast a write.
    if (f->position + uint64_t(size) > f->data.size())
        f->data.resize(size_t(f->position + uint64_t(size)));
    std::memcpy(f->data.data() + f->position, buffer, size_t(size));
    f->position += uint64_t(size);
    return size;
}

toff_t memorySeek(thandle_t handle, toff_t offset, int whence)
{
    auto* f = static_cast<MemoryFile*>(handle);
    const uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : f->data.size();
    // The offset type is unsigned, so a backward step arrives as a wrapped value and the addition
    // wraps back: position 10 with an offset of -4 gives 6. Seeking alone never changes the size
    // of the data.
    f->position = base + offset;
    return f->position;
}

// Closing leaves the MemoryFile alone, as its owner still needs the bytes once the TIFF handle is
// gone.
int memoryClose(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->data.size(); }
// Returning 0 says that no mapping is available, which makes libtiff fetch its data through
// memoryRead.
int memoryMap(thandle_t, void**, toff_t*) { return 0; }
void memoryUnmap(thandle_t, void*, toff_t) {}

// The handle keeps the address of the file, which must neither move nor be destroyed before
// TIFFClose. Returns null when libtiff can't open it, for instance when reading an empty file.
TIFF* openMemory(MemoryFile& file, const char* mode)
{
    return TIFFClientOpen("memory", mode, &file, memoryRead, memoryWrite, memorySeek, memoryClose, memorySize,
                          memoryMap, memoryUnmap);
}

// The variant's file written by libtiff; false when libtiff fails.
bool libtiffSave(const Variant& v, MemoryFile& file)
{
    // Clearing keeps the vector's capacity, so repeated saves into one MemoryFile can reuse its
    // memory.
    file.data.clear();
    file.position = 0;
    TIFF* tif = openMemory(file, "w");
    if (!tif)
        return false;
    const uint32_t n = uint32_t(side());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, n);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, n);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, v.bytes() * 8);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, v.type == -3 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, v.planar);
    // Must come before the JPEG settings below: the quality and colour mode tags belong to the
    // codec, and libtiff knows them only once that compression is chosen.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, v.compression);
    if (v.compression == 7) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, kQuality);
        // The pixels are handed over as RGB and the codec converts them to the YCbCr stored in the
        // file. Without this mode it would expect data already converted and subsampled.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    }
    if (v.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    }
    const size_t bytes = size_t(v.bytes());
    const auto* pixels = static_cast<const uint8_t*>(photoData(v.type));
    const size_t pixelBytes = 3 * bytes;
    // A strip is handled as a unit as wide as the picture, which lets one set of loops serve both
    // layouts: the x loop then runs just once per row of units.
    const uint32_t unitW = v.tiled ? kTile : n;
    const uint32_t unitH = v.tiled ? kTile : kRowsPerStrip;
    const size_t spp = v.planar == 1 ? 3 : 1;
    // Holds one full unit. An 8-bit chunky strip at side 8192 takes 8192 * 16 * 3 = 393,216 bytes;
    // a float tile of a single plane takes 256 * 256 * 4 = 262,144.
    std::vector<uint8_t> unit(size_t(unitW) * unitH * spp * bytes);
    // Runs on across planes and is not reset, since TIFF numbers all units of the first plane,
    // then those of the second. At side 8192 a plane has 512 strips, so the green plane starts at
    // strip 512.
    uint32_t index = 0;
    bool ok = true;
    for (uint32_t plane = 0; plane < (v.planar == 1 ? 1u : 3u) && ok; ++plane)
        for (uint32_t y0 = 0; y0 < n && ok; y0 += unitH)
            for (uint32_t x0 = 0; x0 < n && ok; x0 += unitW, ++index) {
                const uint32_t rows = std::min(unitH, n - y0);
                const uint32_t cols = std::min(unitW, n - x0);
                // Tiles at the right and bottom edges are only partly covered by the picture.
                // Clearing keeps pixels of the previous tile out of the padding. At side 1000 the
                // last tile column starts at 768 and has 232 real columns.
                if (v.tiled)
                    std::fill(unit.begin(), unit.end(), 0);
                for (uint32_t y = 0; y < rows; ++y) {
                    const uint8_t* src = pixels + (size_t(y0 + y) * n + x0) * pixelBytes;
                    uint8_t* dst = unit.data() + size_t(y) * unitW * spp * bytes;
                    if (v.planar == 1) {
                        std::memcpy(dst, src, size_t(cols) * pixelBytes);
                    } else {
                        // The source is interleaved, so one sample of each pixel is picked out:
                        // the step is a whole pixel in the source and one sample in the unit.
                        for (uint32_t x = 0; x < cols; ++x)
                            std::memcpy(dst + x * bytes, src + x * pixelBytes + plane * bytes, bytes);
                    }
                }
                // A tile is always stored at full size, padding included, whereas the last strip
                // holds just the rows that remain: at side 1000 it starts at row 992 and has 8.
                const tmsize_t size = tmsize_t(size_t(v.tiled ? unitH : rows) * unitW * spp * bytes);
                ok = (v.tiled ? TIFFWriteEncodedTile(tif, index, unit.data(), size)
                              : TIFFWriteEncodedStrip(tif, index, unit.data(), size)) >= 0;
            }
    // Closing also writes out the pending directory, so the bytes form a complete file only after
    // this call.
    TIFFClose(tif);
    return ok;
}

// Decodes every strip or tile into one picture of interleaved samples.
bool libtiffLoad(MemoryFile& file, std::vector<uint8_t>& picture)
{
    // The file is shared by several benchmarks and iterations, and each load leaves the position
    // wherever its last read ended.
    file.position = 0;
    TIFF* tif = openMemory(file, "r");
    if (!tif)
        return false;
    uint32_t w = 0, h = 0;
    uint16_t bps = 8, planar = 1, compression = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Has to precede the first read, so that the decoder delivers interleaved RGB of the full size
    // instead of subsampled YCbCr.
    if (compression == COMPRESSION_JPEG)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const size_t bytes = bps / 8;
    // Three samples per pixel are assumed, as in the files libtiffSave writes; the tag isn't
    // consulted.
    const size_t pixelBytes = 3 * bytes;
    // Does nothing when the size is unchanged, so a caller that passes the same vector again pays
    // for the allocation once.
    picture.resize(size_t(w) * h * pixelBytes);
    const bool tiled = TIFFIsTiled(tif);
    uint32_t unitW = w, unitH = 0;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &unitW);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unitH);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unitH);
        // When the tag is absent its default is the largest 32-bit value, meaning one strip for
        // the whole picture. The limit keeps the unit buffer to the picture's height.
        unitH = std::min(unitH, h);
    }
    const size_t spp = planar == 1 ? 3 : 1;
    std::vector<uint8_t> unit(size_t(unitW) * unitH * spp * bytes);
    uint32_t index = 0;
    bool ok = true;
    for (uint32_t plane = 0; plane < (planar == 1 ? 1u : 3u) && ok; ++plane)
        for (uint32_t y0 = 0; y0 < h && ok; y0 += unitH)
            for (uint32_t x0 = 0; x0 < w && ok; x0 += unitW, ++index) {
                ok = (tiled ? TIFFReadEncodedTile(tif, index, unit.data(), tmsize_t(unit.size()))
                            : TIFFReadEncodedStrip(tif, index, unit.data(), tmsize_t(unit.size()))) >= 0;
                // Edge units are cropped to the picture, which drops tile padding and keeps the
                // copy within the destination rows.
                const uint32_t rows = std::min(unitH, h - y0);
                const uint32_t cols = std::min(unitW, w - x0);
                // A failed read skips the copy, as the unit may then hold stale or partial data.
                for (uint32_t y = 0; y < rows && ok; ++y) {
                    const uint8_t* src = unit.data() + size_t(y) * unitW * spp * bytes;
                    uint8_t* dst = picture.data() + (size_t(y0 + y) * w + x0) * pixelBytes;
                    if (planar == 1) {
                        std::memcpy(dst, src, size_t(cols) * pixelBytes);
                    } else {
                        for (uint32_t x = 0; x < cols; ++x)
                            std::memcpy(dst + x * pixelBytes + plane * bytes, src + x * bytes, bytes);
                    }
                }
            }
    TIFFClose(tif);
    return ok;
}

// The file every loader reads.
MemoryFile& fileOf(const Variant& v)
{
    static std::map<std::string, MemoryFile> files;
    // Creates an empty entry on first request. The reference stays valid as other variants are
    // added, and it isn't const because reading moves the position.
    MemoryFile& file = files[v.name()];
    // Empty data stands for "not written", so a partial file left by a failed save is cleared.
    // Callers see the failure as an empty file, and a later request tries again.
    if (file.data.empty() && !libtiffSave(v, file))
        file.data.clear();
    return file;
}

bool vipsStarted() { return Pelor::Bench::vipsOnOneThread("bench_fileformat_tiff"); }

vips::VImage photoVips(int type)
{
    const int n = side();
    const VipsBandFormat format = type == -1 ? VIPS_FORMAT_UCHAR : type == -2 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_FLOAT;
    const size_t bytes = size_t(n) * size_t(n) * 3 * size_t(type == -1 ? 1 : type == -2 ? 2 : 4);
    // libvips uses the pixels in place without copying, which works because the picture lives
    // until the program ends. The byte count must match the side, the three bands and the chosen
    // format.
    return vips::VImage::new_from_memory(const_cast<void*>(photoData(type)), bytes, n, n, 3, format);
}

// ---- The benchmarks.

void loadPelor(benchmark::State& state, Variant v)
{
    MemoryFile& file = fileOf(v);
    if (file.data.empty()) {
        state.SkipWithError("libtiff could not write the file");
        return;
    }
    // Wraps the cached bytes without a copy, so the cache entry must outlive this array and remain
    // unchanged during the loop.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(file.data.data()), int(file.data.size()));
    FF::FileFormatTiff reader;
    for (auto _ : state) {
        QBuffer device(&bytes);
        // A new plane each time puts the allocation and release of the picture inside the measured
        // time.
        DS::PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        if (!reader.LoadPlane(&device, plane, profile, noMetadata, nullptr, nullptr)) {
            state.SkipWithError(reader.m_error.toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(plane.channel(2));
    }
    // The rate counts decoded sample bytes, not file bytes, so that codecs can be compared:
    // 201,326,592 per iteration for 8 bits at side 8192. The 64-bit factor comes first so that the
    // whole product is computed in 64 bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side()) * side() * 3 * v.bytes());
}

void loadLibtiff(benchmark::State& state, Variant v)
{
    MemoryFile& file = fileOf(v);
    // Kept across iterations, so only the first load allocates the picture. An empty file needs no
    // test of its own here: opening it fails and is reported in the loop.
    std::vector<uint8_t> picture;
    for (auto _ : state) {
        if (!libtiffLoad(file, picture)) {
            state.SkipWithError("libtiff could not read the file");
            return;
        }
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side()) * side() * 3 * v.bytes());
}

void loadVips(benchmark::State& state, Variant v)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    MemoryFile& file = fileOf(v);
    try {
        for (auto _ : state) {
            vips::VImage image = vips::VImage::new_from_buffer(
                file.data.data(), file.data.size(), "", vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
            size_t size = 0;
            // libvips evaluates lazily, and opening the image reads little more than the header.
            // Writing it to memory is what forces every pixel to be decoded.
            void* memory = image.write_to_memory(&size);
            benchmark::DoNotOptimize(memory);
            // The buffer comes from glib's allocator and belongs to the caller.
            g_free(memory);
        }
    } catch (const vips::VError& e) {
        // libvips reads no tiled separate planes.
        state.SkipWithError(e.what());
        return;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side()) * side() * 3 * v.bytes());
}

// A plain JPEG of the 8-bit picture, quality 90, 2 x 2 chroma.
const std::vector<uint8_t>& plainJpeg()
{
    static const std::vector<uint8_t> bytes = [] {
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        // The standard handler ends the process on a fatal error, so no return codes are checked
        // below. The handler object must live as long as the compressor that points to it.
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // With a null pointer and a size of zero the library allocates the buffer itself and
        // enlarges it as needed.
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = JDIMENSION(side());
        info.image_height = JDIMENSION(side());
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Depends on the input colour space set just above: for RGB it selects YCbCr with 2 x 2
        // chroma, matching the TIFF files. It also resets the quality, so jpeg_set_quality has to
        // follow.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, kQuality, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            // Each call hands over one row, and the library advances next_scanline, which both
            // ends the loop and locates the next row.
            JSAMPROW row = const_cast<uint8_t*>(photo<uint8_t>().data()) + size_t(info.next_scanline) * side() * 3;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        // The pointer and size are final only after jpeg_finish_compress. The bytes are copied
        // because the library's buffer came from malloc and is freed by hand.
        std::vector<uint8_t> v(out, out + size);
        std::free(out);
        return v;
    }();
    return bytes;
}

// The variant is ignored because a single JPEG serves this benchmark. No byte rate is set, so it
// reports time alone.
void loadLibjpegTurbo(benchmark::State& state, Variant)
{
    const std::vector<uint8_t>& bytes = plainJpeg();
    std::vector<uint8_t> pixels(size_t(side()) * side() * 3);
    for (auto _ : state) {
        Pelor::Bench::decodeJpegRgb(bytes.data(), bytes.size(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}

void savePelor(benchmark::State& state, Variant v)
{
    // Fetched before the loop, so building the plane isn't part of the measured save.
    const DS::PixelPlane& plane = photoPlane(v.type);
    FF::FileFormatTiff writer;
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer device(&bytes);
        device.open(QIODevice::WriteOnly);
        // Options are made anew for each save since they carry a pointer to this iteration's
        // device. They are declared after the device and so are destroyed before it.
        FF::FileSaveOptionsPtr options =
            writer.CreateSaveOptions(2, v.type, plane.size(), unsigned(writer.Capabilities()), 0, QString());
        auto* tiff = dynamic_cast<FF::FileSaveOptionsTiff*>(options.get());
        tiff->SetUsedAlpha(false);
        tiff->SetUsedProfile(false);
        tiff->SetUsedExif(false);
        tiff->m_compression = v.compression;
        tiff->m_planar = v.planar;
        // The division selects the layout: 2 for tiles, 1 for strips. Strip and tile sizes are
        // both filled in below whichever is chosen.
        tiff->m_division = v.tiled ? 2 : 1;
        tiff->m_rowsPerStrip = kRowsPerStrip;
        tiff->m_tileWidth = tiff->m_tileHeight = kTile;
        tiff->m_quality = kQuality;
        tiff->m_plane = plane;
        tiff->m_device = &device;
        if (!writer.Save(options, nullptr)) {
            state.SkipWithError(writer.m_error.toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(bytes.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side()) * side() * 3 * v.bytes());
}

void saveLibtiff(benchmark::State& state, Variant v)
{
    // One file for all iterations; libtiffSave empties it at the start of each, so output doesn't
    // pile up.
    MemoryFile file;
    for (auto _ : state) {
        if (!libtiffSave(v, file)) {
            state.SkipWithError("libtiff could not write");
            return;
        }
        benchmark::DoNotOptimize(file.data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side()) * side() * 3 * v.bytes());
}

void saveVips(benchmark::State& state, Variant v)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const vips::VImage image = photoVips(v.type);
    const VipsForeignTiffCompression compression = v.compression == 5   ? VIPS_FOREIGN_TIFF_COMPRESSION_LZW
                                                   : v.compression == 8 ? VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE
                                                   : v.compression == 7 ? VIPS_FOREIGN_TIFF_COMPRESSION_JPEG
                                                   : v.compression == 32773 ? VIPS_FOREIGN_TIFF_COMPRESSION_PACKBITS
                                                                            : VIPS_FOREIGN_TIFF_COMPRESSION_NONE;
    try {
        for (auto _ : state) {
            // Built inside the loop because the call takes over the option object and deletes it.
            // The predictor is turned off to match the libtiff files, for which none is set.
            vips::VOption* options = vips::VImage::option()
                                         ->set("compression", compression)
                                         ->set("Q", kQuality)
                                         ->set("predictor", VIPS_FOREIGN_TIFF_PREDICTOR_NONE)
                                         ->set("tile", v.tiled)
                                         ->set("tile_width", int(kTile))
                                         ->set("tile_height", int(kTile));
            // The saver returns its output as a reference-counted area; dropping the reference
            // frees the encoded bytes before the next iteration.
            vips_area_unref(VIPS_AREA(image.tiffsave_buffer(options)));
        }
    } catch (const vips::VError& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side()) * side() * 3 * v.bytes());
}

void add(const std::string& name, void (*body)(benchmark::State&, Variant), const Variant& v)
{
    // The function pointer and the variant are stored by value, so the loop variable behind the
    // reference may go away. Real time makes the wall clock, rather than the main thread's
    // processor time, decide the iteration count and the rates.
    benchmark::RegisterBenchmark(name.c_str(), body, v)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Every variant, then its loaders and savers.
const bool registered = [] {
    // Runs during static initialisation, before main looks for benchmarks. It only stores names
    // and functions; no pixels or files are made until a benchmark runs.
    for (int type : {-1, -2, -3})
        for (uint16_t compression : {uint16_t(1), uint16_t(5), uint16_t(8), uint16_t(32773), uint16_t(7)})
            for (bool tiled : {false, true})
                for (uint16_t planar : {uint16_t(1), uint16_t(2)}) {
                    // JPEG is kept to 8-bit chunky data. That leaves 3 * 4 * 2 * 2 = 48 variants
                    // of the other codecs plus 2 of JPEG, 50 in all.
                    if (compression == 7 && (type != -1 || planar != 1))
                        continue;
                    const Variant v{type, compression, tiled, planar};
                    const std::string n = v.name();
                    add("TiffLoad/Pelor/" + n, loadPelor, v);
                    add("TiffLoad/Libtiff/" + n, loadLibtiff, v);
                    add("TiffLoad/Vips/" + n, loadVips, v);
                    // The plain JPEG has no tiles, so it is set only beside the strip variant, and
                    // since JPEG is always chunky here it is registered exactly once.
                    if (compression == 7 && !tiled)
                        add("TiffLoad/LibjpegTurbo/" + n, loadLibjpegTurbo, v);
                    add("TiffSave/Pelor/" + n, savePelor, v);
                    add("TiffSave/Libtiff/" + n, saveLibtiff, v);
                    if (planar == 1)
                        add("TiffSave/Vips/" + n, saveVips, v);
                }
    return true;
}();

} // namespace
