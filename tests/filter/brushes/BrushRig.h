#pragma once

// One brush on its own work thread over a picture, with an undo history:
// messages queued with RunLocked as the view queues them, and a wait until
// the job is idle.

#include "filter/brushes/BrushTool.h"
#include "filter/window/DataUtils.h"

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace Pelor::Test {

// The samples of a plane in a format, byte for byte.
template <class T = uint8_t>
std::vector<T> planeSamples(const DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format)
{
    std::vector<T> out(size_t(plane.width()) * size_t(plane.height()) * size_t(format.pixelSize()) / sizeof(T));
    DataStorage::getData(plane, plane.rect(), out.data(), 0, format);
    return out;
}

// A brush's 16-bit coverage.
inline std::vector<uint16_t> maskSamples(const DataStorage::DataChannel& mask)
{
    return planeSamples<uint16_t>(DataStorage::PixelPlane(mask, DataStorage::ChannelId::Mask),
                                  DataStorage::PixelFormat({DataStorage::ChannelId::Mask}, DataStorage::ElementType::UInt16));
}

template <class Tool>
struct BrushRig {
    DataStorage::PixelPlane target;
    BrushUndoRedo undo;
    Tool tool;

    explicit BrushRig(DataStorage::PixelPlane picture) : target(std::move(picture))
    {
        coreApplication();
        tool.targetPlane = &target;
        tool.undoRecorder = &undo;
        tool.StartThread(&tool, SLOT(SignalFromWorkThread(int, const void*)), true, QThread::NormalPriority);
    }
    void send(int kind, double x, double y)
    {
        BrushTool::StrokeMessage m;
        m.kind = kind;
        m.x = x;
        m.y = y;
        tool.RunLocked(&m);
    }
    void idle() { ASSERT_TRUE(tool.WaitForIdle(QEventLoop::AllEvents)); }
    // A drag along a polyline, one move per point, each queued apart.
    void stroke(const std::vector<std::pair<double, double>>& points)
    {
        using Message = BrushTool::StrokeMessage;
        send(Message::Press, points[0].first, points[0].second);
        for (size_t k = 1; k < points.size(); ++k)
            send(Message::Move, points[k].first, points[k].second);
        send(Message::Release, points.back().first, points.back().second);
        idle();
    }
};

} // namespace Pelor::Test
