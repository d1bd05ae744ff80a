#pragma once

// The blend properties panel of one layer: blend mode, opacity, fill
// opacity, the colour channels the layer contributes to and the two Blend If
// ranges. It edits the document live inside one workspace transaction
// ("Blend Property") that start opens; accept commits it with the command
// "SetLayerBlendParams" when something changed and rolls it back otherwise.
// A layer that is no longer in the document when the panel starts editing
// rolls the transaction back; the panel then changes nothing.

#include "document/core/BaseAutomationUI.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QVBoxLayout;

namespace Pelor::GUI {
class Param;
class RangeGradientSlider;
} // namespace Pelor::GUI

namespace Pelor::Document {

class Layer;
class LayerCombiner;
class LayerCombinerFilter;
class WorkSpace;
struct BlendIfRange;

struct CombinerForm {
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* gbGeneral = nullptr;
    QLabel* lBlendMode = nullptr;
    QComboBox* cbBlendMode = nullptr;
    GUI::Param* slOpacity = nullptr;
    GUI::Param* slFill = nullptr;
    QLabel* lChannels = nullptr;
    QCheckBox* checkBoxCh[4] = {};
    QGroupBox* gbBlendIf = nullptr;
    QLabel* lThisLayer = nullptr;
    QLabel* vThisLayerMin = nullptr;
    QLabel* vThisLayerMax = nullptr;
    GUI::RangeGradientSlider* slThisLayer = nullptr;
    QLabel* lUnderLayer = nullptr;
    QLabel* vUnderLayerMin = nullptr;
    QLabel* vUnderLayerMax = nullptr;
    GUI::RangeGradientSlider* slUnderLayer = nullptr;
    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class CombinerUI : public BaseAutomationUI {
    Q_OBJECT
public:
    CombinerUI(Layer* layer, QWidget* parent);
    ~CombinerUI() override;
    const CombinerForm& Form() const { return m_form; }

public slots:
    void start(Pelor::Document::WorkSpace* ws);
    void accept(bool ok);
    void OnBlendModeChanged(int index);
    void OnOpacityChanged(int value);
    void OnFillChanged(int value);
    void OnChannelsChanged();
    void OnCombinerFilterChanged();

private:
    bool editing() const;
    bool makeWritable();
    bool editCombiner();
    bool editCombinerFilter();
    void showRangeValues(const BlendIfRange& range, QLabel* min, QLabel* max);

    CombinerForm m_form;
    WorkSpace* m_ws = nullptr;
    Layer* m_unedited;
    Layer* m_channelLayer;
    Layer* m_writable = nullptr;
    const LayerCombiner* m_combiner;
    LayerCombiner* m_writableCombiner = nullptr;
    const LayerCombinerFilter* m_filter;
    LayerCombinerFilter* m_writableFilter = nullptr;
    uint32_t m_layerId = 0;
    // The layer was gone when the panel began to edit it.
    bool m_lost = false;
};

} // namespace Pelor::Document
