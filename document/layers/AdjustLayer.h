#pragma once

// A layer that applies a tonal or colour adjustment to the layers below it.
// It has no pixels and always empty bounds; its panel is its adjustment's.

#include "document/adjustments/Adjustment.h"
#include "document/layers/Layer.h"

namespace Pelor::Document {

class AdjustLayer : public Layer {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<AdjustLayer, CloneViaClone>;

    AdjustLayer();
    // Shares the adjustment.
    AdjustLayer(const AdjustLayer& other) = default;
    ~AdjustLayer() override;

    AdjustLayer* Clone() const override { return new AdjustLayer(*this); }
    int Kind() const override { return AdjustKind; }
    int Capabilities() const override { return 0; }
    // The adjustment's panel, with this layer as the edited object; none
    // without an adjustment.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    void UpdateBounds(const IRect* dirty) override;
    void Accept(LayerVisitor& visitor) override;
    // The base step; then, unless only what is marked is asked, an
    // adjustment that the document's colour model cannot take is detached
    // and reset to its defaults.
    void UpdateThumbnail(const DocumentData& document, int flags) override;

    const Adjustment::ptr_t& GetAdjustment() const { return m_adjustment; }
    Adjustment::ptr_t& AdjustmentRW() { return m_adjustment; }
    // Replaces the adjustment; invalidates nothing.
    void SetAdjustment(const Adjustment::ptr_t& adjustment) { m_adjustment = adjustment; }

private:
    Adjustment::ptr_t m_adjustment;
};

} // namespace Pelor::Document
