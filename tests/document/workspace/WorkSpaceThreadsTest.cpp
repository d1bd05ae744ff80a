// The workspace with its thumbnail thread at work (also run under
// ThreadSanitizer): edits that queue thumbnails while earlier ones render,
// documents replaced and workspaces deleted while a thumbnail is in flight.

#include "document/layers/RasterLayer.h"
#include "document/workspace/WorkSpace.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/document/workspace/RecordingSceneGraph.h"
#include "tests/document/workspace/WorkSpaceTestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace WorkSpaceThreadsTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;

void loadInto(WorkSpace& ws, int layers)
{
    NamedDocumentList list;
    list.documents = {{Pelor::Test::rasterDocument(ISize(300, 200), layers), QString()}};
    ws.SetDocuments(list, QString(), 0);
}

void edit(WorkSpace& ws, uint32_t id, uint8_t value)
{
    ws.BeginTransaction(QStringLiteral("paint"), QString(), 0x12);
    Layer::ptr_t& slot = ws.EditRasterLayer(ws.GetDocumentRW(), id, 4 | 2);
    auto* raster = static_cast<RasterLayer*>(slot.get());
    DataStorage::PixelPlane::ptr_t* plane = raster->GetPlaneRW();
    plane->Detach();
    (*plane)->channelForWrite(3)->fillRect(IRect(0, 0, 100, 100), &value);
    ws.CommitTransaction();
}

TEST(WorkSpaceThreads, EditsQueueThumbnailsWhileEarlierOnesRender)
{
    Pelor::Test::coreApplication();
    Pelor::Test::ScopedSceneGraph graphs;
    WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, true));
    loadInto(*ws, 3);
    int ready = 0;
    QObject::connect(ws.get(), &WorkSpace::ThumbnailReady, [&](int, int) { ++ready; });
    for (int i = 0; i < 30; ++i) {
        edit(*ws, uint32_t(1 + i % 3), uint8_t(i));
        QCoreApplication::processEvents();
    }
    QElapsedTimer timer;
    timer.start();
    while (ready == 0 && timer.elapsed() < Pelor::Test::kEventWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_GT(ready, 0);
}

// The document goes (a new one is loaded, then the workspace itself is
// deleted) while thumbnails are in flight: nothing the worker reads goes
// with it.
TEST(WorkSpaceThreads, DocumentsAndWorkspacesGoWhileThumbnailsRender)
{
    Pelor::Test::coreApplication();
    Pelor::Test::ScopedSceneGraph graphs;
    for (int round = 0; round < 6; ++round) {
        WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, true));
        loadInto(*ws, 2);
        edit(*ws, 1, 50);
        edit(*ws, 2, 60);
        if (round % 2 == 0)
            loadInto(*ws, 1);
        QCoreApplication::processEvents();
        if (round % 3 == 0)
            edit(*ws, 1, 70);
        ws.reset();
        QCoreApplication::processEvents();
    }
    SUCCEED();
}

} // namespace
} // namespace WorkSpaceThreadsTestDetail
