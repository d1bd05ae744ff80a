#pragma once

// A pyramid drawn by a fast viewport with one render scheme: scheme 0 is the
// base image, which always lies at the image origin; every other scheme draws
// an overlay (mask, tint, extra image) at the item's offset.
//
// The item shows the pyramid level that suits the zoom through a texture
// grid of 128 x 128 cells, uploaded within the grid's time budget (the item
// asks for the next paint 1 ms later while cells are pending), and draws the
// uploaded cells that meet the changed pixels with its render scheme.

#include "dataview/gpu/DrawItemWO.h"
#include "dataview/gpu/TextureGrid.h"

namespace Pelor::GPU {

class VirtualImage : public DrawItemWO {
public:
    // The viewport argument is not kept.
    VirtualImage(FastViewport* viewport, const DataStorage::DataPyramid* source, const DPoint& offset, int scheme,
                 float opacity);
    ~VirtualImage() override;

    const DataStorage::DataPyramid* Source() const override { return source_; }
    DPoint Offset() const override { return offset_; }
    void SetOffset(const DPoint& offset) override;
    int Scheme() const override { return scheme_; }
    void SetScheme(int scheme) override;
    float Opacity() const override { return opacity_; }
    void SetOpacity(float opacity) override { opacity_ = opacity; }
    bool IsVisible() const override { return visible_ != 0; }
    void SetVisible(bool visible) override { visible_ = visible ? 1 : 0; }
    DataStorage::ChannelSet Channels() const override { return channels_; }
    void SetChannels(DataStorage::ChannelSet channels) override { channels_ = channels; }
    bool IsUnmanaged() const override { return grid_.IsColorIndependent(); }
    void Invalidate(int stamp) override;
    void SourceUpdated(int transaction) override;

    bool Prepare(FastViewport* viewport, DataStorage::Region& dirty, const IRect& viewportRect, bool animationStep,
                 int& animatedCount) override;
    bool Intersects(const DataStorage::Region& region) const override;
    void Draw(FastViewport* viewport, const DataStorage::Region& region) override;
    bool HasGPUObjects() const override { return grid_.HasGPUResources(); }
    void ReleaseGPU(FastViewport*) override { grid_.ReleaseGPU(); }
    ClipperItem* Clipper() const override { return nullptr; }

    const cTextureGrid& Grid() const { return grid_; }
    // The viewport pixels the item covered at its last preparation.
    const IRect& PaintedBounds() const { return paintedBounds_; }
    // The last stamp and transaction handed to the item (-1 before any).
    int LastStamp() const { return lastStamp_; }
    int LastTransaction() const { return lastTransaction_; }

private:
    // A base image lies at the image origin: an offset on scheme 0 is refused.
    void applyBaseImageRule();

    const DataStorage::DataPyramid* source_;
    DataStorage::ChannelSet channels_;
    DPoint offset_;
    int32_t scheme_;
    float opacity_;
    cTextureGrid grid_;
    uint8_t visible_ = 1;
    IRect paintedBounds_;
    int lastStamp_ = -1;
    int lastTransaction_ = -1;
};

} // namespace Pelor::GPU
