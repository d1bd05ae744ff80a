#pragma once

// The free transform of a layer, of a layer's vector data or of a document
// path: rotation, scale, shear and perspective about the centre (the pivot)
// of a frame, placed so that the transformed frame's bounding box starts at
// the frame's origin. A plain value record.
//
// The matrix maps frame coordinates (0..width, 0..height) to document
// coordinates for row vectors: (x, y, 1) times the matrix, divided by the
// third component. A matrix whose determinant is (nearly) zero, or that is
// not finite, has no inverse: Invertible() is false and the inverse is the
// zero matrix, which callers treat as "maps nothing" (an empty result).

#include "app/DGeometry.h"

namespace Pelor::Document {

class LayerXForm {
public:
    // The seven transform parameters, in the order in which paths and layers
    // store them.
    struct Params {
        float angle = 0;
        double scaleX = 1.0;
        double scaleY = 1.0;
        double shearX = 0;
        double shearY = 0;
        double perspectiveX = 0;
        double perspectiveY = 0;

        friend bool operator==(const Params&, const Params&) = default;
    };

    // The tolerance of the identity tests: the single-precision 1e-6, widened
    // for the doubles.
    static constexpr double kEps = double(1e-6f);
    static constexpr float kAngleEps = 1e-6f;

    Params params;
    DPoint frameOrigin;
    DPoint frameSize;
    DPoint pivot;
    DPoint offset;
    DAffineTransform matrix;
    DPoint anchor;
    DAffineTransform inverse;
    DPoint inverseAnchor;

    LayerXForm() = default;

    // Origin and size of the frame; the pivot becomes its centre, the offset
    // ComputeOffset plus the origin; then Recompute.
    void SetFrame(const DPoint& origin, const DPoint& size);
    // The translation that puts the transformed frame's bounding box at (0, 0):
    // (0, 0) for an empty frame, the pivot for identity parameters.
    DPoint ComputeOffset() const;
    // Matrix, inverse and inverse anchor from the parameters, pivot and offset.
    void Recompute();
    // The bounding box of the rectangle's corners mapped through the matrix.
    DRect MapRect(const DRect& rect) const;
    bool Invertible() const { return m_invertible; }

    // Whether the parameters are the identity within the tolerances.
    static bool IsIdentity(const Params& p);
    // Whether only the translation differs from the identity: unit scales,
    // no shear, no perspective (the angle is not looked at).
    static bool HasUnitScaleNoShear(const Params& p);
    static bool HasPerspective(const Params& p);
    // Angle b - a, scales b / a, shears and perspectives b - a; the other
    // fields of the result are those of a.
    static LayerXForm Difference(const LayerXForm& a, const LayerXForm& b);

    // Row-vector products and inversion of 3 x 3 matrices: Multiply(a, b)
    // maps a point through a first, then through b. Invert gives false (and
    // the zero matrix) for a determinant within 1e-14 of 0 (a scale of 0,
    // or one so small that nothing it maps covers a pixel) or any element
    // that is not finite.
    static DAffineTransform Multiply(const DAffineTransform& a, const DAffineTransform& b);
    static bool Invert(const DAffineTransform& m, DAffineTransform& inverse);
    static DAffineTransform Translation(double dx, double dy);

private:
    DAffineTransform linearPart() const;

    bool m_invertible = true;
};

} // namespace Pelor::Document
