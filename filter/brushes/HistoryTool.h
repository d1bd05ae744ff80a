#pragma once

// The restore brush: where it is dragged, the painted result is blended back
// towards the unpainted photograph (the window's before image), under the
// brush shape and with a strength. Like the colour brush it records coverage
// in a StrokeMask and recomputes the changed tiles after every batch from the
// snapshot, the before image and the mask, through the interpolation
// operations (alpha-weighted where the before image is translucent).
//
// The before image's channels are taken at stroke begin on the GUI thread
// (tile-sharing copies), so the work thread never reads the window's pyramid
// while the view draws from it. A before image of another size than the
// picture restores nothing, and says so in the log.

#include "filter/brushes/BrushTool.h"

namespace Pelor {

namespace DataStorage {
class DataPyramid;
}

class HistoryTool : public BrushTool {
    Q_OBJECT
public:
    explicit HistoryTool(QObject* parent = nullptr);
    ~HistoryTool() override;

    void Detach() override;
    QWidget* CreateContextUI() override;

    float strength() const { return strength_; }
    // The window's before image; not owned.
    DataStorage::DataPyramid* beforeImage = nullptr;
    const StrokeMask& strokeMask() const { return mask_; }

    // Recomputes rect of the working plane from the snapshot, the before
    // image and the mask.
    void Restore(const IRect& rect);

public slots:
    void setStrength(int n);
    void Retranslate() override;
    void setDefaults() override;
    void setAspect(int n);

protected:
    void SavePanelState() override;
    void RestorePanelState() override;
    void BeginStroke() override;
    void CancelStroke() override;
    void EndStroke() override;
    void StrokePoint(const StrokeMessage& m) override;
    void StrokeSegment(const StrokeMessage& from, const StrokeMessage& to) override;
    void FlushStroke(bool final) override;

private:
    StrokeBrush restoringBrush();

    float savedStrength_ = 1.0f;
    QPointer<PelorParam> strengthParam_;
    float strength_ = 1.0f;
    bool useAlpha_ = false;
    StrokeMask mask_;
    // The before image's channels for the current stroke; empty when there
    // is none or it does not fit the picture.
    DataStorage::PixelPlane before_;
};

} // namespace Pelor
