// The path overlay's two decorations after each operation: the path shape
// (id, paths, colour, transform, visibility) and the anchor markers (ids,
// rectangles, fill flags, colours), checked against squares computed here from
// the anchors' image points, the selection and the view transform; the
// connection to a viewport and the removal from it.

#include "document/PathOverlay.h"

#include "datastorage/paths/VPaths.h"
#include "dataview/gpu/DecoShapes.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/FastViewport.h"
#include "tests/dataview/gpu/GPUTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PathOverlayDrawTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using Pelor::Document::PathOverlay;
using Pelor::Document::PathPointSelection;
using Pelor::GPU::cDecoShape;
using Pelor::GPU::cShapeArea;
using Pelor::GPU::cShapePath;
using Pelor::GPU::Decoration;
using Pelor::GPU::FastViewport;

namespace {

const QColor kBlue(24, 132, 236, 255);

// Path 0: move, line, cubic: anchors (0, 0), (10, 0), (10, 10) at indexes 0,
// 1, 4; the control points at 2 and 3.
// Path 1: move, line: anchors (20, 20), (30, 20).
// Path 2: move, line, line: anchors (40, 5), (50, 5), (50, 15).
VPaths::shared_ptr_t threePaths()
{
    VPaths::shared_ptr_t list(new VPaths);
    VPath::shared_ptr_t a(new VPath);
    a->moveTo(0, 0);
    a->lineTo(10, 0);
    a->cubicTo(DPoint(12, 2), DPoint(12, 8), DPoint(10, 10));
    VPath::shared_ptr_t b(new VPath);
    b->moveTo(20, 20);
    b->lineTo(30, 20);
    VPath::shared_ptr_t c(new VPath);
    c->moveTo(40, 5);
    c->lineTo(50, 5);
    c->lineTo(50, 15);
    list->push_back(a);
    list->push_back(b);
    list->push_back(c);
    return list;
}

const std::vector<DPoint> kAnchors0{{0, 0}, {10, 0}, {10, 10}};
const std::vector<DPoint> kAnchors1{{20, 20}, {30, 20}};
const std::vector<DPoint> kAnchors2{{40, 5}, {50, 5}, {50, 15}};

PathPointSelection selection(std::map<int, std::set<int>> points, bool anchorsOnly = true)
{
    PathPointSelection s;
    s.points = std::move(points);
    s.anchorsOnly = anchorsOnly;
    return s;
}

// One expected marker: the anchor in image coordinates and whether it is
// selected.
struct Marker {
    DPoint anchor;
    bool selected;
};

std::vector<Marker> markersOf(const std::vector<DPoint>& anchors, std::vector<bool> selected)
{
    std::vector<Marker> out;
    for (size_t i = 0; i < anchors.size(); ++i)
        out.push_back({anchors[i], selected[i]});
    return out;
}

std::vector<Marker> operator+(std::vector<Marker> a, const std::vector<Marker>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The view point of an image point: row vector times the matrix, divided by w.
DPoint toView(const DAffineTransform& t, const DPoint& p)
{
    const double x = t.m11 * p.x + t.m21 * p.y + t.m31;
    const double y = t.m12 * p.x + t.m22 * p.y + t.m32;
    const double w = t.m13 * p.x + t.m23 * p.y + t.m33;
    return {x / w, y / w};
}

// The stored (right and bottom exclusive) squares of a marker: the frame is
// the square of side 7 x scale centred on the view point, the inner square
// the frame less one unit on every side.
DRect frameOf(const DAffineTransform& t, const DPoint& anchor, double scale)
{
    const DPoint v = toView(t, anchor);
    const double h = 7.0 * scale / 2;
    return {v.x - h, v.y - h, v.x + h, v.y + h};
}

DRect innerOf(const DAffineTransform& t, const DPoint& anchor, double scale)
{
    const DRect f = frameOf(t, anchor, scale);
    return {f.left + 1, f.top + 1, f.right - 1, f.bottom - 1};
}

::testing::AssertionResult areaIs(const cDecoShape* shape, int id, bool filled, const DRect& r, const QColor& color)
{
    if (!shape)
        return ::testing::AssertionFailure() << "no shape for id " << id;
    if (shape->type() != cDecoShape::Area || shape->id != id)
        return ::testing::AssertionFailure() << "shape " << shape->id << " of type " << shape->type()
                                             << ", expected area " << id;
    const auto* a = static_cast<const cShapeArea*>(shape);
    const double tol = 1e-9;
    if (std::abs(a->left - r.left) > tol || std::abs(a->top - r.top) > tol || std::abs(a->right - r.right) > tol ||
        std::abs(a->bottom - r.bottom) > tol)
        return ::testing::AssertionFailure() << "area " << id << " is (" << a->left << ", " << a->top << ", "
                                             << a->right << ", " << a->bottom << "), expected (" << r.left << ", "
                                             << r.top << ", " << r.right << ", " << r.bottom << ")";
    if ((a->filled == 1) != filled)
        return ::testing::AssertionFailure() << "area " << id << " filled " << int(a->filled);
    if (a->color != color)
        return ::testing::AssertionFailure() << "area " << id << " colour " << a->color.name(QColor::HexArgb).toStdString()
                                             << ", expected " << color.name(QColor::HexArgb).toStdString();
    if (a->visible != 1)
        return ::testing::AssertionFailure() << "area " << id << " hidden";
    if (a->style != 2 || a->opacity != 1.0f)
        return ::testing::AssertionFailure() << "area " << id << " style " << a->style << " opacity " << a->opacity;
    return ::testing::AssertionSuccess();
}

// Checks the marker decoration: the expected markers in order with ids 1, 2,
// 3, ..., then emptied pairs up to pairs areas pairs in all.
void expectMarkers(const PathOverlay& overlay, const std::vector<Marker>& markers, const DAffineTransform& t,
                   double scale, size_t pairs)
{
    const Decoration& d = overlay.anchorDecoration();
    ASSERT_EQ(d.Shapes().size(), 2 * pairs);
    for (size_t i = 0; i < pairs; ++i) {
        const int id = int(2 * i + 1);
        const cDecoShape* inner = d.Shapes()[2 * i].get();
        const cDecoShape* frame = d.Shapes()[2 * i + 1].get();
        if (i < markers.size()) {
            const Marker& m = markers[i];
            const QColor fill = m.selected ? kBlue : QColor(255, 255, 255);
            const QColor edge = m.selected ? kBlue : QColor(0, 0, 0);
            EXPECT_TRUE(areaIs(inner, id, true, innerOf(t, m.anchor, scale), fill)) << "marker " << i;
            EXPECT_TRUE(areaIs(frame, id + 1, false, frameOf(t, m.anchor, scale), edge)) << "marker " << i;
            EXPECT_EQ(d.FindShape(0, id), inner);
            EXPECT_EQ(d.FindShape(0, id + 1), frame);
        } else {
            // An emptied pair draws nothing and has no bounds.
            for (const cDecoShape* s : {inner, frame}) {
                ASSERT_EQ(s->type(), cDecoShape::Area);
                const auto* a = static_cast<const cShapeArea*>(s);
                EXPECT_EQ(a->filled, 1) << "surplus pair " << i;
                EXPECT_EQ(DRect(a->left, a->top, a->right, a->bottom), DRect(0, 0, 0, 0)) << "surplus pair " << i;
                EXPECT_TRUE(const_cast<cDecoShape*>(s)->bounds().isEmpty());
            }
        }
    }
    EXPECT_EQ(overlay.markerCount(), int(markers.size()));
    // Markers are laid out in view coordinates: the decoration maps nothing.
    EXPECT_TRUE(d.HasIdentityTransform());
    // Its bounds are the union of the frames shown.
    if (!markers.empty()) {
        DRect u = frameOf(t, markers[0].anchor, scale);
        for (const Marker& m : markers) {
            const DRect f = frameOf(t, m.anchor, scale);
            u = DRect(std::min(u.left, f.left), std::min(u.top, f.top), std::max(u.right, f.right),
                      std::max(u.bottom, f.bottom));
        }
        EXPECT_NEAR(d.Bounds().left, u.left, 1e-9);
        EXPECT_NEAR(d.Bounds().top, u.top, 1e-9);
        EXPECT_NEAR(d.Bounds().right, u.right, 1e-9);
        EXPECT_NEAR(d.Bounds().bottom, u.bottom, 1e-9);
    }
}

bool visible(const Decoration& d)
{
    return (d.State() & Decoration::Visible) != 0;
}

const cShapePath* pathShape(const PathOverlay& overlay)
{
    const auto& shapes = overlay.pathDecoration().Shapes();
    if (shapes.size() != 1 || shapes[0]->type() != cDecoShape::Path)
        return nullptr;
    return static_cast<const cShapePath*>(shapes[0].get());
}

} // namespace

TEST(PathOverlayDecorations, StartHiddenOnLayerThreeWithAnEmptyPathShape)
{
    PathOverlay overlay;
    EXPECT_EQ(overlay.paths(), nullptr);
    EXPECT_TRUE(overlay.selection().points.empty());
    EXPECT_TRUE(overlay.selection().anchorsOnly);
    EXPECT_EQ(overlay.scale(), 0.0);
    EXPECT_TRUE(overlay.showsAnchors());
    EXPECT_EQ(overlay.markerCount(), 0);
    EXPECT_EQ(overlay.color(), kBlue);
    EXPECT_EQ(overlay.viewport(), nullptr);

    const Decoration& p = overlay.pathDecoration();
    EXPECT_FALSE(visible(p));
    EXPECT_FALSE(p.IsShown());
    EXPECT_EQ(p.Layer(), 3);
    // Set up: bounds computed, set-up no longer pending, not attached.
    EXPECT_EQ(p.State() & (Decoration::SetupPending | Decoration::Attached), 0u);
    const cShapePath* shape = pathShape(overlay);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->id, 1);
    EXPECT_EQ(shape->visible, 1);
    EXPECT_EQ(shape->paths, nullptr);
    EXPECT_EQ(shape->color, kBlue);
    EXPECT_EQ(shape->style, 2);
    EXPECT_EQ(shape->opacity, 1.0f);
    EXPECT_TRUE(p.Bounds().isEmpty());

    const Decoration& a = overlay.anchorDecoration();
    EXPECT_FALSE(visible(a));
    EXPECT_EQ(a.Layer(), 3);
    EXPECT_EQ(a.State() & Decoration::SetupPending, 0u);
    EXPECT_TRUE(a.Shapes().empty());
}

struct ViewCase {
    const char* name;
    DAffineTransform transform;
    double scale;
};

class PathOverlayLayout : public ::testing::TestWithParam<ViewCase> {};

TEST_P(PathOverlayLayout, MarkersAreSquaresCentredOnTheMappedAnchors)
{
    const ViewCase& c = GetParam();
    PathOverlay overlay;
    overlay.setScale(c.scale); // stored only: nothing is shown yet
    EXPECT_EQ(overlay.scale(), c.scale);
    EXPECT_TRUE(overlay.anchorDecoration().Shapes().empty());

    const auto list = threePaths();
    overlay.set(list, selection({{0, {4}}, {2, {-1}}}), &c.transform, true);

    // The list is taken and shown by the path shape in the overlay colour,
    // through the view transform.
    EXPECT_EQ(overlay.paths(), list);
    EXPECT_EQ(list.useCount(), 3); // here, the overlay, the path shape
    const cShapePath* shape = pathShape(overlay);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->paths, list);
    EXPECT_EQ(shape->color, kBlue);
    EXPECT_TRUE(visible(overlay.pathDecoration()));
    EXPECT_TRUE(overlay.pathDecoration().IsShown());
    EXPECT_EQ(overlay.pathDecoration().Transform(), c.transform);

    // Path 1 has no entry: no markers. Path 0 has its last anchor selected,
    // path 2 all of them.
    const auto expected = markersOf(kAnchors0, {false, false, true}) + markersOf(kAnchors2, {true, true, true});
    expectMarkers(overlay, expected, c.transform, c.scale, 6);
    EXPECT_TRUE(visible(overlay.anchorDecoration()));
    EXPECT_TRUE(overlay.anchorDecoration().IsShown());
    EXPECT_EQ(overlay.selection(), selection({{0, {4}}, {2, {-1}}}));
}

INSTANTIATE_TEST_SUITE_P(
    Views, PathOverlayLayout,
    ::testing::Values(ViewCase{"Identity", DAffineTransform(), 1.0},
                      ViewCase{"ZoomAndOffset", DAffineTransform(2, 0, 0, 0, 2, 0, 100, 50, 1), 2.0},
                      ViewCase{"QuarterTurn", DAffineTransform(0, 1, 0, -1, 0, 0, 60, 3, 1), 1.5},
                      ViewCase{"Projective", DAffineTransform(1.5, 0.25, 0.002, -0.5, 1, 0.004, 7, 9, 1), 1.25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathOverlayDecorations, SquaresWorkedByHand)
{
    // Zoom 2 and an offset; interface scale 2 gives markers 14 units wide.
    PathOverlay overlay;
    overlay.setScale(2);
    const DAffineTransform view(2, 0, 0, 0, 2, 0, 100, 50, 1);
    overlay.set(threePaths(), selection({{0, {4}}}), &view, true);
    const Decoration& d = overlay.anchorDecoration();
    ASSERT_EQ(d.Shapes().size(), 6u);
    // Anchor (10, 10) maps to (120, 70): the square covers 113 to 126
    // inclusive, stored with exclusive ends; the fill one unit inside.
    EXPECT_TRUE(areaIs(d.Shapes()[4].get(), 5, true, DRect(114, 64, 126, 76), kBlue));
    EXPECT_TRUE(areaIs(d.Shapes()[5].get(), 6, false, DRect(113, 63, 127, 77), kBlue));
    // Anchor (0, 0) maps to (100, 50); not selected.
    EXPECT_TRUE(areaIs(d.Shapes()[0].get(), 1, true, DRect(94, 44, 106, 56), QColor(Qt::white)));
    EXPECT_TRUE(areaIs(d.Shapes()[1].get(), 2, false, DRect(93, 43, 107, 57), QColor(Qt::black)));
    EXPECT_EQ(d.Bounds(), DRect(93, 43, 127, 77));
}

TEST(PathOverlayDecorations, AnEmptyListOrSelectionHasNoMarkers)
{
    PathOverlay overlay;
    overlay.setScale(1);
    const DAffineTransform t;
    const VPaths::shared_ptr_t empty(new VPaths);
    overlay.set(empty, selection({{-1, {-1}}}), &t, true);
    EXPECT_TRUE(overlay.anchorDecoration().Shapes().empty());
    EXPECT_FALSE(visible(overlay.anchorDecoration()));
    EXPECT_EQ(overlay.markerCount(), 0);
    // An empty list is still a list: the path decoration shows it.
    EXPECT_TRUE(visible(overlay.pathDecoration()));
    EXPECT_EQ(pathShape(overlay)->paths, empty);

    overlay.set(threePaths(), selection({}), &t, true);
    EXPECT_TRUE(overlay.anchorDecoration().Shapes().empty());
    EXPECT_FALSE(visible(overlay.anchorDecoration()));
}

TEST(PathOverlayDecorations, ANegativeKeyAppliesItsSetToEveryPath)
{
    PathOverlay overlay;
    overlay.setScale(1);
    const auto list = threePaths();
    const DAffineTransform t(3, 0, 0, 0, 3, 0, -4, 2, 1);
    overlay.set(list, selection({{-1, {-1}}}), &t, true);
    const auto all = markersOf(kAnchors0, {true, true, true}) + markersOf(kAnchors1, {true, true}) +
                     markersOf(kAnchors2, {true, true, true});
    expectMarkers(overlay, all, t, 1, 8);

    // An empty set: every anchor gets a marker, none selected.
    overlay.set(list, selection({{-1, {}}}), &t, true);
    const auto none = markersOf(kAnchors0, {false, false, false}) + markersOf(kAnchors1, {false, false}) +
                      markersOf(kAnchors2, {false, false, false});
    expectMarkers(overlay, none, t, 1, 8);

    // Single indexes name anchors by their point index: 4 is the end of the
    // cubic in path 0, the only path with that many points.
    overlay.set(list, selection({{-1, {1, 4}}}), &t, true);
    const auto some = markersOf(kAnchors0, {false, true, true}) + markersOf(kAnchors1, {false, true}) +
                      markersOf(kAnchors2, {false, true, false});
    expectMarkers(overlay, some, t, 1, 8);
}

TEST(PathOverlayDecorations, KeysNamingNoPathOfTheListDrawNothing)
{
    // The workspace tests its selection against the list first; a selection
    // that slipped through must not reach past the list.
    PathOverlay overlay;
    overlay.setScale(1);
    auto list = threePaths();
    list->push_back(nullptr); // a slot without a path counts as an empty path
    const DAffineTransform t;
    const PathPointSelection s = selection({{1, {1}}, {3, {0}}, {7, {-1}}});
    ASSERT_FALSE(s.isValidFor(*list));
    overlay.set(list, s, &t, true);
    expectMarkers(overlay, markersOf(kAnchors1, {false, true}), t, 1, 2);
    EXPECT_TRUE(visible(overlay.anchorDecoration()));

    // Nothing at all to mark: the marker decoration stays hidden.
    overlay.set(list, selection({{3, {-1}}}), &t, true);
    expectMarkers(overlay, {}, t, 1, 2);
    EXPECT_FALSE(visible(overlay.anchorDecoration()));
}

TEST(PathOverlayDecorations, SurplusMarkersAreEmptiedAndTheirAreasReused)
{
    PathOverlay overlay;
    overlay.setScale(2);
    const auto list = threePaths();
    const DAffineTransform t(2, 0, 0, 0, 2, 0, 10, 20, 1);

    // Five markers (paths 0 and 1), then three (path 2): the two surplus
    // markers leave four emptied areas.
    overlay.set(list, selection({{0, {}}, {1, {0}}}), &t, true);
    expectMarkers(overlay, markersOf(kAnchors0, {false, false, false}) + markersOf(kAnchors1, {true, false}), t, 2, 5);
    overlay.set(list, selection({{2, {1}}}), &t, true);
    expectMarkers(overlay, markersOf(kAnchors2, {false, true, false}), t, 2, 5);
    EXPECT_EQ(overlay.markerCount(), 3);
    EXPECT_TRUE(visible(overlay.anchorDecoration()));

    // Two: one more pair emptied; the areas beyond the old count stay empty.
    overlay.set(list, selection({{1, {1}}}), &t, true);
    expectMarkers(overlay, markersOf(kAnchors1, {false, true}), t, 2, 5);

    // No markers: everything emptied, the marker decoration hidden.
    overlay.set(list, selection({}), &t, true);
    expectMarkers(overlay, {}, t, 2, 5);
    EXPECT_FALSE(visible(overlay.anchorDecoration()));
    EXPECT_FALSE(overlay.anchorDecoration().IsShown());
    EXPECT_TRUE(visible(overlay.pathDecoration())); // the paths stay

    // Eight: the five areas pairs are reused, three pairs added.
    overlay.set(list, selection({{-1, {-1}}}), &t, true);
    expectMarkers(overlay,
                  markersOf(kAnchors0, {true, true, true}) + markersOf(kAnchors1, {true, true}) +
                      markersOf(kAnchors2, {true, true, true}),
                  t, 2, 8);
    EXPECT_TRUE(visible(overlay.anchorDecoration()));
}

TEST(PathOverlayDecorations, ScaleChangesRedrawShownMarkersAtTheNewSize)
{
    PathOverlay overlay;
    overlay.setScale(1);
    const auto list = threePaths();
    const DAffineTransform t(2, 0, 0, 0, 2, 0, 5, 5, 1);
    const auto markers = markersOf(kAnchors1, {true, false});
    overlay.set(list, selection({{1, {0}}}), &t, true);
    expectMarkers(overlay, markers, t, 1, 2);

    // Within eps of the current scale: nothing happens.
    overlay.setScale(1 + 5e-7);
    EXPECT_EQ(overlay.scale(), 1.0);
    expectMarkers(overlay, markers, t, 1, 2);

    // Redrawn through the transform the path decoration holds.
    overlay.setScale(2);
    EXPECT_EQ(overlay.scale(), 2.0);
    expectMarkers(overlay, markers, t, 2, 2);

    // Scales that give no square are refused.
    for (double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        overlay.setScale(bad);
        EXPECT_EQ(overlay.scale(), 2.0) << bad;
        expectMarkers(overlay, markers, t, 2, 2);
    }

    // While no markers are shown a new scale is only stored; the next layout
    // uses it.
    overlay.set(list, selection({}), &t, true);
    ASSERT_FALSE(visible(overlay.anchorDecoration()));
    overlay.setScale(3);
    EXPECT_EQ(overlay.scale(), 3.0);
    expectMarkers(overlay, {}, t, 3, 2);
    overlay.set(list, selection({{1, {0}}}), &t, true);
    expectMarkers(overlay, markers, t, 3, 2);
}

TEST(PathOverlayDecorations, NewTransformsMoveThePathsAndTheMarkers)
{
    PathOverlay overlay;
    overlay.setScale(1);
    const auto list = threePaths();
    const DAffineTransform t1(1, 0, 0, 0, 1, 0, 0, 0, 1);
    const DAffineTransform t2(4, 0, 0, 0, 4, 0, -30, 12, 1);
    const auto markers = markersOf(kAnchors2, {false, false, true});
    overlay.set(list, selection({{2, {2}}}), &t1, true);
    expectMarkers(overlay, markers, t1, 1, 3);

    overlay.setTransform(&t2, true);
    EXPECT_EQ(overlay.pathDecoration().Transform(), t2);
    expectMarkers(overlay, markers, t2, 1, 3);
    ASSERT_NE(pathShape(overlay), nullptr);
    EXPECT_EQ(pathShape(overlay)->paths, list);

    // No transform: nothing moves.
    overlay.setTransform(nullptr, true);
    EXPECT_EQ(overlay.pathDecoration().Transform(), t2);
    expectMarkers(overlay, markers, t2, 1, 3);

    // A new selection without a transform keeps the markers as they were.
    overlay.set(list, selection({{0, {0}}}), nullptr, true);
    EXPECT_EQ(overlay.selection(), selection({{0, {0}}}));
    expectMarkers(overlay, markers, t2, 1, 3);
    // The next transform lays out the new selection.
    overlay.setTransform(&t1, true);
    expectMarkers(overlay, markersOf(kAnchors0, {true, false, false}), t1, 1, 3);
}

TEST(PathOverlayDecorations, WithoutPathsBothDecorationsHide)
{
    PathOverlay overlay;
    overlay.setScale(1);
    const auto list = threePaths();
    const DAffineTransform t;
    overlay.set(list, selection({{0, {0}}}), &t, true);
    ASSERT_TRUE(visible(overlay.pathDecoration()));
    ASSERT_TRUE(visible(overlay.anchorDecoration()));

    overlay.set(VPaths::shared_ptr_t(), selection({{0, {0}}}), &t, true);
    EXPECT_EQ(overlay.paths(), nullptr);
    EXPECT_EQ(list.useCount(), 1); // released by the overlay and the path shape
    ASSERT_NE(pathShape(overlay), nullptr);
    EXPECT_EQ(pathShape(overlay)->paths, nullptr);
    EXPECT_FALSE(visible(overlay.pathDecoration()));
    EXPECT_FALSE(visible(overlay.anchorDecoration()));
    EXPECT_EQ(overlay.markerCount(), 3); // the marker areas are kept as they are

    // Paths again: the path shape is refreshed and shown.
    overlay.set(list, selection({{1, {1}}}), &t, true);
    EXPECT_EQ(pathShape(overlay)->paths, list);
    EXPECT_TRUE(visible(overlay.pathDecoration()));
    EXPECT_TRUE(visible(overlay.anchorDecoration()));
    expectMarkers(overlay, markersOf(kAnchors1, {false, true}), t, 1, 3);
}

TEST(PathOverlayDecorations, TheSameListWithKeepPathShapeRedrawsOnlyTheMarkers)
{
    FastViewport viewport; // attached decorations announce their repaints
    PathOverlay overlay;
    overlay.connectViewport(&viewport);
    overlay.setScale(1);
    const auto list = threePaths();
    const DAffineTransform t(2, 0, 0, 0, 2, 0, 1, 1, 1);
    overlay.set(list, selection({{0, {0}}}), &t, true);

    QSignalSpy pathRepaints(&overlay.pathDecoration(), &Decoration::Repaint);
    QSignalSpy markerRepaints(&overlay.anchorDecoration(), &Decoration::Repaint);

    // Same list, keep: the path decoration only takes the transform again
    // (one partial repaint), the markers are laid out anew.
    overlay.set(list, selection({{0, {1}}}), &t, true);
    ASSERT_EQ(pathRepaints.count(), 1);
    EXPECT_FALSE(pathRepaints.takeFirst().at(0).toBool());
    EXPECT_GE(markerRepaints.count(), 1);
    expectMarkers(overlay, markersOf(kAnchors0, {false, true, false}), t, 1, 3);
    EXPECT_EQ(pathShape(overlay)->paths, list);

    // Same list, refresh: the path shape is updated inside a batch (one more
    // repaint request) before the transform.
    overlay.set(list, selection({{0, {1}}}), &t, false);
    EXPECT_EQ(pathRepaints.count(), 2);
    EXPECT_EQ(pathShape(overlay)->paths, list);

    // Another list is always taken, whatever keep says; the old one is
    // released.
    const auto other = threePaths();
    overlay.set(other, selection({{1, {0}}}), &t, true);
    EXPECT_EQ(pathShape(overlay)->paths, other);
    EXPECT_EQ(overlay.paths(), other);
    EXPECT_EQ(list.useCount(), 1);
    EXPECT_EQ(other.useCount(), 3);
    expectMarkers(overlay, markersOf(kAnchors1, {true, false}), t, 1, 3);

    // Passing the overlay's own selection back is harmless.
    overlay.set(other, overlay.selection(), &t, true);
    EXPECT_EQ(overlay.selection(), selection({{1, {0}}}));
    expectMarkers(overlay, markersOf(kAnchors1, {true, false}), t, 1, 3);
    overlay.disconnectViewport();
}

TEST(PathOverlayViewport, BothDecorationsAreShownMarkersAboveThePaths)
{
    Pelor::Test::LogCapture log("lib.dv");
    FastViewport first;
    FastViewport second;
    Decoration below;
    below.Reset(2, true, 1, 1.0f);
    below.UpdateBounds();
    first.ConnectDecoration(&below);
    {
        PathOverlay overlay;
        overlay.connectViewport(&first);
        EXPECT_EQ(overlay.viewport(), &first);
        const std::vector<Decoration*> expected{&below, const_cast<Decoration*>(&overlay.pathDecoration()),
                                                const_cast<Decoration*>(&overlay.anchorDecoration())};
        EXPECT_EQ(first.Decorations(), expected);
        EXPECT_TRUE(overlay.pathDecoration().IsAttached());
        EXPECT_TRUE(overlay.anchorDecoration().IsAttached());

        // The same viewport again changes nothing (and warns of nothing).
        overlay.connectViewport(&first);
        EXPECT_EQ(first.Decorations(), expected);

        // Another viewport: the first one is left.
        overlay.connectViewport(&second);
        EXPECT_EQ(first.Decorations(), std::vector<Decoration*>{&below});
        EXPECT_EQ(second.Decorations().size(), 2u);
        EXPECT_EQ(overlay.viewport(), &second);

        overlay.disconnectViewport();
        EXPECT_TRUE(second.Decorations().empty());
        EXPECT_FALSE(overlay.pathDecoration().IsAttached());
        EXPECT_FALSE(overlay.anchorDecoration().IsAttached());
        EXPECT_EQ(overlay.viewport(), nullptr);
        overlay.disconnectViewport(); // twice is harmless

        // Going away while shown takes the decorations out first.
        overlay.connectViewport(&second);
        const auto list = threePaths();
        const DAffineTransform t;
        overlay.setScale(1);
        overlay.set(list, selection({{-1, {-1}}}), &t, true);
    }
    EXPECT_TRUE(second.Decorations().empty());
    EXPECT_EQ(first.Decorations(), std::vector<Decoration*>{&below});
    first.DisconnectDecoration(&below);
    EXPECT_TRUE(log.criticals().isEmpty()) << log.criticals().join("").toStdString();
    EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join("").toStdString();
}

TEST(PathOverlayViewport, AViewportGoneFirstIsForgotten)
{
    Pelor::Test::LogCapture log("lib.dv");
    PathOverlay overlay;
    {
        FastViewport viewport;
        overlay.connectViewport(&viewport);
        ASSERT_EQ(viewport.Decorations().size(), 2u);
    }
    EXPECT_EQ(overlay.viewport(), nullptr);
    EXPECT_FALSE(overlay.pathDecoration().IsAttached());
    EXPECT_FALSE(overlay.anchorDecoration().IsAttached());
    overlay.disconnectViewport();
    // The overlay goes on drawing into its decorations.
    const auto list = threePaths();
    const DAffineTransform t;
    overlay.setScale(1);
    overlay.set(list, selection({{2, {-1}}}), &t, true);
    expectMarkers(overlay, markersOf(kAnchors2, {true, true, true}), t, 1, 3);
    EXPECT_TRUE(log.criticals().isEmpty());
    EXPECT_TRUE(log.warnings().isEmpty());
}

} // namespace PathOverlayDrawTestFile
