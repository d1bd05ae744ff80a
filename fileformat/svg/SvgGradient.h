#pragma once

// A linear or radial gradient paint as both SVG directions carry it.
//
// Reading: the kind, the gradient's length (linear) or radius (radial)
// relative to the layer box (`scale`), its direction in degrees counted
// counter-clockwise with y up (`angle`), and its centre relative to the box
// centre as fractions of the box (`offset`); `vector` stays 0. Writing:
// the start point of a linear gradient in pixels (`offset`), its run to the
// end point (`vector`), the radius of a radial one in pixels (`scale`).

#include "app/DGeometry.h"
#include "cmm/gradient/GradientData.h"

#include <QMetaType>
#include <QVariant>

#include <vector>

namespace Pelor::Document::FileFormat::SVG {

struct Gradient {
    int32_t kind = 0;
    double scale = 1.0;
    double angle = 0;
    DPoint offset;
    DPoint vector;
    std::vector<DataStorage::GradientData::Point> stops;

    QVariant ToVariant() const;
    // The gradient the variant holds or converts to; a default one else.
    static Gradient FromVariant(const QVariant& value);
    static int TypeId();

    // The geometry of a gradient from P1 to P2 in user space mapped by the
    // transform, over the box (image space).
    void SetLinearGeometry(const DAffineTransform& m, const DPoint& p1, const DPoint& p2, const IRect& box);
    // The centre and the point (cx + r, cy).
    void SetRadialGeometry(const DAffineTransform& m, const DPoint& centre, const DPoint& edge, const IRect& box);
    // Whether the parameters can be drawn (files can make them infinite or
    // not a number).
    bool Finite() const;
};

} // namespace Pelor::Document::FileFormat::SVG

Q_DECLARE_METATYPE(Pelor::Document::FileFormat::SVG::Gradient)
