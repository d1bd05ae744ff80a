/*
 * Builds the option panels of the layer effects and carries their edits into the document. Each
 * panel constructor lays out its rows between beginForm and endForm, and a row ties a widget to
 * one field of the effect's record twice: a binding that shows the field, and a signal handler
 * that writes it through ChangeParams. start opens a workspace transaction and fills the widgets.
 * The first real change makes the layer writable, and later ones go to that same version. accept
 * then commits the transaction or rolls it back, judged against the effect held since
 * construction.
 */
#include "document/effects/EffectPanels.h"

#include "app/SignalsBlocker.h"
#include "app/Units.h"
#include "document/DocumentData.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "document/combiner/BlendModeCombo.h"
#include "document/effects/ColorOverlay.h"
#include "document/effects/ColorStroke.h"
#include "document/effects/DropShadow.h"
#include "document/effects/Emboss.h"
#include "document/effects/InnerGlow.h"
#include "document/effects/InnerShadow.h"
#include "document/effects/OuterGlow.h"
#include "document/effects/Satin.h"
#include "document/workspace/WorkSpace.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/ColorWidget.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/PelorAngleParam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

// Names of this file, apart from those of the files it is compiled with.
namespace EffectPanelsDetail {
namespace {

// Stands in for the mode of a record without a combiner, and is handed to the mode combos when
// they are filled. Both uses must agree, or such a record would show one mode and be compared as
// another.
constexpr int kPanelNormalMode = 2;
// The change word the panels hand to the workspace.
constexpr int kEffectChanges = 0x400000;

// Rounds halves away from zero: an opacity of 0.125 with maximum 100 gives 12.5 and shows as 13.
// Rounding also brings back percentages that a float holds slightly too low; 0.29 is stored as a
// hair under 0.29, and truncation alone would show 28.
int roundPercentOf(double v, int maximum)
{
    const double x = v * maximum;
    return int(x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5));
}

// A record may have no combiner. It then reads as normal mode, so choosing normal for it counts as
// no change and creates no combiner.
int modeOf(const LayerCombiner::ptr_t& c)
{
    return c ? c->Mode() : kPanelNormalMode;
}

// A missing combiner reads as full opacity, the counterpart of modeOf.
float opacityOf(const LayerCombiner::ptr_t& c)
{
    return c ? c->Opacity() : 1.0f;
}

// The combiner for writing: detached from the versions that share it, or a
// new one when the record has none.
LayerCombiner* writableCombiner(LayerCombiner::ptr_t& c)
{
    // The new combiner is stored in the record before its pointer is returned, so the record owns
    // it and the caller must not delete it.
    if (!c) {
        c = LayerCombiner::ptr_t(new LayerCombiner);
        return c.get();
    }
    return c.Detach();
}

// When no item carries the data, findData gives -1 and the combo shows no selection. The combo
// handlers ignore a negative index, so an unknown stored value is left alone until the user picks
// an item.
void selectData(QComboBox* combo, int data)
{
    combo->setCurrentIndex(combo->findData(data, Qt::UserRole));
}

QString px()
{
    return unitShortName(QStringLiteral("px"));
}

// The cast is unchecked: E must be the class of the edited effect or a base of it. That holds as
// long as each CreateUI asks for the panel written for its own class, since the rows reach their
// fields through here.
template <class E>
typename E::EffectParams& recordOf(LayerEffect& e)
{
    return static_cast<E&>(e).params;
}

// The default record of a single effect: a fresh one, with a new combiner.
template <class E>
void useFreshDefaults(std::function<bool(const LayerEffect&)>& holds, std::function<void(LayerEffect&)>& assign)
{
    // Compares with a record built for this call, so no default values are kept in the panel. An
    // effect of another class never counts as holding the defaults, and the assignment below
    // leaves it untouched.
    holds = [](const LayerEffect& e) {
        const auto* effect = qobject_cast<const E*>(&e);
        return effect && effect->params.IsEqual(typename E::EffectParams());
    };
    assign = [](LayerEffect& e) {
        if (auto* effect = qobject_cast<E*>(&e))
            effect->params = typename E::EffectParams();
    };
}

} // namespace
} // namespace EffectPanelsDetail

using namespace EffectPanelsDetail;

// Finds the effect by identity, not by equal parameters, because a layer can hold two effects with
// the same settings. Gives -1 for a null argument or an effect that is not in this layer's list.
int EffectIndexIn(const Layer* layer, const LayerEffect* effect)
{
    if (!layer || !effect)
        return -1;
    const auto& list = layer->Effects();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == effect)
            return int(i);
    return -1;
}

// Takes hold of the effect as it stands before any edit; accept compares with it, and
// CurrentEffect returns it until the first write. With no layer or an index out of range it stays
// empty, and editing() then refuses all changes.
EffectPanel::EffectPanel(Layer* layer, int index, const char* context, QWidget* parent)
    : BaseAutomationUI(parent), m_unedited(layer), m_layerId(layer ? layer->Id() : 0), m_index(index),
      m_context(context)
{
    if (layer && index >= 0 && size_t(index) < layer->Effects().size())
        m_uneditedEffect = layer->Effects()[size_t(index)];
    m_keptContour.Reset();
}

EffectPanel::~EffectPanel() = default;

// Looks the text up in the panel's own translation context, so the same word can be translated
// differently in two panels.
QString EffectPanel::caption(const char* text) const
{
    return QCoreApplication::translate(m_context, text);
}

// Must run before any row is added, because it creates the group box that parents the row widgets
// and the layout they go into. The title is translated here, the group name is used as it stands.
void EffectPanel::beginForm(const char* groupName, const char* title, int width, int height)
{
    // A name set earlier is kept; otherwise the translation context doubles as the object name.
    if (objectName().isEmpty())
        setObjectName(QString::fromLatin1(m_context));
    setMinimumWidth(220);
    resize(width, height);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(4);
    outer->setContentsMargins(0, 4, 0, 4);
    m_group = new QGroupBox(this);
    m_group->setObjectName(QString::fromLatin1(groupName));
    m_group->setFlat(true);
    m_group->setMinimumWidth(220);
    m_group->setTitle(caption(title));
    m_rows = new QVBoxLayout(m_group);
    m_rows->setSpacing(4);
    m_rows->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(m_group);
}

// Closes the form with a separator line and the "Default" button, placed below the group box
// rather than in it. The button does nothing until the constructor has also set the two default
// functions.
void EffectPanel::endForm()
{
    // The cast relies on beginForm having installed a QVBoxLayout on this widget.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(Style::isModernStyle() ? QFrame::Plain : QFrame::Sunken);
    outer->addWidget(line);
    auto* row = new QHBoxLayout;
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_default = new QPushButton(caption("Default"), this);
    m_default->setObjectName(QStringLiteral("btnDefault"));
    row->addWidget(m_default);
    outer->addLayout(row);
    outer->addStretch(1);
    connect(m_default, &QPushButton::clicked, this, &EffectPanel::OnDefaultPressed);
}

// The stretch of 1 gives the widget the width that the label leaves over.
void EffectPanel::rowWithLabel(const char* text, QWidget* widget)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(caption(text), m_group);
    row->addWidget(label);
    row->addWidget(widget, 1);
    m_rows->addLayout(row);
}

// Bindings run in the order they were added, with the signals of the bound widgets blocked. A show
// function should therefore set its own widget only; one that touches another widget has to
// silence that one itself, as the emboss direction does.
void EffectPanel::bind(QWidget* widget, std::function<void(LayerEffect&)> show)
{
    m_bindings.push_back({widget, std::move(show)});
}

// Shows and edits the mode of the combiner that the accessor points at. The accessor returns the
// address of the record's pointer, not the combiner, so that writableCombiner can replace or
// create it.
QComboBox* EffectPanel::addModeRow(const char* name, const char* text, CombinerOf of)
{
    auto* combo = new QComboBox(m_group);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FillBlendModeCombo(combo, false, true, kPanelNormalMode);
    rowWithLabel(text, combo);
    bind(combo, [combo, of](LayerEffect& e) { selectData(combo, modeOf(*of(e))); });
    // Connected after the combo is filled, so the filling does not reach the handler. The index is
    // -1 when the selection is cleared, which is not a choice of the user.
    connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, combo, of](int index) {
        if (index < 0)
            return;
        const int mode = combo->itemData(index, Qt::UserRole).toInt();
        // The accessors take a non-const effect and serve reading and writing alike, hence the
        // cast. This function must only compare: it runs on the shared version, before anything is
        // detached.
        ChangeParams([&](const LayerEffect& e) { return modeOf(*of(const_cast<LayerEffect&>(e))) == mode; },
                     [&](LayerEffect& e) { writableCombiner(*of(e))->SetMode(mode); });
    });
    return combo;
}

// Shows an opacity of 0..1 as a percentage. wholePercent decides how finely a stored value is
// compared with the slider: in whole percents, or exactly.
GUI::Param* EffectPanel::addOpacityRow(const char* name, const char* text, CombinerOf of, bool wholePercent)
{
    auto* slider = new GUI::Param(m_group);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setText(caption(text));
    slider->setRange(0, 100);
    slider->setSuffix(QStringLiteral("%"));
    m_rows->addWidget(slider);
    bind(slider, [slider, of](LayerEffect& e) {
        slider->setValue(roundPercentOf(opacityOf(*of(e)), slider->maximum()));
    });
    connect(slider, &GUI::Param::valueChanged, this, [this, slider, of, wholePercent](int value) {
        const float o = std::clamp(float(value) / float(slider->maximum()), 0.0f, 1.0f);
        ChangeParams(
            [&](const LayerEffect& e) {
                // With a stored 0.404 and a slider value of 40, the whole-percent test gives 40 ==
                // 40 and leaves the record as it is, while the exact test finds 0.404 different
                // from 0.4 and writes 0.4.
                const float held = opacityOf(*of(const_cast<LayerEffect&>(e)));
                return wholePercent ? roundPercentOf(held, 100) == value : held == o;
            },
            [&](LayerEffect& e) { writableCombiner(*of(e))->SetOpacity(wholePercent ? float(value) / 100.0f : o); });
    });
    return slider;
}

// With inRow the swatch sits in the header of that slider and the text is not used; otherwise it
// gets a labelled row of its own. The slider must therefore be created before its swatch.
GUI::ColorWidget* EffectPanel::addColorRow(const char* name, const char* text, ColorOf of, GUI::Param* inRow)
{
    auto* swatch = new GUI::ColorWidget(m_group);
    swatch->setObjectName(QString::fromLatin1(name));
    swatch->setMinimumSize(48, inRow ? 20 : 22);
    swatch->setCursor(Qt::PointingHandCursor);
    swatch->setStatusTip(caption("ComponentCurrentColor_HINT"));
    // A single left click opens the dialog; a right click keeps the colour.
    swatch->clickMode = 0;
    swatch->clearable = false;
    GUI::SwatchFrame frame;
    frame.color = Style::extendedColor(Style::SpinBoxFrameColor, QColor(0, 0, 0));
    // A fully transparent frame colour means the style draws no frame, so no width is reserved for
    // it.
    frame.width = frame.color.alpha() == 0 ? 0 : 2;
    frame.radius = 5;
    frame.shaded = false;
    frame.innerBorder = true;
    swatch->setFrame(frame);
    if (inRow) {
        inRow->headerLayout()->insertWidget(2, swatch);
        inRow->headerLayout()->setSpacing(6);
    } else {
        rowWithLabel(text, swatch);
    }
    bind(swatch, [swatch, of](LayerEffect& e) { swatch->setColor(*of(e)); });
    connect(swatch, &GUI::ColorWidget::colorChanged, this, [this, of](const DataStorage::ColorExchange& c) {
        ChangeParams([&](const LayerEffect& e) { return of(const_cast<LayerEffect&>(e))->isEqual(c, false); },
                     [&](LayerEffect& e) { *of(e) = c; });
    });
    return swatch;
}

// The slider's range is what limits a value written here; the handler stores what it receives
// without clamping. A middle above 0 selects the non-linear scale, as for the shadow distances
// with 0..3000 and a middle of 50.
GUI::Param* EffectPanel::addIntRow(const char* name, const char* text, int min, int max, const QString& suffix,
                                   IntOf of, int middle)
{
    auto* slider = new GUI::Param(m_group);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setText(caption(text));
    if (middle > 0)
        slider->setNonLinearRange(min, max, middle);
    else
        slider->setRange(min, max);
    slider->setSuffix(suffix);
    m_rows->addWidget(slider);
    bind(slider, [slider, of](LayerEffect& e) { slider->setValue(*of(e)); });
    connect(slider, &GUI::Param::valueChanged, this, [this, of](int value) {
        ChangeParams([&](const LayerEffect& e) { return *of(const_cast<LayerEffect&>(e)) == value; },
                     [&](LayerEffect& e) { *of(e) = value; });
    });
    return slider;
}

// The angle is stored as the whole number that the widget reports, over the full circle and not
// mirrored.
PelorAngleParam* EffectPanel::addAngleRow(const char* name, IntOf of)
{
    auto* angle = new PelorAngleParam(m_group);
    angle->setObjectName(QString::fromLatin1(name));
    angle->setText(caption("Angle"));
    angle->setFrameShadow(QFrame::Raised);
    angle->setHalfCircle(false);
    angle->setInverted(false);
    angle->setMinimum(0); // 0 .. 360
    m_rows->addWidget(angle);
    bind(angle, [angle, of](LayerEffect& e) { angle->setValue(*of(e)); });
    connect(angle, &PelorAngleParam::valueChanged, this, [this, of](int value) {
        ChangeParams([&](const LayerEffect& e) { return *of(const_cast<LayerEffect&>(e)) == value; },
                     [&](LayerEffect& e) { *of(e) = value; });
    });
    return angle;
}

QCheckBox* EffectPanel::addCheckRow(const char* name, const char* text, BoolOf of)
{
    auto* box = new QCheckBox(caption(text), m_group);
    box->setObjectName(QString::fromLatin1(name));
    m_rows->addWidget(box);
    bind(box, [box, of](LayerEffect& e) { box->setChecked(*of(e)); });
    connect(box, &QCheckBox::toggled, this, [this, of](bool on) {
        ChangeParams([&](const LayerEffect& e) { return *of(const_cast<LayerEffect&>(e)) == on; },
                     [&](LayerEffect& e) { *of(e) = on; });
    });
    return box;
}

// The stored value is the item's position in the list, so the order of the items is part of the
// stored format: with Inner, Center, Outer, the choice of Outer writes 2. Reordering the list
// would change the meaning of existing records.
QComboBox* EffectPanel::addChoiceRow(const char* name, const char* text, const char* context,
                                     const std::vector<const char*>& items, IntOf of)
{
    auto* combo = new QComboBox(m_group);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    {
        const SignalsBlocker quiet(combo);
        for (size_t i = 0; i < items.size(); ++i)
            combo->addItem(QCoreApplication::translate(context, items[i]), int(i));
    }
    rowWithLabel(text, combo);
    // A negative stored value shows as the first item. One beyond the end of the list matches
    // nothing and leaves the combo without a selection; neither is written back just by being
    // shown.
    bind(combo, [combo, of](LayerEffect& e) { selectData(combo, std::max(0, *of(e))); });
    connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, combo, of](int index) {
        if (index < 0)
            return;
        const int value = combo->itemData(index, Qt::UserRole).toInt();
        ChangeParams([&](const LayerEffect& e) { return *of(const_cast<LayerEffect&>(e)) == value; },
                     [&](LayerEffect& e) { *of(e) = value; });
    });
    return combo;
}

// Adds the contour choice, the antialias box and, if asked, the noise slider, which all edit the
// same contour. It also remembers the accessor, from which start learns that this panel has a
// contour to keep.
QComboBox* EffectPanel::addContourRows(ContourOf of, bool withNoise)
{
    m_contourOf = of;
    auto* combo = new QComboBox(m_group);
    combo->setObjectName(QStringLiteral("cbContour"));
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FillContourCombo(combo);
    rowWithLabel("Contour", combo);
    // A contour whose name is no preset gives -1, which is the data of the "Custom" item, so it
    // shows as "Custom" rather than as an empty combo.
    bind(combo, [combo, of](LayerEffect& e) { selectData(combo, FindContourPreset(of(e)->name)); });
    connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, combo, of](int index) {
        if (index < 0)
            return;
        const int preset = combo->itemData(index, Qt::UserRole).toInt();
        ChangeParams(
            [&](const LayerEffect& e) {
                // Names are compared by their base, so a contour named "a=b" counts as preset "b".
                // For the data -1 the preset name is "Custom", so the same comparison covers that
                // item too.
                return ContourBaseName(of(const_cast<LayerEffect&>(e))->name) == ContourPresetName(preset);
            },
            [&](LayerEffect& e) {
                // Choosing "Custom" brings back the curve the effect had when the panel started,
                // so trying out presets does not lose a hand-made curve. Either way the antialias
                // flag and the noise stay as they are.
                if (preset < 0)
                    of(e)->AssignCurve(m_keptContour);
                else
                    of(e)->SetPreset(preset);
            });
    });
    auto* antialias = new QCheckBox(caption("Anti-aliased"), m_group);
    antialias->setObjectName(QStringLiteral("chkAntialias"));
    antialias->hide();
    m_rows->addWidget(antialias);
    bind(antialias, [antialias, of](LayerEffect& e) { antialias->setChecked(of(e)->antialias); });
    connect(antialias, &QCheckBox::toggled, this, [this, of](bool on) {
        ChangeParams([&](const LayerEffect& e) { return of(const_cast<LayerEffect&>(e))->antialias == on; },
                     [&](LayerEffect& e) { of(e)->antialias = on; });
    });
    if (withNoise)
        addIntRow("slNoise", "Noise", 0, 100, QStringLiteral("%"), [of](LayerEffect& e) { return &of(e)->noise; });
    return combo;
}

// Gives the effect as it stands now, for reading, or null when it is gone. Before the first write
// that is the one held since construction.
const LayerEffect* EffectPanel::CurrentEffect() const
{
    if (!m_writable)
        return m_uneditedEffect.get();
    // After the first write the effect is looked up by layer id and index on each call rather than
    // kept as a pointer, because detaching can put another object in its place.
    const DocumentData::ptr_t& doc = m_ws ? m_ws->GetDocument() : DocumentData::ptr_t();
    const Layer* layer = doc ? doc->FindLayer(m_layerId).get() : nullptr;
    if (!layer || m_index < 0 || size_t(m_index) >= layer->Effects().size())
        return nullptr;
    return layer->Effects()[size_t(m_index)].get();
}

// Expected once the panel is fully built, since it runs the bindings. The transaction is opened
// even when there is no effect to show; accept then rolls it back.
void EffectPanel::start(WorkSpace* ws)
{
    m_ws = ws;
    if (!ws)
        return;
    ws->BeginTransaction(QStringLiteral("Layer Effect Options"), QString(), 18);
    if (!m_uneditedEffect)
        return;
    // Taken before any edit is possible, so this is the curve that "Custom" returns to. Panels
    // without contour rows have no accessor and skip it.
    if (m_contourOf)
        m_keptContour = *m_contourOf(*m_uneditedEffect);
    // Lets a panel adapt itself to the effect before its values are shown; the emboss panel sets
    // its title here.
    Started(*m_uneditedEffect);
    ParamsToUI(*m_uneditedEffect);
}

// The gate for all edits. m_lost stays set once the effect has vanished, so later signals from the
// widgets cannot start writing again.
bool EffectPanel::editing() const
{
    return m_ws && !m_lost && m_uneditedEffect && m_ws->IsInTransaction();
}

// Gives the effect for writing, or null after ending the transaction. The first call detaches the
// layer; later calls find m_writable set and go straight to the effect. Call it only when a change
// is certain, because from then on accept has an edited version to compare.
LayerEffect* EffectPanel::writableEffect()
{
    if (!m_writable) {
        // A layer that left the document, or no longer holds an effect at
        // the index, has nothing left to edit: the transaction ends.
        DocumentData::ptr_t& doc = m_ws->GetDocumentRW();
        // Checked before the layer is opened for editing, as the document may have changed since
        // the panel was built.
        const Layer* present = doc ? doc->FindLayer(m_layerId).get() : nullptr;
        if (!present || m_index < 0 || size_t(m_index) >= present->Effects().size()) {
            m_lost = true;
            m_ws->RollbackTransaction();
            return nullptr;
        }
        Layer::ptr_t& slot = m_ws->EditLayer(doc, m_layerId, 2);
        if (!slot) {
            m_lost = true;
            m_ws->RollbackTransaction();
            return nullptr;
        }
        slot.Detach();
        // Set only after the layer has been detached: from here on CurrentEffect reads the
        // document instead of the unedited effect.
        m_writable = true;
    }
    // Fetched anew for each change, so the pointer is good for this change only and should not be
    // stored. A null ends the edit just as a missing layer does.
    LayerEffect* effect = m_ws->GetEffectRW(m_layerId, m_index);
    if (!effect) {
        m_lost = true;
        m_ws->RollbackTransaction();
    }
    return effect;
}

// The common path of the row handlers. The unchanged test runs first on the readable version, so a
// signal that brings the value already held copies nothing and causes no redraw. Returns true only
// when the record was written.
bool EffectPanel::ChangeParams(const std::function<bool(const LayerEffect&)>& unchanged,
                               const std::function<void(LayerEffect&)>& set)
{
    if (!editing())
        return false;
    const LayerEffect* current = CurrentEffect();
    // When the effect can no longer be found, current is null and the test is skipped on purpose:
    // writableEffect then notices the loss and ends the transaction.
    if (current && unchanged(*current))
        return false;
    LayerEffect* effect = writableEffect();
    if (!effect)
        return false;
    set(*effect);
    // Follows the write, since the composite is rebuilt from the new values: first the outdated
    // part is marked, then the change is announced.
    m_ws->InvalidateComposite(m_layerId, m_index);
    m_ws->ApplyChanges(kEffectChanges);
    return true;
}

// Replaces the whole record in one step instead of row by row, so the view is updated once. A
// press while the effect already holds its defaults changes nothing.
void EffectPanel::OnDefaultPressed()
{
    if (!editing() || !m_holdsDefaults || !m_assignDefaults)
        return;
    const LayerEffect* current = CurrentEffect();
    if (current && m_holdsDefaults(*current))
        return;
    LayerEffect* effect = writableEffect();
    if (!effect)
        return;
    m_assignDefaults(*effect);
    // The widgets are set with their signals blocked, so showing the defaults does not come back
    // as a series of single edits.
    ParamsToUI(*effect);
    m_ws->InvalidateComposite(m_layerId, m_index);
    // The other changes apply theirs; so does this one, so that the view
    // follows a press of "Default" as it follows every other change.
    m_ws->ApplyChanges(kEffectChanges);
}

// Shows a record in all bound widgets. Without the blockers each setter could emit its change
// signal and run ChangeParams with a value that was only being displayed.
void EffectPanel::ParamsToUI(const LayerEffect& effect)
{
    std::vector<std::unique_ptr<SignalsBlocker>> quiet;
    quiet.reserve(m_bindings.size());
    // All widgets are silenced before the first one is set, and stay so until the function
    // returns, so setting one widget cannot set off the handler of another.
    for (const Binding& b : m_bindings)
        quiet.push_back(std::make_unique<SignalsBlocker>(b.widget));
    auto& shown = const_cast<LayerEffect&>(effect); // read only
    for (const Binding& b : m_bindings)
        b.show(shown);
}

// Ends the edit. If the effect was lost the transaction has already been rolled back, and nothing
// is left to do.
void EffectPanel::accept(bool ok)
{
    if (!m_ws || m_lost || !m_ws->IsInTransaction())
        return;
    // Without a write there is no edited version, so pressing OK in an untouched panel rolls back
    // and leaves no undo step.
    const LayerEffect* edited = m_writable ? CurrentEffect() : nullptr;
    // Compared by value: moving a size from 5 to 8 and back to 5 is no change, and is rolled back
    // like a cancel.
    if (ok && edited && m_uneditedEffect && !m_uneditedEffect->IsEqual(edited)) {
        // Sent while the transaction is still open, because edited points into the document that
        // the transaction is working on.
        SendCommand(edited, "SetLayerEffectParams", m_ws);
        m_ws->CommitTransaction();
        return;
    }
    m_ws->RollbackTransaction();
}

// --- The panels ---

DropShadowUI::DropShadowUI(Layer* layer, int index, QWidget* parent)
    : EffectPanel(layer, index, "DropShadowUIClass", parent)
{
    using P = DropShadow;
    // The rows appear in the order of these calls. The mode and opacity rows share one accessor
    // and so edit the same combiner, each leaving the other's value alone.
    beginForm("groupBox_DropShadow", "Drop Shadow", 250, 287);
    addModeRow("cbBlendMode", "Blend Mode", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    addColorRow("shadowColor", "Color", [](LayerEffect& e) { return &recordOf<P>(e).color; });
    addOpacityRow("slOpacity", "Opacity", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    // The upper limits here and for the size equal kEffectMaxDistance and kEffectMaxSize, to which
    // the mask passes clamp; a wider slider would offer values without effect.
    addIntRow("slDistance", "Distance", 0, 3000, px(), [](LayerEffect& e) { return &recordOf<P>(e).distance; }, 50);
    addAngleRow("slAngle", [](LayerEffect& e) { return &recordOf<P>(e).angle; });
    addIntRow("slSpread", "Spread", 0, 100, QString(), [](LayerEffect& e) { return &recordOf<P>(e).spread; });
    addIntRow("slSize", "Size", 0, 250, px(), [](LayerEffect& e) { return &recordOf<P>(e).size; });
    addContourRows([](LayerEffect& e) { return &recordOf<P>(e).contour; }, true);
    addCheckRow("chkKnocks", "Layer Knocks Out", [](LayerEffect& e) { return &recordOf<P>(e).layerKnocks; });
    endForm();
    useFreshDefaults<P>(m_holdsDefaults, m_assignDefaults);
}

InnerShadowUI::InnerShadowUI(Layer* layer, int index, QWidget* parent)
    : EffectPanel(layer, index, "InnerShadowUIClass", parent)
{
    using P = InnerShadow;
    beginForm("groupBox_DropShadow", "Inner Shadow", 250, 266);
    addModeRow("cbBlendMode", "Blend Mode", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    addColorRow("shadowColor", "Color", [](LayerEffect& e) { return &recordOf<P>(e).color; });
    addOpacityRow("slOpacity", "Opacity", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    addIntRow("slDistance", "Distance", 0, 3000, px(), [](LayerEffect& e) { return &recordOf<P>(e).distance; }, 50);
    addAngleRow("slAngle", [](LayerEffect& e) { return &recordOf<P>(e).angle; });
    // Choke takes the place of the spread of the outer effects: it shrinks the mask where spread
    // grows it. SpreadAndBlur refuses to work with both set, so a panel offers one of the two.
    addIntRow("slChoke", "Choke", 0, 100, QString(), [](LayerEffect& e) { return &recordOf<P>(e).choke; });
    addIntRow("slSize", "Size", 0, 250, px(), [](LayerEffect& e) { return &recordOf<P>(e).size; });
    addContourRows([](LayerEffect& e) { return &recordOf<P>(e).contour; }, true);
    endForm();
    useFreshDefaults<P>(m_holdsDefaults, m_assignDefaults);
}

OuterGlowUI::OuterGlowUI(Layer* layer, int index, QWidget* parent)
    : EffectPanel(layer, index, "OuterGlowUIClass", parent)
{
    using P = OuterGlow;
    beginForm("groupBox_DropShadow", "Outer Glow", 250, 249);
    addModeRow("cbBlendMode", "Blend Mode", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    addColorRow("glowColor", "Color", [](LayerEffect& e) { return &recordOf<P>(e).color; });
    addOpacityRow("slOpacity", "Opacity", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    const QString percent = QStringLiteral("%");
    addIntRow("slSpread", "Spread", 0, 100, percent, [](LayerEffect& e) { return &recordOf<P>(e).spread; });
    addIntRow("slSize", "Size", 0, 250, px(), [](LayerEffect& e) { return &recordOf<P>(e).size; });
    addContourRows([](LayerEffect& e) { return &recordOf<P>(e).contour; }, true);
    // Starts at 1: the contour pass sends mask values at or above the range to the end of the
    // table, and with 0 that would be the whole mask.
    addIntRow("slRange", "Range", 1, 100, percent, [](LayerEffect& e) { return &recordOf<P>(e).range; });
    endForm();
    useFreshDefaults<P>(m_holdsDefaults, m_assignDefaults);
}

InnerGlowUI::InnerGlowUI(Layer* layer, int index, QWidget* parent)
    : EffectPanel(layer, index, "InnerGlowUIClass", parent)
{
    using P = InnerGlow;
    beginForm("groupBox_DropShadow", "Inner Glow", 250, 249);
    addModeRow("cbBlendMode", "Blend Mode", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    addColorRow("glowColor", "Color", [](LayerEffect& e) { return &recordOf<P>(e).color; });
    addOpacityRow("slOpacity", "Opacity", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    const QString percent = QStringLiteral("%");
    // The counterpart of the outer glow's spread, with the same 0..100 percent of the size.
    addIntRow("slChoke", "Choke", 0, 100, percent, [](LayerEffect& e) { return &recordOf<P>(e).choke; });
    addIntRow("slSize", "Size", 0, 250, px(), [](LayerEffect& e) { return &recordOf<P>(e).size; });
    addContourRows([](LayerEffect& e) { return &recordOf<P>(e).contour; }, true);
    addIntRow("slRange", "Range", 1, 100, percent, [](LayerEffect& e) { return &recordOf<P>(e).range; });
    endForm();
    useFreshDefaults<P>(m_holdsDefaults, m_assignDefaults);
}

SatinUI::SatinUI(Layer* layer, int index, QWidget* parent) : EffectPanel(layer, index, "SatinUIClass", parent)
{
    using P = Satin;
    beginForm("groupBox_DropShadow", "Satin", 250, 253);
    // Widens the minimum of 220 that beginForm has set, so it has to come after that call.
    setMinimumWidth(250);
    addModeRow("cbBlendMode", "Blend Mode", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    addColorRow("satinColor", "Color", [](LayerEffect& e) { return &recordOf<P>(e).color; });
    addOpacityRow("slOpacity", "Opacity", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    // A short, linear range, unlike the distance of the shadows, so no middle is given.
    addIntRow("slDistance", "Distance", 0, 250, px(), [](LayerEffect& e) { return &recordOf<P>(e).distance; });
    addAngleRow("slAngle", [](LayerEffect& e) { return &recordOf<P>(e).angle; });
    addIntRow("slSize", "Size", 0, 250, px(), [](LayerEffect& e) { return &recordOf<P>(e).size; });
    // The contour is offered without its noise slider; a noise already in the record is kept, as
    // the curve choice does not touch it.
    addContourRows([](LayerEffect& e) { return &recordOf<P>(e).contour; }, false);
    addCheckRow("chkInvert", "Invert", [](LayerEffect& e) { return &recordOf<P>(e).invert; });
    endForm();
    useFreshDefaults<P>(m_holdsDefaults, m_assignDefaults);
}

ColorOverlayUI::ColorOverlayUI(Layer* layer, int index, QWidget* parent)
    : EffectPanel(layer, index, "ColorOverlayUIClass", parent)
{
    using P = ColorOverlay;
    // This effect has nothing but a combiner and a colour, so the form ends after three rows.
    beginForm("groupBox_DropShadow", "Color Overlay", 250, 130);
    addModeRow("cbBlendMode", "Blend Mode", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    addColorRow("overlayColor", "Color", [](LayerEffect& e) { return &recordOf<P>(e).color; });
    addOpacityRow("slOpacity", "Opacity", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    endForm();
    useFreshDefaults<P>(m_holdsDefaults, m_assignDefaults);
}

ColorStrokeUI::ColorStrokeUI(Layer* layer, int index, QWidget* parent)
    : EffectPanel(layer, index, "ColorStrokeUIClass", parent)
{
    using P = ColorStroke;
    beginForm("groupBox_DropShadow", "Color Stroke", 250, 200);
    addModeRow("cbBlendMode", "Blend Mode", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    addColorRow("satinColor", "Color", [](LayerEffect& e) { return &recordOf<P>(e).color; });
    addOpacityRow("slOpacity", "Opacity", [](LayerEffect& e) { return &recordOf<P>(e).combiner; });
    // The size starts at 1, as a stroke of width 0 would draw nothing.
    addIntRow("slSize", "Size", 1, 250, px(), [](LayerEffect& e) { return &recordOf<P>(e).size; });
    addIntRow("slSmooth", "Smooth", 0, 50, px(), [](LayerEffect& e) { return &recordOf<P>(e).smooth; });
    addChoiceRow("cbPosition", "Position", "StrokeEffect", {"Inner", "Center", "Outer"},
                 [](LayerEffect& e) { return &recordOf<P>(e).position; });
    endForm();
    useFreshDefaults<P>(m_holdsDefaults, m_assignDefaults);
}

// One panel for the emboss family, working on the record of the base class. Highlight and shadow
// each have a combiner and a colour of their own, so the mode, opacity and colour rows occur twice
// with different accessors.
EmbossUI::EmbossUI(Layer* layer, int index, QWidget* parent) : EffectPanel(layer, index, "EmbossUIClass", parent)
{
    using P = BaseEmboss;
    beginForm("groupBox", "Emboss", 250, 362);
    setMinimumWidth(250);
    auto highlight = [](LayerEffect& e) { return &recordOf<P>(e).highlightCombiner; };
    auto shadow = [](LayerEffect& e) { return &recordOf<P>(e).shadowCombiner; };
    addModeRow("cbBlendMode", "Highlight Mode", highlight);
    // Compared in whole percents, unlike the opacity rows of the other panels. The slider is kept
    // because the colour swatch goes into its header.
    GUI::Param* hl = addOpacityRow("slHighlightOpacity", "Highlight Opacity", highlight, true);
    addColorRow("highlightColor", "", [](LayerEffect& e) { return &recordOf<P>(e).highlightColor; }, hl);
    addModeRow("cbShadowMode", "Shadow Mode", shadow);
    GUI::Param* sh = addOpacityRow("slShadowOpacity", "Shadow Opacity", shadow, true);
    addColorRow("shadowColor", "", [](LayerEffect& e) { return &recordOf<P>(e).shadowColor; }, sh);

    auto* direction = new QHBoxLayout;
    direction->addWidget(new QLabel(caption("Direction"), GroupBox()));
    direction->addItem(new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_up = new QRadioButton(caption("Up"), GroupBox());
    m_up->setObjectName(QStringLiteral("btnUp"));
    m_up->setToolTip(caption("Layer appears to extrude"));
    m_up->setChecked(true);
    m_down = new QRadioButton(caption("Down"), GroupBox());
    m_down->setObjectName(QStringLiteral("btnDown"));
    m_down->setToolTip(caption("Layer appears to recede"));
    direction->addWidget(m_up);
    direction->addWidget(m_down);
    m_rows->addLayout(direction);
    QRadioButton* up = m_up;
    QRadioButton* down = m_down;
    // Only the "Up" button is registered, and it stands for the pair. ParamsToUI therefore does
    // not block "Down", which is why that is done here.
    bind(m_up, [up, down](LayerEffect& e) {
        const SignalsBlocker quiet(down);
        (recordOf<P>(e).isUp ? up : down)->setChecked(true);
    });
    // Serves both buttons by reading the state of "Up" alone: the buttons exclude each other, so
    // "Up" is already off when a click on "Down" arrives. A click on the button already chosen
    // finds the record equal and changes nothing.
    auto onUpDown = [this, up] {
        const bool isUp = up->isChecked();
        ChangeParams([&](const LayerEffect& e) { return recordOf<P>(const_cast<LayerEffect&>(e)).isUp == isUp; },
                     [&](LayerEffect& e) { recordOf<P>(e).isUp = isUp; });
    };
    // clicked comes from the user and not from setChecked; toggled would fire for both buttons at
    // every switch.
    connect(m_up, &QRadioButton::clicked, this, onUpDown);
    connect(m_down, &QRadioButton::clicked, this, onUpDown);

    addIntRow("slSmooth", "Smooth", 0, 50, px(), [](LayerEffect& e) { return &recordOf<P>(e).smooth; });
    addIntRow("slSize", "Size", 1, 250, px(), [](LayerEffect& e) { return &recordOf<P>(e).size; });
    addAngleRow("slAngle", [](LayerEffect& e) { return &recordOf<P>(e).angle; });
    addIntRow("slAltitude", "Altitude", 0, 90, QString(), [](LayerEffect& e) { return &recordOf<P>(e).altitude; });
    addIntRow("slDepth", "Depth", 1, 150, QStringLiteral("%"), [](LayerEffect& e) { return &recordOf<P>(e).depth; });
    addIntRow("slBorder", "Border", 1, 99, QString(), [](LayerEffect& e) { return &recordOf<P>(e).border; });
    QComboBox* position = addChoiceRow("cbPosition", "Position", "EmbossEffect", {"Bevel", "BaseEmboss", "Scarf"},
                                       [](LayerEffect& e) { return &recordOf<P>(e).position; });
    position->hide();
    QComboBox* contour = addContourRows([](LayerEffect& e) { return &recordOf<P>(e).contour; }, false);
    contour->hide();
    endForm();

    // The defaults are those of the edited effect's class, kept once so that
    // the combiners of a restored record stay shared with it.
    const auto* effect = layer && index >= 0 && size_t(index) < layer->Effects().size()
                             ? qobject_cast<const BaseEmboss*>(layer->Effects()[size_t(index)].get())
                             : nullptr;
    // A panel built without a usable effect falls back to a plain record. The two functions below
    // each hold a copy of it, so they do not depend on the effect object living on.
    const P::EffectParams defaults = effect ? effect->ResetToDefaults() : P::EffectParams();
    m_holdsDefaults = [defaults](const LayerEffect& e) {
        const auto* emboss = qobject_cast<const BaseEmboss*>(&e);
        return emboss && emboss->params.IsEqual(defaults);
    };
    m_assignDefaults = [defaults](LayerEffect& e) {
        if (auto* emboss = qobject_cast<BaseEmboss*>(&e))
            emboss->params = defaults;
    };
}

// Names the group after the kind of emboss that is being edited. Another type keeps the title
// "Emboss" from the constructor.
void EmbossUI::Started(const LayerEffect& effect)
{
    const char* title = nullptr;
    switch (effect.EffectType()) {
    case LayerEffect::EmbossType: title = "BaseEmboss"; break;
    case LayerEffect::BevelType: title = "Bevel"; break;
    case LayerEffect::ScarfType: title = "Scarf"; break;
    default: break;
    }
    if (title)
        GroupBox()->setTitle(QCoreApplication::translate("EmbossEffect", title));
}

// --- The effects' panels ---

namespace EffectPanelsDetail {

// Gives null when the owner is no layer or does not hold this very effect. Panel must be the one
// written for the effect's class, because its rows cast without a check. The panel is created
// without a parent, so the caller has to take ownership.
template <class Panel>
BaseAutomationUI* effectPanelFor(const LayerEffect* effect, Scriptable* owner)
{
    auto* layer = qobject_cast<Layer*>(owner);
    const int index = EffectIndexIn(layer, effect);
    if (index < 0)
        return nullptr;
    return new Panel(layer, index, nullptr);
}

} // namespace EffectPanelsDetail

BaseAutomationUI* DropShadow::CreateUI(Scriptable* owner)
{
    return effectPanelFor<DropShadowUI>(this, owner);
}

BaseAutomationUI* InnerShadow::CreateUI(Scriptable* owner)
{
    return effectPanelFor<InnerShadowUI>(this, owner);
}

BaseAutomationUI* OuterGlow::CreateUI(Scriptable* owner)
{
    return effectPanelFor<OuterGlowUI>(this, owner);
}

BaseAutomationUI* InnerGlow::CreateUI(Scriptable* owner)
{
    return effectPanelFor<InnerGlowUI>(this, owner);
}

BaseAutomationUI* Satin::CreateUI(Scriptable* owner)
{
    return effectPanelFor<SatinUI>(this, owner);
}

BaseAutomationUI* ColorOverlay::CreateUI(Scriptable* owner)
{
    return effectPanelFor<ColorOverlayUI>(this, owner);
}

BaseAutomationUI* ColorStroke::CreateUI(Scriptable* owner)
{
    return effectPanelFor<ColorStrokeUI>(this, owner);
}

// Classes derived from BaseEmboss get this panel too unless they override the method; the panel
// tells them apart by EffectType when it starts.
BaseAutomationUI* BaseEmboss::CreateUI(Scriptable* owner)
{
    return effectPanelFor<EmbossUI>(this, owner);
}

} // namespace Pelor::Document
