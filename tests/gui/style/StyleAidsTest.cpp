// The drawing aids every style shares: colour mixing, painter guards, the
// pixmap-cache key, the arrow lines and the rounded window mask.

#include "gui/style/StyleAids.h"

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOption>

#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace StyleAidsTestFile {

namespace {

using namespace Pelor::Style;

struct MixCase {
    QColor a;
    QColor b;
    // The share of colour a, from 0 (all b) to 100 (all a).
    int percent;
};

// The mix of one channel as the rule states it: (p·a + (100 − p)·b) / 100,
// integer division.
int mixedChannel(int a, int b, int p)
{
    // The sum is divided once and rounded down: white over black at 25 gives 6375 / 100 = 63.
    return (p * a + (100 - p) * b) / 100;
}

TEST(MixColors, EachChannelIsTheIntegerPercentageMixWithTheFirstColoursAlpha)
{
    // The second row gives both colours an alpha of their own, to show that the mix takes 77 and
    // not 10 or a blend; its channels come to 80, 70 and 170. The last two rows are the ends of
    // the scale.
    const MixCase cases[] = {
        {QColor(Qt::white), QColor(Qt::black), 25},
        {QColor(200, 100, 50, 77), QColor(0, 50, 250, 10), 40},
        {QColor(13, 250, 99), QColor(255, 1, 7), 85},
        {QColor(10, 20, 30, 0), QColor(40, 50, 60), 0},
        {QColor(10, 20, 30), QColor(40, 50, 60), 100},
    };
    for (const MixCase& c : cases) {
        const QColor mixed = mixColors(c.a, c.b, c.percent);
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(mixed.red(), mixedChannel(c.a.red(), c.b.red(), c.percent));
        EXPECT_EQ(mixed.green(), mixedChannel(c.a.green(), c.b.green(), c.percent));
        EXPECT_EQ(mixed.blue(), mixedChannel(c.a.blue(), c.b.blue(), c.percent));
        EXPECT_EQ(mixed.alpha(), c.a.alpha());
    }
    // A literal result, so that the rule is not checked against the helper alone.
    EXPECT_EQ(mixColors(Qt::white, Qt::black, 25), QColor(63, 63, 63));
}

TEST(MixColors, KeepsTheFirstColoursSpec)
{
    const QColor hsv = QColor(200, 40, 40).toHsv();
    const QColor mixed = mixColors(hsv, QColor(0, 0, 200), 50);
    EXPECT_EQ(mixed.spec(), QColor::Hsv);
    // QColor equality also compares the spec, so the mix is turned back to RGB first. Its channels
    // are (200 + 0) / 2, (40 + 0) / 2 and (40 + 200) / 2.
    EXPECT_EQ(mixed.toRgb(), QColor(100, 20, 120));
}

// A paint device whose engine records every drawLines call.
class LineRecorder : public QPaintDevice {
public:
    // One inner list per drawLines() call, so a test sees how the lines were grouped as well as
    // where they lie.
    std::vector<std::vector<QLine>> calls;

    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    // QPainter asks the device for its size, resolution and pixel ratio; these answers describe a
    // 64 by 64 surface at ratio 1. The scaled ratio is 1 times Qt's fixed factor, returned as an
    // integer.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight: return 64;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(LineRecorder* owner) : m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        Type type() const override { return User; }
        void drawLines(const QLine* lines, int count) override
        {
            m_owner->calls.emplace_back(lines, lines + count);
        }

    private:
        LineRecorder* m_owner;
    };
    // Mutable because paintEngine() is const but has to hand out a plain pointer. The engine
    // points back to its recorder, which stays right since a QPaintDevice cannot be copied.
    mutable Engine m_engine{this};
};

TEST(DrawArrowLines, DrawsOneLinePerCallFromTheApexBack)
{
    Pelor::Test::widgetApplication();
    LineRecorder recorder;
    {
        QPainter painter(&recorder);
        // Centre (10, 10), 3 lines, apex 2 below it: line i lies at y = 12 − i and reaches i
        // pixels to each side, so the rows hold 1, 3 and 5 pixels. The painter's scope ends before
        // the record is read.
        drawArrowLines(&painter, 10, 10, 3, 2, 3);
    }
    ASSERT_EQ(recorder.calls.size(), 3u);
    for (const auto& call : recorder.calls)
        EXPECT_EQ(call.size(), 1u);
    EXPECT_EQ(recorder.calls[0][0], QLine(10, 12, 10, 12));
    EXPECT_EQ(recorder.calls[1][0], QLine(9, 11, 11, 11));
    EXPECT_EQ(recorder.calls[2][0], QLine(8, 10, 12, 10));
}

struct ArrowCase {
    // The test pairs 0 with left, 1 with up, 2 with right and 3 with down; y grows downwards, so
    // up is dy = −1.
    int direction;
    int dx; // unit step from the centre towards the apex
    int dy;
};

TEST(DrawArrowLines, FillsATrianglePointingInEachDirection)
{
    Pelor::Test::widgetApplication();
    const ArrowCase cases[] = {{0, -1, 0}, {1, 0, -1}, {2, 1, 0}, {3, 0, 1}};
    const int cx = 20, cy = 20, n = 4, apex = 5;
    for (const ArrowCase& c : cases) {
        SCOPED_TRACE(c.direction);
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setPen(Qt::red);
            drawArrowLines(&painter, cx, cy, n, apex, c.direction);
        }
        // Expected: line i lies (apex − i) from the centre along the axis and
        // reaches i pixels to either side.
        int expectedCount = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                // along is the offset from the centre towards the apex and across the offset at
                // right angles to it, so one formula serves all four directions. Pointing down,
                // the apex is the single pixel (20, 25) and the base is y = 22 with x from 17 to
                // 23.
                const int along = (x - cx) * c.dx + (y - cy) * c.dy;
                const int across = c.dx != 0 ? y - cy : x - cx;
                const int i = apex - along;
                const bool inside = i >= 0 && i < n && std::abs(across) <= i;
                expectedCount += inside ? 1 : 0;
                // The image starts fully transparent, so a non-zero alpha marks a drawn pixel.
                EXPECT_EQ(qAlpha(image.pixel(x, y)) != 0, inside) << x << "," << y;
            }
        }
        // 1 + 3 + 5 + 7 pixels; a slip in the formula above would show here.
        EXPECT_EQ(expectedCount, 16);
    }
}

TEST(DrawArrowLines, DrawsNothingForNoLinesOrNoPainter)
{
    Pelor::Test::widgetApplication();
    LineRecorder recorder;
    {
        QPainter painter(&recorder);
        drawArrowLines(&painter, 10, 10, 0, 2, 3);
        drawArrowLines(&painter, 10, 10, -4, 2, 1);
    }
    EXPECT_TRUE(recorder.calls.empty());
    // The test passes here if the call returns.
    drawArrowLines(nullptr, 10, 10, 3, 2, 3);
}

TEST(PainterStateGuard, PutsPenBrushAndClipBack)
{
    Pelor::Test::widgetApplication();
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::green);
    painter.setClipRect(QRect(2, 2, 10, 10));
    const QRegion clip = painter.clipRegion();
    {
        PainterStateGuard guard(&painter);
        painter.setPen(Qt::blue);
        painter.setBrush(Qt::NoBrush);
        painter.setClipRect(QRect(0, 0, 3, 3));
        painter.setOpacity(0.5);
    }
    EXPECT_EQ(painter.pen(), QPen(Qt::red, 3));
    EXPECT_EQ(painter.brush(), QBrush(Qt::green));
    EXPECT_TRUE(painter.hasClipping());
    EXPECT_EQ(painter.clipRegion(), clip);
    // Only pen, brush and clip come back without a full save.
    EXPECT_DOUBLE_EQ(painter.opacity(), 0.5);

    // setClipRect() turns clipping on by itself, so the guard must also put back that it was off.
    painter.setClipping(false);
    {
        PainterStateGuard guard(&painter);
        painter.setClipRect(QRect(0, 0, 3, 3));
    }
    EXPECT_FALSE(painter.hasClipping());

    {
        // With true the guard covers opacity and transform as well. The opacity goes back to 0.5,
        // left over from the first block, and not to 1.
        PainterStateGuard guard(&painter, true);
        painter.setOpacity(0.25);
        painter.translate(4, 4);
    }
    EXPECT_DOUBLE_EQ(painter.opacity(), 0.5);
    EXPECT_TRUE(painter.transform().isIdentity());
}

TEST(PainterRestoreGuard, RestoresOnceForEverySave)
{
    Pelor::Test::widgetApplication();
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setOpacity(1.0);
    {
        PainterRestoreGuard guard(&painter);
        // The saves are made at opacity 1.0 and 0.5. The guard's end has to restore twice, since a
        // single restore would leave 0.5.
        guard.save();
        painter.setOpacity(0.5);
        guard.save();
        painter.setOpacity(0.25);
    }
    EXPECT_DOUBLE_EQ(painter.opacity(), 1.0);
    // Without a painter save() has nothing to do, and neither has the guard's end.
    PainterRestoreGuard idle(nullptr);
    idle.save();
}

TEST(StylePixmapCacheKey, JoinsBaseStateDirectionSubControlsPaletteAndSize)
{
    Pelor::Test::widgetApplication();
    QStyleOption plain;
    plain.state = QStyle::State_Enabled | QStyle::State_MouseOver;
    plain.direction = Qt::RightToLeft;
    // The plain option has no sub-controls, so a 0 holds their place and both kinds of key keep
    // the same fields.
    const QString plainKey = stylePixmapCacheKey(QStringLiteral("arrow"), plain, QSize(12, 7));
    EXPECT_EQ(plainKey, QStringLiteral("arrow-%1-%2-0-%3-12x7")
                            .arg(int(plain.state))
                            .arg(int(Qt::RightToLeft))
                            .arg(plain.palette.cacheKey()));

    // A complex option contributes its active sub-controls, here the handle.
    QStyleOptionSlider slider;
    slider.activeSubControls = QStyle::SC_SliderHandle;
    const QString sliderKey = stylePixmapCacheKey(QStringLiteral("s"), slider, QSize(3, 4));
    EXPECT_EQ(sliderKey, QStringLiteral("s-%1-%2-%3-%4-3x4")
                             .arg(int(slider.state))
                             .arg(int(slider.direction))
                             .arg(int(QStyle::SC_SliderHandle))
                             .arg(slider.palette.cacheKey()));
}

TEST(RoundedFrameMask, IsEmptyForAnInvalidRectangleAndRoundsTheCorners)
{
    Pelor::Test::widgetApplication();
    EXPECT_TRUE(roundedFrameMask(QRect(0, 0, 0, 0)).isEmpty());
    EXPECT_TRUE(roundedFrameMask(QRect()).isEmpty());

    const QRegion mask = roundedFrameMask(QRect(0, 0, 60, 40));
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(59, 39)));
    EXPECT_TRUE(mask.contains(QPoint(30, 0)));
    EXPECT_TRUE(mask.contains(QPoint(0, 20)));
    EXPECT_TRUE(mask.contains(QPoint(30, 20)));
    EXPECT_TRUE(mask.contains(QPoint(59, 20)));
    // A radius of 9 leaves the corner's diagonal two pixels in still outside.
    EXPECT_FALSE(mask.contains(QPoint(1, 1)));
    // (9, 9) is the centre of the corner's arc; (1, 1) lies about 11.3 from it, beyond the radius.
    EXPECT_TRUE(mask.contains(QPoint(9, 9)));
}

} // namespace

} // namespace StyleAidsTestFile
