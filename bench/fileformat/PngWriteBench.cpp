// Writing photographs as PNG, ours beside libpng and ImageMagick, and the
// converter's whole run beside ImageMagick's convert.
//
// PngWrite: a synthesised photograph (smooth fields with a fine grain, the
// 16-bit samples carrying the grain in their low bits, alpha a soft
// gradient) as 8-bit and 16-bit RGB and RGBA at 12 and 48 megapixels
// (4000 x 3000, 8000 x 6000), written into memory at deflate level 6 with
// adaptive row filters: ours ("Pelor", FileFormatPNG on an in-memory
// device, the styles' worker bound set to the row's thread count), libpng
// directly (png_set_compression_level 6, PNG_ALL_FILTERS; it has no threads,
// so its rows at both counts time the same work) and ImageMagick through
// MagickWand (quality 65: zlib level 6 with adaptive filters; its thread
// resource set to the row's count). Both sides reuse their input (our plane,
// libpng's rows, ImageMagick's image) and make a new output buffer in every
// run. For the eight-thread rows, run the program on eight processors
// (`taskset -c 0-7`): our pool then has eight workers.
//
// Convert: canvora-convert of a 12-megapixel BMP to PNG (the whole process:
// reading, converting, writing) beside ImageMagick's convert of the same
// file at quality 65, each started on the first n processors of this
// program's own (n the row's thread count), so that both count n cores.
//
// PngRows: our PNG write (adaptive filters, into memory) of photographs,
// paintings and made pictures at each deflate level, beside zlib's own
// deflate (compress2 at the level, one thread: zlib has no threads, so its
// rows at every count time the same work) of the same filtered rows, which
// our image data inflates to. The pictures: the synthesised photograph of
// PngWrite at 12 megapixels, the files listed in PELOR_PNG_BENCH_FILES
// (paths separated by ':', any kind Qt reads, as 8-bit RGB; by default the
// photographs of tests/data), the made pictures of
// tests/fileformat/RunBaitPicture.h, 4095 x 64 and 4095 x 1024, eight seeds
// each, written one after another in a run, each kind of
// tests/fileformat/NoisePictures.h (noise, dithers, tokens, repeats, tiles,
// in every colour type and depth, as the test saves them), four seeds each,
// and noise of every byte value over 4095 x 4095 RGB pixels. Both sides'
// times are processor time (the process's, all threads together), so that
// a run on one processor (`taskset -c N`) compares the work. Counters:
// MB_rows (the filtered rows), MB_idat (the image data: ours, or zlib's
// stream), over_zlib (ours over zlib's, every picture of the row together),
// worst_over_zlib (the largest of one picture's) and, on our rows,
// cpu_over_zlib (our processor time over zlib's for the same rows at the
// level, timed once in the same process). PELOR_PNG_BENCH_LEVELS
// ("1,2,3,4,5,6,7,8,9") chooses the levels (0, stored, times the rest of
// the write: the conversion, the row filters and the chunks).
//
// Rows are "<operation>/<implementation>/<layout>/threads:<n>"; the shared
// benchmark main prints each peer's time over ours and each row's speed-up
// from one thread to more. PELOR_PNG_BENCH_SIZES ("12,48", megapixels) and
// PELOR_PNG_BENCH_THREADS ("1,8") choose the rows; PELOR_PNG_BENCH_ROWS=0
// leaves out the PngRows rows, =only keeps them alone, and
// PELOR_PNG_BENCH_PICTURES (words separated by ',') makes only the PngRows
// pictures whose names hold one of them (a profile of one kind then sees
// its write alone).

#include "app/JobsPool.h"
#include "bench/fileformat/FormatBenchSupport.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileSaveOptionsPNG.h"
#include "fileformat/png/FileFormatPNG.h"
#include "tests/fileformat/NoisePictures.h"
#include "tests/fileformat/RunBaitPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <png.h>
#include <wand/MagickWand.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace FF = Pelor::Document::FileFormat;
namespace DS = Pelor::DataStorage;

std::vector<int> listFromEnvironment(const char* name, const char* fallback, int least = 1)
{
    std::vector<int> values;
    const char* text = std::getenv(name);
    std::stringstream list(text && *text ? text : fallback);
    std::string item;
    while (std::getline(list, item, ','))
        if (const int n = std::atoi(item.c_str()); n >= least)
            values.push_back(n);
    return values;
}

struct Layout {
    int width = 0, height = 0;
    bool alpha = false;
    bool sixteen = false;
    int channels() const { return alpha ? 4 : 3; }
    size_t samples() const { return size_t(width) * size_t(height) * size_t(channels()); }
};

Layout layoutOf(int megapixels, bool alpha, bool sixteen)
{
    return megapixels >= 48 ? Layout{8000, 6000, alpha, sixteen} : Layout{4000, 3000, alpha, sixteen};
}

std::string layoutName(const Layout& l)
{
    return std::string(l.alpha ? "rgba" : "rgb") + (l.sixteen ? "16" : "8") + "_" +
           std::to_string(int64_t(l.width) * l.height / 1000000) + "MP";
}

// The samples of the layout as 16-bit values (8-bit layouts use the high
// bytes), rows packed; the last layout asked for is kept.
const std::vector<uint16_t>& photo16(const Layout& l)
{
    static Layout made;
    static std::vector<uint16_t> samples;
    if (made.width == l.width && made.height == l.height && made.alpha == l.alpha && !samples.empty())
        return samples;
    samples.assign(l.samples(), 0);
    const size_t c = size_t(l.channels());
    std::vector<float> rgb(size_t(l.width) * size_t(l.height) * 3);
    Pelor::Bench::synthesisePhoto(l.width, l.height, [&](size_t i, float level) { rgb[i] = level; });
    for (size_t p = 0; p < size_t(l.width) * size_t(l.height); ++p) {
        for (size_t k = 0; k < 3; ++k)
            samples[p * c + k] = uint16_t(std::clamp(std::lround(rgb[p * 3 + k] * 257.0f), 0L, 65535L));
        if (l.alpha) {
            const size_t x = p % size_t(l.width), y = p / size_t(l.width);
            samples[p * c + 3] = uint16_t(32768 + 30000 * std::sin(double(x) / l.width * 3.0 + double(y) / l.height));
        }
    }
    made = l;
    return samples;
}

std::vector<uint8_t> bytesOf(const std::vector<uint16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        bytes[i] = uint8_t(samples[i] >> 8);
    return bytes;
}

void setCounters(benchmark::State& state, const Layout& l, int threads, size_t fileBytes)
{
    state.counters["threads"] = threads;
    state.counters["MB_raw"] = double(l.samples() * (l.sixteen ? 2 : 1)) / 1e6;
    state.counters["MB_file"] = double(fileBytes) / 1e6;
}

// Our PNG file of the plane at the level (6 unless given) with adaptive
// filters, without a profile, in memory (room for `room` bytes made first,
// when given); empty when the save fails.
QByteArray savedPng(const DS::PixelPlane& plane, bool alpha, bool sixteen, int level = 6, size_t room = 0)
{
    FF::FileFormatPNG writer;
    QByteArray out;
    if (room > 0)
        out.reserve(int(std::min<size_t>(room, size_t(std::numeric_limits<int>::max()))));
    QBuffer device(&out);
    device.open(QIODevice::WriteOnly);
    FF::FileSaveOptionsPtr options =
        writer.CreateSaveOptions(2, sixteen ? -2 : -1, plane.size(), unsigned(writer.Capabilities()), 0, QString());
    auto* png = dynamic_cast<FF::FileSaveOptionsPNG*>(options.get());
    png->SetUsedAlpha(alpha);
    png->SetUsedProfile(false);
    png->m_compression = level;
    png->m_interlaced = false;
    png->m_resolution = false;
    png->m_plane = plane;
    png->m_device = &device;
    return writer.Save(options, nullptr) ? out : QByteArray();
}

void pelorWrite(benchmark::State& state, Layout l, int threads)
{
    const std::vector<uint16_t>& samples = photo16(l);
    const uint32_t set = l.alpha ? 0x201C : 0x1C;
    DS::PixelPlane plane(DS::ChannelSet(set), l.sixteen ? -2 : -1, Pelor::ISize(l.width, l.height));
    if (l.sixteen) {
        DS::setData(plane, plane.rect(), samples.data(), 0, DS::PixelFormat(DS::ChannelSet(set), -2));
    } else {
        const std::vector<uint8_t> bytes = bytesOf(samples);
        DS::setData(plane, plane.rect(), bytes.data(), 0, DS::PixelFormat(DS::ChannelSet(set), -1));
    }
    Pelor::WorkerLimit limit{unsigned(threads)};
    size_t size = 0;
    for (auto _ : state) {
        const QByteArray out = savedPng(plane, l.alpha, l.sixteen);
        if (out.isEmpty()) {
            state.SkipWithError("save failed");
            return;
        }
        size = size_t(out.size());
    }
    setCounters(state, l, threads, size);
}

void libpngWrite(benchmark::State& state, Layout l, int threads)
{
    const std::vector<uint16_t>& samples = photo16(l);
    std::vector<uint8_t> bytes;
    const uint8_t* data = nullptr;
    if (l.sixteen) {
        data = reinterpret_cast<const uint8_t*>(samples.data());
    } else {
        bytes = bytesOf(samples);
        data = bytes.data();
    }
    const size_t rowBytes = size_t(l.width) * size_t(l.channels()) * (l.sixteen ? 2 : 1);
    std::vector<png_bytep> rows(size_t(l.height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(data + y * rowBytes);
    size_t size = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            state.SkipWithError("libpng failed");
            return;
        }
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep d, png_size_t n) {
                auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                o->insert(o->end(), d, d + n);
            },
            nullptr);
        png_set_IHDR(png, info, png_uint_32(l.width), png_uint_32(l.height), l.sixteen ? 16 : 8,
                     l.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 6);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
        png_write_info(png, info);
        if (l.sixteen)
            png_set_swap(png); // the samples are in the host's (little-endian) order
        png_write_image(png, rows.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, l, threads, size);
}

void magickWrite(benchmark::State& state, Layout l, int threads)
{
    static const bool started = [] {
        MagickWandGenesis();
        return true;
    }();
    (void)started;
    MagickSetResourceLimit(ThreadResource, MagickSizeType(threads));
    const std::vector<uint16_t>& samples = photo16(l);
    MagickWand* wand = NewMagickWand();
    const char* map = l.alpha ? "RGBA" : "RGB";
    bool made = false;
    if (l.sixteen) {
        made = MagickConstituteImage(wand, size_t(l.width), size_t(l.height), map, ShortPixel, samples.data());
    } else {
        const std::vector<uint8_t> bytes = bytesOf(samples);
        made = MagickConstituteImage(wand, size_t(l.width), size_t(l.height), map, CharPixel, bytes.data());
    }
    if (!made) {
        DestroyMagickWand(wand);
        state.SkipWithError("ImageMagick could not take the pixels");
        return;
    }
    MagickSetImageFormat(wand, "PNG");
    MagickSetImageDepth(wand, l.sixteen ? 16 : 8);
    MagickSetImageCompressionQuality(wand, 65);
    MagickSetOption(wand, "png:color-type", l.alpha ? "6" : "2");
    MagickSetOption(wand, "png:bit-depth", l.sixteen ? "16" : "8");
    size_t size = 0;
    for (auto _ : state) {
        size_t length = 0;
        unsigned char* blob = MagickGetImageBlob(wand, &length);
        if (!blob) {
            state.SkipWithError("ImageMagick wrote nothing");
            break;
        }
        size = length;
        MagickRelinquishMemory(blob);
    }
    DestroyMagickWand(wand);
    setCounters(state, l, threads, size);
}

// ---- the converter's whole run

// The 12-megapixel photograph as a BMP file, written once.
const QString& bmpFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const Layout l = layoutOf(12, false, false);
        const std::vector<uint8_t> bytes = bytesOf(photo16(l));
        const QImage image(bytes.data(), l.width, l.height, l.width * 3, QImage::Format_RGB888);
        const QString file = dir.filePath(QStringLiteral("photo.bmp"));
        return image.save(file, "BMP") ? file : QString();
    }();
    return path;
}

void convertPelor(benchmark::State& state, int threads)
{
    const QString& in = bmpFile();
    const std::string out = in.toStdString() + ".pelor.png";
    for (auto _ : state)
        if (in.isEmpty() || !Pelor::Bench::runOn(threads, {PELOR_CONVERT, in.toStdString(), out})) {
            state.SkipWithError("canvora-convert failed");
            break;
        }
    state.counters["threads"] = threads;
}

void convertMagick(benchmark::State& state, int threads)
{
    const QString& in = bmpFile();
    const std::string out = in.toStdString() + ".magick.png";
    for (auto _ : state)
        if (in.isEmpty() ||
            !Pelor::Bench::runOn(threads, {"/usr/bin/convert", in.toStdString(), "-quality", "65", out})) {
            state.SkipWithError("ImageMagick's convert failed");
            break;
        }
    state.counters["threads"] = threads;
}


// ---- our image data beside zlib's stream of the same filtered rows

// A row's pictures (one, or the seeds of a made picture), and once made,
// their filtered rows, and by level the size of zlib's stream of each and
// zlib's processor time for them all.
struct RowPictures {
    std::string name;
    std::vector<DS::PixelPlane> planes;
    std::vector<std::vector<uint8_t>> filtered;
    std::map<int, std::vector<size_t>> zlibBytes;
    std::map<int, double> zlibSeconds;
};

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Calls `chunk` with the data and length of each IDAT chunk of the file.
template <class Chunk>
void forEachIdat(const QByteArray& file, Chunk chunk)
{
    for (int at = 8; at + 12 <= file.size();) {
        const auto* p = reinterpret_cast<const uint8_t*>(file.constData()) + at;
        const uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        if (std::memcmp(p + 4, "IDAT", 4) == 0)
            chunk(p + 8, length);
        at += 12 + int(length);
    }
}

// The joined data of the file's IDAT chunks.
std::vector<uint8_t> imageData(const QByteArray& file)
{
    std::vector<uint8_t> data;
    forEachIdat(file, [&](const uint8_t* bytes, uint32_t length) { data.insert(data.end(), bytes, bytes + length); });
    return data;
}

// The bytes of the file's image data, counted without copying them (the
// timed rows time the write, not a copy of what it wrote).
size_t imageDataBytes(const QByteArray& file)
{
    size_t bytes = 0;
    forEachIdat(file, [&](const uint8_t*, uint32_t length) { bytes += length; });
    return bytes;
}

// The filtered rows that the image data inflates to.
std::vector<uint8_t> inflated(const std::vector<uint8_t>& data, size_t size)
{
    std::vector<uint8_t> rows(size + 1);
    uLongf produced = uLongf(rows.size());
    uLong used = uLong(data.size());
    if (uncompress2(rows.data(), &produced, data.data(), &used) != Z_OK)
        return {};
    rows.resize(produced);
    return rows;
}

// zlib's stream of the rows at the level, into room for the worst case
// that is not cleared first (as our side's in-memory file is not), so that
// each side pays for the memory it writes.
size_t zlibStreamBytes(const std::vector<uint8_t>& rows, int level)
{
    uLongf size = compressBound(uLong(rows.size()));
    const std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
    return compress2(out.get(), &size, rows.data(), uLong(rows.size()), level) == Z_OK ? size_t(size) : 0;
}

bool isGrey(const DS::PixelPlane& plane) { return plane.hasChannel(1); }
bool hasAlpha(const DS::PixelPlane& plane) { return plane.hasChannel(13); }
bool isSixteen(const DS::PixelPlane& plane) { return plane.commonType() == -2; }

size_t filteredBytes(const DS::PixelPlane& plane)
{
    const size_t channels = (isGrey(plane) ? 1 : 3) + (hasAlpha(plane) ? 1 : 0);
    return size_t(plane.height()) * (1 + size_t(plane.width()) * channels * (isSixteen(plane) ? 2 : 1));
}

// The plane's file as the rows save it: its alpha kept, at its depth, into
// room for the worst case made before the write, as zlib's side writes into
// room of compressBound (the in-memory file's growth, its copies and fresh
// pages, is the benchmark's and no part of a write to a file).
QByteArray savedRows(const DS::PixelPlane& plane, int level)
{
    return savedPng(plane, hasAlpha(plane), isSixteen(plane), level,
                    size_t(compressBound(uLong(filteredBytes(plane)))) + (size_t(64) << 10));
}

// Makes the filtered rows once (through our save at one worker; the
// filters do not depend on the level), and zlib's stream of them at each
// level once, with the processor time it takes.
bool filteredRows(RowPictures& pictures)
{
    if (!pictures.filtered.empty())
        return true;
    Pelor::WorkerLimit limit{1u};
    for (const DS::PixelPlane& plane : pictures.planes) {
        const QByteArray file = savedRows(plane, 0);
        const size_t size = filteredBytes(plane);
        std::vector<uint8_t> rows = inflated(imageData(file), size);
        if (rows.size() != size)
            return false;
        pictures.filtered.push_back(std::move(rows));
    }
    return true;
}

bool prepared(RowPictures& pictures, int level)
{
    if (!filteredRows(pictures))
        return false;
    if (pictures.zlibBytes.count(level))
        return true;
    std::vector<size_t>& bytes = pictures.zlibBytes[level];
    const double start = processSeconds();
    for (const std::vector<uint8_t>& rows : pictures.filtered)
        bytes.push_back(zlibStreamBytes(rows, level));
    pictures.zlibSeconds[level] = processSeconds() - start;
    return true;
}

void rowCounters(benchmark::State& state, const RowPictures& pictures, int level, const std::vector<size_t>& bytes)
{
    double rows = 0, ours = 0, zlib = 0, worst = 0;
    const std::vector<size_t>& zlibBytes = pictures.zlibBytes.at(level);
    for (size_t i = 0; i < bytes.size(); ++i) {
        rows += double(pictures.filtered[i].size());
        ours += double(bytes[i]);
        zlib += double(zlibBytes[i]);
        worst = std::max(worst, double(bytes[i]) / double(zlibBytes[i]));
    }
    state.counters["MB_rows"] = rows / 1e6;
    state.counters["MB_idat"] = ours / 1e6;
    state.counters["over_zlib"] = ours / zlib;
    state.counters["worst_over_zlib"] = worst;
}

void pelorRows(benchmark::State& state, RowPictures* pictures, int level, int threads)
{
    if (!prepared(*pictures, level)) {
        state.SkipWithError("the picture did not save or inflate");
        return;
    }
    Pelor::WorkerLimit limit{unsigned(threads)};
    std::vector<size_t> bytes(pictures->planes.size());
    double seconds = 0;
    for (auto _ : state) {
        const double start = processSeconds();
        for (size_t i = 0; i < pictures->planes.size(); ++i)
            bytes[i] = imageDataBytes(savedRows(pictures->planes[i], level));
        seconds += processSeconds() - start;
    }
    rowCounters(state, *pictures, level, bytes);
    state.counters["threads"] = threads;
    if (state.iterations() > 0 && pictures->zlibSeconds[level] > 0)
        state.counters["cpu_over_zlib"] = seconds / double(state.iterations()) / pictures->zlibSeconds[level];
}

void zlibRows(benchmark::State& state, RowPictures* pictures, int level, int threads)
{
    if (!prepared(*pictures, level)) {
        state.SkipWithError("the picture did not save or inflate");
        return;
    }
    std::vector<size_t> bytes(pictures->planes.size());
    for (auto _ : state)
        for (size_t i = 0; i < pictures->planes.size(); ++i)
            bytes[i] = zlibStreamBytes(pictures->filtered[i], level);
    rowCounters(state, *pictures, level, bytes);
    state.counters["threads"] = threads;
}

// A name of letters, digits and underscores for a benchmark row.
std::string rowName(const std::string& text)
{
    std::string name;
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

DS::PixelPlane noisePlane(const Pelor::Test::NoisePicture& kind, uint32_t seed)
{
    const std::vector<uint16_t> samples = Pelor::Test::noisePictureSamples(kind, seed);
    DS::PixelPlane plane(DS::ChannelSet(kind.set), kind.type, Pelor::ISize(kind.width, kind.height));
    DS::setData(plane, plane.rect(), samples.data(), 0, DS::PixelFormat(DS::ChannelSet(kind.set), -2));
    return plane;
}

DS::PixelPlane rgbPlane(int w, int h, const uint8_t* rgb, int stride)
{
    DS::PixelPlane plane(DS::ChannelSet(0x1C), -1, Pelor::ISize(w, h));
    std::vector<uint8_t> packed(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        std::memcpy(packed.data() + size_t(y) * size_t(w) * 3, rgb + size_t(y) * size_t(stride), size_t(w) * 3);
    DS::setData(plane, plane.rect(), packed.data(), 0, DS::PixelFormat(DS::ChannelSet(0x1C), -1));
    return plane;
}

// The rows' pictures, made when the rows are registered (files read, made
// pictures drawn), kept for the program's run.
std::vector<std::unique_ptr<RowPictures>> rowPictures()
{
    const char* chosen = std::getenv("PELOR_PNG_BENCH_PICTURES");
    std::vector<std::string> words;
    std::stringstream wordList(chosen ? chosen : "");
    for (std::string word; std::getline(wordList, word, ',');)
        if (!word.empty())
            words.push_back(word);
    const auto wanted = [&words](const std::string& name) {
        return words.empty() ||
               std::any_of(words.begin(), words.end(), [&](const std::string& w) { return name.find(w) != std::string::npos; });
    };
    std::vector<std::unique_ptr<RowPictures>> all;
    if (wanted("photo_synthesised_12MP")) {
        auto photo = std::make_unique<RowPictures>();
        photo->name = "photo_synthesised_12MP";
        const Layout l = layoutOf(12, false, false);
        const std::vector<uint8_t> bytes = bytesOf(photo16(l));
        photo->planes.push_back(rgbPlane(l.width, l.height, bytes.data(), l.width * 3));
        all.push_back(std::move(photo));
    }
    const char* files = std::getenv("PELOR_PNG_BENCH_FILES");
    const std::string list = files && *files ? files
                                             : std::string(PELOR_TEST_DATA "/astronaut.png:" PELOR_TEST_DATA
                                                           "/chelsea.png:" PELOR_TEST_DATA "/camera.png:" PELOR_TEST_DATA
                                                           "/rocket.jpg");
    std::stringstream paths(list);
    std::string path;
    while (std::getline(paths, path, ':')) {
        const size_t slash = path.find_last_of('/');
        std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        std::replace(name.begin(), name.end(), '.', '_');
        if (!wanted(name))
            continue;
        const QImage image = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
        if (image.isNull()) {
            std::fprintf(stderr, "PngRows: %s is left out (not read)\n", path.c_str());
            continue;
        }
        auto picture = std::make_unique<RowPictures>();
        picture->name = name;
        picture->planes.push_back(rgbPlane(image.width(), image.height(), image.constBits(), image.bytesPerLine()));
        all.push_back(std::move(picture));
    }
    for (const int height : {64, 1024}) {
        if (!wanted("bait_4095x" + std::to_string(height) + "_8seeds"))
            continue;
        auto made = std::make_unique<RowPictures>();
        made->name = "bait_4095x" + std::to_string(height) + "_8seeds";
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            const std::vector<uint8_t> grey = Pelor::Test::runBaitGrey(4095, height, seed);
            DS::PixelPlane plane(DS::ChannelSet(0x2), -1, Pelor::ISize(4095, height));
            DS::setData(plane, plane.rect(), grey.data(), 0, DS::PixelFormat(DS::ChannelSet(0x2), -1));
            made->planes.push_back(plane);
        }
        all.push_back(std::move(made));
    }
    // Four seeds a kind, 41 on (the same whichever kinds are made).
    uint32_t seed = 40;
    for (const Pelor::Test::NoisePicture& kind : Pelor::Test::noisePictures()) {
        const uint32_t first = seed + 1;
        seed += 4;
        if (!wanted(rowName(kind.name) + "_4seeds"))
            continue;
        auto made = std::make_unique<RowPictures>();
        made->name = rowName(kind.name) + "_4seeds";
        for (uint32_t s = first; s <= seed; ++s)
            made->planes.push_back(noisePlane(kind, s));
        all.push_back(std::move(made));
    }
    if (wanted("noise_of_every_byte_value_RGB_4095x4095")) {
        auto noise = std::make_unique<RowPictures>();
        noise->name = "noise_of_every_byte_value_RGB_4095x4095";
        const Pelor::Test::NoisePicture kind{"", Pelor::Test::NoisePicture::Kind::ManyValuedNoise, 0x1C, -1, 4095,
                                             4095, 0, 255, 256};
        noise->planes.push_back(noisePlane(kind, 7));
        all.push_back(std::move(noise));
    }
    return all;
}

const bool registered = [] {
    const std::vector<int> threads = listFromEnvironment("PELOR_PNG_BENCH_THREADS", "1,8");
    const char* rowsSetting = std::getenv("PELOR_PNG_BENCH_ROWS");
    const std::string rows = rowsSetting ? rowsSetting : "1";
    if (rows != "0") {
        static std::vector<std::unique_ptr<RowPictures>> pictures = rowPictures();
        const std::vector<int> levels = listFromEnvironment("PELOR_PNG_BENCH_LEVELS", "1,2,3,4,5,6,7,8,9", 0);
        for (const std::unique_ptr<RowPictures>& picture : pictures)
            for (const int level : levels)
                for (const int n : threads) {
                    const std::string args = "/" + picture->name + "/level:" + std::to_string(level) +
                                             "/threads:" + std::to_string(n);
                    benchmark::RegisterBenchmark(("PngRows/Pelor" + args).c_str(), pelorRows, picture.get(), level, n)
                        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
                    benchmark::RegisterBenchmark(("PngRows/Zlib" + args).c_str(), zlibRows, picture.get(), level, n)
                        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
                }
    }
    if (rows == "only")
        return true;
    for (const int mp : listFromEnvironment("PELOR_PNG_BENCH_SIZES", "12,48"))
        for (const bool sixteen : {false, true})
            for (const bool alpha : {false, true}) {
                const Layout l = layoutOf(mp, alpha, sixteen);
                for (const int n : threads) {
                    const std::string args = "/" + layoutName(l) + "/threads:" + std::to_string(n);
                    benchmark::RegisterBenchmark(("PngWrite/Pelor" + args).c_str(), pelorWrite, l, n)
                        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(mp >= 48 ? 1 : 3);
                    benchmark::RegisterBenchmark(("PngWrite/Libpng" + args).c_str(), libpngWrite, l, n)
                        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
                    benchmark::RegisterBenchmark(("PngWrite/ImageMagick" + args).c_str(), magickWrite, l, n)
                        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
                }
            }
    for (const int n : threads) {
        const std::string args = "/rgb8_12MP_bmp/threads:" + std::to_string(n);
        benchmark::RegisterBenchmark(("Convert/Pelor" + args).c_str(), convertPelor, n)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark(("Convert/ImageMagick" + args).c_str(), convertMagick, n)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    }
    return true;
}();

} // namespace
