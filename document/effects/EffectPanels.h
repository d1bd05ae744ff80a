#pragma once

// The option panels of the layer effects. A panel edits one effect of one
// layer live: start opens the workspace transaction "Layer Effect Options",
// each control change is written at once into a writable copy of the layer's
// effect and the view re-renders, and accept keeps all changes as one undo
// step with the command "SetLayerEffectParams" (when something changed and
// OK was pressed) or rolls them back. "Default" puts the effect's default
// record in place. A layer that has left the document (or lost the effect)
// when the first change arrives rolls the transaction back; the panel then
// changes nothing.
//
// The frame is EffectPanel; every effect has its own small class that lays
// out its controls (DropShadowUI, InnerShadowUI, OuterGlowUI, InnerGlowUI,
// SatinUI, ColorOverlayUI, ColorStrokeUI, and EmbossUI for the emboss
// family). GUI thread only.

#include "cmm/values/ColorExchange.h"
#include "document/combiner/LayerCombiner.h"
#include "document/core/BaseAutomationUI.h"
#include "document/effects/EffectContour.h"
#include "document/effects/LayerEffect.h"
#include "document/layers/Layer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class PelorAngleParam;

namespace Pelor::GUI {
class ColorWidget;
class Param;
} // namespace Pelor::GUI

namespace Pelor::Document {

class WorkSpace;

class EffectPanel : public BaseAutomationUI {
    Q_OBJECT
public:
    ~EffectPanel() override;

    // The edited effect's index in the layer's list.
    int EffectIndex() const { return m_index; }
    // The effect whose values the controls show: the writable copy after the
    // first change, the unedited effect before; null when the layer is gone.
    const LayerEffect* CurrentEffect() const;
    // Whether the writable copy of the layer exists.
    bool HasWritableLayer() const { return m_writable; }
    QGroupBox* GroupBox() const { return m_group; }
    QPushButton* DefaultButton() const { return m_default; }

public slots:
    void start(Pelor::Document::WorkSpace* ws);
    void accept(bool ok);
    void OnDefaultPressed();

protected:
    // Pointers into an effect's record, for a writable effect (the panel
    // only reads through them while the effect is shared).
    using CombinerOf = std::function<LayerCombiner::ptr_t*(LayerEffect&)>;
    using ColorOf = std::function<DataStorage::ColorExchange*(LayerEffect&)>;
    using IntOf = std::function<int*(LayerEffect&)>;
    using BoolOf = std::function<bool*(LayerEffect&)>;
    using ContourOf = std::function<EffectContour*(LayerEffect&)>;

    EffectPanel(Layer* layer, int index, const char* context, QWidget* parent);

    // The form: a flat group box with the rows, a line and the "Default"
    // button. The add functions append one row each and bind it.
    void beginForm(const char* groupName, const char* title, int width, int height);
    void endForm();
    QComboBox* addModeRow(const char* name, const char* caption, CombinerOf of);
    // wholePercent: the emboss form, which compares in whole percent and
    // sets value / 100.
    GUI::Param* addOpacityRow(const char* name, const char* caption, CombinerOf of, bool wholePercent = false);
    // In its own labelled row, or (with a row) inside that parameter's row.
    GUI::ColorWidget* addColorRow(const char* name, const char* caption, ColorOf of, GUI::Param* inRow = nullptr);
    // middle > 0: a non-linear slider with that value at its centre.
    GUI::Param* addIntRow(const char* name, const char* caption, int min, int max, const QString& suffix, IntOf of,
                          int middle = 0);
    PelorAngleParam* addAngleRow(const char* name, IntOf of);
    QCheckBox* addCheckRow(const char* name, const char* caption, BoolOf of);
    // A combo box of items with the data 0, 1, ... captioned in `context`.
    QComboBox* addChoiceRow(const char* name, const char* caption, const char* context,
                            const std::vector<const char*>& items, IntOf of);
    // "cbContour", the hidden "chkAntialias" and, with noise, "slNoise".
    QComboBox* addContourRows(ContourOf of, bool withNoise);

    // The default record of the effect's class: whether the effect holds it,
    // and putting it in place.
    std::function<bool(const LayerEffect&)> m_holdsDefaults;
    std::function<void(LayerEffect&)> m_assignDefaults;

    // The change routine of every control: nothing without an open
    // transaction or when `unchanged` holds for the current effect;
    // otherwise the layer is made writable (first change only), `set` runs
    // on the writable effect, the composite is invalidated and the changes
    // applied. False when nothing was changed.
    bool ChangeParams(const std::function<bool(const LayerEffect&)>& unchanged,
                      const std::function<void(LayerEffect&)>& set);
    // Shows the effect's values with the controls' signals blocked.
    void ParamsToUI(const LayerEffect& effect);
    // Shows one control's value from the effect (with its signals blocked).
    void bind(QWidget* widget, std::function<void(LayerEffect&)> show);
    // Called by start after the transaction opened, before ParamsToUI.
    virtual void Started(const LayerEffect&) {}
    QString caption(const char* text) const;

    QVBoxLayout* m_rows = nullptr;

private:
    struct Binding {
        QWidget* widget;
        std::function<void(LayerEffect&)> show;
    };

    bool editing() const;
    LayerEffect* writableEffect();
    void rowWithLabel(const char* caption, QWidget* widget);

    WorkSpace* m_ws = nullptr;
    Layer::ptr_t m_unedited;
    LayerEffect::ptr_t m_uneditedEffect;
    uint32_t m_layerId = 0;
    int m_index = -1;
    const char* m_context;
    bool m_writable = false;
    // The layer or its effect was gone when the first change arrived.
    bool m_lost = false;
    EffectContour m_keptContour;
    ContourOf m_contourOf;
    QGroupBox* m_group = nullptr;
    QPushButton* m_default = nullptr;
    std::vector<Binding> m_bindings;
};

class DropShadowUI : public EffectPanel {
    Q_OBJECT
public:
    DropShadowUI(Layer* layer, int index, QWidget* parent = nullptr);
};

class InnerShadowUI : public EffectPanel {
    Q_OBJECT
public:
    InnerShadowUI(Layer* layer, int index, QWidget* parent = nullptr);
};

class OuterGlowUI : public EffectPanel {
    Q_OBJECT
public:
    OuterGlowUI(Layer* layer, int index, QWidget* parent = nullptr);
};

class InnerGlowUI : public EffectPanel {
    Q_OBJECT
public:
    InnerGlowUI(Layer* layer, int index, QWidget* parent = nullptr);
};

class SatinUI : public EffectPanel {
    Q_OBJECT
public:
    SatinUI(Layer* layer, int index, QWidget* parent = nullptr);
};

class ColorOverlayUI : public EffectPanel {
    Q_OBJECT
public:
    ColorOverlayUI(Layer* layer, int index, QWidget* parent = nullptr);
};

class ColorStrokeUI : public EffectPanel {
    Q_OBJECT
public:
    ColorStrokeUI(Layer* layer, int index, QWidget* parent = nullptr);
};

// The one panel of emboss, bevel and scarf; "Default" restores the defaults
// of the edited effect's class, and start titles the group by it.
class EmbossUI : public EffectPanel {
    Q_OBJECT
public:
    EmbossUI(Layer* layer, int index, QWidget* parent = nullptr);

protected:
    void Started(const LayerEffect& effect) override;

private:
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
};

// The effect's index in the layer's list, -1 when the layer does not hold it.
int EffectIndexIn(const Layer* layer, const LayerEffect* effect);

} // namespace Pelor::Document
