#pragma once

// Picks colours and points from the image in the view. A click samples the
// owner's pixel source (not the screen): the alpha-weighted mean of a square
// of sampleSize pixels around the image pixel under the cursor. In point mode
// the tool also reports clicked image points with a point type (0 plain,
// 1 add with Shift, 2 subtract with Alt) that its cursor shows. With
// trackColor it reports the pixel under the cursor on every move. Works in
// every viewport of the window.

#include "cmm/manager/ManagerProfile.h"
#include "cmm/values/ColorExchange.h"
#include "dataview/AbstractTool.h"
#include "dataview/EyeDropperSample.h"

#include <QCursor>
#include <QObject>

namespace Pelor::DataView {

class EyeDropperTool : public QObject, public AbstractTool {
    Q_OBJECT

public:
    using ColorExchange = DataStorage::ColorExchange;

    explicit EyeDropperTool(QObject* parent = nullptr);
    ~EyeDropperTool() override;

    // The plane becomes the source (null for a null or 0 x 0 plane); the
    // other sources are cleared.
    void SetPlane(DataStorage::PixelPlane* plane);

    void Attach(ImageWindow* window) override;
    void Detach() override;
    int ViewportMask() override { return 3; }
    void UpdateCursor(int state) override;
    void OnEnter(const IPoint& point) override;
    void OnLeave(const IPoint& point) override;
    void OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                      const PenState* pen) override;
    void OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                        qint64 timeMs, const PenState* pen) override;
    void OnMouseMove(const IPoint& point, int buttons, int modifiers, bool* consumed, qint64 timeMs,
                     const PenState* pen) override;
    void OnKeyPress(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;
    void OnKeyRelease(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs) override;

    bool IsPressed() const { return pressed_; }
    int PointType() const { return pointType_; }
    // The cursor of a point type (0 for types out of range).
    const QCursor& Cursor(int type) const;

    // The pixel source, set by the owner; the first non-null one is used.
    DataStorage::PixelPlane* plane = nullptr;
    DataStorage::DataPyramid* pyramid = nullptr;
    DataStorage::DataPyramid::Level* level = nullptr;
    DataStorage::PlanePyramid* planePyramid = nullptr;
    // Side of the sampled square in pixels (below 1 counts as 1).
    int sampleSize = 3;
    bool pointMode = false;
    // The point type while neither Shift nor Alt is held.
    int defaultPointType = 0;
    bool trackColor = false;

signals:
    void colorSelected(Pelor::DataStorage::ColorExchange color, Pelor::IPoint p);
    void pointSelected(Pelor::IPoint p, int mode);
    void colorRequested();
    void mousePress(Pelor::DataStorage::ColorExchange color, Pelor::IPoint p);
    void mouseRelease();
    void pointTypeChanged(int type);
    void disconnected();
    void currentColor(Pelor::DataStorage::ColorExchange color, Pelor::IPoint p, bool mousePressed);

private:
    EyeDropperSource Source() const { return EyeDropperSource{plane, pyramid, level, planePyramid}; }
    // Whether the active viewport shows an image, with its base image size.
    bool ShowsImage(ISize& baseSize) const;
    IPoint ImagePixel(const IPoint& point) const;
    // Samples the source around p; emits colorRequested() when a source is
    // set and p lies in the base image.
    bool Sample(const ISize& baseSize, const IPoint& p, ColorExchange& out, int size);
    void TakePointType(int modifiers);

    QCursor cursors_[3];
    bool pressed_ = false;
    int pointType_ = 0;
};

} // namespace Pelor::DataView
