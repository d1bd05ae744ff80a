// Placing, transforming and rasterising a document path.

#include "document/core/DocPath.h"

#include "datastorage/core/ImageLimits.h"
#include "datastorage/core/Region.h"
#include "document/DocumentData.h"
#include "document/core/Coverage.h"
#include "document/core/Log.h"
#include "document/core/ScratchImage.h"
#include "document/effects/BufferManager.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>

namespace Pelor::Document {

namespace DocPathRenderDetail {
namespace {

constexpr double kEps = LayerXForm::kEps;
constexpr int kGrid = 64;
constexpr double kKeepRatio = 1.6;

// Widened to 64 bits so that the addition cannot overflow. 64 stays 64, 65 becomes 128 and 0 stays
// 0.
int roundUpToGrid(int v)
{
    return int((int64_t(v) + kGrid - 1) / kGrid * kGrid);
}

bool finiteRect(const DRect& r)
{
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// Floor and ceiling outwards, with the picture limits of the library: false
// when the rectangle is not finite or larger than any mask may be.
bool outwardRect(const DRect& r, IRect& out)
{
    if (!finiteRect(r))
        return false;
    const double l = std::floor(r.left), t = std::floor(r.top), rr = std::ceil(r.right), b = std::ceil(r.bottom);
    // Compared as doubles, before the casts: converting a double outside the range of int is
    // undefined.
    if (l < -DataStorage::kMaxImageSide || t < -DataStorage::kMaxImageSide || rr > DataStorage::kMaxImageSide ||
        b > DataStorage::kMaxImageSide)
        return false;
    out = IRect(int(l), int(t), int(rr), int(b));
    return true;
}

void clearChannel(DataStorage::DataChannel& mask, const IRect& rect)
{
    const uint8_t zero[8] = {};
    mask.fillRect(rect, zero);
}

// The whole mask cleared and reported: empty geometry, or geometry that
// cannot be placed.
void renderEmpty(DocPath::sDataHolder& data, DataStorage::Region* changed)
{
    // Without a mask the changed region is not written either, so the caller must pass one that
    // already holds a sensible value.
    if (data.mask.width() <= 0 || data.mask.height() <= 0)
        return;
    clearChannel(data.mask, data.mask.rect());
    if (changed)
        *changed = DataStorage::Region(data.mask.rect());
}

} // namespace
} // namespace DocPathRenderDetail

// Lists the same seven fields as SetParams and the holder's copy constructor; a new parameter has
// to be added to all of them. The offset is not part of the block.
LayerXForm::Params DocPath::sDataHolder::Params() const
{
    LayerXForm::Params p;
    p.angle = angle;
    p.scaleX = scaleX;
    p.scaleY = scaleY;
    p.shearX = shearX;
    p.shearY = shearY;
    p.perspectiveX = perspectiveX;
    p.perspectiveY = perspectiveY;
    return p;
}

void DocPath::sDataHolder::SetParams(const LayerXForm::Params& p)
{
    angle = p.angle;
    scaleX = p.scaleX;
    scaleY = p.scaleY;
    shearX = p.shearX;
    shearY = p.shearY;
    perspectiveX = p.perspectiveX;
    perspectiveY = p.perspectiveY;
}

LayerXForm DocPath::sDataHolder::GetXForm(bool tight) const
{
    LayerXForm x;
    const DPoint origin(offsetX, offsetY);
    // Only the size of these bounds enters the record. The frame starts at (0, 0) in path
    // coordinates, which fits geometry that NormalizeOrigin has moved there.
    DRect b = paths ? paths->boundingRect(tight) : DRect();
    if (b.isEmpty() && !tight && paths)
        b = paths->boundingRect(true);
    if (b.isEmpty()) {
        // The frame size stays 0, by which TransformFrom and NormalizeOrigin recognise a record
        // without a frame.
        x.frameOrigin = origin;
        return x;
    }
    x.params = Params();
    // Comes after the parameters are set, because SetFrame derives the offset and the matrix from
    // them.
    x.SetFrame(origin, DPoint(b.width(), b.height()));
    return x;
}

// Places the geometry at the fraction of its offset, draws it into the mask and clears the rest of
// the mask. Parameters and offset must be final before the call. The holder is written in place,
// so the caller must have detached it.
void DocPath::Render(sDataHolder& data, DataStorage::Region* changed)
{
    using namespace DocPathRenderDetail;
    DataStorage::DataChannel& mask = data.mask;
    const DRect b = data.paths ? data.paths->boundingRect(false) : DRect();
    if (b.isEmpty() || !finiteRect(b)) {
        renderEmpty(data, changed);
        return;
    }
    const LayerXForm::Params params = data.Params();
    // A pure shift is added to the bounds directly. Through the matrix the pivot would be
    // subtracted and added again, and a tiny rounding error past a whole number would widen the
    // target by a pixel.
    const bool translationOnly = LayerXForm::IsIdentity(params);

    LayerXForm x;
    x.params = params;
    // Floor keeps the fraction in 0 to 1 for negative offsets too: -2.25 gives 0.75, with the
    // mask's origin at -3. An offset that is not finite gives NaN here and is drawn at fraction 0.
    const DPoint fraction(data.offsetX - std::floor(data.offsetX), data.offsetY - std::floor(data.offsetY));
    x.SetFrame(std::isfinite(fraction.x) && std::isfinite(fraction.y) ? fraction : DPoint(0, 0),
               DPoint(b.width(), b.height()));
    // The inverse itself is not used for drawing; the test sorts out matrices that collapse the
    // outline or are not finite.
    if (!x.Invertible()) {
        renderEmpty(data, changed);
        return;
    }
    const DAffineTransform& m = x.matrix;

    IRect target;
    bool placed;
    // Paths are normally normalised to start at (0, 0); geometry elsewhere is
    // still covered, and what lies before the mask's origin is not drawn.
    if (translationOnly)
        placed = outwardRect(DRect(x.frameOrigin.x + b.left, x.frameOrigin.y + b.top, x.frameOrigin.x + b.right,
                                   x.frameOrigin.y + b.bottom),
                             target);
    else
        placed = outwardRect(x.MapRect(b), target);
    target.left = std::max(target.left, 0);
    target.top = std::max(target.top, 0);
    // The far corner is tested, not the target's own size, because the mask always reaches from
    // (0, 0) to that corner.
    if (placed && !target.isEmpty() && !DataStorage::imageSizeAccepted(target.right, target.bottom))
        placed = false;
    if (!placed) {
        qCWarning(logCategory()) << "DocPath::Render: the placed path exceeds the picture limits";
        renderEmpty(data, changed);
        return;
    }
    if (target.isEmpty())
        return;

    DataStorage::Region toClear(mask.rect());
    toClear.subtract(target);

    // The mask's (0, 0) is the offset's integer part, so the mask reaches
    // from there to the target's far corner.
    const ISize needed(target.right, target.bottom);
    ISize size = needed;
    // Keeps a somewhat larger mask to save reallocations. A 640 x 640 mask stays for 520 x 520
    // (ratio 1.51), but 500 x 500 (ratio 1.64) replaces it by 512 x 512. Both sides must be
    // strictly larger than needed.
    if (mask.width() > needed.w && mask.height() > needed.h &&
        double(mask.width()) * mask.height() / (double(needed.w) * needed.h) < kKeepRatio)
        size = mask.size();
    size = ISize(roundUpToGrid(size.w), roundUpToGrid(size.h));
    if (size.w != mask.width() || size.h != mask.height()) {
        // A replaced mask keeps its element type; an element type of 0 stands for none yet and
        // becomes 8-bit.
        const int type = mask.elementType() != 0 ? mask.elementType() : DataStorage::ElementType::UInt8;
        mask = DataStorage::DataChannel(size, type);
        // Computed again for the new size, so that everything outside the target is cleared
        // whatever the new channel holds.
        toClear = DataStorage::Region(mask.rect());
        toClear.subtract(target);
    }

    // The placed outline, flattened, covers the target in bands.
    const QPainterPath& outline = data.paths->cache().path;
    // QTransform also works on row vectors, so the elements go over in the same order without
    // transposing.
    const QTransform placing(m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33);
    Private::RasterizeCoverage(Private::FlattenPath(outline, placing), outline.fillRule(), mask, target);
    DataStorage::Region rendered(target);

    // The target and the area to clear together make up the whole mask, so that is what changed
    // reports after a drawing.
    if (changed) {
        DataStorage::Region all = rendered;
        all.unite(toClear);
        *changed = std::move(all);
    }
    toClear.subtract(rendered);
    if (mask.width() > 0 && mask.height() > 0)
        for (const IRect& r : toClear.rects())
            clearChannel(mask, r);
}

void DocPath::NormalizeOrigin(sDataHolder& data, const LayerXForm& xform, const DRect* bounds)
{
    if (!data.paths)
        return;
    const DRect b = bounds ? *bounds : data.paths->boundingRect(false);
    if (b.isEmpty())
        return;
    if (b.left != 0 || b.top != 0) {
        // Copies of a holder share the path list, so it is detached before the points move;
        // otherwise the other holders' geometry would shift as well.
        data.paths.Detach();
        data.paths->translate(DPoint(-b.left, -b.top));
    }
    if (xform.frameSize.x > 0 && xform.frameSize.y > 0) {
        // Uses the corner from before the move, so the geometry stays in place: bounds starting at
        // (3, 4) under a plain record with origin (10, 20) give the offset (13, 24).
        const DRect mapped = xform.MapRect(b);
        if (mapped.left != data.offsetX || mapped.top != data.offsetY) {
            data.offsetX = mapped.left;
            data.offsetY = mapped.top;
        }
    } else if (xform.frameOrigin.x == 0 && xform.frameOrigin.y == 0) {
        data.offsetX = b.left;
        data.offsetY = b.top;
    }
}

void DocPath::TransformFrom(const DocPath& source, const LayerXForm& xform,
                            DataStorage::tBufferMgr<DataStorage::PixelPlane>* request)
{
    // Written as a negated comparison so that a NaN size is refused too.
    if (!(xform.frameSize.x > 0) || !(xform.frameSize.y > 0))
        return;
    // This extra reference matters when source is this path or shares its holder: SetModified
    // below then makes a copy, and the old values stay readable here.
    const sDataHolder::ptr_t sourceData = source.Data();
    const LayerXForm s = sourceData->GetXForm(false);
    const DPoint c(s.frameSize.x * 0.5, s.frameSize.y * 0.5);
    sDataHolder& data = *SetModified();
    data.paths = sourceData->paths;

    const int* direct = request ? request->GetArray<int>(QStringLiteral("DirectXForm"), 1, false) : nullptr;
    DAffineTransform placing;
    auto decomposed = [&](const DAffineTransform& matrix) {
        LayerXForm::Params p;
        MatrixParams mp;
        // The matrix begins by subtracting the pivot c. Adding c in front cancels that and leaves
        // the plain order that DecomposeMatrix solves for. If it refuses the matrix, p keeps the
        // identity parameters.
        if (DecomposeMatrix(LayerXForm::Multiply(LayerXForm::Translation(c.x, c.y), matrix), mp)) {
            p.angle = float(mp.angle);
            p.scaleX = mp.scaleX;
            p.scaleY = mp.scaleY;
            p.shearX = mp.shearX;
            p.shearY = mp.shearY;
            p.perspectiveX = mp.perspectiveX;
            p.perspectiveY = mp.perspectiveY;
        }
        return p;
    };
    if (direct && *direct != 0) {
        // Without perspective, another pivot changes only the translation, which the offset below
        // replaces, so the parameters can be taken as they are. Perspective terms depend on the
        // pivot and must be found again about c.
        const bool pivotAtCentre = xform.pivot.x == c.x && xform.pivot.y == c.y;
        data.SetParams(!LayerXForm::HasPerspective(xform.params) || pivotAtCentre ? xform.params
                                                                                  : decomposed(xform.matrix));
        placing = xform.matrix;
    } else {
        placing = LayerXForm::Multiply(s.matrix, xform.matrix);
        // Rotation is the last step before the translation, so a further turn just adds up: 30 and
        // 15 degrees give 45. This also keeps both shears of the source, while a decomposition
        // would leave one of them 0.
        if (LayerXForm::HasUnitScaleNoShear(xform.params) && !LayerXForm::HasPerspective(xform.params)) {
            LayerXForm::Params p = sourceData->Params();
            p.angle += xform.params.angle;
            data.SetParams(p);
        } else {
            data.SetParams(decomposed(placing));
        }
    }
    // The frame's bounding box after the transform starts at the new offset,
    // which is where GetXForm frames the record again.
    DRect r;
    DAffineTransform::MapRect(placing, DRect(0, 0, s.frameSize.x, s.frameSize.y), r);
    data.offsetX = r.left;
    data.offsetY = r.top;
    // Needs the parameters and the offset set above, since both decide the placed outline.
    Render(data, nullptr);
    data.boundsStale = true;
}

void DocPath::UpdateThumbnail(const DocumentData& document, bool renewKeys)
{
    if (m_thumbnails.IsEmpty())
        return;
    // Once a key exists, repeated calls without renewKeys change nothing.
    if (!renewKeys && !m_thumbnails.Key().isEmpty())
        return;
    m_thumbnails.SetKey(DocumentData::MakeThumbnailKey(document, *this));
}

} // namespace Pelor::Document
