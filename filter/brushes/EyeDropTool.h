#pragma once

// The eyedropper of the painting window's colour buttons: picks a colour
// from the image shown (the average of a square of 1 to 51 pixels chosen
// from its menu, or with Shift the running mean of every pixel along a
// drag) and hands it over through colorSelected(QColor). While it is over
// the image a sampling ring follows the mouse: a 125 x 125 picture of two
// bands showing the colour under the cursor, the last picked colour, a band
// of lighter and darker variants, averages over six square sizes and the six
// neighbouring pixels; holding Control freezes the ring so that any of its
// fields can be picked by a click.
//
// Averages weigh colours by alpha and leave out pixels below 2/255 alpha;
// the ring's averages count every pixel whose alpha is not 0 alike. GUI
// thread only.

#include "cmm/values/ColorExchange.h"
#include "dataview/AbstractTool.h"
#include "dataview/gpu/Decoration.h"

#include <QColor>
#include <QCursor>
#include <QObject>

#include <array>
#include <vector>

class QAction;
class QMenu;
class QSignalMapper;

namespace Pelor {

namespace DataStorage {
class DataPyramid;
}

class EyeDropTool : public QObject, public DataView::AbstractTool {
    Q_OBJECT
public:
    using Colour = DataStorage::ColorExchange;
    // The single pick's alpha threshold: 2/255 in single precision.
    static constexpr float kMinAlpha = 2.0f / 255.0f;

    EyeDropTool();
    ~EyeDropTool() override;

    void setSource(DataStorage::DataPyramid* source) { source_ = source; }
    int sampleSize() const { return sampleSize_; }
    bool showRing() const { return showRing_; }
    bool ringLocked() const { return ringLocked_; }
    bool outside() const { return outside_; }
    const Colour& sampledColour() const { return sampled_; }
    const Colour& selectedColour() const { return selected_; }
    const Colour& averageSwatch(int k) const { return averages_[size_t(k)]; }
    const Colour& neighbourSwatch(int k) const { return neighbours_[size_t(k)]; }
    IPoint ringPoint() const { return ringPoint_; }
    // The ring picture, 125 x 125 pixels of red, green, blue, alpha.
    const std::vector<uint8_t>& ringPicture() const { return buffer_; }
    const GPU::Decoration& ringDecoration() const { return ring_; }
    QMenu* menu() const { return menu_; }

    // ---- The ring (also called by the tests) ----------------------------
    virtual void buildRing();
    virtual void sampleRing(IPoint p);
    virtual void drawRing();
    // Sets the sampled colour from the field of the standing ring under a
    // viewport point (transparent when the click misses every field).
    void pickFromRing(const QPoint& viewportPoint);

    // ---- AbstractTool ----------------------------------------------------
    void Attach(DataView::ImageWindow* window) override;
    void Detach() override;
    void UpdateCursor(int state) override;
    void OnEnter(const IPoint& point) override;
    void OnLeave(const IPoint& point) override;
    void OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                      const DataView::PenState* pen) override;
    void OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                        const DataView::PenState* pen) override;
    void OnMouseMove(const IPoint& point, int buttons, int modifiers, bool* consumed, qint64 timeMs,
                     const DataView::PenState* pen) override;
    void OnKeyPress(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;
    void OnKeyRelease(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;

signals:
    void colorSelected(QColor color);

public slots:
    void paramMenuExec();
    void setAroundSize(const QString& key);
    void Retranslate();

private:
    bool imageEmpty() const;
    IPoint imagePixel(const IPoint& point) const;
    bool insideImage(const IPoint& q) const;
    // The alpha-weighted mean over a rectangle clipped to the image; false
    // when nothing counts.
    bool areaAverage(const IRect& rect, Colour& out) const;
    void singlePick(const IPoint& q);
    void accumulate(const IPoint& q);
    void accumulateLine(const IPoint& from, const IPoint& to);
    void emitStrokeAverage();
    void moveRing(const QPoint& viewportPoint);
    QColor painted(const Colour& c) const;
    static bool transparent(const Colour& c);
    static int alphaSlot(const Colour& c);

    DataStorage::DataPyramid* source_ = nullptr;
    int sampleSize_ = 1;
    bool showRing_ = true;
    bool inside_ = false;
    bool pressed_ = false;
    bool strokeMode_ = false;
    IPoint lastPoint_;
    Colour stroke_;
    double strokeSums_[5] = {0, 0, 0, 0, 0};
    int strokeCount_ = 0;
    GPU::Decoration ring_;
    bool ringLocked_ = false;
    bool outside_ = false;
    Colour sampled_;
    Colour ringBase_;
    Colour selected_;
    std::array<Colour, 6> averages_;
    std::array<Colour, 6> neighbours_;
    IPoint ringPoint_{-1, 0};
    std::vector<uint8_t> buffer_;
    QCursor cursor_;
    QMenu* menu_ = nullptr;
    QSignalMapper* mapper_ = nullptr;
    std::vector<QAction*> actions_;
};

} // namespace Pelor
