#pragma once

// The outline of a selection mask drawn by a fast viewport as marching ants
// (render scheme 8), traced once per mask change and laid out per view in
// buckets, so that a paint draws only the buckets that meet the changed
// pixels. It has no opacity and no other scheme: the setters of both are
// ignored. While its outline is on screen it counts as animated, so the
// viewport keeps frames coming for the moving pattern.

#include "dataview/gpu/DrawItemWO.h"
#include "dataview/gpu/MaskOutline.h"

namespace Pelor::GPU {

class SelectionDI : public DrawItemWO {
public:
    // The viewport argument is not kept.
    SelectionDI(FastViewport* viewport, const DataStorage::DataPyramid* mask, const DPoint& offset);
    ~SelectionDI() override;

    const DataStorage::DataPyramid* Source() const override { return source_; }
    DPoint Offset() const override { return offset_; }
    void SetOffset(const DPoint& offset) override { offset_ = offset; }
    int Scheme() const override { return 8; }
    void SetScheme(int) override {}
    float Opacity() const override { return 1.0f; }
    void SetOpacity(float) override {}
    bool IsVisible() const override { return visible_ != 0; }
    void SetVisible(bool visible) override { visible_ = visible ? 1 : 0; }
    DataStorage::ChannelSet Channels() const override { return channels_; }
    void SetChannels(DataStorage::ChannelSet channels) override { channels_ = channels; }
    bool IsUnmanaged() const override { return true; }
    void Invalidate(int stamp) override;
    void SourceUpdated(int transaction) override;

    bool Prepare(FastViewport* viewport, DataStorage::Region& dirty, const IRect& viewportRect, bool animationStep,
                 int& animatedCount) override;
    bool Intersects(const DataStorage::Region& region) const override;
    void Draw(FastViewport* viewport, const DataStorage::Region& region) override;
    bool HasGPUObjects() const override { return false; }
    void ReleaseGPU(FastViewport*) override {}
    ClipperItem* Clipper() const override { return nullptr; }

    // The outline's bounding rectangle in mask pixels (empty while no outline
    // has been traced).
    DRect OutlineBounds() const;
    // Whether the outline was laid out and reported lines at the last paint.
    bool IsReady() const { return notReady_ == 0; }

private:
    const DataStorage::DataPyramid* source_;
    DataStorage::ChannelSet channels_;
    DPoint offset_;
    uint8_t visible_ = 1;
    uint8_t notReady_ = 1;
    cMaskOutline outline_;
};

} // namespace Pelor::GPU
