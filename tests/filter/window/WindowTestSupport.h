#pragma once

// The painting window under test: a PelorApplication (the first application
// object of the program), headless message boxes, settings cleared before
// each case, a small photograph from the test data behind a fake host, and
// waits that process events until a condition holds.

#include "app/PelorApplication.h"
#include "dataview/PreviewRectTool.h"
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

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
