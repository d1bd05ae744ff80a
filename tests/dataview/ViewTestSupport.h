#pragma once

// The views most window-level tests work on: an 800 x 600 fast viewport in
// slot 0 of a view owner on a shown GPU widget, or a shown 640 x 480 image
// window; each optionally with a pyramid connected as the base image.

#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/ImageWindow.h"
#include "dataview/MultiViewport.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/common/TestApplication.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace Pelor::DataView::Test {

class ShownViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        widget = std::make_unique<GPU::GPUWidget>();
        widget->resize(800, 600);
        widget->show();
        views = std::make_unique<MultiViewport>();
        views->SetGPUWidget(widget.get());
        auto* v = new GPU::FastViewport;
        v->SetGeometry(IRect(0, 0, 800, 600));
        v->show();
        views->SetViewport(0, v);
    }
    // Subclasses release what they attached to the view before calling this.
    void TearDown() override
    {
        if (views && views->Viewport(0))
            views->Viewport(0)->DisconnectAll();
        views.reset();
        image.reset();
        widget.reset();
    }

    GPU::FastViewport* viewport() const { return views->Viewport(0); }
    // A fresh w x h pyramid connected as the base image.
    void showImage(int w, int h)
    {
        image = std::make_unique<DataStorage::DataPyramid>(-1, ISize(w, h));
        viewport()->ConnectSource(image.get(), DPoint(), 0);
    }

    std::unique_ptr<GPU::GPUWidget> widget;
    std::unique_ptr<MultiViewport> views;
    std::unique_ptr<DataStorage::DataPyramid> image;
};

class ShownWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        window = std::make_unique<ImageWindow>();
        window->resize(640, 480);
        window->show();
        QCoreApplication::processEvents();
    }
    // Unbinds everything a test may have bound, then lets the window go.
    void TearDown() override
    {
        if (window) {
            window->SetInternalAssistant(nullptr);
            window->SetTool(nullptr);
            window->SetFilterHandler(nullptr);
            window->SetNavigator(nullptr);
            window->MainViewport()->DisconnectAll();
        }
        window.reset();
        image.reset();
    }
    // A fresh w x h pyramid in place of the window's image.
    void showImage(int w, int h)
    {
        window->MainViewport()->DisconnectAll();
        image = std::make_unique<DataStorage::DataPyramid>(-1, ISize(w, h));
        window->MainViewport()->ConnectSource(image.get(), DPoint(), 0);
    }

    std::unique_ptr<ImageWindow> window;
    std::unique_ptr<DataStorage::DataPyramid> image;
};

} // namespace Pelor::DataView::Test
