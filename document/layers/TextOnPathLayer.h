#pragma once

// One line of text whose glyphs sit along a document path, each centred on
// its own point of the path and turned to the path's direction there, drawn
// with the shapes layer's fill and stroke. The settings live in a record
// shared copy-on-write between the layer's copies; the laid-out glyphs, the
// flattened path and the placed glyphs live in a render cache kept in the
// caller's buffer manager under "TextOnPathLayerCache" and recognised by the
// record's serial.
//
// Window fractions and offsets come from files: distances are reduced with
// fmod instead of stepping loops, fractions that are not finite take their
// defaults and the others are kept within -1000..1000.

#include "datastorage/planes/PixelPlane.h"
#include "document/core/DocPath.h"
#include "document/core/LayerXForm.h"
#include "document/layers/Layer.h"
#include "document/layers/ShapesFillStroke.h"
#include "document/layers/platform/TextLayout.h"

#include <QImage>
#include <QPainterPath>
#include <QTextCharFormat>

#include <vector>

namespace Pelor::DataStorage {
class Region;
}

namespace Pelor::Document {

class TextOnPathLayer : public Layer {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<TextOnPathLayer, CloneViaClone>;
    using Buffers = DataStorage::tBufferMgr<DataStorage::PixelPlane>;

    // What UpdateCache brings in line.
    enum eCacheFlags {
        CacheFormat = 0x01,
        CacheWindow = 0x02,
        CachePaint = 0x04,
        CacheText = 0x08,
        CacheDpi = 0x10,
        CachePath = 0x20,
        CacheOrientation = 0x40,
        CacheAll = 0x7f,
    };

    class sDataHolder : public RefCounted<MultiThreadedLocks>, public Tagged {
    public:
        using ptr_t = SharedPtr<sDataHolder>;

        sDataHolder();
        sDataHolder(const sDataHolder& other);
        sDataHolder& operator=(const sDataHolder&) = delete;
        ~sDataHolder() override;

        QString text;
        QString fontFamily = QStringLiteral("Arial");
        int pointSize = 10;
        int weight = 50;
        bool italic = false;
        ShapesFill fill;
        ShapesStroke stroke;
        int capitalization = 0;
        int verticalAlignment = 0;
        // Bit 4 reverses the path; the three bits choose the glyphs' mirroring.
        int orientation = 0;
        bool antialias = true;
        // 0 start, 1 centre, 2 end, 3 spread over the window.
        int alignment = 0;
        int offset = 0;
        int baselineShift = 0;
        int letterSpacing = 0;
        double dpiX = 72;
        double dpiY = 72;
        DocPath::ptr_t path;
        double startFraction = 0.0;
        double endFraction = 1.0;
        DPoint textSize;
        DPoint textPosition;
        bool needsRender = true;
        DataStorage::PixelPlane::ptr_t plane;

        // Brings the manager's cache in line with the record for the parts
        // the flags name (all of them when the cache holds another record).
        static void UpdateCache(sDataHolder& record, int flags, Buffers& buffers);
        // Stores the path, then syncs, lays out and places.
        static void SetPath(sDataHolder& record, const DocPath::ptr_t& path, Buffers& buffers);
        // The length of the flattened path.
        static double GetPathLength(sDataHolder& record, Buffers& buffers);
        // Whether glyphs were dropped because the text did not fit.
        static bool IsTextCut(sDataHolder& record, Buffers& buffers);
        // Syncs; when the record needs rendering, places the layer (the text's
        // position less the stroke's margin) and renders.
        static void UpdateLayout(Layer& layer, sDataHolder& record, const ISize& canvas, Buffers& buffers,
                                 DataStorage::Region* changed);
        static void Render(sDataHolder& record, const ISize& canvas, Buffers& buffers, DataStorage::Region* changed);
        // The identity framed on the text's position and size.
        static LayerXForm GetXForm(const sDataHolder& record);
    };

    TextOnPathLayer();
    TextOnPathLayer(const TextOnPathLayer& other) = default;
    ~TextOnPathLayer() override;

    TextOnPathLayer* Clone() const override { return new TextOnPathLayer(*this); }
    int Kind() const override { return TextOnPathKind; }
    int Capabilities() const override { return 54; }
    LayerXForm GetXForm() const override;
    using Layer::Offset;
    // Moves the path and the text; nothing is rendered.
    void Offset(const DPoint& delta, const ISize& documentSize, Buffers* buffers) override;
    // The source's path under the transform, the resolution from the
    // buffers' "DPI" and, with "ResizeFont", the point size by the vertical
    // scale; then laid out and rendered.
    void Transform(const Layer& source, const LayerXForm& xform, const ISize& documentSize, Buffers* buffers,
                   int flags = 0, DataStorage::ProgressData* progress = nullptr) override;
    void UpdateBounds(const IRect* dirty) override;
    const DataStorage::PixelPlane::ptr_t& GetPlane() const override;
    void UpdateThumbnail(const DocumentData& document, int flags) override;
    void Accept(LayerVisitor& visitor) override;
    // The layer's option panel, without a parent.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;

    const sDataHolder::ptr_t& Data() const { return m_data; }
    void SetData(const sDataHolder::ptr_t& data);
    sDataHolder::ptr_t& GetDataRW();

private:
    sDataHolder::ptr_t m_data;
};

namespace Private {

// The render cache of the text-on-path layers of one buffer manager.
class sTextOnPathLayerCache : public RefCounted<MultiThreadedLocks> {
public:
    using ptr_t = SharedPtr<sTextOnPathLayerCache>;

    sTextOnPathLayerCache();

    int syncedSerial = 0;
    // 1: lay the text out again; 2: place the glyphs again.
    int dirty = 3;
    QImage dpiDevice;
    QTextCharFormat format;
    double startFraction = 0, endFraction = 1;
    int alignment = 0, offset = 0, baselineShift = 0, letterSpacing = 0;
    QString text;
    ShapesFill fill;
    ShapesStroke stroke;
    bool antialias = true;
    std::vector<DPoint> polyline;
    int orientation = 0;
    int spaceWidth = 0;
    int lineHeight = 0;
    std::vector<sGlyphPath> glyphs;
    std::vector<QPainterPath> placed;
    QPainterPath textPath;
    bool cut = false;
    DPoint size, position;

    static sTextOnPathLayerCache& Get(TextOnPathLayer::Buffers& buffers);

    // Takes a polyline that differs; true when the orientation step must
    // run again (the stored one was reversed).
    bool SetPolyline(const std::vector<DPoint>& points);
    void LayoutText();
    void PlaceGlyphs();
    // A point and unit direction at a distance along the polyline; false
    // when the polyline has no segment to walk.
    bool PointAtDistance(double distance, DPoint& point, DPoint& direction) const;
    double Length() const;
    bool Closed() const;
};

} // namespace Private
} // namespace Pelor::Document
