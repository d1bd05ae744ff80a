#pragma once

// A layer of rich text: a QTextDocument laid out at a resolution in an
// optional frame, with the seven free-transform values, the document
// position of the unwarped frame's top-left (the origin), an optional warp
// and the plane the text is rendered into. Moving, transforming or changing
// the text renders it again from the document, so it stays sharp at any
// transform. The content lives in a record shared copy-on-write between the
// layer's copies; a copy of the record clones the document.
//
// Text is laid out at 72 dots per inch unless the record is given another
// resolution. Every glyph outline is drawn as a path, through the warp when
// one is active. Sizes are limited to 16000 per side before the transform,
// and the drawn area to the library's picture limits after it.

#include "datastorage/planes/PixelPlane.h"
#include "document/core/LayerXForm.h"
#include "document/layers/Layer.h"
#include "document/layers/TextWarp.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainterPath>

#include <functional>

class QPainter;
class QTextDocument;

namespace Pelor::DataStorage {
class Region;
}

namespace Pelor::Document {

class TextLayer : public Layer {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<TextLayer, CloneViaClone>;
    using Buffers = DataStorage::tBufferMgr<DataStorage::PixelPlane>;

    static constexpr double kDefaultDpi = 72.0;
    static constexpr double kMaxTextSide = 16000.0;

    class sDataHolder : public RefCounted<MultiThreadedLocks>, public Tagged {
    public:
        using ptr_t = SharedPtr<sDataHolder>;
        using Warper = std::function<void(QPainter*, QPainterPath&)>;

        sDataHolder();
        sDataHolder(const sDataHolder& other);
        sDataHolder& operator=(const sDataHolder&) = delete;
        ~sDataHolder() override;

        // How anti-aliased text is smoothed where a file tells the kinds
        // apart (drawn alike here): smooth, sharp, crisp, strong, and the
        // platform's grey and LCD smoothing.
        enum Smoothing : uint8_t { Smooth = 0, Sharp, Crisp, Strong, PlatformGray, PlatformLcd };

        bool flag = true;
        bool antialias = true;
        Smoothing smoothing = Smooth;
        double frameWidth = 0;
        double frameHeight = 0;
        double dpiX = kDefaultDpi;
        double dpiY = kDefaultDpi;
        QImage paintDevice;
        QTextDocument* document = nullptr;
        LayerXForm::Params params;
        DPoint origin;
        sTextWarp warp;
        QPainterPath warpOutline;
        // Left, top, right, bottom; all 0 while no warp is active.
        QRectF warpBounds;
        DataStorage::PixelPlane::ptr_t plane;

        bool HasFrame() const { return frameWidth > 0 && frameHeight > 0; }
        // The frame, else the document's size (the unwarped text size).
        QSizeF UnwarpedSize() const;
        // Resolution of the layout; the document is laid out again.
        void SetDPI(double x, double y);
        // The frame, else the document; the warp bounds' size with an active
        // warp; 0 x 0 for an empty side; each side at most 16000.
        QSizeF GetTextSize() const;
        LayerXForm GetXForm(const DPoint& position) const;
        // Warp outline and bounds from the warp and the size; whether the
        // bounds changed.
        bool UpdateWarpBounds();
        // Where the plane of a warped text belongs.
        DPoint GetWarpedOrigin() const;
        // The bounding rectangle of a rectangle after the warp.
        QRectF WarpRect(const QRectF& rect) const;
        // Warps a glyph outline (in layout coordinates) into plane space.
        Warper CreateWarper() const;
        // Renders the text into the plane; region: the changed area of the
        // text in layout coordinates (empty for all of it); changed: the
        // rewritten plane area; page: when given, only the plane's part over
        // the page (its size at the document's origin, a pixel wider each
        // way) is drawn, the rest left as it was.
        void Render(const DataStorage::Region& region, const QAbstractTextDocumentLayout::PaintContext& context,
                    DataStorage::Region* changed, const ISize* page = nullptr);
        // The render of a load: the whole text while its placed extent
        // covers at most four pages or a megapixel, else only what the page
        // shows, so that a few bytes (a frame or a scale a file names)
        // cannot ask for gigabytes of drawing. A later render of the whole
        // text (a transform makes one) draws the rest.
        void RenderLoaded(const ISize& page, DataStorage::Region* changed = nullptr);

        // The default text option of a new document at the resolution.
        void ApplyDefaultTextOption();

    private:
        void bindDocument();
    };

    TextLayer();
    TextLayer(const TextLayer& other) = default;
    ~TextLayer() override;

    TextLayer* Clone() const override { return new TextLayer(*this); }
    int Kind() const override { return TextKind; }
    int Capabilities() const override { return 22; }
    LayerXForm GetXForm() const override;
    using Layer::Offset;
    // Moves the origin and the layer; nothing is rendered.
    void Offset(const DPoint& delta, const ISize& documentSize, Buffers* buffers) override;
    void Transform(const Layer& source, const LayerXForm& xform, const ISize& documentSize, Buffers* buffers,
                   int flags = 0, DataStorage::ProgressData* progress = nullptr) override;
    void UpdateBounds(const IRect* dirty) override;
    const DataStorage::PixelPlane::ptr_t& GetPlane() const override;
    void UpdateThumbnail(const DocumentData& document, int flags) override;
    void Accept(LayerVisitor& visitor) override;

    const sDataHolder::ptr_t& Data() const { return m_data; }
    void SetData(const sDataHolder::ptr_t& data);
    sDataHolder::ptr_t& GetDataRW();

private:
    sDataHolder::ptr_t m_data;
};

} // namespace Pelor::Document
