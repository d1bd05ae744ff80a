// Vector layers beside the peer libraries, one thread:
//   - PathCoverage: a path's coverage mask (an ellipse, a 60-point star and
//     a curved blob filling the canvas) against Cairo's A8 fill and librsvg
//     drawing the same path into an A8 surface, at 4096 and 16384 pixels a
//     side;
//   - ShapesLayer: the same shapes as a solid-filled shapes layer (an RGBA
//     plane) against Cairo's and librsvg's ARGB32 fill;
//   - TextLayer: a 1,000-word text layer laid out 4096 pixels wide against
//     Pango drawing the same text with Cairo; both lay out once and draw in
//     every iteration.

// The GLib-based peers come before Qt, whose "signals" keyword their
// headers use as a name.
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>

#include "datastorage/paths/VPath.h"
#include "datastorage/paths/VPaths.h"
#include "document/core/DocPath.h"
#include "document/effects/BufferManager.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/TextLayer.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace Pelor;
using namespace Pelor::Document;

namespace {

// Creates the Qt application on the first call and returns the same one afterwards. Fonts and text
// layout need it, so a benchmark that uses them calls this first. argc and argv are static because
// Qt refers to them for as long as the application lives.
QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // The last argument, 0, leaves a platform already set in the environment alone. Qt reads the
    // variable while the application is constructed, so it has to be set before the next line.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication instance(argc, argv);
    return instance;
}

// One segment of the test shapes.
struct Segment {
    // 'M' and 'L' use p[0] and p[1] as x and y, 'C' uses all six values as two control points and
    // an end point, and 'Z' uses none. A shorter initialiser leaves the rest of p zero.
    char kind; // 'M', 'L', 'C', 'Z'
    double p[6];
};

// Builds the three outlines as one list that is then translated for each library, so they all
// receive the same geometry. Coordinates are fractions of n: at n = 4096 the ellipse is centred on
// 2048 with radii 1966.08 and 1638.4, and so spans x from 81.92 to 4014.08.
std::vector<Segment> shapesFor(double n)
{
    std::vector<Segment> s;
    // k is the usual handle length, as a fraction of the radius, for drawing a quarter of an
    // ellipse with one cubic curve.
    const double c = n / 2, k = 0.5522847498;
    // An ellipse.
    const double rx = n * 0.48, ry = n * 0.40;
    s.push_back({'M', {c + rx, c}});
    s.push_back({'C', {c + rx, c + k * ry, c + k * rx, c + ry, c, c + ry}});
    s.push_back({'C', {c - k * rx, c + ry, c - rx, c + k * ry, c - rx, c}});
    s.push_back({'C', {c - rx, c - k * ry, c - k * rx, c - ry, c, c - ry}});
    s.push_back({'C', {c + k * rx, c - ry, c + rx, c - k * ry, c + rx, c}});
    s.push_back({'Z', {}});
    // A 60-point star.
    for (int i = 0; i < 120; ++i) {
        // Vertices lie 3 degrees apart and alternate between radius 0.36n (even i) and 0.18n (odd
        // i). The star lies inside the ellipse and runs round in the same direction, so the
        // nonzero rule keeps it filled; an even-odd rule would cut it out as a hole.
        const double a = i * M_PI / 60, r = (i % 2 ? 0.18 : 0.36) * n;
        s.push_back({i == 0 ? 'M' : 'L', {c + r * std::cos(a), c + r * std::sin(a)}});
    }
    s.push_back({'Z', {}});
    // A curved blob.
    s.push_back({'M', {n * 0.1, n * 0.9}});
    s.push_back({'C', {n * 0.2, n * 0.6, n * 0.4, n * 0.99, n * 0.5, n * 0.8}});
    s.push_back({'C', {n * 0.7, n * 0.6, n * 0.9, n * 0.99, n * 0.8, n * 0.95}});
    // The last curve ends at (0.8n, 0.95n) and the blob began at (0.1n, 0.9n), so closing it adds
    // a straight edge.
    s.push_back({'Z', {}});
    return s;
}

// Puts all the segments into a single VPath, with each 'M' starting a new outline in it. Winding
// fill matches Cairo's default rule and the fill-rule written by svgOf; the shapes overlap, so a
// different rule here would fill a different area.
DataStorage::VPaths::shared_ptr_t vpathsOf(const std::vector<Segment>& segments)
{
    DataStorage::VPaths::shared_ptr_t paths(new DataStorage::VPaths);
    DataStorage::VPath::shared_ptr_t path(new DataStorage::VPath);
    path->setWindingFill(true);
    for (const Segment& s : segments) {
        switch (s.kind) {
        case 'M':
            path->moveTo(s.p[0], s.p[1]);
            break;
        case 'L':
            path->lineTo(s.p[0], s.p[1]);
            break;
        case 'C':
            path->cubicTo(DPoint(s.p[0], s.p[1]), DPoint(s.p[2], s.p[3]), DPoint(s.p[4], s.p[5]));
            break;
        // 'Z' adds nothing at this point; the path is marked closed once, after the loop.
        default:
            break;
        }
    }
    path->setClosed(true);
    paths->push_back(path);
    return paths;
}

// Replaces the context's current path with the segments. cairo_fill consumes the path, so the
// Cairo benchmarks call this in every iteration and its cost is part of their time.
void cairoPath(cairo_t* cr, const std::vector<Segment>& segments)
{
    cairo_new_path(cr);
    for (const Segment& s : segments) {
        switch (s.kind) {
        case 'M':
            cairo_move_to(cr, s.p[0], s.p[1]);
            break;
        case 'L':
            cairo_line_to(cr, s.p[0], s.p[1]);
            break;
        case 'C':
            cairo_curve_to(cr, s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]);
            break;
        default:
            cairo_close_path(cr);
        }
    }
}

// Writes the segments as path data in an SVG document of n by n pixels. The kind letters are
// already SVG's absolute commands, so they are printed as they are. Coordinates are rounded to a
// thousandth of a pixel.
std::string svgOf(const std::vector<Segment>& segments, int n)
{
    std::string d;
    // A 'C' is the longest entry: at n = 16384 its six numbers have up to nine characters each,
    // such as 16383.000, which makes about 61 with the letter and spaces.
    char buf[160];
    for (const Segment& s : segments) {
        if (s.kind == 'C')
            std::snprintf(buf, sizeof buf, "C%.3f %.3f %.3f %.3f %.3f %.3f ", s.p[0], s.p[1], s.p[2], s.p[3], s.p[4],
                          s.p[5]);
        else if (s.kind == 'Z')
            std::snprintf(buf, sizeof buf, "Z ");
        else
            std::snprintf(buf, sizeof buf, "%c%.3f %.3f ", s.kind, s.p[0], s.p[1]);
        d += buf;
    }
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(n) + "' height='" + std::to_string(n) +
           "'><path fill='#336699' fill-rule='nonzero' d='" + d + "'/></svg>";
}

// --- Path coverage ---

void pathCoveragePelor(benchmark::State& state)
{
    const int n = int(state.range(0));
    const auto segments = shapesFor(n);
    DocPath path;
    DocPath::sDataHolder& data = *path.SetModified();
    data.paths = vpathsOf(segments);
    for (auto _ : state) {
        // The path is built once, outside the timing. No canvas size is passed here; n reaches the
        // render through the path's coordinates.
        DocPath::Render(data, nullptr);
        benchmark::DoNotOptimize(data.mask.width());
    }
    // Items are canvas pixels. The product has to be 64-bit: at n = 16384 one iteration is
    // 268,435,456 pixels, and eight already exceed a signed 32-bit integer.
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}

void pathCoverageCairo(benchmark::State& state)
{
    const int n = int(state.range(0));
    const auto segments = shapesFor(n);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, n, n);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        // The surface is reused, so it is wiped first; without this, antialiased edges would build
        // up from one iteration to the next. OVER must be restored, or the fill would erase
        // instead of draw.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairoPath(cr, segments);
        cairo_fill(cr);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}

// Shared by the coverage and the shapes benchmark, which differ only in the surface format: A8
// keeps just the alpha of the blue fill, ARGB32 its colour too. The SVG is parsed once before the
// loop, so the time covers clearing and rendering.
void svgFill(benchmark::State& state, cairo_format_t format)
{
    const int n = int(state.range(0));
    const std::string svg = svgOf(shapesFor(n), n);
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (!handle) {
        state.SkipWithError("librsvg could not read the drawing");
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(format, n, n);
    cairo_t* cr = cairo_create(surface);
    // The viewport equals the document's own size, so the drawing is rendered at a scale of 1.
    const RsvgRectangle viewport{0, 0, double(n), double(n)};
    for (auto _ : state) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}

void pathCoverageRsvg(benchmark::State& state)
{
    svgFill(state, CAIRO_FORMAT_A8);
}

// --- Shapes layer ---

void shapesLayerPelor(benchmark::State& state)
{
    const int n = int(state.range(0));
    ShapesLayer::sDataHolder data;
    data.paths = vpathsOf(shapesFor(n));
    data.fill.mode = 1;
    // The same colour as '#336699' in svgOf and the source colour in shapesLayerCairo; change all
    // three together.
    data.fill.color = DataStorage::ColorExchange::fromQColor(QColor(0x33, 0x66, 0x99));
    DataStorage::tBufferMgr<DataStorage::PixelPlane> buffers;
    for (auto _ : state) {
        data.Render(ISize(n, n), buffers, nullptr);
        benchmark::DoNotOptimize(data.plane.get());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}

void shapesLayerCairo(benchmark::State& state)
{
    const int n = int(state.range(0));
    const auto segments = shapesFor(n);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgb(cr, 0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0);
        cairoPath(cr, segments);
        cairo_fill(cr);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}

void shapesLayerRsvg(benchmark::State& state)
{
    svgFill(state, CAIRO_FORMAT_ARGB32);
}

// --- Text layer ---

QString words(int count)
{
    static const char* const list[] = {"layer", "document", "path", "stroke", "gradient", "quick", "brown",
                                       "fox",   "jumps",    "over", "lazy",   "dog",      "pixel", "vector"};
    // The fixed seed gives the same words on each call, so Qt and Pango draw identical text.
    std::mt19937 rng(11);
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += QLatin1Char(' ');
        text += QString::fromLatin1(list[rng() % std::size(list)]);
    }
    return text;
}

constexpr int kTextSide = 4096;
constexpr int kTextPixels = 32;

void textLayerPelor(benchmark::State& state)
{
    app();
    TextLayer::sDataHolder data;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(kTextPixels);
    data.document->setDefaultFont(font);
    data.document->setPlainText(words(int(state.range(0))));
    data.frameWidth = kTextSide;
    data.frameHeight = kTextSide;
    data.document->setTextWidth(kTextSide);
    data.Render(DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr); // laid out
    for (auto _ : state) {
        data.Render(DataStorage::Region(), QAbstractTextDocumentLayout::PaintContext(), nullptr);
        benchmark::DoNotOptimize(data.plane.get());
    }
}

void textLayerPango(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTextSide, kTextSide);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string("Liberation Sans");
    // An absolute size is in device units, so the screen resolution plays no part: 32 * 1024 =
    // 32768 Pango units are 32 pixels, matching setPixelSize in textLayerPelor.
    pango_font_description_set_absolute_size(desc, kTextPixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_width(layout, kTextSide * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    const QByteArray text = words(int(state.range(0))).toUtf8();
    pango_layout_set_text(layout, text.constData(), int(text.size()));
    int w = 0, h = 0;
    // Pango lays out lazily; asking for the size forces the work here, before the timed loop. The
    // numbers themselves are not used.
    pango_layout_get_pixel_size(layout, &w, &h); // laid out
    for (auto _ : state) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgb(cr, 0, 0, 0);
        // The layout is drawn from the current point, so this puts its top left corner at the
        // origin.
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, layout);
        cairo_surface_flush(surface);
    }
    pango_font_description_free(desc);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

// The argument is the side of the canvas, read as range(0). 16384 has 16 times the pixels of 4096,
// so compare the two sizes by items per second.
BENCHMARK(pathCoveragePelor)->Name("PathCoverage/Pelor")->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(pathCoverageCairo)->Name("PathCoverage/Cairo")->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(pathCoverageRsvg)->Name("PathCoverage/librsvg")->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(shapesLayerPelor)->Name("ShapesLayer/Pelor")->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(shapesLayerCairo)->Name("ShapesLayer/Cairo")->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(shapesLayerRsvg)->Name("ShapesLayer/librsvg")->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
// Here the argument is the number of words; the canvas side is fixed by kTextSide.
BENCHMARK(textLayerPelor)->Name("TextLayer/Pelor")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(textLayerPango)->Name("TextLayer/Pango")->Arg(1000)->Unit(benchmark::kMillisecond);
