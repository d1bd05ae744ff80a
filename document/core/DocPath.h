#pragma once

// A named vector path of the document: a saved or work path, the vector mask
// of a layer, the path a text follows. The geometry is a shared VPaths list;
// seven free-transform values and an offset place it in the document; an
// 8-bit coverage channel rendered from the placed geometry serves as the
// path's mask and bounds. Element (0, 0) of the mask lies at the integer part
// of the offset.
//
// Geometry, placement and mask live in a data holder shared copy-on-write
// between copies of the path. Writers take the holder through SetModified
// (which detaches it and marks the bounds stale), change it, then Render.
// GetBounds caches the bounds inside the holder, so it is called only by the
// thread that owns the path (the GUI thread).
//
// Render rasterises the placed geometry tile by tile through the thread's
// grey scratch image into the mask; the mask keeps its size while the
// covered area shrinks by less than an area ratio of 1.6, and its sides are
// multiples of 64. Geometry whose placed area is not finite, exceeds the
// library's picture limits or comes through a transform without inverse
// renders as empty (the mask cleared).

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/paths/VPaths.h"
#include "document/core/LayerXForm.h"
#include "document/core/Scriptable.h"
#include "document/core/ThumbnailList.h"

#include <QImage>
#include <QString>

#include <cstdint>

namespace Pelor::DataStorage {
class PixelPlane;
class Region;
template <class Plane>
class tBufferMgr;
} // namespace Pelor::DataStorage

namespace Pelor::Document {

class DocumentData;

class DocPath : public Scriptable {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<DocPath>;

    // Geometry, placement and rendering of a path. A copy shares the path
    // list, copies the values, shares the mask's tiles copy-on-write and takes
    // a new serial number.
    class sDataHolder : public RefCounted<MultiThreadedLocks>, public Tagged {
    public:
        using ptr_t = SharedPtr<sDataHolder>;

        sDataHolder();
        sDataHolder(const sDataHolder& other);
        sDataHolder& operator=(const sDataHolder&) = delete;
        ~sDataHolder() override;

        // The geometry in path coordinates.
        DataStorage::VPaths::shared_ptr_t paths;
        // The free transform, in the order in which the layer transform
        // record holds them: rotation in degrees, scales, shears, perspective.
        float angle = 0;
        double scaleX = 1.0;
        double scaleY = 1.0;
        double shearX = 0;
        double shearY = 0;
        double perspectiveX = 0;
        double perspectiveY = 0;
        // Position of the geometry in the document.
        double offsetX = 0;
        double offsetY = 0;
        // Rendered coverage, 8-bit; empty until rendered.
        DataStorage::DataChannel mask;
        // Whether bounds must be searched again.
        bool boundsStale = true;
        // Bounds of the non-zero coverage, in mask coordinates.
        IRect bounds;

        // The seven transform values as a block, and back.
        LayerXForm::Params Params() const;
        void SetParams(const LayerXForm::Params& params);
        // The free-transform record: the stored values framed at the stored
        // offset with the size of the paths' bounds (tight: the plain union
        // of the paths' bounds; else the bounds that honour the paths'
        // combination, falling back to the union when those are empty). No
        // bounds: the identity with only the frame origin set.
        LayerXForm GetXForm(bool tight) const;
    };

    // What DecomposeMatrix finds in a matrix: the translation, the rotation in
    // degrees, scales, shears and perspective terms.
    struct MatrixParams {
        double translateX = 0;
        double translateY = 0;
        double angle = 0;
        double scaleX = 1.0;
        double scaleY = 1.0;
        double shearX = 0;
        double shearY = 0;
        double perspectiveX = 0;
        double perspectiveY = 0;
    };

    // Id 0, empty name, a new holder with an empty path list, no thumbnails,
    // object name "DocPath".
    DocPath();
    // Copies id, name and thumbnails; shares the data holder.
    DocPath(const DocPath& other);

    DocPath* Clone() const override { return new DocPath(*this); }

    void SetId(uint32_t id) { m_id = id; }
    uint32_t Id() const { return m_id; }
    void SetName(const QString& name) { m_name = name; }
    const QString& Name() const { return m_name; }

    // The holder, for reading.
    const sDataHolder::ptr_t& Data() const { return m_data; }
    // Detaches the holder (a copy when shared), marks its bounds stale and
    // returns the slot, for a writer that is about to change it.
    sDataHolder::ptr_t& SetModified();
    // Replaces a shared holder by a private copy; returns the slot.
    sDataHolder::ptr_t& DetachData();

    // Bounds of the mask's non-zero coverage, in mask coordinates, searched
    // again only when stale: the empty rectangle without a mask, the
    // search's empty rectangle (corners exchanged) for an all-zero mask.
    IRect GetBounds();

    // Moves the geometry's position by the vector; the bounds become stale,
    // the mask is not rendered again.
    void Offset(const DPoint& vector);

    // The path's transform record (the holder's GetXForm without tight).
    LayerXForm GetXForm() const { return m_data->GetXForm(false); }

    // Renders the holder's placed geometry into its mask; the changed area of
    // the mask goes into changed when given. Does not touch the bounds mark.
    static void Render(sDataHolder& data, DataStorage::Region* changed);
    // Moves the paths so that their bounds start at (0, 0) and places the
    // offset by the record: the moved corner mapped through a framed record,
    // else the old corner for a record framed at (0, 0). With `bounds`, by
    // those bounds of the paths in place of their combined shape's.
    static void NormalizeOrigin(sDataHolder& data, const LayerXForm& xform, const DRect* bounds = nullptr);
    // This path becomes the source path under the transform: composed with
    // the source's own record, or set directly when the request's integer
    // "DirectXForm" is non-zero; then placed and rendered. Nothing for a
    // record with an empty frame.
    void TransformFrom(const DocPath& source, const LayerXForm& xform,
                       DataStorage::tBufferMgr<DataStorage::PixelPlane>* request);

    // Gives the stored thumbnails one fresh key of the document when they
    // have none, or always with renewKeys. Nothing is rendered.
    void UpdateThumbnail(const DocumentData& document, bool renewKeys);

    // The thumbnail list of the path (see ThumbnailList).
    void SetThumbnail(const QImage& image, const QString& key) { m_thumbnails.Set(image, key); }
    bool GetThumbnail(QImage& out, int size) { return m_thumbnails.Get(out, size); }
    QString ThumbnailKey() const { return m_thumbnails.Key(); }
    const ThumbnailList& Thumbnails() const { return m_thumbnails; }
    ThumbnailList& ThumbnailsRW() { return m_thumbnails; }

    // Splits a 3 x 3 matrix (row vectors: m31, m32 the translation, m13, m23
    // the perspective column) into translation, rotation, scales, shears and
    // perspective, one of the two shears always 0. False, params untouched,
    // for a degenerate matrix: m33 or the determinant within 1e-6 of 0, or an
    // element or a result that is not finite.
    static bool DecomposeMatrix(const DAffineTransform& matrix, MatrixParams& params);

private:
    uint32_t m_id = 0;
    QString m_name;
    sDataHolder::ptr_t m_data;
    ThumbnailList m_thumbnails;
};

} // namespace Pelor::Document
