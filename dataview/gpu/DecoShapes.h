#pragma once

// The shapes a decoration is made of: dots, a line, line segments, a
// rectangle, an ellipse or elliptic arc (the pie), vector paths and an image.
// Each keeps its geometry in decoration coordinates, its own copy of the pen
// it was created with, its bounds, and the geometry it last built in viewport
// pixels. Shapes are created and changed only through their decoration.
//
// Common rules of the vector shapes: nothing is built, hit or drawn unless
// the visible flag is 1; built points are snapped to whole viewport pixels
// (rounded half away from zero, stored as floats), except the pie's rim; a
// shape whose bounds do not overlap the viewport strictly builds nothing.

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "datastorage/paths/VPaths.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/MaskOutline.h"
#include "dataview/gpu/TextureGrid.h"

#include <QColor>

#include <array>
#include <cstdint>
#include <vector>

namespace Pelor::DataStorage {
class PixelPlane;
class Region;
} // namespace Pelor::DataStorage

namespace Pelor::GPU {

class Decoration;
class FastViewport;

// Hit tolerances in viewport-pixel units of decoration coordinates.
namespace DecoHit {
// Lines, segments and paths: max(width / 2 + kLineSlack, kLineMinimum).
constexpr double kLineSlack = 1.75;
constexpr double kLineMinimum = 3.5;
// Dots: within width / 2 + kDotSlack of a point.
constexpr double kDotSlack = 3.5;
// Area edges and the pie's rim.
constexpr double kEdge = 3.5;
} // namespace DecoHit

// The largest number of rim points a pie stores: 250 segments, their closing
// point, and the first point repeated.
constexpr int kPieRimPoints = 252;

class cDecoShape {
public:
    enum Type : int {
        Dots = 1,
        Line = 2,
        Lines = 3,
        Area = 5,
        Pie = 6,
        Path = 7,
        Image = 8,
    };

    // Takes the decoration's current pen.
    cDecoShape(Decoration* owner, int id, bool visible);
    cDecoShape(const cDecoShape&) = delete;
    cDecoShape& operator=(const cDecoShape&) = delete;
    virtual ~cDecoShape();

    virtual int type() const = 0;
    // The bounds in decoration coordinates, recomputed from the geometry; all
    // zero for a hidden shape.
    virtual DRect bounds() = 0;
    // Appends the id when a point in decoration coordinates hits the shape
    // (visible shapes with a negative id only). Mode 0 coarse, 1 precise,
    // 2 inside (paths; as 1 for the others).
    virtual void hitTest(const DPoint& point, int mode, std::vector<int>& ids) = 0;
    // Recomputes the viewport geometry for the viewport rectangle.
    virtual void build(const IRect& viewportRect) = 0;
    // Draws the built geometry into the viewport's GPU widget.
    virtual void draw(FastViewport* viewport, const DataStorage::Region& region) = 0;
    // Whether the shape had to be marked for re-upload because its colours
    // pass the monitor transform.
    virtual bool colorTransformChanged() { return false; }
    virtual bool hasGPUObjects() const { return false; }
    virtual void releaseGPU(FastViewport*) {}

    // Whether the shape takes part in hit tests.
    bool isHittable() const { return visible == 1 && id < 0; }
    // The shape's colour with its alpha multiplied by the opacity.
    QColor drawColor() const;

    Decoration* owner = nullptr;
    int32_t id = 0;
    uint8_t visible = 1;
    int32_t style = 2;
    float opacity = 1.0f;
    QColor color;
    int32_t stipple = 0x1FFFF;
    double width = 1.0;
};

class cShapeDots : public cDecoShape {
public:
    cShapeDots(Decoration* owner, int id, bool visible, const DPoint* points, size_t count);
    int type() const override { return Dots; }
    DRect bounds() override;
    void hitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    void build(const IRect& viewportRect) override;
    void draw(FastViewport* viewport, const DataStorage::Region& region) override;

    std::vector<DPoint> points;
    std::vector<FPoint> built;
    int builtCount = 0;
    DRect box;
};

class cShapeLine : public cDecoShape {
public:
    cShapeLine(Decoration* owner, int id, bool visible, DPoint from, DPoint to);
    int type() const override { return Line; }
    DRect bounds() override;
    void hitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    void build(const IRect& viewportRect) override;
    void draw(FastViewport* viewport, const DataStorage::Region& region) override;
    void setPoints(DPoint from, DPoint to);

    DPoint from;
    DPoint to;
    std::array<FPoint, 2> built{};
    int builtCount = 0;
    DRect box;
};

class cShapeLines : public cDecoShape {
public:
    cShapeLines(Decoration* owner, int id, bool visible, const DPoint* points, size_t count);
    int type() const override { return Lines; }
    DRect bounds() override;
    void hitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    void build(const IRect& viewportRect) override;
    void draw(FastViewport* viewport, const DataStorage::Region& region) override;
    void setPoints(const DPoint* points, size_t count);

    std::vector<DPoint> points;
    std::vector<FPoint> built;
    int builtCount = 0;
    DRect box;
};

class cShapeArea : public cDecoShape {
public:
    // right and bottom exclusive.
    cShapeArea(Decoration* owner, int id, bool visible, bool filled, double left, double top, double right,
               double bottom);
    int type() const override { return Area; }
    DRect bounds() override;
    void hitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    void build(const IRect& viewportRect) override;
    void draw(FastViewport* viewport, const DataStorage::Region& region) override;
    void setRect(bool filled, double left, double top, double right, double bottom);

    uint8_t filled = 0;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    std::array<FPoint, 5> built{};
    int builtCount = 0;
};

class cShapePie : public cDecoShape {
public:
    cShapePie(Decoration* owner, int id, bool visible, const DPoint& centre, bool filled, double radius, double ratio,
              double startAngle, double endAngle);
    int type() const override { return Pie; }
    DRect bounds() override;
    void hitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    void build(const IRect& viewportRect) override;
    void draw(FastViewport* viewport, const DataStorage::Region& region) override;
    void setGeometry(const DPoint& centre, bool filled, double radius, double ratio, double startAngle,
                     double endAngle);
    // The rim segment count for the scale of the decoration's transform.
    static int segmentCount(double scale, double radius);

    uint8_t filled = 0;
    DPoint centre;
    double radius = 0;
    double ratio = 1;
    double startAngle = 0;
    double endAngle = 0;
    FPoint builtCentre;
    std::array<FPoint, kPieRimPoints> rim{};
    int builtCount = 0;
    DRect box;
};

class cShapePath : public cDecoShape {
public:
    cShapePath(Decoration* owner, int id, bool visible, const DataStorage::VPaths::shared_ptr_t& paths);
    int type() const override { return Path; }
    DRect bounds() override;
    void hitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    void build(const IRect& viewportRect) override;
    void draw(FastViewport* viewport, const DataStorage::Region& region) override;
    void setPaths(const DataStorage::VPaths::shared_ptr_t& paths);

    DataStorage::VPaths::shared_ptr_t paths;
    DRect box;
    std::vector<std::vector<FPoint>> built;
};

class cShapeImage : public cDecoShape {
public:
    cShapeImage(Decoration* owner, int id, bool visible, const DataStorage::PixelPlane& plane, const IRect& sourceRect,
                const DPoint& origin);
    ~cShapeImage() override;
    int type() const override { return Image; }
    DRect bounds() override;
    void hitTest(const DPoint& point, int mode, std::vector<int>& ids) override;
    // Images build through upload; build does nothing.
    void build(const IRect& viewportRect) override;
    void draw(FastViewport* viewport, const DataStorage::Region& region) override;
    bool colorTransformChanged() override;
    bool hasGPUObjects() const override;
    void releaseGPU(FastViewport* viewport) override;

    // Replaces the content by the source rectangle of the plane.
    void setContent(const DataStorage::PixelPlane& plane, const IRect& sourceRect, const DPoint& origin);
    // Whether there is anything to show.
    bool hasContent() const;
    // Prepares the textures or the outline geometry for the viewport
    // rectangle; returns whether uploads remain.
    bool upload(FastViewport* viewport, const IRect& viewportRect);
    // The decoration's transform preceded by the translation by -origin.
    DAffineTransform imageTransform() const;
    // The source pyramid of the textures.
    const DataStorage::DataPyramid& source() const { return external ? *external : content; }

    DataStorage::DataPyramid content;
    DataStorage::DataPyramid* external = nullptr;
    uint8_t notReady = 1;
    DRect imageRect;
    DPoint origin;
    cTextureGrid grid;
    cMaskOutline outline;
};

} // namespace Pelor::GPU
