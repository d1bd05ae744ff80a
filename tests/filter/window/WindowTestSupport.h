#pragma once

// The painting window under test: a PelorApplication (the first application
// object of the program), headless message boxes, settings cleared before
// each case, a small photograph from the test data behind a fake host, and
// waits that process events until a condition holds.

#include "app/PelorApplication.h"
#include "dataview/ImageWindow.h"
#include "dataview/PreviewRectTool.h"
#include "dataview/gpu/FastViewport.h"
#include "filter/window/PluginUIBrushes.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/window/PluginUI.h"
#include "tests/common/TestSupport.h"
#include "tests/filter/window/FakeHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLoggingCategory>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Pelor::Test {

inline PelorApplication& windowApplication()
{
    static PelorApplication* app = [] {
        qputenv("PELOR_HEADLESS", "1");
        return new PelorApplication();
    }();
    return *app;
}

// The photograph at a small size, as an 8-bit RGBA plane.
inline DataStorage::PixelPlane samplePhoto(int width = 120)
{
    QImage image(QString::fromStdString(dataFile("chelsea.png").string()));
    return planeOfImage(image.scaledToWidth(width, Qt::SmoothTransformation));
}

// Processes events until the condition holds; false after the longest wait
// for an event (a hang, not a timing assumption).
inline bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > Pelor::Test::kEventWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    return true;
}

// The window's trace lines (warnings of the default category, which the
// logging rules may switch off) are logged while it lives.
class WindowTraces {
public:
    WindowTraces() : was_(QLoggingCategory::defaultCategory()->isWarningEnabled())
    {
        QLoggingCategory::defaultCategory()->setEnabled(QtWarningMsg, true);
    }
    ~WindowTraces() { QLoggingCategory::defaultCategory()->setEnabled(QtWarningMsg, was_); }
    WindowTraces(const WindowTraces&) = delete;
    WindowTraces& operator=(const WindowTraces&) = delete;

private:
    const bool was_;
};

// The comics painting of a whole plane, made by the style's filter alone.
inline std::vector<uint8_t> comicsPainting(const DataStorage::PixelPlane& source, const PosterParams& params)
{
    std::vector<uint8_t> in = rgbaBytes(source);
    std::vector<uint8_t> out(in.size());
    for (size_t i = 3; i < out.size(); i += 4)
        out[i] = in[i];
    EXPECT_TRUE(Poster::Filter(nullptr, params, in.data(), out.data(), source.rect(), nullptr, nullptr));
    return out;
}

// The comics options the window's panel shows.
inline PosterParams comicsRecordOf(const PluginUI& w)
{
    StyleRecords r;
    w.panelRecord(Filter::StyleComics, r);
    return r.comics;
}

// The view point of an image point of the window's main view.
inline IPoint viewOf(PluginUI& w, double x, double y)
{
    const DPoint v = w.form().mainView->MainViewport()->ImageToViewport(DPoint(x, y));
    return IPoint(int(std::lround(v.x)), int(std::lround(v.y)));
}

// A drag of the left button through image points, as the view hands it to
// the tool.
inline void drag(PluginUI& w, DataView::AbstractTool& tool, const std::vector<std::pair<double, double>>& points)
{
    bool consumed = false;
    tool.OnMousePress(viewOf(w, points[0].first, points[0].second), Qt::LeftButton, 0, Qt::LeftButton, &consumed, 0,
                      nullptr);
    ASSERT_TRUE(consumed);
    for (size_t k = 1; k < points.size(); ++k)
        tool.OnMouseMove(viewOf(w, points[k].first, points[k].second), Qt::LeftButton, 0, &consumed, 0, nullptr);
    tool.OnMouseRelease(viewOf(w, points.back().first, points.back().second), 0, 0, Qt::LeftButton, &consumed, 0,
                        nullptr);
}

// The comics painting of an opened window, and one stroke of the restore
// brush drawn across it: the painting's bytes before and after the stroke.
struct RetouchedComics {
    std::vector<uint8_t> painting, stroked;
};
inline RetouchedComics retouchComics(PluginUI& w)
{
    RetouchedComics r;
    w.runFilter();
    EXPECT_TRUE(w.resultReady(Filter::StyleComics));
    r.painting = rgbaBytes(w.data().workingResult);
    WindowBrushes& b = w.brushes();
    w.form().btnHistory->click();
    EXPECT_EQ(w.form().mainView->Tool(), &b.history);
    b.history.setBrushSize(30);
    drag(w, b.history, {{30, 30}, {90, 50}});
    EXPECT_TRUE(waitFor([&] { return !b.history.IsWorking() && !b.history.strokeActive(); }));
    EXPECT_EQ(b.strokes[Filter::StyleComics].size(), 1u);
    r.stroked = rgbaBytes(w.data().workingResult);
    return r;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowApplication().settingsGroup(QString()).remove(QString());
        // Without an OpenGL context the views throttle every repaint by
        // 16 ms; cases that need no live pictures run without them.
        setLivePreview(false);
        host = std::make_unique<FakeHost>(samplePhoto());
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
    }

    static void setLivePreview(bool on)
    {
        windowApplication().settingsGroup(QString()).setValue(QStringLiteral("LivePreview"), on);
    }

    // A window over the host, not shown.
    PluginUI& make()
    {
        window = std::make_unique<PluginUI>(nullptr, host.get(), &result);
        return *window;
    }
    // Shown, with the host image loaded and (outside linocut, which makes no
    // preview) the first preview shown.
    PluginUI& opened()
    {
        PluginUI& w = window ? *window : make();
        w.show();
        EXPECT_TRUE(waitFor([&] { return w.imageLoaded() && w.isEnabled(); }));
        if (w.mode() != 3) {
            EXPECT_TRUE(waitFor([&] { return w.previewTool().HasPreview() && !w.isPreviewPending(); }));
        }
        return w;
    }

    std::unique_ptr<FakeHost> host;
    int16_t result = 12345;
    std::unique_ptr<PluginUI> window;
};

} // namespace Pelor::Test
