#pragma once

// The blur brush: softens the painted result by hand. The stroke records per
// pixel how strongly the brush has covered it (the strongest dab wins); after
// every batch every pixel whose coverage has grown is blurred again from the
// picture as the stroke began, with a Gaussian whose sigma grows with the
// coverage up to the radius. Going over a place again within one stroke
// blurs no further than its strongest coverage; a new stroke starts from the
// blurred picture.

#include "filter/brushes/BrushTool.h"

#include <array>

class PelorParamDouble;
#include <vector>

namespace Pelor {

class BlurTool : public BrushTool {
    Q_OBJECT
public:
    explicit BlurTool(QObject* parent = nullptr);
    ~BlurTool() override;

    void Detach() override;
    QWidget* CreateContextUI() override;

    double radius() const { return radius_; }
    const StrokeMask& coverage() const { return mask_; }

public slots:
    void setRadius(double n) { radius_ = n; }
    void Retranslate() override;
    void setDefaults() override;

protected:
    void SavePanelState() override;
    void RestorePanelState() override;
    void BeginStroke() override;
    void EndStroke() override;
    void CancelStroke() override;
    void StrokePoint(const StrokeMessage& m) override;
    void StrokeSegment(const StrokeMessage& from, const StrokeMessage& to) override;
    void FlushStroke(bool final) override;

private:
    void Composite(const IRect& rect);
    template <class T>
    void BlurChannel(int id, const IRect& rect, const IRect& source, const std::vector<uint16_t>& cover,
                     const std::vector<uint8_t>& flags, bool alphaRule);

    double radius_ = 1.0;
    double savedRadius_ = 1.0;
    QPointer<PelorParamDouble> radiusParam_;
    bool useAlpha_ = false;
    StrokeMask mask_{StrokeMask::Merge::Max};
    DataStorage::DataChannel previous_;
    DataStorage::PixelPlane blurred_;
    // Kernel of coverage level l (1..255): sigma l x radius / 255, at most 15 taps.
    std::array<std::vector<float>, 256> kernels_;
    // The composite's scratch: the snapshot's alpha over the source and the
    // new alpha over the rectangle, as floats of the alpha's scale.
    std::vector<float> sourceAlpha_;
    std::vector<float> resultAlpha_;
};

} // namespace Pelor
