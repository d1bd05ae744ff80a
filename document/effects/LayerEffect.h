#pragma once

// The base of the layer effects (shadows, glows, overlays, strokes, the
// emboss family): a shared document object with an on/off switch that tells
// where it is drawn relative to the layer's own pixels. A layer holds its
// effects in order; they are shared between document versions and detached
// before a change.

#include "document/core/Scriptable.h"

namespace Pelor::Document {

class LayerEffect : public Scriptable {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<LayerEffect, CloneViaClone>;

    // Where the effect is drawn: outside the layer's coverage, inside it, or
    // both sides of its edge (the emboss family).
    enum ePlacement { Outside = 0, Inside = 1, EmbossFamily = 2 };
    // Counting "every placement" (Layer::CountEffects).
    static constexpr int kAllPlacements = 3;

    LayerEffect() = default;
    LayerEffect(const LayerEffect& other) : Scriptable(other), disabled(other.disabled) {}

    LayerEffect* Clone() const override = 0;
    virtual int Placement() const = 0;

    bool disabled = false;
};

} // namespace Pelor::Document
