// The eyedropper and its sampling ring: single picks of each square size
// with the 2/255 alpha threshold and alpha weighting, a Shift drag's running
// mean, the ring's averages, neighbours and grey fields at the image corner
// and far outside, the ring picture's fields, and picks from the standing
// ring.

#include "filter/brushes/EyeDropTool.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/ImageWindow.h"
#include "dataview/gpu/FastViewport.h"
#include "tests/common/TestApplication.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace Pelor;
using namespace Pelor::DataStorage;

constexpr int kW = 120, kH = 80;
const PixelFormat kRgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);

uint8_t red(int x, int y) { return uint8_t((x * 2 + y) % 256); }
uint8_t green(int /*x*/, int y) { return uint8_t((y * 3) % 256); }
uint8_t alphaOf(int x, int y) { return x >= 100 ? ((x + y) % 2 ? 255 : 1) : 255; }

class EyeDrop : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        window = std::make_unique<DataView::ImageWindow>();
        window->resize(640, 480);
        window->show();
        QCoreApplication::processEvents();
        PixelPlane plane(kRgba, ISize(kW, kH));
        std::vector<uint8_t> p(size_t(kW * kH) * 4);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t* px = p.data() + size_t(y * kW + x) * 4;
                px[0] = red(x, y);
                px[1] = green(x, y);
                px[2] = 50;
                px[3] = alphaOf(x, y);
            }
        setData(plane, plane.rect(), p.data(), 0, kRgba);
        image = std::make_unique<DataPyramid>(plane);
        window->MainViewport()->ConnectSource(image.get(), DPoint(), 0);
        window->SetImageZoom(1.0, false);
        window->MainViewport()->SetImagePivot(DPoint(kW / 2.0, kH / 2.0));
        QCoreApplication::processEvents();
        tool = std::make_unique<EyeDropTool>();
        tool->setSource(image.get());
        window->SetTool(tool.get());
        tool->OnEnter(view(10, 10));
    }
    void TearDown() override
    {
        window->SetTool(nullptr);
        tool.reset();
        window->MainViewport()->DisconnectAll();
        window.reset();
    }
    IPoint view(double x, double y) const
    {
        const DPoint v = window->MainViewport()->ImageToViewport(DPoint(x + 0.5, y + 0.5));
        return IPoint(int(std::floor(v.x)), int(std::floor(v.y)));
    }
    void click(int x, int y, int mods = 0)
    {
        bool consumed = false;
        tool->OnMousePress(view(x, y), Qt::LeftButton, mods, Qt::LeftButton, &consumed, 0, nullptr);
        tool->OnMouseRelease(view(x, y), 0, mods, Qt::LeftButton, &consumed, 0, nullptr);
    }
    static QColor colourAt(const EyeDropTool::Colour& c) { return c.toQColor(); }

    std::unique_ptr<DataView::ImageWindow> window;
    std::unique_ptr<DataPyramid> image;
    std::unique_ptr<EyeDropTool> tool;
};

TEST_F(EyeDrop, APointSampleGivesThePixelAndSquaresTheirMean)
{
    QSignalSpy picked(tool.get(), &EyeDropTool::colorSelected);
    click(30, 20);
    ASSERT_EQ(picked.size(), 1);
    QColor c = picked[0][0].value<QColor>();
    EXPECT_EQ(c.red(), red(30, 20));
    EXPECT_EQ(c.green(), green(30, 20));
    EXPECT_EQ(c.alpha(), 255);
    // A 5 x 5 square: the mean of its 25 pixels.
    tool->setAroundSize(QStringLiteral("s5"));
    EXPECT_EQ(tool->sampleSize(), 5);
    click(30, 20);
    ASSERT_EQ(picked.size(), 2);
    double r = 0;
    for (int y = 18; y <= 22; ++y)
        for (int x = 28; x <= 32; ++x)
            r += red(x, y);
    EXPECT_NEAR(picked[1][0].value<QColor>().red(), r / 25, 1.0);
    // At the corner the 51 x 51 square is clipped to 26 x 26 pixels.
    tool->setAroundSize(QStringLiteral("s51"));
    click(0, 0);
    double g = 0;
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 26; ++x)
            g += green(x, y);
    EXPECT_NEAR(picked.back()[0].value<QColor>().green(), g / 676, 1.0);
}

// Every sample size at every edge and corner, inside, and over the
// translucent columns, against a double-precision mean of the square's
// pixels clipped to the image: colours weighted by alpha over the pixels of
// alpha 2/255 or more, a pick only when their mean alpha over the whole
// clipped square reaches 2/255, and then opaque.
TEST_F(EyeDrop, EverySampleSizeAtEveryEdgeGivesTheAlphaWeightedMeanOfItsClippedSquare)
{
    QSignalSpy picked(tool.get(), &EyeDropTool::colorSelected);
    const struct {
        const char* key;
        int size;
    } sizes[] = {{"s1", 1}, {"s3", 3}, {"s5", 5}, {"s11", 11}, {"s31", 31}, {"s51", 51}};
    const IPoint places[] = {{60, 40}, {0, 40},  {kW - 1, 40}, {60, 0},      {60, kH - 1}, {0, 0},
                             {kW - 1, kH - 1}, {0, kH - 1}, {kW - 1, 0},   {105, 30},    {101, 41}, {-1, 40},
                             {kW, 40},  {60, -1}, {60, kH}};
    for (const auto& s : sizes) {
        tool->setAroundSize(QString::fromLatin1(s.key));
        ASSERT_EQ(tool->sampleSize(), s.size);
        for (const IPoint& q : places) {
            SCOPED_TRACE(std::string(s.key) + " at " + std::to_string(q.x) + "," + std::to_string(q.y));
            const int e = (s.size - 1) / 2;
            double sums[3] = {0, 0, 0}, weight = 0, n = 0;
            const bool inside = q.x >= 0 && q.y >= 0 && q.x < kW && q.y < kH;
            for (int y = std::max(0, q.y - e); inside && y < std::min(kH, q.y - e + s.size); ++y)
                for (int x = std::max(0, q.x - e); x < std::min(kW, q.x - e + s.size); ++x) {
                    ++n;
                    const double a = alphaOf(x, y) / 255.0;
                    if (float(a) < 2.0f / 255.0f)
                        continue;
                    sums[0] += red(x, y) / 255.0 * a;
                    sums[1] += green(x, y) / 255.0 * a;
                    sums[2] += 50 / 255.0 * a;
                    weight += a;
                }
            const bool picks = inside && weight > 0 && float(weight / n) >= 2.0f / 255.0f;
            const int before = int(picked.size());
            click(q.x, q.y);
            ASSERT_EQ(int(picked.size()), before + (picks ? 1 : 0));
            if (!picks)
                continue;
            const QColor c = picked.back()[0].value<QColor>();
            EXPECT_NEAR(c.red(), sums[0] / weight * 255, 0.5 + 1e-3);
            EXPECT_NEAR(c.green(), sums[1] / weight * 255, 0.5 + 1e-3);
            EXPECT_NEAR(c.blue(), sums[2] / weight * 255, 0.5 + 1e-3);
            EXPECT_EQ(c.alpha(), 255);
        }
    }
    // Most rows pick: the table does not pass by picking nothing.
    EXPECT_GT(picked.size(), 60);
}

TEST_F(EyeDrop, PixelsBelowTwoOver255DoNotCountAndAHalfTransparentSquareIsWeighted)
{
    QSignalSpy picked(tool.get(), &EyeDropTool::colorSelected);
    click(110, 10); // alpha 1 of 255
    EXPECT_EQ(picked.size(), 0);
    tool->setAroundSize(QStringLiteral("s5"));
    click(110, 10);
    ASSERT_EQ(picked.size(), 1);
    // Only the opaque pixels of the square count; the result is opaque.
    double r = 0, n = 0;
    for (int y = 8; y <= 12; ++y)
        for (int x = 108; x <= 112; ++x)
            if (alphaOf(x, y) == 255) {
                r += red(x, y);
                ++n;
            }
    EXPECT_NEAR(picked[0][0].value<QColor>().red(), r / n, 1.0);
    EXPECT_EQ(picked[0][0].value<QColor>().alpha(), 255);
}

TEST_F(EyeDrop, AShiftDragEmitsTheRunningMeanOfThePixelsOnTheWay)
{
    QSignalSpy picked(tool.get(), &EyeDropTool::colorSelected);
    bool consumed = false;
    tool->OnMousePress(view(10, 40), Qt::LeftButton, Qt::ShiftModifier, Qt::LeftButton, &consumed, 0, nullptr);
    tool->OnMouseMove(view(14, 40), Qt::LeftButton, Qt::ShiftModifier, &consumed, 0, nullptr);
    ASSERT_EQ(picked.size(), 2);
    double r = 0;
    for (int x = 10; x <= 14; ++x)
        r += red(x, 40);
    EXPECT_NEAR(picked[1][0].value<QColor>().red(), r / 5, 1.0);
}

TEST_F(EyeDrop, TheRingAtTheCornerAveragesWhatIsInsideAndGreysTheRest)
{
    tool->sampleRing(IPoint(0, 0));
    EXPECT_EQ(tool->ringPoint(), IPoint(0, 0));
    // The 3 x 3 average: the 2 x 2 pixels inside.
    const double r = (red(0, 0) + red(1, 0) + red(0, 1) + red(1, 1)) / 4.0;
    EXPECT_NEAR(colourAt(tool->averageSwatch(0)).red(), r, 1.0);
    // Neighbours (0,-1), (1,-1), (-1,1), (-1,0) lie outside: transparent.
    for (int k : {0, 1, 4, 5})
        EXPECT_EQ(tool->neighbourSwatch(k).values[3], 0.0f) << k;
    EXPECT_EQ(colourAt(tool->neighbourSwatch(2)).red(), red(1, 0));
    tool->drawRing();
    const std::vector<uint8_t>& pic = tool->ringPicture();
    auto at = [&](int x, int y) { return pic.data() + (size_t(y + 62) * 125 + size_t(x + 62)) * 4; };
    // The inner band just below the right horizontal is neighbour 0: grey.
    EXPECT_EQ(at(40, 2)[0], 136);
    EXPECT_EQ(at(40, 2)[3], 255);
    // The lower-left quarter, the hole and the outside stay transparent.
    EXPECT_EQ(at(-40, 30)[3], 0);
    EXPECT_EQ(at(0, 0)[3], 0);
    EXPECT_EQ(at(61, 61)[3], 0);
    // The upper-right inner band shows the sampled colour.
    EXPECT_EQ(at(25, -30)[0], red(0, 0));
}

TEST_F(EyeDrop, FarOutsideTheImageTheRingGoesGreyAndStopsSampling)
{
    tool->sampleRing(IPoint(-60, 10));
    EXPECT_TRUE(tool->outside());
    EXPECT_EQ(tool->sampledColour().values[3], 0.0f);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(tool->averageSwatch(k).values[3], 0.0f);
    tool->sampleRing(IPoint(-40, 10));
    EXPECT_FALSE(tool->outside());
    EXPECT_EQ(tool->averageSwatch(5).values[3], 1.0f);
}

TEST_F(EyeDrop, TheStandingRingPicksItsFields)
{
    QSignalSpy picked(tool.get(), &EyeDropTool::colorSelected);
    tool->sampleRing(IPoint(50, 40));
    bool consumed = false;
    tool->OnKeyPress(Qt::Key_Control, Qt::ControlModifier, false, &consumed, 0);
    ASSERT_TRUE(tool->ringLocked());
    const DPoint origin(tool->ringDecoration().Transform().m31, tool->ringDecoration().Transform().m32);
    auto ringAt = [&](int dx, int dy) {
        return IPoint(int(std::round(origin.x)) + dx, int(std::round(origin.y)) + dy);
    };
    // Upper right of the inner band: the colour under the cursor at Control.
    tool->OnMousePress(ringAt(25, -30), Qt::LeftButton, Qt::ControlModifier, Qt::LeftButton, &consumed, 0, nullptr);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].value<QColor>().red(), red(50, 40));
    // The outer band's right end: lightness raised by 0.3.
    tool->OnMousePress(ringAt(54, -1), Qt::LeftButton, Qt::ControlModifier, Qt::LeftButton, &consumed, 0, nullptr);
    ASSERT_EQ(picked.size(), 2);
    const QColor base(red(50, 40), green(50, 40), 50);
    EXPECT_NEAR(picked[1][0].value<QColor>().lightnessF(), std::min(1.0, base.lightnessF() + 0.3), 0.02);
    // Average 5 (101 x 101) lies just right of straight down in the outer band.
    tool->OnMousePress(ringAt(3, 54), Qt::LeftButton, Qt::ControlModifier, Qt::LeftButton, &consumed, 0, nullptr);
    EXPECT_EQ(picked.size(), 3);
    // The hole and the lower-left quarter pick nothing.
    tool->OnMousePress(ringAt(0, 0), Qt::LeftButton, Qt::ControlModifier, Qt::LeftButton, &consumed, 0, nullptr);
    tool->OnMousePress(ringAt(-40, 30), Qt::LeftButton, Qt::ControlModifier, Qt::LeftButton, &consumed, 0, nullptr);
    EXPECT_EQ(picked.size(), 3);
    tool->OnKeyRelease(Qt::Key_Control, 0, false, &consumed, 0);
    EXPECT_FALSE(tool->ringLocked());
}

} // namespace
