// SVG reading and PDF writing beside their peers.
//
// SvgRead: a 50 MB file of 100,000 paths and an 8 MB base64 image, written
// once into a temporary folder, read into the XML tree and the element
// records with the geometry and size step (ours, "Pelor"), beside
// libxml2's streaming reader and QXmlStreamReader walking every token of
// the same file. The counter peak_MB is the growth of the resident set
// while ours reads (the kernel's high-water mark, reset before the run).
//
// SvgShapes: a file of 100,000 small shapes (rectangles, circles and
// triangles 4 to 7 pixels across, each of its own colour) spread over a
// 2000 x 1500 document, as a map or a chart exported as SVG holds them,
// written once into a temporary folder: converted to PNG by canvora-convert
// on one processor with one worker (ours: the whole program, its own peak
// resident memory as the counter peak_MB, measured by the kernel for that
// process), beside libxml2's streaming reader walking every token of the
// same file.
//
// PdfExport: an 8000 x 8000 RGB image at 8 and 16 bits written as a PDF
// into a device that counts and drops the bytes (ours), beside cairo's PDF
// surface (8 bits only: cairo has no 16-bit image format here) and a plain
// zlib compress2 loop over the same samples in strips of 64 rows at the
// default level, which is the deflate work any PDF of these pixels needs.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/pdf/FileFormatPDF.h"
#include "fileformat/svg/SvgRecords.h"

#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cairo.h>
#include <libxml/xmlreader.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace FF = Pelor::Document::FileFormat;
namespace DS = Pelor::DataStorage;

// A file of the benchmarks, written once by `write` into a temporary folder
// that lasts as long as the program.
QString writtenFile(const char* name, void (*write)(std::ostream&))
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    std::ofstream out(path.toStdString(), std::ios::binary);
    write(out);
    return path;
}

// The SVG file.

constexpr int kPaths = 100000;
// libxml2 2.9 slows down without bound on attribute values beyond about
// 10 MB, so the image stays below that.
constexpr int kImageBytes = 8 << 20;

const QString& svgFile()
{
    static const QString path = writtenFile("paths.svg", [](std::ostream& out) {
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "width=\"4000\" height=\"3000\" viewBox=\"0 0 4000 3000\">\n";
        std::mt19937 random(3);
        std::uniform_real_distribution<double> coord(0, 4000), step(-40, 40);
        char number[128];
        for (int i = 0; i < kPaths; ++i) {
            out << "  <path fill=\"#" << std::hex << (random() & 0xFFFFFF) << std::dec << "\" d=\"M";
            std::snprintf(number, sizeof number, "%.2f,%.2f", coord(random), coord(random));
            out << number;
            for (int k = 0; k < 16; ++k) {
                std::snprintf(number, sizeof number, k % 3 ? " l%.2f,%.2f" : " c%.2f,%.2f %.2f,%.2f %.2f,%.2f",
                              step(random), step(random), step(random), step(random), step(random), step(random));
                out << number;
            }
            out << " z\"/>\n";
        }
        out << "  <image x=\"0\" y=\"0\" width=\"100\" height=\"100\" xlink:href=\"data:image/png;base64,";
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string chunk(65536, 'A');
        for (int written = 0; written < kImageBytes; written += int(chunk.size())) {
            for (char& c : chunk)
                c = alphabet[random() & 63];
            out << chunk;
        }
        out << "\"/>\n</svg>\n";
    });
    return path;
}

// The file of small shapes.

constexpr int kShapes = 100000;

const QString& shapesFile()
{
    static const QString path = writtenFile("shapes.svg", [](std::ostream& out) {
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"1500\">\n";
        std::mt19937 random(11);
        std::uniform_real_distribution<double> x(0, 1995), y(0, 1495), size(4, 7);
        char shape[160];
        for (int i = 0; i < kShapes; ++i) {
            const unsigned colour = random() & 0xFFFFFF;
            const double px = x(random), py = y(random), s = size(random);
            if (i % 3 == 0)
                std::snprintf(shape, sizeof shape, "  <rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#%06x\"/>\n",
                              px, py, s, s, colour);
            else if (i % 3 == 1)
                std::snprintf(shape, sizeof shape, "  <circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"#%06x\"/>\n", px, py,
                              s / 2, colour);
            else
                std::snprintf(shape, sizeof shape, "  <path d=\"M%.1f %.1fl%.1f 0l-%.1f %.1fz\" fill=\"#%06x\"/>\n", px, py, s,
                              s / 2, s, colour);
            out << shape;
        }
        out << "</svg>\n";
    });
    return path;
}

void svgShapesPelor(benchmark::State& state)
{
    const QByteArray in = QFile::encodeName(shapesFile());
    const QByteArray out = in + ".png";
    const QByteArray program = QByteArrayLiteral(PELOR_CONVERT);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(in.constData()),
                    const_cast<char*>(out.constData()), nullptr};
    // The converter's environment with one worker for its job pool.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PELOR_OVERRIDE_THREADS=", 23) != 0)
            variables.emplace_back(*e);
    variables.emplace_back("PELOR_OVERRIDE_THREADS=1");
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    long peak = 0;
    for (auto _ : state) {
        // The child keeps the processor it is started on.
        cpu_set_t all, one;
        sched_getaffinity(0, sizeof all, &all);
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data());
        sched_setaffinity(0, sizeof all, &all);
        int status = 0;
        rusage usage{};
        if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("canvora-convert failed");
            break;
        }
        peak = std::max(peak, long(usage.ru_maxrss));
    }
    state.counters["peak_MB"] = double(peak) / 1024;
    state.counters["shapes"] = kShapes;
}

// libxml2's streaming reader walking every node of a file: the count.
int libxml2Walk(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    xmlTextReaderPtr reader = xmlReaderForFile(path.constData(), nullptr, XML_PARSE_HUGE);
    int nodes = 0;
    while (xmlTextReaderRead(reader) == 1)
        ++nodes;
    xmlFreeTextReader(reader);
    return nodes;
}

void svgShapesLibxml2(benchmark::State& state)
{
    const QString& file = shapesFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(libxml2Walk(file));
    state.counters["shapes"] = kShapes;
}

long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return 0;
}

void svgReadPelor(benchmark::State& state)
{
    const QString path = svgFile();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = statusKilobytes("VmRSS:");
        state.ResumeTiming();
        {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            FF::SvgFileStruct svg(&file);
            try {
                svg.Parse();
            } catch (const FF::FileFormatError& e) {
                state.SkipWithError(e.m_message.toUtf8().constData());
                break;
            }
            benchmark::DoNotOptimize(svg.width);
            state.PauseTiming();
            peak = std::max(peak, double(statusKilobytes("VmHWM:") - before) / 1024);
            state.ResumeTiming();
        }
    }
    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = double(QFile(path).size()) / (1 << 20);
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
}

void svgReadLibxml2(benchmark::State& state)
{
    const QString& file = svgFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(libxml2Walk(file));
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(svgFile()).size());
}

void svgReadQt(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(svgFile());
        file.open(QIODevice::ReadOnly);
        QXmlStreamReader xml(&file);
        int tokens = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(svgFile()).size());
}

// The PDF image.

constexpr int kSide = 8000;

// A device that counts what it is given.
class CountingDevice : public QIODevice {
public:
    CountingDevice() { open(QIODevice::WriteOnly); }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        m_size += length;
        return length;
    }

private:
    qint64 m_size = 0;
};

// Smooth fields of colour with a fine grain, like a photograph, as
// interleaved RGB samples of the depth (16-bit samples in machine order).
const std::vector<uint8_t>& photo(int bits)
{
    static std::vector<uint8_t> samples[2];
    std::vector<uint8_t>& v = samples[bits == 16];
    if (v.empty()) {
        const int bytes = bits / 8;
        v.resize(size_t(kSide) * kSide * 3 * size_t(bytes));
        std::mt19937 random(5);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const float u = float(x) / kSide, w = float(y) / kSide;
                const float base[3] = {0.47f + 0.35f * std::sin(6 * u + 2 * w), 0.43f + 0.31f * std::cos(4 * w - 3 * u),
                                       0.39f + 0.27f * std::sin(9 * u * w + 1)};
                for (int c = 0; c < 3; ++c) {
                    const float grain = float(int(random() % 9) - 4) / 255.0f;
                    const float value = std::clamp(base[c] + grain, 0.0f, 1.0f);
                    const size_t at = (size_t(y) * kSide + x) * 3 + size_t(c);
                    if (bits == 8)
                        v[at] = uint8_t(value * 255 + 0.5f);
                    else
                        reinterpret_cast<uint16_t*>(v.data())[at] = uint16_t(value * 65535 + 0.5f);
                }
            }
    }
    return v;
}

DS::PixelPlane photoPlane(int bits)
{
    const int type = bits == 8 ? -1 : -2;
    DS::PixelPlane plane(0x1c, type, Pelor::ISize(kSide, kSide));
    DS::setData(plane, plane.rect(), photo(bits).data(), 0, DS::PixelFormat(0x1c, type));
    return plane;
}

void pdfExportPelor(benchmark::State& state)
{
    const int bits = int(state.range(0));
    const DS::PixelPlane plane = photoPlane(bits);
    FF::FileFormatPDF pdf;
    qint64 written = 0;
    for (auto _ : state) {
        CountingDevice device;
        FF::FileSaveOptionsPtr options = pdf.CreateSaveOptions(2, bits == 8 ? -1 : -2, plane.size(), 2, 0, {});
        options->m_plane = plane;
        options->m_device = &device;
        if (!pdf.Save(options, nullptr))
            state.SkipWithError("save failed");
        written = device.size();
    }
    state.counters["MB"] = double(written) / (1 << 20);
}

void pdfExportZlib(benchmark::State& state)
{
    const int bits = int(state.range(0));
    // The samples as the PDF holds them: 16-bit ones big-endian.
    std::vector<uint8_t> samples = photo(bits);
    if (bits == 16)
        for (size_t i = 0; i + 1 < samples.size(); i += 2)
            std::swap(samples[i], samples[i + 1]);
    const size_t strip = size_t(kSide) * 3 * size_t(bits / 8) * 64;
    std::vector<Bytef> out(compressBound(uLong(strip)));
    size_t written = 0;
    for (auto _ : state) {
        written = 0;
        for (size_t at = 0; at < samples.size(); at += strip) {
            uLongf length = uLongf(out.size());
            compress2(out.data(), &length, samples.data() + at, uLong(std::min(strip, samples.size() - at)),
                      Z_DEFAULT_COMPRESSION);
            written += length;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MB"] = double(written) / (1 << 20);
}

cairo_status_t dropBytes(void* closure, const unsigned char*, unsigned int length)
{
    *static_cast<size_t*>(closure) += length;
    return CAIRO_STATUS_SUCCESS;
}

void pdfExportCairo(benchmark::State& state)
{
    const std::vector<uint8_t>& rgb = photo(8);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < kSide; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        const uint8_t* s = rgb.data() + size_t(y) * kSide * 3;
        for (int x = 0; x < kSide; ++x)
            row[x] = (uint32_t(s[3 * x]) << 16) | (uint32_t(s[3 * x + 1]) << 8) | s[3 * x + 2];
    }
    cairo_surface_mark_dirty(image);
    size_t written = 0;
    for (auto _ : state) {
        written = 0;
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(dropBytes, &written, kSide, kSide);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    cairo_surface_destroy(image);
    state.counters["MB"] = double(written) / (1 << 20);
}

} // namespace

BENCHMARK(svgReadPelor)->Name("SvgRead/Pelor")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(svgReadLibxml2)->Name("SvgRead/libxml2")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(svgReadQt)->Name("SvgRead/QXmlStreamReader")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(svgShapesPelor)->Name("SvgShapes/Pelor")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(svgShapesLibxml2)->Name("SvgShapes/libxml2")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(pdfExportPelor)->Name("PdfExport/Pelor")->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(pdfExportZlib)->Name("PdfExport/zlib")->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(pdfExportCairo)->Name("PdfExport/cairo")->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2);
