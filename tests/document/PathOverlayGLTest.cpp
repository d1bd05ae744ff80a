// The path overlay drawn by a fast viewport into a GPU widget under the test X
// server (Mesa): the path lines in the overlay colour, selected anchors as
// solid squares in that colour, the others white with a black frame, and the
// picture after a new selection, a new interface scale, a new transform and
// the paths' removal. Pixels are read back before the swap and compared with
// squares computed here from the anchors and the transform.

#include "document/PathOverlay.h"

#include "datastorage/paths/VPaths.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/gpu/GLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PathOverlayGLTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using Pelor::Document::PathOverlay;
using Pelor::Document::PathPointSelection;
using Pelor::GPU::FastViewport;
using Pelor::GPU::GPUWidget;
using Pelor::GPU::Test::pixelNear;
using Pelor::GPU::Test::readPixels;
using Pelor::GPU::Test::ShownGPUWidget;

constexpr int kWidth = 96;
constexpr int kHeight = 64;
const QColor kBackground(10, 200, 30);
const QColor kBlue(24, 132, 236);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// Path 0: (10, 10) - (40, 10) - (40, 30); path 1: (60, 40) - (80, 40).
VPaths::shared_ptr_t twoPaths()
{
    VPaths::shared_ptr_t list(new VPaths);
    VPath::shared_ptr_t a(new VPath);
    a->moveTo(10, 10);
    a->lineTo(40, 10);
    a->lineTo(40, 30);
    VPath::shared_ptr_t b(new VPath);
    b->moveTo(60, 40);
    b->lineTo(80, 40);
    list->push_back(a);
    list->push_back(b);
    return list;
}

const std::vector<DPoint> kAnchors{{10, 10}, {40, 10}, {40, 30}, {60, 40}, {80, 40}};
const std::vector<std::pair<DPoint, DPoint>> kSegments{{{10, 10}, {40, 10}}, {{40, 10}, {40, 30}}, {{60, 40}, {80, 40}}};

PathPointSelection selection(std::map<int, std::set<int>> points)
{
    PathPointSelection s;
    s.points = std::move(points);
    return s;
}

// A translation and zoom, so view points are exact.
struct View {
    double zoom;
    double dx;
    double dy;
    DAffineTransform transform() const { return DAffineTransform(zoom, 0, 0, 0, zoom, 0, dx, dy, 1); }
    DPoint map(const DPoint& p) const { return {zoom * p.x + dx, zoom * p.y + dy}; }
};

// What one marker covers on screen: its frame pixels from first to last
// (inclusive) in x and y, the fill inside. The squares' corners lie on half
// pixels for odd sizes; the decoration snaps them half away from zero and
// keeps the frame on the inclusive border.
struct MarkerPixels {
    int first[2];
    int last[2];
    QColor fill;
    QColor frame;
};

MarkerPixels markerPixels(const DPoint& v, double size, bool selected)
{
    MarkerPixels m;
    const double c[2] = {v.x, v.y};
    for (int i = 0; i < 2; ++i) {
        m.first[i] = int(std::round(c[i] - size / 2));
        m.last[i] = int(std::round(c[i] + size / 2)) - 1;
    }
    m.fill = selected ? kBlue : kWhite;
    m.frame = selected ? kBlue : kBlack;
    return m;
}

double segmentDistance(const DPoint& p, const DPoint& a, const DPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Every pixel of the picture: a marker's frame or fill colour inside its
// square, the overlay colour at points on the path lines, the background
// elsewhere. Pixels within 1.5 of a line (its width of one pixel rasterised
// either way) are only checked where the line is certain, at the sample
// points given.
void expectPicture(const QImage& image, const std::vector<MarkerPixels>& markers,
                   const std::vector<std::pair<DPoint, DPoint>>& lines, const std::vector<DPoint>& onLines)
{
    ASSERT_EQ(image.width(), kWidth);
    ASSERT_EQ(image.height(), kHeight);
    int failures = 0;
    for (int y = 0; y < kHeight && failures < 20; ++y)
        for (int x = 0; x < kWidth && failures < 20; ++x) {
            const MarkerPixels* hit = nullptr;
            for (const auto& m : markers)
                if (x >= m.first[0] && x <= m.last[0] && y >= m.first[1] && y <= m.last[1])
                    hit = &m;
            QColor want = kBackground;
            if (hit) {
                const bool edge = x == hit->first[0] || x == hit->last[0] || y == hit->first[1] || y == hit->last[1];
                want = edge ? hit->frame : hit->fill;
            } else {
                bool nearLine = false;
                for (const auto& [a, b] : lines)
                    nearLine = nearLine || segmentDistance(DPoint(x, y), a, b) <= 1.5;
                if (nearLine)
                    continue;
            }
            const auto r = pixelNear(image, x, y, want.red(), want.green(), want.blue());
            if (!r) {
                ++failures;
                ADD_FAILURE() << r.message();
            }
        }
    for (const DPoint& p : onLines)
        EXPECT_TRUE(pixelNear(image, int(p.x), int(p.y), kBlue.red(), kBlue.green(), kBlue.blue())) << "on a line";
}

class PathOverlayGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        shown = std::make_unique<ShownGPUWidget>(kWidth, kHeight);
        ASSERT_TRUE(shown->exposed);
        ASSERT_TRUE(shown->widget->IsGPUReady()) << "no usable OpenGL context";
        viewport = std::make_unique<FastViewport>();
        viewport->SetGPUWidget(shown->widget.get());
        viewport->SetGeometry(IRect(0, 0, kWidth, kHeight));
        viewport->SetBackgroundColor(kBackground);
        viewport->show();
        // Connected after the viewport: reads what it drew.
        QObject::connect(shown->widget.get(), &GPUWidget::PaintGPU, [this] {
            const QSize size = shown->widget->DevicePixelSize();
            pixels = readPixels(size.width(), size.height());
            painted = true;
        });
    }
    void TearDown() override
    {
        overlay.reset();
        viewport.reset();
        shown.reset();
    }

    // Runs frames until one paints; the picture it read back.
    QImage Frame()
    {
        painted = false;
        for (int i = 0; i < 20 && !painted; ++i)
            shown->widget->RenderFrame();
        EXPECT_TRUE(painted);
        return pixels;
    }

    std::vector<MarkerPixels> markersFor(const View& view, double size, const std::vector<int>& shown,
                                         const std::vector<bool>& selected) const
    {
        std::vector<MarkerPixels> out;
        for (size_t i = 0; i < shown.size(); ++i)
            out.push_back(markerPixels(view.map(kAnchors[size_t(shown[i])]), size, selected[i]));
        return out;
    }

    std::vector<std::pair<DPoint, DPoint>> linesFor(const View& view) const
    {
        std::vector<std::pair<DPoint, DPoint>> out;
        for (const auto& [a, b] : kSegments)
            out.emplace_back(view.map(a), view.map(b));
        return out;
    }

    // Mid-points of the lines, away from every marker.
    std::vector<DPoint> samplesFor(const View& view) const
    {
        return {view.map({25, 10}), view.map({40, 20}), view.map({70, 40})};
    }

    std::unique_ptr<ShownGPUWidget> shown;
    std::unique_ptr<FastViewport> viewport;
    std::unique_ptr<PathOverlay> overlay;
    QImage pixels;
    bool painted = false;
};

TEST_F(PathOverlayGL, PathsAndMarkersInEveryStateOfTheOverlay)
{
    overlay = std::make_unique<PathOverlay>();
    overlay->connectViewport(viewport.get());
    overlay->setScale(1);
    const auto list = twoPaths();
    const View v1{1, 8, 6};
    const DAffineTransform t1 = v1.transform();

    // Path 0's anchors, the middle one selected; path 1 without markers.
    overlay->set(list, selection({{0, {1}}}), &t1, true);
    {
        SCOPED_TRACE("one of three selected");
        expectPicture(Frame(), markersFor(v1, 7, {0, 1, 2}, {false, true, false}), linesFor(v1), samplesFor(v1));
    }

    // Every anchor of both paths selected: two markers more.
    overlay->set(list, selection({{-1, {-1}}}), &t1, true);
    {
        SCOPED_TRACE("all selected");
        expectPicture(Frame(), markersFor(v1, 7, {0, 1, 2, 3, 4}, {true, true, true, true, true}), linesFor(v1),
                      samplesFor(v1));
    }

    // Interface scale 2: markers 14 pixels wide.
    overlay->set(list, selection({{0, {1}}, {1, {0}}}), &t1, true);
    overlay->setScale(2);
    const std::vector<int> all{0, 1, 2, 3, 4};
    const std::vector<bool> some{false, true, false, true, false};
    {
        SCOPED_TRACE("scale 2");
        expectPicture(Frame(), markersFor(v1, 14, all, some), linesFor(v1), samplesFor(v1));
    }

    // Zoomed and panned: paths and markers move together; nothing stays
    // behind where they were.
    const View v2{1.2, -4, 2};
    const DAffineTransform t2 = v2.transform();
    overlay->setTransform(&t2, true);
    {
        SCOPED_TRACE("zoomed");
        expectPicture(Frame(), markersFor(v2, 14, all, some), linesFor(v2), samplesFor(v2));
    }

    // No paths: the view is empty again.
    overlay->set(VPaths::shared_ptr_t(), selection({{0, {1}}, {1, {0}}}), &t2, true);
    {
        SCOPED_TRACE("no paths");
        expectPicture(Frame(), {}, {}, {});
    }
}

TEST_F(PathOverlayGL, AnOverlayGoingAwayLeavesTheViewClean)
{
    overlay = std::make_unique<PathOverlay>();
    overlay->connectViewport(viewport.get());
    overlay->setScale(1);
    const auto list = twoPaths();
    const View v{1, 8, 6};
    const DAffineTransform t = v.transform();
    overlay->set(list, selection({{0, {0, 2}}}), &t, true);
    {
        SCOPED_TRACE("shown");
        expectPicture(Frame(), markersFor(v, 7, {0, 1, 2}, {true, false, true}), linesFor(v), samplesFor(v));
    }
    overlay.reset();
    EXPECT_TRUE(viewport->Decorations().empty());
    {
        SCOPED_TRACE("gone");
        expectPicture(Frame(), {}, {}, {});
    }
}

} // namespace PathOverlayGLTestFile
