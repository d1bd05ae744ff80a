#pragma once

// The colour brush and the colour eraser: a solid colour laid over the
// painted result under the brush shape, with a strength. The stroke records
// coverage in a StrokeMask; after every batch the changed tiles of the
// working plane are recomputed from the snapshot, the mask, the colour and
// the strength, so overlapping dabs of one stroke never build up beyond the
// mask's coverage. The eraser is the same tool without the colour row in its
// panel; the window gives it the style's background colour.

#include "filter/brushes/BrushTool.h"

#include <QColor>

class QAbstractButton;
class QLabel;

namespace Pelor::GUI {
class colorButton;
}

namespace Pelor {

class ColorTool : public BrushTool {
    Q_OBJECT
public:
    explicit ColorTool(QObject* parent = nullptr);
    ~ColorTool() override;

    void Detach() override;
    QWidget* CreateContextUI() override;

    float strength() const { return strength_; }
    QColor color() const { return color_; }
    // The colour row of the panel; false for the eraser.
    bool showColor = true;
    const StrokeMask& strokeMask() const { return mask_; }

    // Recomputes rect of the working plane from the snapshot and the mask,
    // in the picture's own sample type.
    void Composite(const IRect& rect);

signals:
    void pickerClicked(QAbstractButton* pickButton);

public slots:
    void setStrength(int n);
    void setAspect(int n);
    void setColor(int rgb);
    void Retranslate() override;
    void setDefaults() override;
    void emitPicker();
    void showColorDlg();

protected:
    void SavePanelState() override;
    void RestorePanelState() override;
    void BeginStroke() override;
    void StrokePoint(const StrokeMessage& m) override;
    void StrokeSegment(const StrokeMessage& from, const StrokeMessage& to) override;
    void FlushStroke(bool final) override;

private:
    template <class T>
    void CompositeAs(const IRect& rect);

    float strength_ = 1.0f;
    QColor color_ = QColor(0, 0, 0);
    // What the composites of the current stroke use.
    float strokeStrength_ = 1.0f;
    QColor strokeColor_;
    bool useAlpha_ = false;
    StrokeMask mask_;
    float savedStrength_ = 1.0f;
    QColor savedColor_;
    QPointer<PelorParam> strengthParam_;
    QPointer<QLabel> colorLabel_;
    QPointer<GUI::colorButton> swatch_;
};

// Whether the plane has an Alpha channel that is not uniformly opaque (an
// Alpha of a type without a known opaque value counts as not opaque).
bool hasTranslucentAlpha(const DataStorage::DataChannel* alpha);

} // namespace Pelor
