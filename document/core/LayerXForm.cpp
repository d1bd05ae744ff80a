/*
 * Builds the matrix of a free transform and its inverse from parameters, pivot and offset.
 * SetFrame is the usual entry: it takes the pivot from the frame size, asks ComputeOffset how far
 * the transformed frame must move, and lets Recompute multiply the steps together and invert the
 * result. The fields are public and nothing tracks changes to them, so parameters are set before
 * SetFrame, or Recompute is called after a change. The parameter tests share small tolerances, so
 * that steps close to the identity are left out of the product.
 */
#include "document/core/LayerXForm.h"

#include <cmath>

namespace Pelor::Document {

namespace LayerXFormDetail {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// A NaN is near nothing, so a NaN scale or shear still enters the matrix, where Invert rejects it.
bool near(double a, double b)
{
    return std::fabs(a - b) <= LayerXForm::kEps;
}

} // namespace
} // namespace LayerXFormDetail

using LayerXFormDetail::near;

// The order matters: a translation by 10 followed by a scale of 2 takes x = 1 to 22, while the
// reverse order takes it to 12.
DAffineTransform LayerXForm::Multiply(const DAffineTransform& a, const DAffineTransform& b)
{
    DAffineTransform r;
    r.m11 = a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31;
    r.m12 = a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32;
    r.m13 = a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33;
    r.m21 = a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31;
    r.m22 = a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32;
    r.m23 = a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33;
    r.m31 = a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31;
    r.m32 = a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32;
    r.m33 = a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33;
    return r;
}

bool LayerXForm::Invert(const DAffineTransform& m, DAffineTransform& inverse)
{
    // Adjugate over the determinant.
    const double c11 = m.m22 * m.m33 - m.m23 * m.m32;
    const double c12 = m.m13 * m.m32 - m.m12 * m.m33;
    const double c13 = m.m12 * m.m23 - m.m13 * m.m22;
    const double c21 = m.m23 * m.m31 - m.m21 * m.m33;
    const double c22 = m.m11 * m.m33 - m.m13 * m.m31;
    const double c23 = m.m13 * m.m21 - m.m11 * m.m23;
    const double c31 = m.m21 * m.m32 - m.m22 * m.m31;
    const double c32 = m.m12 * m.m31 - m.m11 * m.m32;
    const double c33 = m.m11 * m.m22 - m.m12 * m.m21;
    const double det = m.m11 * c11 + m.m12 * c21 + m.m13 * c31;
    // A scale 0 from a file, or values that overflow, leave no inverse: the
    // callers then draw nothing rather than divide by zero.
    if (!std::isfinite(det) || std::fabs(det) <= 1e-14) {
        inverse = DAffineTransform(0, 0, 0, 0, 0, 0, 0, 0, 0);
        return false;
    }
    inverse = DAffineTransform(c11 / det, c12 / det, c13 / det, c21 / det, c22 / det, c23 / det, c31 / det,
                               c32 / det, c33 / det);
    const double all[9] = {inverse.m11, inverse.m12, inverse.m13, inverse.m21, inverse.m22,
                           inverse.m23, inverse.m31, inverse.m32, inverse.m33};
    // A determinant just above the limit can still make a quotient overflow. The whole inverse is
    // then zeroed, so no partly valid matrix gets out.
    for (double v : all) {
        if (!std::isfinite(v)) {
            inverse = DAffineTransform(0, 0, 0, 0, 0, 0, 0, 0, 0);
            return false;
        }
    }
    return true;
}

DAffineTransform LayerXForm::Translation(double dx, double dy)
{
    return DAffineTransform(1, 0, 0, 0, 1, 0, dx, dy, 1);
}

// The angle is not reduced to one turn, so 360 degrees is not the identity here and goes through
// the general path.
bool LayerXForm::IsIdentity(const Params& p)
{
    return std::fabs(p.angle) <= kAngleEps && HasUnitScaleNoShear(p) && !HasPerspective(p);
}

bool LayerXForm::HasUnitScaleNoShear(const Params& p)
{
    return near(p.scaleX, 1) && near(p.scaleY, 1) && near(p.shearX, 0) && near(p.shearY, 0);
}

bool LayerXForm::HasPerspective(const Params& p)
{
    return !near(p.perspectiveX, 0) || !near(p.perspectiveY, 0);
}

// DecomposeMatrix solves for exactly this order of steps, so the two must change together. Skipped
// steps add no rounding.
DAffineTransform LayerXForm::linearPart() const
{
    DAffineTransform m;
    if (pivot.x != 0 || pivot.y != 0)
        m = Translation(-pivot.x, -pivot.y);
    if (!near(params.scaleX, 1) || !near(params.scaleY, 1))
        m = Multiply(m, DAffineTransform(params.scaleX, 0, 0, 0, params.scaleY, 0, 0, 0, 1));
    // x gains shearX times y, and y gains shearY times x: with shearX 0.5 alone, (0, 10) goes to
    // (5, 10).
    if (!near(params.shearX, 0) || !near(params.shearY, 0))
        m = Multiply(m, DAffineTransform(1, params.shearY, 0, params.shearX, 1, 0, 0, 0, 1));
    if (HasPerspective(params))
        m = Multiply(m, DAffineTransform(1, 0, params.perspectiveX, 0, 1, params.perspectiveY, 0, 0, 1));
    if (std::fabs(params.angle) > kAngleEps) {
        const double a = double(params.angle) * LayerXFormDetail::kRadiansPerDegree;
        const double c = std::cos(a), s = std::sin(a);
        // A positive angle turns the x axis towards the y axis: 90 degrees takes (1, 0) to (0, 1).
        m = Multiply(m, DAffineTransform(c, s, 0, -s, c, 0, 0, 0, 1));
    }
    return m;
}

void LayerXForm::Recompute()
{
    matrix = linearPart();
    if (offset.x != 0 || offset.y != 0)
        matrix = Multiply(matrix, Translation(offset.x, offset.y));
    m_invertible = Invert(matrix, inverse);
    inverseAnchor = anchor;
}

DPoint LayerXForm::ComputeOffset() const
{
    if (!(frameSize.x > 0) || !(frameSize.y > 0))
        return DPoint(0, 0);
    // With identity parameters the linear part only subtracts the pivot, so adding it back is
    // exact and needs no box.
    if (IsIdentity(params))
        return pivot;
    DRect box;
    DAffineTransform::MapRect(linearPart(), DRect(0, 0, frameSize.x, frameSize.y), box);
    // A 100 x 40 frame turned by 90 degrees about its centre spans -20 to 20 and -50 to 50, which
    // gives (20, 50).
    return DPoint(-box.left, -box.top);
}

void LayerXForm::SetFrame(const DPoint& origin, const DPoint& size)
{
    frameOrigin = origin;
    frameSize = size;
    pivot = DPoint(size.x * 0.5, size.y * 0.5);
    // ComputeOffset reads the parameters, frame size and pivot, so these must be current by now.
    // With the origin (10, 20), the turned frame above gets the offset (30, 70).
    offset = ComputeOffset() + origin;
    Recompute();
}

DRect LayerXForm::MapRect(const DRect& rect) const
{
    DRect out;
    DAffineTransform::MapRect(matrix, rect, out);
    return out;
}

LayerXForm LayerXForm::Difference(const LayerXForm& a, const LayerXForm& b)
{
    // Matrix, inverse and offset are still those of a, so the result needs SetFrame before it maps
    // anything. The scales of a are divisors and must not be 0. From scale 2 to 3 the result is
    // 1.5.
    LayerXForm r = a;
    r.params.angle = b.params.angle - a.params.angle;
    r.params.scaleX = b.params.scaleX / a.params.scaleX;
    r.params.scaleY = b.params.scaleY / a.params.scaleY;
    r.params.shearX = b.params.shearX - a.params.shearX;
    r.params.shearY = b.params.shearY - a.params.shearY;
    r.params.perspectiveX = b.params.perspectiveX - a.params.perspectiveX;
    r.params.perspectiveY = b.params.perspectiveY - a.params.perspectiveY;
    return r;
}

} // namespace Pelor::Document
