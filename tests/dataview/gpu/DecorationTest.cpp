// Decorations: the transform helpers against QTransform and hand-worked
// corners, repaint rectangles widened to 8-pixel blocks, the preparation of a
// paint (moves, hiding, leaving the view, animated shapes), repaint requests,
// by-id operations, hit tests through the transform and a clipper, and a
// clipper destroyed while still set.

#include "dataview/gpu/Decoration.h"

#include "datastorage/core/Region.h"
#include "dataview/gpu/ClipperItem.h"
#include "dataview/gpu/DecoShapes.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/RepaintBlocks.h"
#include "tests/dataview/gpu/GPUTestSupport.h"

#include <QPolygonF>
#include <QSignalSpy>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace DecorationTestFile {

using namespace Pelor;
using namespace Pelor::GPU;
using Pelor::DataStorage::Region;

// The right and bottom edges of a rectangle are exclusive, so this view has columns 0 to 199 and
// rows 0 to 149.
const IRect kView(0, 0, 200, 150);

// Points are row vectors, which puts the translation in the third row: x becomes s * x + tx.
DAffineTransform scaleTranslate(double s, double tx, double ty)
{
    return DAffineTransform(s, 0, 0, 0, s, 0, tx, ty, 1);
}

// The 8-pixel block rectangle by its definition, with floor division done in
// double precision.
IRect blocksReference(const IRect& b)
{
    // Integer division would truncate towards zero and put -3 into the block at 0; floor gives -8.
    auto down8 = [](int v) { return int(std::floor(v / 8.0) * 8); };
    // The left edge steps back one pixel before rounding down, so 8 goes to 0 and 9 goes to 8. The
    // right edge rounds down and adds a whole block, so both 16 and 22 give 24, at least one pixel
    // beyond.
    return {down8(b.left - 1), down8(b.top - 1), down8(b.right) + 8, down8(b.bottom) + 8};
}

// Rounds outwards, so a pixel that is partly covered counts in full: (9.5, 9.5, 21.5, 31.5)
// becomes (9, 9, 22, 32).
IRect outerReference(const DRect& r)
{
    return {int(std::floor(r.left)), int(std::floor(r.top)), int(std::ceil(r.right)), int(std::ceil(r.bottom))};
}

// Two regions can cover the same pixels with different rectangles, so equality is tested by
// subtracting each from the other and finding nothing left. The copies are needed because subtract
// changes its object.
bool sameRegion(const Region& a, const Region& b)
{
    Region ab = a, ba = b;
    ab.subtract(b);
    ba.subtract(a);
    return ab.isEmpty() && ba.isEmpty();
}

Region regionOf(std::initializer_list<IRect> rects)
{
    Region r;
    for (const IRect& rect : rects)
        r.addRect(rect);
    return r;
}

// A decoration with one visible line, set up and attached as a viewport
// would leave it.
std::unique_ptr<Decoration> lineDecoration(DPoint from, DPoint to, int id = 5)
{
    auto d = std::make_unique<Decoration>();
    // Reset comes first because it sets the pen that AddLine copies and also detaches the
    // decoration; the attachment has to follow it.
    d->Reset(2, true, 0, 1.0f);
    d->AddLine(true, id, from, to);
    d->UpdateBounds();
    // Marking it attached lets repaint requests through without a viewport. A test that hands the
    // decoration to a real viewport must set this back to 0 first.
    d->SetAttached(1);
    return d;
}

TEST(DecorationTransform, MapRectIsTheBoxOfTheMappedCorners)
{
    const double c = std::cos(0.4), s = std::sin(0.4);
    // The list runs from the identity through affine matrices to two with a perspective column,
    // where each corner has its own divisor w.
    const DAffineTransform cases[] = {
        DAffineTransform(),
        scaleTranslate(2.5, -3, 7),
        DAffineTransform(c, s, 0, -s, c, 0, 12, -4, 1),                    // rotation
        DAffineTransform(1.5, 0.25, 0.001, -0.5, 2, 0.002, 30, 40, 1.1),  // projective
        DAffineTransform(1, 0, 0.5, 0, 1, 0, 0, 0, 1),
    };
    const DRect rects[] = {DRect(10, 20, 50, 40), DRect(-7.5, 3.25, 0, 100), DRect(0, 0, 2, 2)};
    for (const auto& m : cases)
        for (const DRect& r : rects) {
            // QTransform clips what lies behind the horizon (w <= 0); compare
            // where every corner lies in front of it.
            bool inFront = true;
            // The divisor is w = m13 * x + m23 * y + m33. With the last matrix, the corner at x =
            // -7.5 has w = 1 - 3.75 = -2.75, so that pair is skipped.
            for (const DPoint p : {DPoint(r.left, r.top), DPoint(r.right, r.top), DPoint(r.left, r.bottom),
                                   DPoint(r.right, r.bottom)})
                inFront = inFront && m.m13 * p.x + m.m23 * p.y + m.m33 > 0.01;
            if (!inFront)
                continue;
            // QTransform takes its nine values in the same row order and also multiplies row
            // vectors, so the matrix is passed without transposing.
            const QTransform q(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33);
            const QRectF want = q.map(QPolygonF(QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom))))
                                    .boundingRect();
            DRect got;
            DAffineTransform::MapRect(m, r, got);
            EXPECT_NEAR(got.left, want.left(), 1e-9);
            EXPECT_NEAR(got.top, want.top(), 1e-9);
            EXPECT_NEAR(got.right, want.right(), 1e-9);
            EXPECT_NEAR(got.bottom, want.bottom(), 1e-9);
            DRect fromInt;
            // The integer overload must agree exactly, without a tolerance, since every int
            // converts to double without loss. The casts truncate, -7.5 to -7, in the same way on
            // both sides.
            DAffineTransform::MapRect(m, IRect(int(r.left), int(r.top), int(r.right), int(r.bottom)), fromInt);
            DRect viaDouble;
            DAffineTransform::MapRect(m, DRect(int(r.left), int(r.top), int(r.right), int(r.bottom)), viaDouble);
            EXPECT_EQ(fromInt, viaDouble);
        }
    // With m13 = 0.5 the corners of (0, 0, 2, 2) divide by w = 1 + 0.5 x:
    // (0, 0), (1, 0), (0, 2), (1, 1).
    DRect got;
    DAffineTransform::MapRect(DAffineTransform(1, 0, 0.5, 0, 1, 0, 0, 0, 1), DRect(0, 0, 2, 2), got);
    EXPECT_EQ(got, DRect(0, 0, 1, 2));
    // A quarter turn of (0, 0, 4, 2) about the origin.
    DAffineTransform::MapRect(DAffineTransform(0, 1, 0, -1, 0, 0, 0, 0, 1), DRect(0, 0, 4, 2), got);
    // This matrix sends (x, y) to (-y, x), so the corner (4, 2) lands on (-2, 4).
    EXPECT_EQ(got, DRect(-2, 0, 0, 4));
}

TEST(DecorationTransform, PointScaleAndPreScale)
{
    const double c = std::cos(1.1), s = std::sin(1.1);
    // A rotation by 1.1 radians, enlarged three times and then moved by (5, 6). The expected scale
    // is the length of a matrix row, sqrt(9c² + 9s²) = 3, whatever the angle.
    const DAffineTransform rot(3 * c, 3 * s, 0, -3 * s, 3 * c, 0, 5, 6, 1);
    EXPECT_NEAR(DAffineTransform::ScaleAtOrigin(rot), 3.0, 1e-12);
    EXPECT_EQ(DAffineTransform::MapPoint(rot, DPoint(0, 0)), DPoint(5, 6));
    const DAffineTransform projective(1.5, 0.25, 0.001, -0.5, 2, 0.002, 30, 40, 1.1);
    for (const DAffineTransform& m : {rot, projective}) {
        DAffineTransform scaled = m;
        // PreScale must act on the point before the matrix does. Scaling after it would also
        // enlarge the translation, from (5, 6) to (12.5, 15), and the comparison below would fail.
        DAffineTransform::PreScale(scaled, 2.5);
        for (const DPoint p : {DPoint(1, 2), DPoint(-7, 0.5), DPoint(100, -30)}) {
            const DPoint a = DAffineTransform::MapPoint(scaled, p);
            const DPoint b = DAffineTransform::MapPoint(m, DPoint(2.5 * p.x, 2.5 * p.y));
            EXPECT_NEAR(a.x, b.x, 1e-9);
            EXPECT_NEAR(a.y, b.y, 1e-9);
        }
    }
}

TEST(DecorationRepaint, RectanglesWidenToEightPixelBlocksWithOnePixelOfMargin)
{
    // The cases put edges on, just before and just after multiples of 8, on both sides of zero.
    // For (-3, -9, 5, -1) the result is (-8, -16, 8, 0).
    const IRect cases[] = {
        IRect(9, 9, 22, 32), IRect(8, 8, 16, 16), IRect(0, 0, 1, 1),     IRect(1, 1, 7, 7),
        IRect(-3, -9, 5, -1), IRect(-16, -8, -8, 0), IRect(-1, 0, 0, 1), IRect(100, 57, 101, 64),
    };
    for (const IRect& b : cases) {
        const IRect n = widenToRepaintBlocks(b);
        EXPECT_EQ(n, blocksReference(b));
        // One pixel of margin on every side, aligned to 8.
        EXPECT_LE(n.left, b.left - 1);
        EXPECT_LE(n.top, b.top - 1);
        EXPECT_GE(n.right, b.right + 1);
        EXPECT_GE(n.bottom, b.bottom + 1);
        // The remainder of a negative number is negative or zero in C++; adding 8 and reducing
        // again brings it into 0 to 7.
        for (int v : {n.left, n.top, n.right, n.bottom})
            EXPECT_EQ(((v % 8) + 8) % 8, 0);
    }
    // Coordinates far outside the int range saturate instead of overflowing.
    const IRect huge = outerIntRect(DRect(-1e300, 0, 1e300, std::nan("")));
    // Each edge is limited on its own, and a NaN, which compares false with every number, has to
    // come out as a defined value: 0.
    EXPECT_EQ(huge.left, -kMaxViewCoordinate);
    EXPECT_EQ(huge.right, kMaxViewCoordinate);
    EXPECT_EQ(huge.bottom, 0);
    const IRect wide = widenToRepaintBlocks(huge);
    // The limit must leave enough room within int for the margin and the block rounding. Were it
    // at the very end of the range, widening would overflow.
    EXPECT_LT(wide.left, huge.left);
    EXPECT_GT(wide.right, huge.right);
}

// Without Reset or any shapes, Prepare returns false, adds nothing to the dirty region and leaves
// the animation count alone, so a caller can skip the decoration entirely.
TEST(DecorationPrepare, AFreshDecorationTakesNoPart)
{
    Decoration d;
    d.UpdateBounds();
    EXPECT_FALSE(d.IsShown());
    Region dirty;
    int animated = 0;
    EXPECT_FALSE(d.Prepare(nullptr, dirty, kView, false, animated));
    EXPECT_TRUE(dirty.isEmpty());
    EXPECT_EQ(animated, 0);
    EXPECT_FALSE(d.Intersects(Region(kView)));
}

TEST(DecorationPrepare, ALineRepaintsItsBlocksAndAMoveRepaintsOldAndNew)
{
    // The points span 10 to 20 and 10 to 30. The exclusive end makes that 21 and 31, and half of
    // the width 1 is then added on each side.
    auto d = lineDecoration({10, 10}, {20, 30});
    // Bounds: the points' box with an exclusive end, widened by half the width.
    EXPECT_EQ(d->Bounds(), DRect(9.5, 9.5, 21.5, 31.5));
    Region dirty;
    int animated = 0;
    ASSERT_TRUE(d->Prepare(nullptr, dirty, kView, false, animated));
    // Rounded outwards the bounds are (9, 9, 22, 32). The left edge goes 9, 8, 8; the bottom edge
    // goes 32 to 32 + 8 = 40.
    const IRect first = blocksReference(outerReference(d->Bounds()));
    EXPECT_EQ(first, IRect(8, 8, 24, 40));
    EXPECT_TRUE(sameRegion(dirty, Region(first)));
    EXPECT_TRUE(d->Intersects(Region(IRect(21, 31, 23, 33))));
    EXPECT_FALSE(d->Intersects(Region(IRect(40, 40, 50, 50))));

    // A paint with nothing changed repaints the same blocks again.
    Region again;
    // Prepare reports what the paint has to cover, not just what changed, so it returns true again
    // with the same area.
    EXPECT_TRUE(d->Prepare(nullptr, again, kView, false, animated));
    EXPECT_TRUE(sameRegion(again, Region(first)));

    // Moving by a few pixels repaints where it was and where it is.
    d->BeginUpdate();
    d->UpdateLine(5, {13, 12}, {23, 32});
    d->EndUpdate();
    Region moved;
    ASSERT_TRUE(d->Prepare(nullptr, moved, kView, false, animated));
    // These bounds round to (12, 11, 25, 34) and widen to (8, 8, 32, 40), which here contains the
    // old rectangle.
    const IRect second = blocksReference(outerReference(DRect(12.5, 11.5, 24.5, 33.5)));
    EXPECT_EQ(moved.boundingRect(), first.united(second));
    // Intersecting with each rectangle shows that neither the old place nor the new one is
    // missing. Without the old one, traces of the line would remain on screen.
    EXPECT_TRUE(Region::intersected(moved, first).boundingRect() == first);
    EXPECT_TRUE(Region::intersected(moved, second).boundingRect() == second);
    // The stored rectangle is now the new one alone; the next move starts from there.
    EXPECT_EQ(d->RepaintRect(), second);
    EXPECT_EQ(animated, 0);
}

TEST(DecorationPrepare, RepaintsAreClippedToTheViewport)
{
    auto d = lineDecoration({-20, 140}, {30, 160});
    Region dirty;
    int animated = 0;
    ASSERT_TRUE(d->Prepare(nullptr, dirty, kView, false, animated));
    // The bounds widen to (-24, 136, 40, 168), and the part inside the view is (0, 136, 40, 150).
    const IRect n = blocksReference(outerReference(d->Bounds()));
    EXPECT_TRUE(sameRegion(dirty, Region(n.intersected(kView))));
    EXPECT_EQ(d->RepaintRect(), n); // kept unclipped for the next paint
}

TEST(DecorationPrepare, HidingRepaintsTheLastRectangleOnce)
{
    auto d = lineDecoration({50, 50}, {60, 70});
    Region dirty;
    int animated = 0;
    ASSERT_TRUE(d->Prepare(nullptr, dirty, kView, false, animated));
    const IRect last = d->RepaintRect();
    // Hiding needs one more paint that restores what lay beneath the line. That Prepare still
    // returns true with the last rectangle, while the one after it has nothing to do.
    d->SetVisible(false);
    Region hidden;
    EXPECT_TRUE(d->Prepare(nullptr, hidden, kView, false, animated));
    EXPECT_TRUE(sameRegion(hidden, Region(last)));
    // The area is dirty, yet the hidden decoration must not count as touching it, or it would be
    // drawn again.
    EXPECT_FALSE(d->Intersects(hidden));
    Region after;
    EXPECT_FALSE(d->Prepare(nullptr, after, kView, false, animated));
    EXPECT_TRUE(after.isEmpty());
}

TEST(DecorationPrepare, LeavingTheViewRepaintsOnceAndCountsNoAnimation)
{
    auto d = std::make_unique<Decoration>();
    // Style 8 is animated, so a visible line in this style adds one to the count.
    d->Reset(8, true, 0, 1.0f);
    d->AddLine(true, 1, {50, 50}, {60, 60});
    d->UpdateBounds();
    d->SetAttached(1);
    Region dirty;
    int animated = 0;
    ASSERT_TRUE(d->Prepare(nullptr, dirty, kView, false, animated));
    EXPECT_EQ(animated, 1);
    const IRect last = d->RepaintRect();
    d->SetTransform(scaleTranslate(1, 1000, 0));
    Region moved;
    // Cleared so that the count checked below belongs to this one call.
    animated = 0;
    EXPECT_TRUE(d->Prepare(nullptr, moved, kView, false, animated));
    EXPECT_TRUE(sameRegion(moved, Region(last)));
    // Nothing of the decoration is in view, so it must not keep the animation going, even in the
    // paint that clears its old place.
    EXPECT_EQ(animated, 0);
    Region after;
    EXPECT_FALSE(d->Prepare(nullptr, after, kView, false, animated));
    EXPECT_TRUE(after.isEmpty());
    EXPECT_EQ(animated, 0);
}

TEST(DecorationPrepare, AnHiddenAntsShapeStillCountsAsAnimated)
{
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    // The style is part of the pen, so the first line is added as ants and the second, after the
    // switch back to 2, as an ordinary line.
    d.SetStyle(8);
    d.AddLine(false, 1, {0, 0}, {10, 10});
    d.SetStyle(2);
    d.AddLine(true, 2, {20, 20}, {30, 30});
    d.UpdateBounds();
    Region dirty;
    int animated = 0;
    ASSERT_TRUE(d.Prepare(nullptr, dirty, kView, false, animated));
    // The one counted shape is the hidden line. Visibility of a single shape is not considered
    // here, in contrast to a decoration that is entirely out of view.
    EXPECT_EQ(animated, 1);
}

TEST(DecorationPrepare, ReleaseGPUForgetsTheRepaintRectangleAndRebuilds)
{
    auto d = lineDecoration({10, 10}, {20, 30});
    Region dirty;
    int animated = 0;
    d->Prepare(nullptr, dirty, kView, false, animated);
    // Prepare has cleared the flag, so finding it set further down can be put down to ReleaseGPU.
    EXPECT_EQ(d->State() & Decoration::GeometryDirty, 0u);
    d->ReleaseGPU(nullptr);
    // With the rectangle forgotten, the next Prepare has no earlier place to repaint, and both
    // dirty flags make it work out bounds and geometry anew.
    EXPECT_TRUE(d->RepaintRect().isEmpty());
    EXPECT_NE(d->State() & Decoration::GeometryDirty, 0u);
    EXPECT_NE(d->State() & Decoration::BoundsDirty, 0u);
}

TEST(DecorationSignals, RepaintRequests)
{
    auto d = lineDecoration({10, 10}, {20, 30});
    // The signal's argument is true for a request to repaint everything and false for one limited
    // to the prepared area.
    QSignalSpy spy(d.get(), &Decoration::Repaint);

    d->SetVisible(false);
    ASSERT_EQ(spy.count(), 1);
    // takeFirst also removes the entry, so every following count starts from zero.
    EXPECT_TRUE(spy.takeFirst().at(0).toBool());
    d->SetVisible(false); // no change
    EXPECT_EQ(spy.count(), 0);
    d->SetVisible(true);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.takeFirst().at(0).toBool());

    // A new transform asks for the prepared area, whereas a change of visibility asked for
    // everything.
    d->SetTransform(scaleTranslate(2, 0, 0));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.takeFirst().at(0).toBool());

    // EndUpdate asks for everything while nothing was painted yet, for the
    // prepared area afterwards; changes inside the lock ask for nothing.
    d->BeginUpdate();
    // Hiding and showing again cancel out, yet EndUpdate still sends its one request.
    d->SetVisible(false);
    d->SetVisible(true);
    d->SetTransform(DAffineTransform());
    EXPECT_EQ(spy.count(), 0);
    d->EndUpdate();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.takeFirst().at(0).toBool());
    Region dirty;
    int animated = 0;
    // From this paint on there is a prepared area, which turns the request of the next EndUpdate
    // from true to false.
    d->Prepare(nullptr, dirty, kView, false, animated);
    d->BeginUpdate();
    d->UpdateLine(5, {0, 0}, {1, 1});
    d->EndUpdate();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.takeFirst().at(0).toBool());

    // Reset detaches: no more requests until the viewport connects it again.
    d->Reset(2, true, 0, 1.0f);
    // Attachment is what lets requests out; the visibility changes below would otherwise send two.
    EXPECT_FALSE(d->IsAttached());
    d->SetVisible(false);
    d->SetVisible(true);
    d->EndUpdate();
    EXPECT_EQ(spy.count(), 0);
}

TEST(DecorationShapes, ByIdOperationsActOnTheFirstMatchOfTheirType)
{
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    // Three shapes share id 7, the area first, and one line has id 0. This separates a match by id
    // from a match by type, and shows what an id of 0 does.
    d.AddArea(false, true, 7, 0, 0, 9, 9);
    d.AddLine(true, 7, {0, 0}, {5, 5});
    d.AddLine(true, 7, {1, 1}, {2, 2});
    d.AddLine(true, 0, {3, 3}, {4, 4});
    d.UpdateBounds();
    Region dirty;
    int animated = 0;
    d.Prepare(nullptr, dirty, kView, false, animated);
    // Both flags have to be clear here, or the checks after the updates would prove nothing.
    ASSERT_EQ(d.State() & (Decoration::BoundsDirty | Decoration::GeometryDirty), 0u);

    // Id 0 finds nothing although a line carries it, so shapes added with 0 cannot be reached by
    // id.
    EXPECT_EQ(d.FindShape(0, 0), nullptr);
    // A type of 0 matches any type, so the first shape added with the id wins; naming the type
    // Line skips the area.
    EXPECT_EQ(d.FindShape(0, 7), d.Shapes()[0].get());
    EXPECT_EQ(d.FindShape(cDecoShape::Line, 7), d.Shapes()[1].get());
    EXPECT_EQ(d.FindShape(cDecoShape::Pie, 7), nullptr);

    auto* line = static_cast<cShapeLine*>(d.Shapes()[1].get());
    auto* zero = static_cast<cShapeLine*>(d.Shapes()[3].get());
    const uint32_t clean = d.State();
    // Three calls without a target: id 0, an id not in use, and an id whose shapes are of another
    // type. Each must leave the shapes and the dirty flags untouched.
    d.UpdateLine(0, {9, 9}, {9, 9});
    EXPECT_EQ(zero->from, DPoint(3, 3));
    d.UpdateArea(9, true, 0, 0, 1, 1); // no such id
    d.UpdatePie(7, {0, 0}, true, 5, 1, 0, 1); // no pie
    EXPECT_EQ(d.State(), clean);

    // The first line with id 7 moves and the second keeps its points. A change of points marks
    // both bounds and geometry.
    d.UpdateLine(7, {8, 8}, {9, 9});
    EXPECT_EQ(line->from, DPoint(8, 8));
    EXPECT_EQ(static_cast<cShapeLine*>(d.Shapes()[2].get())->from, DPoint(1, 1));
    EXPECT_NE(d.State() & Decoration::BoundsDirty, 0u);
    EXPECT_NE(d.State() & Decoration::GeometryDirty, 0u);

    // The area stores its inclusive corners plus one.
    auto* area = static_cast<cShapeArea*>(d.Shapes()[0].get());
    EXPECT_EQ(area->bounds(), DRect(0, 0, 10, 10));

    // Pen changes by id mark nothing.
    Decoration e;
    e.Reset(2, true, 0, 1.0f);
    e.AddLine(true, 3, {0, 0}, {1, 1});
    e.UpdateBounds();
    e.Prepare(nullptr, dirty, kView, false, animated);
    const uint32_t before = e.State();
    e.SetShapeColor(3, Qt::red);
    e.SetShapeOpacity(3, 0.5f);
    e.SetShapeStipple(3, 0x10F0F);
    // Colour, opacity and stipple leave the shape's outline as it is, so neither the bounds nor
    // the geometry has to be rebuilt.
    EXPECT_EQ(e.State(), before);
    EXPECT_EQ(e.Shapes()[0]->color, QColor(Qt::red));
    EXPECT_EQ(e.Shapes()[0]->stipple, 0x10F0F);
}

TEST(DecorationShapes, ShapesCopyTheCurrentPen)
{
    Decoration d;
    // Reset takes the style first, then the layer in third place and the opacity last. It also
    // sets the rest of the pen to defaults, which the first line picks up: black, stipple 0x1FFFF
    // and width 1.
    d.Reset(9, true, 3, 0.25f);
    EXPECT_EQ(d.Layer(), 3);
    d.AddLine(true, 1, {0, 0}, {1, 1});
    // The first line is already added and must keep its values through all four changes.
    d.SetStyle(7);
    d.SetColor(QColor(10, 20, 30));
    d.SetStipple(0x20F0F);
    d.SetOpacity(0.5f);
    d.AddLine(true, 2, {0, 0}, {1, 1});
    const cDecoShape& a = *d.Shapes()[0];
    const cDecoShape& b = *d.Shapes()[1];
    EXPECT_EQ(std::make_tuple(a.style, a.opacity, a.color, a.stipple, a.width),
              std::make_tuple(9, 0.25f, QColor(0, 0, 0), 0x1FFFF, 1.0));
    EXPECT_EQ(std::make_tuple(b.style, b.opacity, b.color, b.stipple), std::make_tuple(7, 0.5f, QColor(10, 20, 30), 0x20F0F));
    // The drawing colour combines the colour's own alpha, 1 here, with the shape's opacity. QColor
    // stores alpha as an integer, so 0.5 is not met exactly.
    EXPECT_NEAR(b.drawColor().alphaF(), 0.5, 1e-3);
}

TEST(DecorationHitTest, ThroughTheTransformAndOnlyInteractiveShapes)
{
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    // The sign of the id decides whether a shape can be hit: the negative ones are interactive and
    // the positive ones are not.
    d.AddLine(true, 4, {0, 0}, {10, 0});   // not interactive
    d.AddLine(true, -1, {0, 0}, {10, 0});
    d.AddLine(false, -2, {0, 0}, {10, 0}); // hidden
    d.UpdateBounds();
    // The lines now run from (100, 50) to (120, 50). The point (110, 50) maps back to (5, 0),
    // which lies on all three, yet only the visible interactive line is reported.
    d.SetTransform(scaleTranslate(2, 100, 50));
    for (int mode : {0, 1, 2})
        EXPECT_EQ(d.HitTest({110, 50}, mode), (std::vector<int>{-1})) << mode;
    // This point maps back to (5, 5), well below the line; the next one maps back to x = -45, left
    // of its start.
    EXPECT_TRUE(d.HitTest({110, 60}, 0).empty());  // outside the mapped bounds
    EXPECT_TRUE(d.HitTest({10, 50}, 0).empty());

    Decoration passive;
    passive.Reset(2, true, 0, 1.0f);
    passive.AddLine(true, 3, {0, 0}, {10, 10});
    passive.UpdateBounds();
    // The point lies exactly on the line, so the empty answer comes from the positive id.
    EXPECT_TRUE(passive.HitTest({5, 5}, 0).empty());

    // A singular transform maps no point back.
    d.SetTransform(DAffineTransform(1, 1, 0, 1, 1, 0, 0, 0, 1));
    // The matrix sends (x, y) to (x + y, x + y) and has no inverse. The mapped bounds still
    // contain (5, 5), so the miss comes from the failed inversion and not from the bounds check.
    EXPECT_FALSE(d.MappedBounds().isEmpty());
    EXPECT_TRUE(d.HitTest({5, 5}, 0).empty());
}

TEST(DecorationHitTest, AClipperNarrowsOrExcludes)
{
    Decoration d;
    d.Reset(2, true, 0, 1.0f);
    d.AddLine(true, -1, {0, 0}, {100, 0});
    d.UpdateBounds();
    ClipperItem inclusive;
    inclusive.SetInclusive(true);
    inclusive.SetRect(DRect(0, -5, 50, 5));
    // An inclusive clipper lets hits through only within its rectangle. Both points lie on the
    // line, but x = 60 is beyond the clip edge at 50.
    d.SetClipper(&inclusive);
    EXPECT_EQ(d.HitTest({40, 0}, 0), (std::vector<int>{-1}));
    EXPECT_TRUE(d.HitTest({60, 0}, 0).empty());

    ClipperItem exclusive;
    exclusive.SetInclusive(false);
    exclusive.SetRect(DRect(-10, -10, 200, 10));
    d.SetClipper(&exclusive);
    // The exclusive rectangle covers the whole line, so nothing can be hit.
    EXPECT_TRUE(d.HitTest({40, 0}, 0).empty());
    exclusive.SetRect(DRect(-10, -10, 50, 10)); // covers part of the bounds only
    // The clipper is changed while set and the hit test follows. The point at 60 lies outside the
    // excluded part, which ends at 50, so the line is found again.
    EXPECT_EQ(d.HitTest({60, 0}, 0), (std::vector<int>{-1}));
    // Both clippers are declared after the decoration and are destroyed before it, so the one
    // still set has to be detached here.
    d.SetClipper(nullptr);
}

TEST(DecorationClipper, DestroyedWhileSetIsDroppedNotFatal)
{
    auto d = lineDecoration({0, 0}, {10, 0}, -1);
    QSignalSpy spy(d.get(), &Decoration::Repaint);
    auto clipper = std::make_unique<ClipperItem>();
    clipper->SetInclusive(true);
    // The clip ends at x = 5, so the last hit test at x = 8 can succeed only once the clipper no
    // longer counts.
    clipper->SetRect(DRect(0, -5, 5, 5));
    d->SetClipper(clipper.get());
    EXPECT_EQ(d->Clipper(), clipper.get());
    emit clipper->Invalidate();
    // The spy was already listening when the clipper was set, so a count of 1 also shows that
    // SetClipper sent no request itself.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.takeFirst().at(0).toBool());

    // The capture starts just before the destruction, so the list holds that message alone; the
    // comparison includes the trailing line break.
    Pelor::Test::LogCapture log("lib.dv");
    clipper.reset(); // destroyed without being detached
    EXPECT_EQ(log.criticals(), QStringList{"Clipper Item destroyed before disconnect from decoration\n"});
    EXPECT_EQ(d->Clipper(), nullptr);
    EXPECT_EQ(spy.count(), 1); // the clip area went away: repaint everything
    // Hit tests no longer consult the dead clipper.
    EXPECT_EQ(d->HitTest({8, 0}, 0), (std::vector<int>{-1}));
    // Another object's destruction is ignored.
    QObject other;
    // The slot is called directly with an object that is not the current clipper. It must compare
    // the object and send no request.
    d->ClipperDestroyed(&other);
    EXPECT_EQ(spy.count(), 1);
}

TEST(DecorationClipper, ADecorationDestroyedWhileConnectedIsDroppedByItsViewport)
{
    FastViewport viewport;
    auto d = lineDecoration({0, 0}, {10, 0});
    // The helper marks the decoration as attached; this undoes it so that the viewport can make
    // the connection itself.
    d->SetAttached(0);
    viewport.ConnectDecoration(d.get());
    ASSERT_TRUE(viewport.IsConnected(d.get()));
    Pelor::Test::LogCapture log("lib.dv");
    d.reset(); // not disconnected first
    EXPECT_EQ(log.criticals(), QStringList{"Decoration destroyed before disconnect from viewport\n"});
    // The decoration is gone, so its entry in the viewport's list must go with it, or the next
    // paint would follow a dangling pointer.
    EXPECT_TRUE(viewport.Decorations().empty());
    // The viewport goes on working.
    auto e = lineDecoration({0, 0}, {10, 0});
    e->SetAttached(0);
    viewport.ConnectDecoration(e.get());
    EXPECT_EQ(viewport.Decorations().size(), 1u);
    // This decoration is declared after the viewport and dies first, so it is disconnected
    // explicitly; that also clears its attachment.
    viewport.DisconnectDecoration(e.get());
    EXPECT_FALSE(e->IsAttached());
}

TEST(DecorationClipper, MappedRectangleAndAffectedPixels)
{
    ClipperItem clipper;
    EXPECT_EQ(clipper.State(), 12u);
    EXPECT_EQ(clipper.MappedRect(), DRect());
    IRect accumulated;
    // A clipper without a rectangle affects no pixels and leaves the accumulated area empty.
    clipper.PrepareClip(accumulated, kView);
    EXPECT_TRUE(accumulated.isEmpty());

    clipper.SetInclusive(true);
    clipper.SetRect(DRect(10.5, 20, 30, 40.25));
    clipper.SetTransform(scaleTranslate(2, 1, 0));
    // The left edge is 2 * 10.5 + 1 = 22 and the right edge 2 * 30 + 1 = 61; vertically 20 and
    // 40.25 just double.
    EXPECT_EQ(clipper.MappedRect(), DRect(22, 40, 61, 80.5));
    clipper.PrepareClip(accumulated, kView);
    // The bottom edge 80.5 rounds out to 81 before widening, which gives (16, 32, 64, 88).
    EXPECT_EQ(accumulated, blocksReference(IRect(22, 40, 61, 81)));
    IRect other(0, 0, 8, 8);
    clipper.PrepareClip(other, kView);
    // PrepareClip extends the rectangle it is given instead of replacing it, so several clippers
    // can share one; here the result is (0, 0, 64, 88).
    EXPECT_EQ(other, IRect(0, 0, 8, 8).united(blocksReference(IRect(22, 40, 61, 81))));

    clipper.SetInclusive(false);
    IRect whole;
    clipper.PrepareClip(whole, kView);
    // An exclusive clipper acts on everything outside its rectangle, so the affected area is the
    // entire view.
    EXPECT_EQ(whole, kView);
}

} // namespace DecorationTestFile
