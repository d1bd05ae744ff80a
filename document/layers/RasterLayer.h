#pragma once

// A layer of pixels: a shared plane whose channel 13 holds the transparency.
// The plane is shared with the layer's copies; writers take it through
// GetPlaneRW and detach it, or give the layer a new plane.

#include "document/layers/Layer.h"

namespace Pelor::Document {

class RasterLayer : public Layer {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<RasterLayer, CloneViaClone>;

    RasterLayer();
    RasterLayer(const RasterLayer& other) = default;
    ~RasterLayer() override;

    RasterLayer* Clone() const override { return new RasterLayer(*this); }
    int Kind() const override { return RasterKind; }
    int Capabilities() const override { return 11; }
    // From the plane's alpha channel; no alpha, no plane: empty.
    void UpdateBounds(const IRect* dirty) override;
    const DataStorage::PixelPlane::ptr_t& GetPlane() const override;
    // Multiplies the alpha channel by the layer mask (placed at its position
    // relative to the layer); the mask stays on the layer.
    void Compact() override;
    void Accept(LayerVisitor& visitor) override;

    // A plane of no positive size is dropped, leaving none.
    void SetPlane(const DataStorage::PixelPlane::ptr_t& plane);
    // The layer's slot for writing: the caller detaches it before writing.
    DataStorage::PixelPlane::ptr_t* GetPlaneRW();

private:
    DataStorage::PixelPlane::ptr_t m_plane;
};

} // namespace Pelor::Document
