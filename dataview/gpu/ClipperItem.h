#pragma once

// A clip area for draw items: a rectangle in its own coordinates, mapped to
// viewport pixels through a transform, that keeps drawing inside it
// (inclusive) or out of it (exclusive), applied through a list of owned clip
// elements. The viewport's partial-redraw mask derives from it.

#include "app/DGeometry.h"
#include "app/Geometry.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace Pelor::DataStorage {
class Region;
}

namespace Pelor::GPU {

class FastViewport;

class ClipperItem : public QObject {
    Q_OBJECT

public:
    // State bits; bits 4 and up belong to subclasses.
    enum : uint32_t {
        Inclusive = 1u << 0,
        MappedRectDirty = 1u << 2,
        ElementsDirty = 1u << 3,
    };

    // One way of applying the clip to the GPU state; owned by the clipper.
    class ClipElement {
    public:
        virtual ~ClipElement() = default;
        virtual void Rebuild() = 0;
        virtual void Apply(FastViewport* viewport, const DataStorage::Region& region) = 0;
    };

    explicit ClipperItem(QObject* parent = nullptr);
    ~ClipperItem() override;

    uint32_t State() const { return state_; }
    bool IsInclusive() const { return (state_ & Inclusive) != 0; }
    const DRect& Rect() const { return rect_; }
    const DAffineTransform& Transform() const { return transform_; }

    void SetInclusive(bool inclusive);
    void SetRect(const DRect& rect);
    void SetTransform(const DAffineTransform& transform);
    void AddElement(std::unique_ptr<ClipElement> element);

    // The rectangle in viewport pixels, recomputed when dirty (all zero for
    // an empty rectangle).
    const DRect& MappedRect();

    // Refreshes the clipper and adds the viewport pixels it affects (its
    // mapped rectangle in 8-pixel blocks when inclusive, the whole viewport
    // when exclusive) to the accumulated rectangle.
    virtual void PrepareClip(IRect& accumulated, const IRect& viewportRect);
    // Applies every clip element in list order.
    virtual void ApplyClip(FastViewport* viewport, const DataStorage::Region& region);

signals:
    void Invalidate();

protected:
    uint32_t state_ = MappedRectDirty | ElementsDirty;
    DRect rect_;
    DRect mappedRect_;
    DAffineTransform transform_;
    std::vector<std::unique_ptr<ClipElement>> elements_;
};

} // namespace Pelor::GPU
