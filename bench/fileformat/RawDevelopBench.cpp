// Camera raw development: a synthetic Bayer DNG (6000 x 4000 by default,
// PELOR_BENCH_RAW_SIZE=WxH) developed end to end by our load ("Pelor", from
// memory: probe, LibRaw's unpacking and our development) beside LibRaw's own
// development of the same bytes (open, unpack, dcraw_process with AHD,
// 16-bit ProPhoto output, the output image); the steps of our development
// one by one on the unpacked data; each demosaic in megapixels per second
// on a synthetic mosaic (4000 x 3000, PELOR_BENCH_DEMOSAIC_SIZE=WxH), the
// Bayer one beside OpenCV's edge-aware (16-bit) and VNG (8-bit) demosaics;
// image information and thumbnails; and the CR2 photograph of rawtran-doc
// end to end when it is installed. The end-to-end run reports its peak
// memory growth per raw pixel (the resident high-water mark).

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/raw/FileFormatLibRaw.h"
#include "fileformat/raw/RawCameraColor.h"
#include "fileformat/raw/RawColorSteps.h"
#include "fileformat/raw/RawDemosaic.h"
#include "fileformat/raw/RawDevelopSteps.h"
#include "fileformat/raw/RawImageReaders.h"

#include <libraw/libraw.h>

#include <QBuffer>
#include <QFile>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace FF = Pelor::Document::FileFormat;
namespace DS = Pelor::DataStorage;

// The photograph is optional. When it can't be opened, fileBytes returns an empty array and the
// three benchmarks that use it report an error and end without timing anything.
const char* const kPhotograph = "/usr/share/doc/rawtran/IMG_5952.CR2";

// Both numbers must parse and be at least 8, otherwise the whole setting is dropped for the
// fallback without a message: "4x3000" and "6000" both give the fallback, never a mix of the two.
Pelor::ISize sizeFromEnvironment(const char* name, Pelor::ISize fallback)
{
    const char* v = std::getenv(name);
    int w = 0, h = 0;
    if (v && std::sscanf(v, "%dx%d", &w, &h) == 2 && w >= 8 && h >= 8)
        return Pelor::ISize{w, h};
    return fallback;
}

// The environment is read at the first call and the size then stays fixed, so the DNG, the pixel
// counts and the rates all agree for the whole run.
const Pelor::ISize& rawSize()
{
    static const Pelor::ISize s = sizeFromEnvironment("PELOR_BENCH_RAW_SIZE", Pelor::ISize{6000, 4000});
    return s;
}

const Pelor::ISize& mosaicSize()
{
    static const Pelor::ISize s = sizeFromEnvironment("PELOR_BENCH_DEMOSAIC_SIZE", Pelor::ISize{4000, 3000});
    return s;
}

// A scene of smooth colour fields with edges and a fine grain, as camera
// values of colour c at (x, y), 0..1.
double scene(int x, int y, int c)
{
    // The sum stays between 0.35 - 0.2 - 0.05 - 0.02 = 0.08 and 0.35 + 0.2 + 0.12 + 0.02 = 0.69,
    // so no sample reaches full scale and the clamp is only a guard. Everything depends on x, y
    // and c alone, which makes each run work on identical data.
    const double field = 0.35 + 0.2 * std::sin(x / 91.0 + c) * std::cos(y / 57.0 - c);
    // Integer division makes a checkerboard of 160 x 120 cells: x = 159 and x = 160 fall in
    // different cells, so the value jumps by 0.17 there and gives a demosaic real edges to follow.
    const double edge = ((x / 160 + y / 120) & 1) ? 0.12 : -0.05;
    const double grain = 0.02 * std::sin(x * 12.9898 + y * 78.233 + c * 3.1);
    return std::clamp(field + edge + grain, 0.0, 1.0);
}

// The low byte goes first whatever the host's byte order, as the "II" mark in the DNG header
// promises: 0x1234 is written as 34 12.
void put16(std::string& out, uint16_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}
void put32(std::string& out, uint32_t v)
{
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

// A minimal uncompressed little-endian Bayer (RGGB) DNG of the scene.
QByteArray makeDng(int w, int h)
{
    // One directory entry before layout. The count is the number of values of the given type, not
    // of bytes: the matrix has count 9 but 72 bytes of data, since a signed rational takes 8.
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::string data; // the value bytes
    };
    // A single short is passed with a second 0 so that it fills the four-byte value field, while
    // its count stays 1.
    auto shorts = [](std::initializer_list<uint16_t> v) {
        std::string s;
        for (uint16_t x : v)
            put16(s, x);
        return s;
    };
    auto longs = [](std::initializer_list<uint32_t> v) {
        std::string s;
        for (uint32_t x : v)
            put32(s, x);
        return s;
    };
    // TIFF text ends in a NUL that is part of its count, so it is added to the string itself:
    // "Canvora" gives 8 bytes.
    const std::string make = std::string("Canvora") + '\0', model = std::string("Bench") + '\0';
    const std::string unique = std::string("Canvora Bench") + '\0';
    std::string matrix;
    // Each coefficient becomes a signed fraction over 10000: -0.0303 gives the numerator -303,
    // stored as its two's complement bits, then the denominator 10000.
    for (double v : {0.6257, -0.0303, -0.1000, -0.7880, 1.5621, 0.2396, -0.1714, 0.1904, 0.7046}) {
        put32(matrix, uint32_t(int32_t(std::lround(v * 10000))));
        put32(matrix, 10000);
    }
    const uint32_t pixelBytes = uint32_t(w) * uint32_t(h) * 2;
    // TIFF wants the entries in ascending tag order, so a new one must go in at its place. The
    // image is one strip: rows per strip equals the height and the strip's byte count covers all
    // the pixels. Tag 273, the strip's offset, holds 0 until the layout is known. The black level
    // 256 and white level 4095 must match the range used when the samples are written below.
    std::vector<Entry> entries = {
        {254, 4, 1, longs({0})},         {256, 4, 1, longs({uint32_t(w)})}, {257, 4, 1, longs({uint32_t(h)})},
        {258, 3, 1, shorts({16, 0})},    {259, 3, 1, shorts({1, 0})},       {262, 3, 1, shorts({32803, 0})},
        {271, 2, uint32_t(make.size()), make}, {272, 2, uint32_t(model.size()), model},
        {273, 4, 1, longs({0})},         {274, 3, 1, shorts({1, 0})},       {277, 3, 1, shorts({1, 0})},
        {278, 4, 1, longs({uint32_t(h)})}, {279, 4, 1, longs({pixelBytes})}, {284, 3, 1, shorts({1, 0})},
        {33421, 3, 2, shorts({2, 2})},   {33422, 1, 4, std::string("\x00\x01\x01\x02", 4)},
        {50706, 1, 4, std::string("\x01\x04\x00\x00", 4)}, {50708, 2, uint32_t(unique.size()), unique},
        {50714, 4, 1, longs({256})},     {50717, 4, 1, longs({4095})},      {50721, 10, 9, matrix},
        {50778, 3, 1, shorts({21, 0})},
    };
    // Layout: header, IFD, out-of-line values, then the pixels.
    const uint32_t ifdSize = 2 + uint32_t(entries.size()) * 12 + 4;
    // File offset of the first out-of-line value: the 8-byte header plus the directory. With the
    // 22 entries here the directory takes 2 + 22 * 12 + 4 = 270 bytes, so the values start at 278.
    uint32_t extra = 8 + ifdSize;
    std::string values;
    std::string ifd;
    put16(ifd, uint16_t(entries.size()));
    std::vector<size_t> offsetSlots;
    for (Entry& e : entries) {
        put16(ifd, e.tag);
        put16(ifd, e.type);
        put32(ifd, e.count);
        // Remembers where the value field of the strip offset lies within the directory. It is the
        // ninth entry, so the slot is 2 + 8 * 12 + 8 = 106, after its tag, type and count.
        if (e.tag == 273)
            offsetSlots.push_back(ifd.size());
        // TIFF stores values of up to four bytes in the entry itself and longer ones elsewhere,
        // with their file offset in the entry. Readers decide by size alone, so the writer has to
        // follow the same limit.
        if (e.data.size() <= 4) {
            std::string v = e.data;
            v.resize(4, '\0');
            ifd += v;
        } else {
            put32(ifd, extra + uint32_t(values.size()));
            values += e.data;
            // Keeps the next value on an even offset, as TIFF requires. It works because the value
            // area itself starts at an even offset.
            if (values.size() & 1)
                values.push_back('\0');
        }
    }
    // A next-directory offset of zero ends the chain.
    put32(ifd, 0);
    // The pixels follow the last value. The four values stored out of line take 8 + 6 + 14 + 72 =
    // 100 bytes, so the pixels begin at 378. Only now can the strip offset be filled in, low byte
    // first.
    const uint32_t pixelsAt = extra + uint32_t(values.size());
    for (size_t slot : offsetSlots)
        for (int k = 0; k < 4; ++k)
            ifd[slot + size_t(k)] = char((pixelsAt >> (8 * k)) & 0xFF);
    // The explicit length keeps the NUL, which is the high byte of the number 42. Without it the
    // header would be a byte short and every offset would be off by one.
    std::string file("II*\0", 4);
    put32(file, 8);
    file += ifd;
    file += values;
    QByteArray bytes = QByteArray::fromStdString(file);
    // Growing the array leaves the new bytes unset, so the loop below must write each sample. The
    // pointer is taken after the resize because resizing may move the data.
    bytes.resize(int(pixelsAt + pixelBytes));
    auto* p = reinterpret_cast<uint8_t*>(bytes.data() + pixelsAt);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The choice must agree with the pattern 0, 1, 1, 2 in tag 33422: even rows alternate
            // 0 and 1, odd rows 1 and 2.
            const int c = (y & 1) ? ((x & 1) ? 2 : 1) : ((x & 1) ? 1 : 0);
            // Maps 0..1 onto black to white: a scene value of 0.5 gives 256 + round(1919.5) =
            // 2176.
            const uint16_t v = uint16_t(256 + std::lround(scene(x, y, c) * (4095 - 256)));
            p[0] = uint8_t(v & 0xFF);
            p[1] = uint8_t(v >> 8);
            p += 2;
        }
    return bytes;
}

// Built once and kept for the whole run. LibRaw reads from the caller's buffer instead of copying
// it, so the bytes have to outlive each decoder opened on them.
const QByteArray& dngBytes()
{
    static const QByteArray bytes = makeDng(rawSize().w, rawSize().h);
    return bytes;
}

// An empty result stands for a file that can't be opened as well as for an empty one; callers test
// isEmpty before timing.
QByteArray fileBytes(const char* path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The resident high-water mark in bytes (VmHWM), and its reset.
long long peakResident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}
long long currentResident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}
// Writing 5 to clear_refs makes Linux lower the high-water mark to the current resident size. The
// buffered text is sent when the stream closes on return, so before the caller starts its load.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear);
}

// QBuffer needs an array it may modify, so it gets a copy and the shared source stays as it is.
// The buffer is handed over unopened, and the profile is dropped on return.
bool loadOurs(const QByteArray& source, DS::PixelPlane& plane)
{
    QByteArray copy = source;
    QBuffer buffer(&copy);
    FF::FileFormatLibRaw format;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    return format.LoadPlane(&buffer, plane, profile, noMetadata, nullptr, nullptr);
}

void developOurs(benchmark::State& state, const QByteArray& bytes, int64_t pixels)
{
    if (bytes.isEmpty()) {
        state.SkipWithError("no input file");
        return;
    }
    {
        // One load outside the timing for the memory figure.
        DS::PixelPlane plane;
        // The current size is taken as the base before the reset, so that memory already held,
        // such as the DNG itself, doesn't count. A growth of 480 MB on 24 million pixels would
        // report 20 bytes per pixel. The plane is released at the end of this block, before timing
        // starts.
        const long long before = currentResident();
        const bool reset = resetPeak();
        loadOurs(bytes, plane);
        if (reset)
            state.counters["peak_bytes_per_raw_pixel"] = double(peakResident() - before) / double(pixels);
    }
    // A new plane for each iteration puts the allocation and release of the result inside the
    // timing, as for the LibRaw run with its own output image.
    for (auto _ : state) {
        DS::PixelPlane plane;
        if (!loadOurs(bytes, plane))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(plane.width());
    }
    // The counter is given per iteration; the library multiplies it by the iterations and divides
    // by the elapsed time. For 24 megapixels in half a second each, it reports 48.
    state.counters["MP/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void developLibRaw(benchmark::State& state, const QByteArray& bytes, int64_t pixels)
{
    if (bytes.isEmpty()) {
        state.SkipWithError("no input file");
        return;
    }
    for (auto _ : state) {
        // A new decoder each time keeps state from one development out of the next. It lives on
        // the heap because a LibRaw object is too large to put on the stack carelessly.
        auto raw = std::make_unique<LibRaw>(0);
        raw->imgdata.params.user_qual = 3; // AHD
        raw->imgdata.params.output_bps = 16;
        raw->imgdata.params.output_color = 4; // ProPhoto
        // The order is fixed: each stage needs the result of the one before, and the short circuit
        // stops at the first failure.
        if (raw->open_buffer(const_cast<char*>(bytes.constData()), size_t(bytes.size())) != 0 || raw->unpack() != 0 ||
            raw->dcraw_process() != 0) {
            state.SkipWithError("LibRaw failed");
            break;
        }
        int code = 0;
        libraw_processed_image_t* image = raw->dcraw_make_mem_image(&code);
        benchmark::DoNotOptimize(image);
        // The image is a separate allocation owned by the caller, which recycle doesn't release,
        // so it is freed here in each iteration.
        LibRaw::dcraw_clear_mem(image);
        raw->recycle();
    }
    state.counters["MP/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

int64_t rawPixels()
{
    // Widened before the multiplication, so that large sizes don't overflow an int.
    return int64_t(rawSize().w) * rawSize().h;
}

void BM_DevelopPelor(benchmark::State& state)
{
    developOurs(state, dngBytes(), rawPixels());
}
void BM_DevelopLibRaw(benchmark::State& state)
{
    developLibRaw(state, dngBytes(), rawPixels());
}
void BM_DevelopCr2Pelor(benchmark::State& state)
{
    static const QByteArray bytes = fileBytes(kPhotograph);
    // The pixel count is written by hand, about 8.49 million, and not read from the file. It only
    // scales the reported rate and memory, but must be changed together with the photograph.
    developOurs(state, bytes, 3596 * 2360);
}
void BM_DevelopCr2LibRaw(benchmark::State& state)
{
    static const QByteArray bytes = fileBytes(kPhotograph);
    developLibRaw(state, bytes, 3596 * 2360);
}

// The unpacked DNG, the record after the fill and the reader's mosaic: the
// starting point of the step benchmarks.
struct Unpacked {
    Unpacked()
    {
        raw = std::make_unique<LibRaw>(0);
        // On failure ok stays false and the planes stay unfilled, so users must check ok first.
        if (raw->open_buffer(const_cast<char*>(dngBytes().constData()), size_t(dngBytes().size())) != 0 ||
            raw->unpack() != 0)
            return;
        state.FillFromDecoder(raw->imgdata);
        ok = FF::ReadImage(state, mosaic, raw->imgdata);
        state.FillColorData(raw->imgdata);
        FF::BuildLinearizeTable(state);
        FF::BuildToneCurveTable(state);
        // Only the white balance factors are computed here. They are not applied to linear or
        // developed, so the demosaic and colour steps are timed on unbalanced camera values.
        FF::ComputeWhiteBalance(state);
        linear = mosaic;
        FF::Linearize(state, linear, nullptr);
        developed = linear;
        FF::DeMosaicDirectional(developed, state.colorPattern, nullptr);
        // Alpha is added after the demosaic, with its maximum over the whole area, so the colour
        // steps get a plane that has this channel as well.
        developed.addChannel(DS::ChannelId::Alpha, DS::ElementType::Float);
        developed.channelForWrite(DS::ChannelId::Alpha)->fillRectMax(developed.rect());
    }
    std::unique_ptr<LibRaw> raw;
    FF::RawDevelopState state;
    DS::PixelPlane mosaic, linear, developed;
    bool ok = false;
};

Unpacked& unpacked()
{
    static Unpacked u;
    return u;
}

// Runs one step on the shared data. The first call builds that data before the loop, so its cost
// isn't timed. A step gets a mutable reference but must work on its own copy: a change to the
// shared planes would alter the input of later iterations and of other benchmarks.
template <class Step>
void stepBenchmark(benchmark::State& state, Step step)
{
    Unpacked& u = unpacked();
    if (!u.ok) {
        state.SkipWithError("the DNG did not unpack");
        return;
    }
    for (auto _ : state)
        step(u);
    state.counters["MP/s"] = benchmark::Counter(double(rawPixels()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StepUnpack(benchmark::State& state)
{
    // Leaves the shared decoder alone and opens its own, so the time covers parsing, unpacking and
    // the decoder's construction and destruction.
    stepBenchmark(state, [](Unpacked&) {
        auto raw = std::make_unique<LibRaw>(0);
        raw->open_buffer(const_cast<char*>(dngBytes().constData()), size_t(dngBytes().size()));
        raw->unpack();
        benchmark::DoNotOptimize(raw->imgdata.rawdata.raw_image);
    });
}
void BM_StepReadImage(benchmark::State& state)
{
    stepBenchmark(state, [](Unpacked& u) {
        // A fresh record keeps the shared one intact, and filling it is part of the measured time.
        FF::RawDevelopState s;
        s.FillFromDecoder(u.raw->imgdata);
        DS::PixelPlane plane;
        FF::ReadImage(s, plane, u.raw->imgdata);
    });
}
void BM_StepLinearize(benchmark::State& state)
{
    stepBenchmark(state, [](Unpacked& u) {
        // The step works in place, so each iteration starts from a copy; whatever the copy costs
        // is part of the figure.
        DS::PixelPlane plane = u.mosaic;
        FF::Linearize(u.state, plane, nullptr);
    });
}
void BM_StepWhiteBalance(benchmark::State& state)
{
    stepBenchmark(state, [](Unpacked& u) {
        DS::PixelPlane plane = u.linear;
        FF::ApplyWhiteBalance(plane, u.state.whiteBalance, nullptr);
    });
}
void BM_StepDemosaic(benchmark::State& state)
{
    stepBenchmark(state, [](Unpacked& u) {
        DS::PixelPlane plane = u.linear;
        FF::DeMosaicDirectional(plane, u.state.colorPattern, nullptr);
    });
}
void BM_StepCompressHighlights(benchmark::State& state)
{
    stepBenchmark(state, [](Unpacked& u) {
        // Each colour step starts from the same developed plane, not from the output of the step
        // before it. This lets the benchmarks run alone or in any order.
        DS::PixelPlane plane = u.developed;
        FF::CompressHighlights(u.state, plane, nullptr);
    });
}
void BM_StepCameraToProPhoto(benchmark::State& state)
{
    stepBenchmark(state, [](Unpacked& u) {
        DS::PixelPlane plane = u.developed;
        FF::CameraToProPhoto(plane, u.state.cameraToPcs, nullptr);
    });
}
void BM_StepSetToneCurve(benchmark::State& state)
{
    stepBenchmark(state, [](Unpacked& u) {
        DS::PixelPlane plane = u.developed;
        FF::SetToneCurve(plane, u.state.toneCurveTable, nullptr);
    });
}
void BM_StepFromProPhoto(benchmark::State& state)
{
    stepBenchmark(state, [](Unpacked& u) {
        DS::PixelPlane plane = u.developed;
        FF::FromProPhoto(plane, nullptr);
    });
}
void BM_StepSetGamma(benchmark::State& state)
{
    stepBenchmark(state, [](Unpacked& u) {
        DS::PixelPlane plane = u.developed;
        FF::SetGamma(plane, DS::ColorSpace_sRGB::Get().GammaEncode(), nullptr);
    });
}

// A 16-bit mosaic of the scene in a pattern given by colour(x, y).
template <class Colour>
DS::PixelPlane sceneMosaic(int w, int h, Colour colour)
{
    DS::PixelPlane plane(0x1C, DS::ElementType::UInt16, Pelor::ISize{w, h});
    std::vector<uint16_t> row(size_t(w) * 3);
    const DS::PixelFormat format(0x1C, DS::ElementType::UInt16);
    for (int y = 0; y < h; ++y) {
        // The row buffer is reused and neighbouring rows hold other colours, so it has to be
        // cleared. In the Bayer pattern, column 1 sets channel 1 in row 0 and channel 2 in row 1;
        // without the clearing, channel 1 would keep the sample of the row above.
        std::fill(row.begin(), row.end(), uint16_t(0));
        for (int x = 0; x < w; ++x) {
            const int c = colour(x, y);
            // The three channels are interleaved: colour 2 at x = 5 goes to index 17.
            row[size_t(x) * 3 + size_t(c)] = uint16_t(std::lround(scene(x, y, c) * 65535.0));
        }
        DS::setData(plane, Pelor::IRect(0, y, w, y + 1), row.data(), 0, format);
    }
    return plane;
}

int bayerColour(int x, int y)
{
    return (y & 1) ? ((x & 1) ? 2 : 1) : ((x & 1) ? 1 : 0);
}
// One 6 x 6 period with 20 cells of colour 1 and 8 each of 0 and 2. Both the mosaic and the
// pattern passed to the demosaic are read from it, so they can't disagree.
const int kXTrans[6][6] = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                           {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};
int xtransColour(int x, int y)
{
    return kXTrans[y % 6][x % 6];
}
int diagonalColour(int x, int y)
{
    // The period is four columns by two rows. Even columns hold colour 1 throughout, while 0 and 2
    // swap places from one row to the next.
    static const int p[2][4] = {{1, 0, 1, 2}, {1, 2, 1, 0}};
    return p[y & 1][x & 3];
}

// Lists the pattern row by row, one byte per cell. The sizes should be whole periods: 8 rows by 2
// columns of the Bayer pattern give 0, 1, 1, 2 four times, 16 bytes in all.
QByteArray patternOf(int rows, int columns, int (*colour)(int, int))
{
    QByteArray p;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            p.append(char(colour(x, y)));
    return p;
}

template <class Run>
void demosaicBenchmark(benchmark::State& state, const DS::PixelPlane& source, Run run)
{
    for (auto _ : state) {
        // The demosaic replaces the plane's content, so the source is copied inside the loop and
        // the copy counts in the time. The rate is based on the source's size, whatever run does
        // to the plane.
        DS::PixelPlane plane = source;
        run(plane);
    }
    state.counters["MP/s"] = benchmark::Counter(double(source.width()) * source.height() / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DemosaicBayerPelor(benchmark::State& state)
{
    // The source and pattern are static for two reasons: the library may call the function several
    // times while it settles on an iteration count, and a lambda without captures can still use
    // them.
    static const DS::PixelPlane source = sceneMosaic(mosaicSize().w, mosaicSize().h, bayerColour);
    static const QByteArray pattern = patternOf(8, 2, bayerColour);
    demosaicBenchmark(state, source, [](DS::PixelPlane& p) { FF::DeMosaicDirectional(p, pattern, nullptr); });
}

// Takes the same scene values and colour layout as the mosaic for our own demosaic, but with one
// sample per pixel, as OpenCV expects.
cv::Mat bayerMat(bool eightBit)
{
    const int w = mosaicSize().w, h = mosaicSize().h;
    cv::Mat m(h, w, eightBit ? CV_8UC1 : CV_16UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double v = scene(x, y, bayerColour(x, y));
            if (eightBit)
                m.at<uint8_t>(y, x) = uint8_t(std::lround(v * 255));
            else
                m.at<uint16_t>(y, x) = uint16_t(std::lround(v * 65535));
        }
    return m;
}

void BM_DemosaicBayerOpenCVEA(benchmark::State& state)
{
    // OpenCV names a Bayer pattern after the second and third pixels of the second row. A mosaic
    // starting with R G over G B is therefore BG in its terms; the RG constant would swap red and
    // blue.
    static const cv::Mat raw = bayerMat(false);
    // Declared outside the loop, so OpenCV allocates the output once and reuses it, unlike our
    // runs, which start from a new plane copy in each iteration.
    cv::Mat rgb;
    for (auto _ : state)
        cv::demosaicing(raw, rgb, cv::COLOR_BayerBG2RGB_EA);
    state.counters["MP/s"] =
        benchmark::Counter(double(raw.total()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
void BM_DemosaicBayerOpenCVVNG(benchmark::State& state)
{
    // OpenCV's VNG accepts only 8-bit input, so this run handles half the bytes per sample of the
    // others; keep that in mind when comparing the rates.
    static const cv::Mat raw = bayerMat(true);
    cv::Mat rgb;
    for (auto _ : state)
        cv::demosaicing(raw, rgb, cv::COLOR_BayerBG2RGB_VNG);
    state.counters["MP/s"] =
        benchmark::Counter(double(raw.total()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DemosaicXTransPelor(benchmark::State& state)
{
    static const DS::PixelPlane source = sceneMosaic(mosaicSize().w, mosaicSize().h, xtransColour);
    static const QByteArray pattern = patternOf(6, 6, xtransColour);
    demosaicBenchmark(state, source, [](DS::PixelPlane& p) { FF::DeMosaicXTrans(p, pattern, nullptr); });
}

void BM_DemosaicGmcyPelor(benchmark::State& state)
{
    static const DS::PixelPlane source = [] {
        static const int ids[] = {DS::ChannelId::Green, DS::ChannelId::Cyan, DS::ChannelId::Magenta,
                                  DS::ChannelId::Yellow, -1};
        const DS::PixelFormat format(ids, DS::ElementType::UInt16);
        const int w = mosaicSize().w, h = mosaicSize().h;
        DS::PixelPlane plane(format, Pelor::ISize{w, h});
        std::vector<uint16_t> row(size_t(w) * 4);
        for (int y = 0; y < h; ++y) {
            std::fill(row.begin(), row.end(), uint16_t(0));
            for (int x = 0; x < w; ++x) {
                // Numbers the cells of a 2 x 2 block 0, 1 over 2, 3, the same order as the pattern
                // below. The scene gets code % 3, so cell 3 shares the values of cell 0 but is
                // stored in its own channel.
                const int code = (y & 1) * 2 + (x & 1);
                row[size_t(x) * 4 + size_t(code)] = uint16_t(std::lround(scene(x, y, code % 3) * 65535.0));
            }
            DS::setData(plane, Pelor::IRect(0, y, w, y + 1), row.data(), 0, format);
        }
        return plane;
    }();
    // The length is explicit because the bytes begin with a zero, which would otherwise end the
    // string at once. It holds eight rows of two columns.
    static const QByteArray pattern("\x00\x01\x02\x03\x00\x01\x02\x03\x00\x01\x02\x03\x00\x01\x02\x03", 16);
    demosaicBenchmark(state, source, [](DS::PixelPlane& p) { FF::DeMosaicGMCY(p, pattern, nullptr); });
}

void BM_DemosaicDiagonalPelor(benchmark::State& state)
{
    static const DS::PixelPlane source = sceneMosaic(mosaicSize().w, mosaicSize().h, diagonalColour);
    static const QByteArray pattern = patternOf(4, 4, diagonalColour);
    // Times the demosaic and the resampling that follows it as one figure, since the second works
    // on the result of the first.
    demosaicBenchmark(state, source, [](DS::PixelPlane& p) {
        FF::DeMosaicDiagonal(p, pattern, nullptr);
        FF::ResampleDiagonal(p, nullptr);
    });
}

void BM_ImageInfoPelor(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray copy = dngBytes();
        QBuffer buffer(&copy);
        FF::FileFormatLibRaw format;
        FF::ImageInfo info;
        format.GetImageInfo(&buffer, info);
        // Uses one field of the result so that the compiler can't drop the work. No rate is set
        // here, so the report gives only the time per call.
        benchmark::DoNotOptimize(info.width);
    }
}

void BM_ThumbnailCr2Pelor(benchmark::State& state)
{
    static const QByteArray bytes = fileBytes(kPhotograph);
    if (bytes.isEmpty()) {
        state.SkipWithError("no input file");
        return;
    }
    // The file was read before the loop, so disk access isn't timed; the buffer, the format object
    // and the image are made anew for each thumbnail.
    for (auto _ : state) {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        FF::FileFormatLibRaw format;
        QImage image;
        format.LoadThumbnail(&buffer, image, 256, nullptr);
        benchmark::DoNotOptimize(image.width());
    }
}

} // namespace

// Wall-clock time is used for the iteration count and the rates, because the default, the CPU time
// of the main thread, would miss work done on other threads. The part of a name before the slash
// is shared by runs meant to be compared, so one filter selects them together.
BENCHMARK(BM_DevelopPelor)->Name("RawDevelopDng/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DevelopLibRaw)->Name("RawDevelopDng/LibRawAHD")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DevelopCr2Pelor)->Name("RawDevelopCr2/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DevelopCr2LibRaw)->Name("RawDevelopCr2/LibRawAHD")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepUnpack)->Name("RawStepUnpack/LibRaw")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepReadImage)->Name("RawStepReadImage/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepLinearize)->Name("RawStepLinearize/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepWhiteBalance)->Name("RawStepWhiteBalance/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepDemosaic)->Name("RawStepDemosaic/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepCompressHighlights)->Name("RawStepCompressHighlights/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepCameraToProPhoto)->Name("RawStepCameraToProPhoto/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepSetToneCurve)->Name("RawStepSetToneCurve/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepFromProPhoto)->Name("RawStepFromProPhoto/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StepSetGamma)->Name("RawStepSetGamma/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemosaicBayerPelor)->Name("RawDemosaicBayer/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemosaicBayerOpenCVEA)->Name("RawDemosaicBayer/OpenCV_EA")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemosaicBayerOpenCVVNG)->Name("RawDemosaicBayer/OpenCV_VNG")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemosaicXTransPelor)->Name("RawDemosaicXTrans/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemosaicGmcyPelor)->Name("RawDemosaicGmcy/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemosaicDiagonalPelor)->Name("RawDemosaicDiagonal/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageInfoPelor)->Name("RawImageInfo/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailCr2Pelor)->Name("RawThumbnailCr2/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime();
