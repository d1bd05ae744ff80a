// Decoding and encoding a 12-megapixel RGB photograph (4000 x 3000) in PNG,
// JPEG, WebP, BMP and TGA, ours ("Pelor", through the format objects on an
// in-memory device) beside the peers on the same bytes and pixels. The
// picture is synthesised like a photograph: smooth fields of colour with a
// fine grain, so that the compressors see realistic data. Each peer decodes
// from the same file bytes (made once by a peer) and encodes the same pixels
// with the same settings (PNG deflate level 6 with adaptive row filters, JPEG
// and WebP quality 90, uncompressed BMP and TGA; JPEG with optimised Huffman
// tables and full-resolution chroma and lossy WebP with the slowest method,
// as our writers make them). Lossless WebP at cwebp's default effort, beside
// libwebp with cwebp's settings and, for the converter's whole run from a
// PNG file, beside the cwebp program (see its rows).
//
// Fresh buffers on both sides, as opening and saving a file make them: every
// decode, ours and the peers', makes a new image (our plane's tiles, a new
// QImage, Mat, libjpeg or libwebp buffer) and every encode a new output
// buffer; the inputs (file bytes, pixels, our plane) are made once before the
// timing. The allocator keeps freed memory for the next run (mallopt), so no
// side pays the system's page faults for a new image (which a virtual machine
// makes dear and uneven) and both sides see the same. One thread: OpenCV is
// held to one (cv::setNumThreads) and libvips runs with a concurrency of 1;
// our transfers of many tile rows into a plane (a WebP frame's last bands)
// may use the job pool.

// libvips (glib) comes before Qt, whose keyword macros clash with glib's names.
#include "bench/fileformat/FormatBenchSupport.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/bmp/FileFormatBMP.h"
#include "fileformat/core/FileSaveOptionsBMP.h"
#include "fileformat/core/FileSaveOptionsJpeg.h"
#include "fileformat/core/FileSaveOptionsPNG.h"
#include "fileformat/core/FileSaveOptionsTGA.h"
#include "fileformat/core/FileSaveOptionsWebp.h"
#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/tga/FileFormatTGA.h"
#include "fileformat/webp/FileFormatWebp.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <cstdio>
#include <jpeglib.h>
#include <malloc.h>
#include <random>
#include <vector>

namespace {

// Blocks up to 256 MiB come from the heap and freed memory stays there.
const bool kAllocatorKeepsMemory = [] {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return true;
}();

namespace FF = Pelor::Document::FileFormat;
namespace DS = Pelor::DataStorage;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kQuality = 90;

// Interleaved 8-bit RGB, rows packed.
const std::vector<uint8_t>& photo()
{
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> v(size_t(kWidth) * kHeight * 3);
        Pelor::Bench::synthesisePhoto(kWidth, kHeight, [&v](size_t i, float level) {
            v[i] = uint8_t(std::clamp(std::lround(level), 0L, 255L));
        });
        return v;
    }();
    return pixels;
}

QImage photoImage()
{
    QImage image(photo().data(), kWidth, kHeight, kWidth * 3, QImage::Format_RGB888);
    return image.copy();
}

DS::PixelPlane photoPlane()
{
    DS::PixelPlane plane(0x1c, -1, Pelor::ISize(kWidth, kHeight));
    DS::setData(plane, plane.rect(), photo().data(), kWidth * 3, plane.pixelFormat(0x1c));
    return plane;
}

vips::VImage photoVips()
{
    return vips::VImage::new_from_memory(const_cast<uint8_t*>(photo().data()), photo().size(), kWidth, kHeight, 3,
                                         VIPS_FORMAT_UCHAR);
}

bool vipsStarted() { return Pelor::Bench::vipsOnOneThread("bench_fileformat_raster"); }

QByteArray toBytes(const void* data, size_t size)
{
    return QByteArray(static_cast<const char*>(data), int(size));
}

// The file bytes each decoder reads, made by a peer.
const QByteArray& fileBytes(const char* format)
{
    static std::map<std::string, QByteArray> files;
    QByteArray& bytes = files[format];
    if (!bytes.isEmpty())
        return bytes;
    const std::string f = format;
    if (f == "png" || f == "jpg") {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        photoImage().save(&buffer, f == "png" ? "PNG" : "JPG", f == "png" ? -1 : kQuality);
    } else if (f == "webp") {
        uint8_t* out = nullptr;
        const size_t size = WebPEncodeRGB(photo().data(), kWidth, kHeight, kWidth * 3, kQuality, &out);
        bytes = toBytes(out, size);
        WebPFree(out);
    } else if (f == "bmp") {
        cv::Mat mat(kHeight, kWidth, CV_8UC3, const_cast<uint8_t*>(photo().data()));
        std::vector<uchar> out;
        cv::imencode(".bmp", mat, out);
        bytes = toBytes(out.data(), out.size());
    } else if (f == "tga" && vipsStarted()) {
        VipsBlob* blob = photoVips().magicksave_buffer(vips::VImage::option()->set("format", "tga"));
        size_t size = 0;
        const void* data = vips_blob_get(blob, &size);
        bytes = toBytes(data, size);
        vips_area_unref(VIPS_AREA(blob));
    }
    return bytes;
}

template <class Format>
void decodeOurs(benchmark::State& state, const char* format)
{
    const QByteArray& bytes = fileBytes(format);
    Format reader;
    for (auto _ : state) {
        QBuffer device(const_cast<QByteArray*>(&bytes));
        DS::PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr noMetadata;
        if (!reader.LoadPlane(&device, plane, profile, noMetadata, nullptr, nullptr)) {
            state.SkipWithError(reader.m_error.toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(plane.channel(2));
    }
}

// A save record of the format for the photo plane, writing into `device`.
template <class Format, class Options>
FF::FileSaveOptionsPtr saveJob(Format& format, const DS::PixelPlane& plane, QIODevice* device,
                               const std::function<void(Options&)>& settings)
{
    FF::FileSaveOptionsPtr options =
        format.CreateSaveOptions(2, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
    auto* typed = dynamic_cast<Options*>(options.get());
    typed->SetUsedAlpha(false);
    typed->SetUsedProfile(false);
    settings(*typed);
    typed->m_plane = plane;
    typed->m_device = device;
    return options;
}

// The last run's file size.
template <class Format, class Options>
size_t encodeOurs(benchmark::State& state, const std::function<void(Options&)>& settings)
{
    const DS::PixelPlane plane = photoPlane();
    Format writer;
    size_t size = 0;
    for (auto _ : state) {
        // Room for the raw pixels and headers: the writer's bytes go in
        // without the array growing and copying itself again, as a file
        // takes them.
        QByteArray bytes;
        bytes.reserve(int(photo().size() + 65536));
        QBuffer device(&bytes);
        device.open(QIODevice::WriteOnly);
        if (!writer.Save(saveJob<Format, Options>(writer, plane, &device, settings), nullptr)) {
            state.SkipWithError("save failed");
            return 0;
        }
        size = size_t(bytes.size());
        benchmark::DoNotOptimize(size);
    }
    return size;
}

void forceVips(const vips::VImage& image)
{
    size_t size = 0;
    void* memory = image.write_to_memory(&size);
    benchmark::DoNotOptimize(memory);
    g_free(memory);
}

void vipsDecode(benchmark::State& state, const char* format)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const QByteArray& bytes = fileBytes(format);
    for (auto _ : state) {
        vips::VImage image = vips::VImage::new_from_buffer(bytes.constData(), size_t(bytes.size()), "",
                                                           vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        forceVips(image);
    }
}

// ---- PNG

void PngDecode_Pelor(benchmark::State& state) { decodeOurs<FF::FileFormatPNG>(state, "png"); }
void PngDecode_QtLibpng(benchmark::State& state)
{
    const QByteArray& bytes = fileBytes("png");
    for (auto _ : state)
        benchmark::DoNotOptimize(QImage::fromData(bytes, "PNG").constBits());
}
void PngDecode_Vips(benchmark::State& state) { vipsDecode(state, "png"); }

void PngEncode_Pelor(benchmark::State& state)
{
    encodeOurs<FF::FileFormatPNG, FF::FileSaveOptionsPNG>(state, [](FF::FileSaveOptionsPNG& o) {
        o.m_compression = 6;
        o.m_interlaced = false;
        o.m_resolution = false;
    });
}
void PngEncode_QtLibpng(benchmark::State& state)
{
    const QImage image = photoImage();
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG", 39); // Qt maps quality 39 to deflate level 6 (40 to 5)
        benchmark::DoNotOptimize(bytes.size());
    }
}
void PngEncode_Vips(benchmark::State& state)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const vips::VImage image = photoVips();
    for (auto _ : state) {
        vips_area_unref(VIPS_AREA(image.pngsave_buffer(
            vips::VImage::option()->set("compression", 6)->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL))));
    }
}

// ---- JPEG

void JpegDecode_Pelor(benchmark::State& state) { decodeOurs<FF::FileFormatJpeg>(state, "jpg"); }
void JpegDecode_LibjpegTurbo(benchmark::State& state)
{
    const QByteArray& bytes = fileBytes("jpg");
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[photo().size()]);
        Pelor::Bench::decodeJpegRgb(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                                    pixels.get());
        benchmark::DoNotOptimize(pixels.get());
    }
}
void JpegDecode_Vips(benchmark::State& state) { vipsDecode(state, "jpg"); }

void JpegEncode_Pelor(benchmark::State& state)
{
    encodeOurs<FF::FileFormatJpeg, FF::FileSaveOptionsJpeg>(state,
                                                            [](FF::FileSaveOptionsJpeg& o) { o.m_quality = kQuality; });
}
void JpegEncode_LibjpegTurbo(benchmark::State& state)
{
    for (auto _ : state) {
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, kQuality, TRUE);
        // As our writer does: optimal Huffman tables, full-resolution chroma.
        info.optimize_coding = TRUE;
        info.comp_info[0].h_samp_factor = 1;
        info.comp_info[0].v_samp_factor = 1;
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<uint8_t*>(photo().data()) + size_t(info.next_scanline) * kWidth * 3;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        benchmark::DoNotOptimize(size);
        std::free(out);
    }
}
void JpegEncode_Vips(benchmark::State& state)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const vips::VImage image = photoVips();
    for (auto _ : state) {
        vips_area_unref(VIPS_AREA(image.jpegsave_buffer(vips::VImage::option()
                                                            ->set("Q", kQuality)
                                                            ->set("optimize_coding", true)
                                                            ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF))));
    }
}

// ---- WebP

void WebpDecode_Pelor(benchmark::State& state) { decodeOurs<FF::FileFormatWebp>(state, "webp"); }
void WebpDecode_Libwebp(benchmark::State& state)
{
    const QByteArray& bytes = fileBytes("webp");
    for (auto _ : state) {
        int w = 0, h = 0;
        uint8_t* out = WebPDecodeRGB(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), &w, &h);
        benchmark::DoNotOptimize(out);
        WebPFree(out);
    }
}

void WebpEncode_Pelor(benchmark::State& state)
{
    encodeOurs<FF::FileFormatWebp, FF::FileSaveOptionsWebp>(state, [](FF::FileSaveOptionsWebp& o) {
        o.m_quality = kQuality;
        o.m_lossless = false;
    });
}
// libwebp's encode of the photo with the configuration, into memory (the
// picture in ARGB when `argb`, as cwebp gives it for lossless, else in
// YUV); the file's size.
size_t libwebpEncode(benchmark::State& state, const WebPConfig& config, bool argb)
{
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = argb ? 1 : 0;
    picture.width = kWidth;
    picture.height = kHeight;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    WebPPictureImportRGB(&picture, photo().data(), kWidth * 3);
    if (!WebPEncode(&config, &picture))
        state.SkipWithError("WebPEncode failed");
    const size_t size = writer.size;
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return size;
}

// With our writer's settings: slowest method, no spatial noise shaping,
// filter sharpness 7, exact colours under transparency.
void WebpEncode_Libwebp(benchmark::State& state)
{
    photo();
    for (auto _ : state) {
        WebPConfig config;
        WebPConfigInit(&config);
        config.quality = kQuality;
        config.method = 6;
        config.sns_strength = 0;
        config.filter_sharpness = 7;
        config.exact = 1;
        benchmark::DoNotOptimize(libwebpEncode(state, config, false));
    }
}

// ---- WebP lossless at cwebp's default effort
//
// Ours (quality 75, the option's default) beside libwebp with the settings
// cwebp's -lossless gives it (its defaults otherwise: quality 75, method 4;
// the picture in ARGB), and the converter's whole run from a PNG file of the
// photo beside the cwebp program's `-lossless` on the same file, both on one
// processor. Each row gives its file's size; ours also its size over the
// peer's, once the peer's row has run (they are registered first).

size_t libwebpLosslessBytes = 0;
size_t cwebpLosslessBytes = 0;

void sizeCounters(benchmark::State& state, size_t bytes, size_t peerBytes)
{
    state.counters["KB_file"] = double(bytes) / 1e3;
    if (peerBytes > 0)
        state.counters["size_over_peer"] = double(bytes) / double(peerBytes);
}

void WebpLosslessEncode_Libwebp(benchmark::State& state)
{
    photo();
    for (auto _ : state) {
        WebPConfig config;
        WebPConfigInit(&config);
        config.lossless = 1;
        libwebpLosslessBytes = libwebpEncode(state, config, true);
    }
    sizeCounters(state, libwebpLosslessBytes, 0);
}
void WebpLosslessEncode_Pelor(benchmark::State& state)
{
    const size_t bytes =
        encodeOurs<FF::FileFormatWebp, FF::FileSaveOptionsWebp>(state, [](FF::FileSaveOptionsWebp& o) {
            o.m_quality = 75;
            o.m_lossless = true;
        });
    sizeCounters(state, bytes, libwebpLosslessBytes);
}

// The photo as a PNG file, written once by Qt.
const QString& pngFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("photo.png"));
        return photoImage().save(file, "PNG") ? file : QString();
    }();
    return path;
}

size_t fileSize(const std::string& path)
{
    return size_t(std::max<qint64>(0, QFileInfo(QString::fromStdString(path)).size()));
}

void WebpLosslessConvert_Cwebp(benchmark::State& state)
{
    // The file is written before the timing.
    const std::string in = pngFile().toStdString(), out = in + ".cwebp.webp";
    for (auto _ : state)
        if (in.empty() || !Pelor::Bench::runOn(1, {"/usr/bin/cwebp", "-quiet", "-lossless", in, "-o", out})) {
            state.SkipWithError("cwebp failed (Debian's webp)");
            return;
        }
    cwebpLosslessBytes = fileSize(out);
    sizeCounters(state, cwebpLosslessBytes, 0);
}
void WebpLosslessConvert_Pelor(benchmark::State& state)
{
    const std::string in = pngFile().toStdString(), out = in + ".pelor.webp";
    for (auto _ : state)
        if (in.empty() ||
            !Pelor::Bench::runOn(1, {PELOR_CONVERT, in, out, "--save-option", "Webp/Lostless=true"})) {
            state.SkipWithError("canvora-convert failed");
            return;
        }
    sizeCounters(state, fileSize(out), cwebpLosslessBytes);
}

// ---- BMP and TGA

void BmpDecode_Pelor(benchmark::State& state) { decodeOurs<FF::FileFormatBMP>(state, "bmp"); }
void BmpDecode_OpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    const QByteArray& bytes = fileBytes("bmp");
    const cv::Mat encoded(1, bytes.size(), CV_8UC1, const_cast<char*>(bytes.constData()));
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::imdecode(encoded, cv::IMREAD_UNCHANGED).data);
}
void BmpEncode_Pelor(benchmark::State& state)
{
    encodeOurs<FF::FileFormatBMP, FF::FileSaveOptionsBMP>(state, [](FF::FileSaveOptionsBMP& o) {
        o.m_bitsPerPixel = 24;
        o.m_compress = false;
    });
}
void BmpEncode_OpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat mat(kHeight, kWidth, CV_8UC3, const_cast<uint8_t*>(photo().data()));
    for (auto _ : state) {
        std::vector<uchar> out;
        cv::imencode(".bmp", mat, out);
        benchmark::DoNotOptimize(out.data());
    }
}

void TgaDecode_Pelor(benchmark::State& state) { decodeOurs<FF::FileFormatTGA>(state, "tga"); }
void TgaDecode_VipsMagick(benchmark::State& state)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const QByteArray& bytes = fileBytes("tga");
    VipsBlob* blob = vips_blob_new(nullptr, bytes.constData(), size_t(bytes.size()));
    for (auto _ : state)
        forceVips(vips::VImage::magickload_buffer(blob));
    vips_area_unref(VIPS_AREA(blob));
}
void TgaEncode_Pelor(benchmark::State& state)
{
    encodeOurs<FF::FileFormatTGA, FF::FileSaveOptionsTGA>(state, [](FF::FileSaveOptionsTGA& o) {
        o.m_compress = false;
    });
}
void TgaEncode_VipsMagick(benchmark::State& state)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const vips::VImage image = photoVips();
    for (auto _ : state) {
        vips_area_unref(VIPS_AREA(image.magicksave_buffer(vips::VImage::option()->set("format", "tga"))));
    }
}

} // namespace

#define PELOR_FORMAT_BENCH(op, impl) BENCHMARK(op##_##impl)->Name(#op "/" #impl)->Unit(benchmark::kMillisecond)->UseRealTime()

PELOR_FORMAT_BENCH(PngDecode, Pelor);
PELOR_FORMAT_BENCH(PngDecode, QtLibpng);
PELOR_FORMAT_BENCH(PngDecode, Vips);
PELOR_FORMAT_BENCH(PngEncode, Pelor);
PELOR_FORMAT_BENCH(PngEncode, QtLibpng);
PELOR_FORMAT_BENCH(PngEncode, Vips);
PELOR_FORMAT_BENCH(JpegDecode, Pelor);
PELOR_FORMAT_BENCH(JpegDecode, LibjpegTurbo);
PELOR_FORMAT_BENCH(JpegDecode, Vips);
PELOR_FORMAT_BENCH(JpegEncode, Pelor);
PELOR_FORMAT_BENCH(JpegEncode, LibjpegTurbo);
PELOR_FORMAT_BENCH(JpegEncode, Vips);
PELOR_FORMAT_BENCH(WebpDecode, Pelor);
PELOR_FORMAT_BENCH(WebpDecode, Libwebp);
PELOR_FORMAT_BENCH(WebpEncode, Pelor);
PELOR_FORMAT_BENCH(WebpEncode, Libwebp);
PELOR_FORMAT_BENCH(WebpLosslessEncode, Libwebp)->Iterations(1);
PELOR_FORMAT_BENCH(WebpLosslessEncode, Pelor)->Iterations(1);
PELOR_FORMAT_BENCH(WebpLosslessConvert, Cwebp)->Iterations(1);
PELOR_FORMAT_BENCH(WebpLosslessConvert, Pelor)->Iterations(1);
PELOR_FORMAT_BENCH(BmpDecode, Pelor);
PELOR_FORMAT_BENCH(BmpDecode, OpenCV);
PELOR_FORMAT_BENCH(BmpEncode, Pelor);
PELOR_FORMAT_BENCH(BmpEncode, OpenCV);
PELOR_FORMAT_BENCH(TgaDecode, Pelor);
PELOR_FORMAT_BENCH(TgaDecode, VipsMagick);
PELOR_FORMAT_BENCH(TgaEncode, Pelor);
PELOR_FORMAT_BENCH(TgaEncode, VipsMagick);
