#pragma once

// A decoration: an overlay of simple vector shapes and small images that a
// fast viewport draws over its image sources (guide lines, view frames, the
// preview rectangle, brush outlines, selection and crop frames). Its owner
// builds it once (Reset, pen setters, adding operations, UpdateBounds),
// connects it to a viewport and afterwards moves, recolours, shows or hides
// shapes by id. Shape ids are the caller's: 0 names no shape, negative ids
// mark the interactive shapes that hit tests report, by-id operations act on
// the first match in list order.
//
// Shapes live in decoration coordinates; the transform maps them to viewport
// pixels. Geometry is rebuilt only by Prepare and only when something
// changed; Prepare also tells the viewport which pixels the decoration
// covered since the last paint, in 8-pixel blocks.

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "datastorage/paths/VPaths.h"
#include "dataview/gpu/DrawItemGPU.h"

#include <QColor>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Pelor::DataStorage {
class PixelPlane;
} // namespace Pelor::DataStorage

namespace Pelor::GPU {

class cDecoShape;

class Decoration : public QObject, public DrawItemGPU {
    Q_OBJECT

public:
    // State bits.
    enum : uint32_t {
        Attached = 1u << 0,
        SetupPending = 1u << 1,
        UpdateLock = 1u << 2,
        Visible = 1u << 3,
        Shown = 1u << 4,
        BoundsDirty = 1u << 5,
        GeometryDirty = 1u << 6,
    };

    // The pen copied into every shape when it is added.
    struct Pen {
        int style = 2;
        float opacity = 1.0f;
        QColor color = QColor(0, 0, 0);
        // Repeat factor in bits 16-23, 16-bit pattern in bits 0-15.
        int stipple = 0x1FFFF;
        double width = 1.0;
    };

    using PathsPtr = DataStorage::VPaths::shared_ptr_t;

    explicit Decoration(QObject* parent = nullptr);
    ~Decoration() override;

    // Set-up.
    void Reset(int style, bool visible, int layer, float opacity);
    void SetStyle(int style) { pen_.style = style; }
    void SetOpacity(float opacity) { pen_.opacity = opacity; }
    void SetColor(const QColor& color) { pen_.color = color; }
    void SetStipple(int stipple) { pen_.stipple = stipple; }
    // The line width of shapes added from now on.
    void SetWidth(double width) { pen_.width = width; }

    void AddDots(const DPoint* points, size_t count, bool visible, int id);
    void AddLine(bool visible, int id, DPoint from, DPoint to);
    void AddLines(const DPoint* points, size_t count, bool visible, int id);
    // right and bottom are inclusive.
    void AddArea(bool filled, bool visible, int id, double left, double top, double right, double bottom);
    // Angles in radians, counter-clockwise on screen.
    void AddPie(const DPoint& centre, bool filled, bool visible, int id, double radius, double ratio,
                double startAngle, double endAngle);
    void AddPath(const PathsPtr& paths, bool visible, int id);
    void AddImage(const DataStorage::PixelPlane& plane, const IRect& sourceRect, const DPoint& origin, bool visible,
                  int id);
    // Recomputes the shown bit and the bounds; clears set-up pending.
    void UpdateBounds();

    // Changes after set-up.
    void UpdateLine(int id, DPoint from, DPoint to);
    void UpdateLines(int id, const DPoint* points, size_t count);
    void UpdateArea(int id, bool filled, double left, double top, double right, double bottom);
    void UpdatePie(int id, const DPoint& centre, bool filled, double radius, double ratio, double startAngle,
                   double endAngle);
    void UpdatePath(int id, const PathsPtr& paths);
    void UpdateImage(int id, const DataStorage::PixelPlane& plane, const IRect& sourceRect, const DPoint& origin);
    void SetShapeVisible(int id, bool visible);
    void SetShapeOpacity(int id, float opacity);
    void SetShapeColor(int id, const QColor& color);
    void SetShapeStipple(int id, int stipple);
    void SetVisible(bool visible);
    void BeginUpdate();
    void EndUpdate();

    // Queries.
    // The first shape with the id (and the type unless it is 0); null for id 0.
    cDecoShape* FindShape(int type, int id) const;
    // The ids of the interactive shapes under a point in viewport pixels.
    // Mode 0 coarse, 1 precise, 2 asks paths whether the point is inside.
    std::vector<int> HitTest(const DPoint& viewportPoint, int mode);
    // The bounds in viewport pixels, recomputed when dirty.
    const DRect& MappedBounds();

    uint32_t State() const { return state_; }
    bool IsShown() const { return (state_ & Shown) != 0; }
    bool IsAttached() const { return (state_ & Attached) != 0; }
    int Layer() const { return layer_; }
    const DRect& Bounds() const { return bounds_; }
    const DAffineTransform& Transform() const { return transform_; }
    // Whether the transform is exactly the identity (no tolerance).
    bool HasIdentityTransform() const;
    const Pen& CurrentPen() const { return pen_; }
    uint8_t Smoothing() const { return smoothing_; }
    // The viewport pixels covered at the last preparation.
    const IRect& RepaintRect() const { return repaintRect_; }
    const std::vector<std::unique_ptr<cDecoShape>>& Shapes() const { return shapes_; }

    // Viewport-facing operations.
    void SetAttached(int bit);
    // Whether a shape's colours pass the monitor transform; marks the
    // geometry for rebuilding when one does.
    bool MonitorProfileChanged();
    // Sets the clip area (not owned) and follows its changes and its
    // destruction; null detaches the current one.
    void SetClipper(ClipperItem* clipper);

    bool Prepare(FastViewport* viewport, DataStorage::Region& dirty, const IRect& viewportRect, bool animationStep,
                 int& animatedCount) override;
    bool Intersects(const DataStorage::Region& region) const override;
    void Draw(FastViewport* viewport, const DataStorage::Region& region) override;
    bool HasGPUObjects() const override;
    void ReleaseGPU(FastViewport* viewport) override;
    ClipperItem* Clipper() const override { return clipper_; }

signals:
    // Asks the viewport to repaint: everything (full) or what Prepare reports.
    void Repaint(bool full);

public slots:
    void SetTransform(const Pelor::DAffineTransform& transform);
    void ClipperDestroyed(QObject* pObject);
    void ClipperItemUpdated();

private:
    void geometryChanged();
    void computeBoundsUnion();
    void recomputeShown();

    uint32_t state_ = Visible | BoundsDirty | GeometryDirty;
    int32_t layer_ = 0;
    DRect bounds_;
    DRect mappedBounds_;
    DAffineTransform transform_;
    std::vector<std::unique_ptr<cDecoShape>> shapes_;
    Pen pen_;
    uint8_t smoothing_ = 0;
    IRect repaintRect_;
    ClipperItem* clipper_ = nullptr;
};

} // namespace Pelor::GPU
