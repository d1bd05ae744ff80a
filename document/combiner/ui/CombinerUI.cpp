/*
 * Builds the form that edits how a layer blends: mode, opacity, fill opacity, channels and the two
 * Blend If ranges. The constructor shows the layer's present values, and start binds the form to a
 * workspace and opens a transaction, without which the slots ignore input. A slot compares the
 * control with the current value, obtains writable objects on first need, stores the new value,
 * invalidates the composite and applies the change, so edits show while the form is open. At the
 * end accept compares the edited layer with the unedited one and commits or rolls back.
 */
#include "document/combiner/ui/CombinerUI.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/core/ElementTypes.h"
#include "document/DocumentData.h"
#include "document/combiner/BlendIf.h"
#include "document/combiner/BlendModeCombo.h"
#include "document/combiner/LayerCombiner.h"
#include "document/combiner/LayerCombinerFilter.h"
#include "document/layers/Layer.h"
#include "document/workspace/WorkSpace.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/RangeGradientSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

// Names of this file, apart from those of the files it is compiled with.
namespace CombinerUIDetail {
namespace {

constexpr int kPassThrough = BlendMode::PassThrough;
constexpr int kNormal = BlendMode::Normal;
constexpr int kDissolve = BlendMode::Dissolve;

// Looks texts up under the context CombinerUIClass. Under another context translate would find no
// entry and return the text itself, so the form would stay untranslated.
QString tr(const char* text)
{
    return QCoreApplication::translate("CombinerUIClass", text);
}

// Rounds to the nearest step, halves away from zero: 0.125 of 100 gives 12.5 and becomes 13. Plain
// truncation would lose a step on floats stored slightly low, as 0.29f times 100 is just under 29
// and would show 28.
int percentOf(float v, int maximum)
{
    const double x = double(v) * maximum;
    return int(x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5));
}

// The table is indexed by channel id, and ids outside 1 to 11 give an empty caption. Ids 4 and 11
// are both captioned B, so a caption can't identify a channel; the check boxes carry the id in a
// property for that.
const char* channelCaption(int id)
{
    static const char* const names[12] = {"", "Gray", "R", "G", "B", "C", "M", "Y", "K", "L", "A", "B"};
    return id >= 1 && id <= 11 ? names[id] : "";
}

// The order is a contract with OnCombinerFilterChanged, which reads handles 0 to 3 back as MinBeg,
// MinEnd, MaxBeg and MaxEnd. Bytes map to 0..1, so 255 becomes 1.0.
std::vector<float> handlesOf(const BlendIfRange& r)
{
    return {r.MinBeg / 255.0f, r.MinEnd / 255.0f, r.MaxBeg / 255.0f, r.MaxEnd / 255.0f};
}

// The object name is more than a label here: OnCombinerFilterChanged uses it to tell which of the
// two ranges moved.
GUI::RangeGradientSlider* rangeSlider(QWidget* parent, const char* name)
{
    auto* s = new GUI::RangeGradientSlider(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setMinimumHeight(13);
    s->setPairMode(true);
    return s;
}

QLabel* label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace
} // namespace CombinerUIDetail

using namespace CombinerUIDetail;

void CombinerForm::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("CombinerUIClass"));
    form->setMinimumWidth(270);
    form->resize(270, 209);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(4, 4, 4, 4);

    gbGeneral = new QGroupBox(form);
    gbGeneral->setObjectName(QStringLiteral("gbGeneral"));
    gbGeneral->setFlat(true);
    auto* general = new QGridLayout(gbGeneral);
    lBlendMode = label(gbGeneral, "lBlendMode");
    general->addWidget(lBlendMode, 0, 0);
    cbBlendMode = new QComboBox(gbGeneral);
    cbBlendMode->setObjectName(QStringLiteral("cbBlendMode"));
    cbBlendMode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cbBlendMode->setIconSize(QSize(0, 0));
    general->addWidget(cbBlendMode, 0, 1, 1, 6);
    slOpacity = new GUI::Param(gbGeneral);
    slOpacity->setObjectName(QStringLiteral("slOpacity"));
    // The maximum set here is also the divisor that turns the slider value back into a fraction in
    // OnOpacityChanged, so it must not be zero.
    slOpacity->setRange(0, 100);
    general->addWidget(slOpacity, 1, 0, 1, 7);
    verticalLayout->addWidget(gbGeneral);

    auto* line = new QFrame(form);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    verticalLayout->addWidget(line);

    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    grid->setContentsMargins(4, 0, 4, 4);
    slFill = new GUI::Param(form);
    slFill->setObjectName(QStringLiteral("slFill"));
    slFill->setRange(0, 100);
    grid->addWidget(slFill, 0, 0, 1, 6);
    lChannels = label(form, "lChannels");
    grid->addWidget(lChannels, 1, 0);
    // Four boxes are enough for the largest colour model, CMYK. The Ch1 to Ch4 texts last until
    // start puts in the captions of the document's channels and hides the boxes left over.
    for (int k = 0; k < 4; ++k) {
        checkBoxCh[k] = new QCheckBox(form);
        checkBoxCh[k]->setObjectName(QStringLiteral("checkBoxCh%1").arg(k + 1));
        checkBoxCh[k]->setText(QStringLiteral("Ch%1").arg(k + 1));
        grid->addWidget(checkBoxCh[k], 1, 1 + k);
    }
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 5);
    verticalLayout->addLayout(grid);

    gbBlendIf = new QGroupBox(form);
    gbBlendIf->setObjectName(QStringLiteral("gbBlendIf"));
    gbBlendIf->setFlat(true);
    auto* blendIf = new QGridLayout(gbBlendIf);
    lThisLayer = label(gbBlendIf, "lThisLayer");
    vThisLayerMin = label(gbBlendIf, "vThisLayerMin");
    vThisLayerMax = label(gbBlendIf, "vThisLayerMax");
    slThisLayer = rangeSlider(gbBlendIf, "slThisLayer");
    lUnderLayer = label(gbBlendIf, "lUnderLayer");
    vUnderLayerMin = label(gbBlendIf, "vUnderLayerMin");
    vUnderLayerMax = label(gbBlendIf, "vUnderLayerMax");
    slUnderLayer = rangeSlider(gbBlendIf, "slUnderLayer");
    blendIf->addWidget(lThisLayer, 0, 0);
    blendIf->addWidget(vThisLayerMin, 0, 1);
    blendIf->addWidget(vThisLayerMax, 0, 2);
    blendIf->addWidget(slThisLayer, 1, 0, 1, 3);
    blendIf->addWidget(lUnderLayer, 2, 0);
    blendIf->addWidget(vUnderLayerMin, 2, 1);
    blendIf->addWidget(vUnderLayerMax, 2, 2);
    blendIf->addWidget(slUnderLayer, 3, 0, 1, 3);
    for (GUI::RangeGradientSlider* s : {slThisLayer, slUnderLayer}) {
        s->setColors(0, Qt::white, Qt::black);
        s->setColors(1, Qt::white, Qt::black);
        s->setColors(2, Qt::darkGray, Qt::black);
        s->setColors(3, Qt::darkGray, Qt::black);
    }
    verticalLayout->addWidget(gbBlendIf);
    retranslateUi(form);
}

// Has to run before showRangeValues, as it does in the constructor: the loop at the end overwrites
// all four range labels with the same filler text.
void CombinerForm::retranslateUi(QWidget*)
{
    gbGeneral->setTitle(tr("General"));
    lBlendMode->setText(tr("Blend Mode"));
    slOpacity->setText(tr("Opacity"));
    slFill->setText(tr("Fill Opacity"));
    lChannels->setText(tr("Channels"));
    gbBlendIf->setTitle(tr("Blend If"));
    lThisLayer->setText(tr("This Layer"));
    lUnderLayer->setText(tr("Underlying Layer"));
    for (QLabel* l : {vThisLayerMin, vThisLayerMax, vUnderLayerMin, vUnderLayerMax})
        l->setText(QStringLiteral("255 / 255"));
}

// Accepts a null layer: the form then shows Normal, full opacity and fill, no ticked channel and
// identity ranges.
CombinerUI::CombinerUI(Layer* layer, QWidget* parent)
    : BaseAutomationUI(parent), m_unedited(layer), m_channelLayer(layer),
      m_combiner(layer ? layer->Combiner().get() : nullptr), m_filter(layer ? layer->CombinerFilter().get() : nullptr),
      m_layerId(layer ? layer->Id() : 0)
{
    m_form.setupUi(this);
    const bool group = layer && layer->Kind() == Layer::GroupKind;
    // Without a combiner of its own, a group is shown as PassThrough and any other layer as
    // Normal.
    const int mode = m_combiner ? m_combiner->Mode() : (group ? kPassThrough : kNormal);
    FillBlendModeCombo(m_form.cbBlendMode, group, false, mode);
    // Only the display is rounded. A stored opacity of 0.504 shows as 50 and stays 0.504 until the
    // slider reports a change.
    m_form.slOpacity->setValue(percentOf(m_combiner ? m_combiner->Opacity() : 1.0f, m_form.slOpacity->maximum()));
    m_form.slFill->setValue(percentOf(m_combiner ? m_combiner->FillOpacity() : 1.0f, m_form.slFill->maximum()));
    const uint32_t mask = layer ? layer->Channels().bits() : 0;
    // A first guess that box k stands for channel id k + 2, which fits R, G and B at ids 2 to 4.
    // The document isn't known yet; start sets the ticks again by its real channels.
    for (int k = 0; k < 4; ++k)
        m_form.checkBoxCh[k]->setChecked(mask & (1u << (k + 2)));
    const BlendIfRange identity;
    const BlendIfRange& thisLayer = m_filter ? m_filter->ThisLayer : identity;
    const BlendIfRange& underlying = m_filter ? m_filter->UnderlyingLayer : identity;
    m_form.slThisLayer->setValues(handlesOf(thisLayer));
    m_form.slUnderLayer->setValues(handlesOf(underlying));
    showRangeValues(thisLayer, m_form.vThisLayerMin, m_form.vThisLayerMax);
    showRangeValues(underlying, m_form.vUnderLayerMin, m_form.vUnderLayerMax);
    // Connected after the controls are filled, so signals sent while the initial values are loaded
    // find no slot. The check boxes are connected in start, once they have a channel id.
    connect(m_form.cbBlendMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &CombinerUI::OnBlendModeChanged);
    connect(m_form.slOpacity, &GUI::Param::valueChanged, this, &CombinerUI::OnOpacityChanged);
    connect(m_form.slFill, &GUI::Param::valueChanged, this, &CombinerUI::OnFillChanged);
    connect(m_form.slThisLayer, &GUI::RangeGradientSlider::defferedValueChanged, this,
            &CombinerUI::OnCombinerFilterChanged);
    connect(m_form.slUnderLayer, &GUI::RangeGradientSlider::defferedValueChanged, this,
            &CombinerUI::OnCombinerFilterChanged);
}

CombinerUI::~CombinerUI() = default;

// A handle pair that stands together shows one number, a split pair both: 40 and 40 give "40", 40
// and 60 give "40 / 60".
void CombinerUI::showRangeValues(const BlendIfRange& r, QLabel* min, QLabel* max)
{
    min->setText(r.MinBeg == r.MinEnd ? QStringLiteral("%1").arg(r.MinBeg)
                                      : QStringLiteral("%1 / %2").arg(r.MinBeg).arg(r.MinEnd));
    max->setText(r.MaxBeg == r.MaxEnd ? QStringLiteral("%1").arg(r.MaxBeg)
                                      : QStringLiteral("%1 / %2").arg(r.MaxBeg).arg(r.MaxEnd));
}

void CombinerUI::start(WorkSpace* ws)
{
    // Stored before the null test, so a null workspace also makes editing() false and turns the
    // slots into no-ops.
    m_ws = ws;
    if (!ws)
        return;
    const DocumentData::ptr_t& doc = ws->GetDocument();
    const uint32_t set = doc ? doc->Channels().bits() : 0;
    const uint32_t mask = m_unedited ? m_unedited->Channels().bits() : 0;
    int box = 0;
    // Hands the boxes out in id order to the channels the document has. An RGB document with bits
    // 2, 3 and 4 (0x1C) fills three boxes with R, G and B, and the fourth is hidden below.
    for (int id = 1; id <= 11 && box < 4; ++id) {
        if (!(set & (1u << id)))
            continue;
        QCheckBox* b = m_form.checkBoxCh[box++];
        // After an earlier start the box is already connected, and without the block this tick
        // would arrive in OnChannelsChanged as a user's edit.
        b->blockSignals(true);
        b->setChecked(mask & (1u << id));
        b->blockSignals(false);
        b->setText(QString::fromLatin1(channelCaption(id)));
        // OnChannelsChanged reads this id to find the bit to change, so it must be set before the
        // box can send a signal.
        b->setProperty("channelType", id);
        b->show();
        // A unique connection keeps a repeated start from connecting the slot twice, which would
        // run it twice per click.
        connect(b, &QCheckBox::stateChanged, this, &CombinerUI::OnChannelsChanged, Qt::UniqueConnection);
    }
    for (; box < 4; ++box)
        m_form.checkBoxCh[box]->hide();
    ws->BeginTransaction(QStringLiteral("Blend Property"), QString(), 18);
}

// The gate of all the slots: false before start, after the layer is found missing and once the
// transaction has ended.
bool CombinerUI::editing() const
{
    return m_ws && !m_lost && m_ws->IsInTransaction();
}

// Fetches the layer for writing on the first real edit and reuses it afterwards. On false there is
// nothing to write to and the transaction is already rolled back, so callers must return at once;
// m_lost keeps later slots and accept out.
bool CombinerUI::makeWritable()
{
    if (m_writable)
        return true;
    DocumentData::ptr_t& doc = m_ws->GetDocumentRW();
    Layer::ptr_t& slot = m_ws->EditLayer(doc, m_layerId, 2);
    if (!slot) {
        // The layer left the document: nothing to edit any more.
        m_lost = true;
        m_ws->RollbackTransaction();
        return false;
    }
    m_writable = slot.Detach();
    // Channel edits must build on each other. With 0x1C, unticking R gives 0x18 and then unticking
    // G gives 0x10; read from the unedited layer, the second step would give 0x14 and bring R
    // back.
    m_channelLayer = m_writable;
    return true;
}

// Makes the layer writable first, then its combiner, creating one if the layer has none.
// m_combiner then follows the writable object, so the slots compare with the latest edit rather
// than the initial state.
bool CombinerUI::editCombiner()
{
    if (m_writableCombiner)
        return true;
    if (!makeWritable())
        return false;
    Layer::CombinerPtr combiner = m_writable->Combiner();
    if (combiner) {
        m_writableCombiner = combiner.Detach();
        // Detach acts on the local handle, so the handle is set on the layer again to make sure
        // the layer holds the object being edited.
        m_writable->SetCombiner(combiner);
    } else {
        combiner = Layer::CombinerPtr(new LayerCombiner);
        m_writableCombiner = combiner.get();
        m_writable->SetCombiner(combiner);
    }
    m_combiner = m_writableCombiner;
    return true;
}

// Goes through editCombiner, so the layer is writable and has a combiner before its filter is
// touched. A filter with other holders is copied first; writing in place would change their ranges
// too.
bool CombinerUI::editCombinerFilter()
{
    if (m_writableFilter)
        return true;
    if (!editCombiner())
        return false;
    Layer::CombinerFilterPtr filter = m_writable->CombinerFilter();
    if (filter) {
        if (filter.useCount() > 2) { // shared beyond this local handle and the layer
            filter = Layer::CombinerFilterPtr(new LayerCombinerFilter(*filter));
            m_writable->SetCombinerFilter(filter);
        }
    } else {
        filter = Layer::CombinerFilterPtr(new LayerCombinerFilter);
        m_writable->SetCombinerFilter(filter);
    }
    // The raw pointer outlives the local handle and relies on the layer's handle to keep the
    // filter alive.
    m_writableFilter = filter.get();
    m_filter = m_writableFilter;
    return true;
}

void CombinerUI::OnBlendModeChanged(int index)
{
    if (index < 0 || !editing())
        return;
    const int mode = m_form.cbBlendMode->itemData(index, Qt::UserRole).toInt();
    // Taken before editCombiner, which points m_combiner at the object SetMode changes; the old
    // mode is still needed for the invalidation code.
    const int current = m_combiner ? m_combiner->Mode() : kNormal;
    if (mode == current || !editCombiner())
        return;
    m_writableCombiner->SetMode(mode);
    // Entering or leaving PassThrough gives -4, entering or leaving Dissolve -3, any other change
    // -2. The PassThrough test comes first, so PassThrough to Dissolve gives -4, while Normal to
    // Multiply gives -2.
    const int code = (mode == kPassThrough) != (current == kPassThrough) ? -4
                     : (mode == kDissolve) != (current == kDissolve)     ? -3
                                                                         : -2;
    m_ws->InvalidateComposite(m_layerId, code);
    m_ws->ApplyChanges(128);
}

void CombinerUI::OnOpacityChanged(int value)
{
    if (!editing())
        return;
    const float v = std::clamp(float(value) / float(m_form.slOpacity->maximum()), 0.0f, 1.0f);
    const float current = m_combiner ? m_combiner->Opacity() : 1.0f;
    // The tolerance absorbs float noise but is far below one slider step of 0.01. Testing before
    // editCombiner means an unchanged value never makes the layer writable.
    if (std::fabs(v - current) <= 1e-6f || !editCombiner())
        return;
    m_writableCombiner->SetOpacity(v);
    m_ws->InvalidateCompositeChannels(m_layerId, m_writableCombiner->Mode() == kDissolve ? -3 : -2,
                                      DataStorage::ChannelSet(0x2000u));
    m_ws->ApplyChanges(128);
}

void CombinerUI::OnFillChanged(int value)
{
    if (!editing())
        return;
    const float v = std::clamp(float(value) / float(m_form.slFill->maximum()), 0.0f, 1.0f);
    const float current = m_combiner ? m_combiner->FillOpacity() : 1.0f;
    if (std::fabs(v - current) <= 1e-6f || !editCombiner())
        return;
    m_writableCombiner->SetFillOpacity(v);
    // Unlike opacity, a fill change uses the same code, -4, whatever the blend mode.
    m_ws->InvalidateComposite(m_layerId, -4);
    m_ws->ApplyChanges(128);
}

void CombinerUI::OnChannelsChanged()
{
    // One slot serves all four boxes and finds its box through sender(), so a direct call, which
    // has no sender, does nothing.
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (!editing() || !box)
        return;
    const uint32_t bit = 1u << box->property("channelType").toInt();
    const uint32_t old = m_channelLayer ? m_channelLayer->Channels().bits() : 0;
    const uint32_t mask = box->checkState() == Qt::Checked ? (old | bit) : (old & ~bit);
    if (mask == old || !makeWritable())
        return;
    m_writable->SetChannels(DataStorage::ChannelSet(mask));
    const LayerCombiner* before = m_unedited ? m_unedited->Combiner().get() : nullptr;
    m_ws->InvalidateCompositeChannels(m_layerId, before && before->Mode() == kDissolve ? -3 : -2,
                                      DataStorage::ChannelSet(bit));
    m_ws->ApplyChanges(192);
}

void CombinerUI::OnCombinerFilterChanged()
{
    auto* slider = qobject_cast<GUI::RangeGradientSlider*>(sender());
    if (!editing() || !slider)
        return;
    // Any name other than slThisLayer is taken as the underlying layer's slider, so renaming the
    // widget in setupUi would send its edits to the wrong range.
    const bool thisLayer = slider->objectName() == QLatin1String("slThisLayer");
    const BlendIfRange identity;
    const BlendIfRange old = m_filter ? (thisLayer ? m_filter->ThisLayer : m_filter->UnderlyingLayer) : identity;
    // Rounds to the nearest byte, so values from handlesOf return unchanged: 128 / 255 times 255
    // plus 0.5 truncates to 128. The clamp keeps the cast to uint8_t from wrapping.
    auto byte = [&](int k) { return uint8_t(std::clamp(int(slider->value(k) * 255.0f + 0.5f), 0, 255)); };
    BlendIfRange r;
    r.MinBeg = byte(0), r.MinEnd = byte(1), r.MaxBeg = byte(2), r.MaxEnd = byte(3);
    // Enforces MinBeg <= MinEnd <= MaxBeg <= MaxEnd from the top down, each bound settled before
    // it limits the next. 40, 200, 180, 150 becomes 40, 150, 150, 150; in the opposite order
    // MinEnd would stop at 180, above the final MaxBeg of 150.
    r.MaxBeg = std::min(r.MaxBeg, r.MaxEnd);
    r.MinEnd = std::min(r.MinEnd, r.MaxBeg);
    r.MinBeg = std::min(r.MinBeg, r.MinEnd);
    // The labels are refreshed before the equality test, so they show the ordered bytes even when
    // nothing is stored.
    showRangeValues(r, thisLayer ? m_form.vThisLayerMin : m_form.vUnderLayerMin,
                    thisLayer ? m_form.vThisLayerMax : m_form.vUnderLayerMax);
    if (r == old || !editCombinerFilter())
        return;
    (thisLayer ? m_writableFilter->ThisLayer : m_writableFilter->UnderlyingLayer) = r;
    m_ws->InvalidateComposite(m_layerId, -3);
    m_ws->ApplyChanges(128);
}

// Ends the edit. Cancelling, or accepting with no difference found, rolls back, so an untouched
// form leaves no transaction behind. Without an open transaction there is nothing to end.
void CombinerUI::accept(bool ok)
{
    if (!m_ws || m_lost || !m_ws->IsInTransaction())
        return;
    bool channels = false, combiner = false, filter = false, removed = false;
    if (m_writable) {
        // Compares end states, not clicks: unticking R and ticking it again returns to the same
        // bits and counts as no change.
        channels = m_unedited->Channels().bits() != m_writable->Channels().bits();
        const LayerCombiner* before = m_unedited->Combiner().get();
        combiner = m_writableCombiner && (!before || !before->IsEqual(*m_writableCombiner));
        // An identity filter is dropped before the comparison below, so handles dragged out and
        // back on a layer that had no filter don't count as a filter change.
        if (m_writableFilter && m_writableFilter->isIdentity()) {
            m_writableFilter = nullptr;
            m_writable->SetCombinerFilter({});
        }
        const LayerCombinerFilter* oldFilter = m_unedited->CombinerFilter().get();
        if (!oldFilter || oldFilter->isIdentity()) {
            filter = m_writableFilter != nullptr;
        } else if (m_writableFilter) {
            filter = !oldFilter->IsEqual(*m_writableFilter);
        } else {
            filter = removed = true;
        }
    }
    if (!ok || !(channels || combiner || filter)) {
        m_ws->RollbackTransaction();
        return;
    }
    if (IsRecording()) {
        SettingsMap store;
        SettingsGroupRW root(&store, QString());
        if (combiner)
            m_writableCombiner->WriteParams(root);
        if (channels) {
            SettingsGroupRW group(root, QStringLiteral("BlendChannels"));
            // The mask keeps bits 1 to 12; bit 0 and bits from 13 up stay out of the recorded
            // command.
            DataStorage::writeChannelSet(DataStorage::ChannelSet(m_writable->Channels().bits() & 0x1ffeu), group);
        }
        if (filter) {
            if (m_writableFilter) {
                m_writableFilter->WriteParams(root);
            } else if (removed) {
                SettingsGroupRW group(root, QStringLiteral("CombinerFilter"));
                group.setValue(QStringLiteral("remove"), QVariant(true));
            }
        }
        // Sent while the transaction is still open. root and store are locals of this block, so a
        // receiver has to use them during the emit and must not keep the pointer.
        emit WriteCommand("SetLayerBlendParams", m_ws, &root);
    }
    m_ws->CommitTransaction();
}

// An owner that is not a Layer casts to null, which the constructor accepts. The widget is created
// without a parent, so the caller has to take charge of its lifetime.
BaseAutomationUI* LayerCombiner::CreateUI(Scriptable* owner)
{
    return new CombinerUI(qobject_cast<Layer*>(owner), nullptr);
}

} // namespace Pelor::Document
