/*
 * Manages the state that copies of a path share, and splits matrices into free-transform values.
 * Copies point at one data holder; Offset changes it through SetModified, which first makes the
 * holder private and marks the cached bounds stale, so that the next GetBounds searches the mask
 * again. DecomposeMatrix uses none of that state: it solves for the order in which LayerXForm
 * builds a matrix, which is scale, shear, perspective, rotation, then translation.
 */
#include "document/core/DocPath.h"

#include "datastorage/planes/ContentBounds.h"

#include <cmath>

namespace Pelor::Document {

DocPath::sDataHolder::sDataHolder() : paths(new DataStorage::VPaths) {}

DocPath::sDataHolder::sDataHolder(const sDataHolder& other)
    : RefCounted(other), Tagged(other), paths(other.paths), angle(other.angle), scaleX(other.scaleX),
      scaleY(other.scaleY), shearX(other.shearX), shearY(other.shearY), perspectiveX(other.perspectiveX),
      perspectiveY(other.perspectiveY), offsetX(other.offsetX), offsetY(other.offsetY), mask(other.mask),
      boundsStale(other.boundsStale), bounds(other.bounds)
{
}

DocPath::sDataHolder::~sDataHolder() = default;

DocPath::DocPath() : m_data(new sDataHolder)
{
    setObjectName(QStringLiteral("DocPath"));
}

DocPath::DocPath(const DocPath& other)
    : Scriptable(other), m_id(other.m_id), m_name(other.m_name), m_data(other.m_data),
      m_thumbnails(other.m_thumbnails)
{
}

DocPath::sDataHolder::ptr_t& DocPath::DetachData()
{
    m_data.Detach();
    return m_data;
}

DocPath::sDataHolder::ptr_t& DocPath::SetModified()
{
    // Detached first: the stale mark must not reach a holder that an undo
    // step or another thread still reads.
    DetachData()->boundsStale = true;
    return m_data;
}

IRect DocPath::GetBounds()
{
    // The holder is not detached for the cache, so one search serves all paths that share it.
    sDataHolder& data = *m_data;
    if (data.boundsStale) {
        data.bounds = data.mask.width() > 0 && data.mask.height() > 0
                          ? DataStorage::contentBounds(data.mask, data.mask.rect())
                          : IRect();
        data.boundsStale = false;
    }
    return data.bounds;
}

void DocPath::Offset(const DPoint& vector)
{
    // The mask matches the new position only after a Render: going from 10.25 to 10.75 leaves the
    // mask's origin at 10 but shifts the coverage by half a pixel.
    sDataHolder& data = *SetModified();
    data.offsetX += vector.x;
    data.offsetY += vector.y;
}

bool DocPath::DecomposeMatrix(const DAffineTransform& matrix, MatrixParams& params)
{
    constexpr double eps = double(1e-6f);
    constexpr double degreesPerRadian = 57.29577951308232;

    DAffineTransform m = matrix;
    const double elements[9] = {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33};
    // Tested first because a NaN would pass the threshold tests below, as each comparison with it
    // is false.
    for (double v : elements) {
        if (!std::isfinite(v))
            return false;
    }
    if (std::fabs(m.m33) <= eps)
        return false;
    // Scaling all nine elements alike leaves the mapping unchanged, since points are divided by
    // the third component: with m33 = 2, an m31 of 10 is a translation of 5.
    if (std::fabs(m.m33 - 1) > eps) {
        const double w = m.m33;
        m.m11 /= w;
        m.m12 /= w;
        m.m13 /= w;
        m.m21 /= w;
        m.m22 /= w;
        m.m23 /= w;
        m.m31 /= w;
        m.m32 /= w;
        m.m33 /= w;
    }

    MatrixParams r;
    r.translateX = m.m31;
    r.translateY = m.m32;
    const double p1 = m.m13, p2 = m.m23;
    // The linear part with the translation's share of the perspective taken
    // out: the images of the unit x and y steps.
    const double a1 = m.m11 - m.m13 * m.m31, a2 = m.m12 - m.m13 * m.m32;
    const double b1 = m.m21 - m.m23 * m.m31, b2 = m.m22 - m.m23 * m.m32;
    const double det = a1 * b2 - a2 * b1;
    // Much stricter than LayerXForm::Invert: scales of 0.0005 on both axes give 2.5e-7 and are
    // refused here, yet such a matrix still has an inverse there.
    if (std::fabs(det) <= eps)
        return false;

    double angle = 0;
    if (std::fabs(b1) <= eps || std::fabs(b2) <= eps) {
        // The y step keeps its direction: the shear is vertical.
        r.scaleY = std::hypot(b1, b2);
        const double u1 = b1 / r.scaleY, u2 = b2 / r.scaleY;
        r.shearX = 0;
        // With (u1, u2) the unit y step, this cross product is the x scale, and the dot product
        // below is that scale times the shear.
        const double cross = a1 * u2 - a2 * u1;
        r.shearY = (a1 * u1 + a2 * u2) / cross;
        const double denominator = u1 * r.shearY + u2;
        // The quotient equals the cross product; it is 0 / 0 when the x step
        // has no x component (a quarter turn), where the product stands.
        r.scaleX = denominator != 0 ? a1 / denominator : cross;
        // A negative determinant is a mirroring. This branch puts it into scaleY, so a flip in x
        // alone, a = (-1, 0) and b = (0, 1), comes out as scales 1 and -1 with an angle of 180.
        if (det >= 0) {
            angle = std::atan2(-u1, u2);
        } else {
            r.scaleX = -r.scaleX;
            r.scaleY = -r.scaleY;
            angle = std::atan2(u1, -u2);
        }
        // The perspective column mixes both terms through the shear, so the y term's share is
        // taken out of the x term.
        r.perspectiveX = p1 / r.scaleX - r.shearY * p2 / r.scaleY;
        r.perspectiveY = p2 / r.scaleY;
    } else {
        // Otherwise the x step keeps its direction: the shear is horizontal.
        r.shearY = 0;
        r.scaleX = std::hypot(a1, a2);
        const double e1 = a1 / r.scaleX, e2 = a2 / r.scaleX;
        r.shearX = (e1 * b1 + e2 * b2) / (e1 * b2 - e2 * b1);
        // The divisor cannot vanish without b2 vanishing too, and that case went to the branch
        // above.
        r.scaleY = b2 / (e2 * r.shearX + e1);
        if (det >= 0) {
            angle = std::atan2(e2, e1);
        } else {
            // Here the mirroring ends up in scaleX instead, and the angle turns by 180 degrees to
            // match.
            r.scaleX = -r.scaleX;
            r.scaleY = -r.scaleY;
            angle = std::atan2(-e2, -e1);
        }
        r.perspectiveX = p1 / r.scaleX;
        r.perspectiveY = p2 / r.scaleY - r.shearX * p1 / r.scaleX;
    }
    r.angle = angle * degreesPerRadian;

    const double results[9] = {r.translateX, r.translateY, r.angle,  r.scaleX,      r.scaleY,
                               r.shearX,     r.shearY,     r.perspectiveX, r.perspectiveY};
    for (double v : results) {
        if (!std::isfinite(v))
            return false;
    }
    params = r;
    return true;
}

} // namespace Pelor::Document
