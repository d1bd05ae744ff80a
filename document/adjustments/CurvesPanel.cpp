/*
 * Runs the curves editor: it builds the form, holds the curves being edited in m_working, and
 * moves them between that map, the curve widget, the range slider and the presets. BuildForm adds
 * the widget's curves in the order CurveIndexOfChannel expects, so the two must change together.
 * Edits go into m_working and ask for an update; CurvesToEditor and ParamsToUI carry the map back
 * to the controls with signals blocked, so a refresh is not taken for an edit. m_channel is the
 * channel being edited, and a value outside 0..12, such as the -1 set by Finishing, makes the
 * curve edit handlers return early.
 */
#include "document/adjustments/CurvesPanel.h"

#include "app/PelorApplication.h"
#include "app/ProductInfo.h"
#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "app/SignalsBlocker.h"
#include "cmm/manager/ManagerXForm.h"
#include "dataview/EyeDropperTool.h"
#include "dataview/ImageWindow.h"
#include "dataview/gpu/FastViewport.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelFormat.h"
#include "document/DocumentData.h"
#include "document/adjustments/AutoLevelsDialog.h"
#include "document/adjustments/CurvesWidget.h"
#include "document/adjustments/GradientWidget.h"
#include "document/ui/PresetsUI.h"
#include "document/workspace/WorkSpace.h"
#include "gui/style/StyleResources.h"
#include "gui/widgets/HistogramImage.h"
#include "gui/widgets/RangeGradientSlider.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

namespace {

// Sets as bit masks, bit n standing for channel id n: 0x1c is 4 + 8 + 16, so ids 2, 3 and 4, and
// 0x1e0 is ids 5 to 8. They are compared for equality, so a set with one channel more or fewer
// gets no composite curve.
constexpr uint32_t kCurvesRGB = 0x1cu;
constexpr uint32_t kCurvesCMYK = 0x1e0u;
// The least distance on X that the black and white eyedroppers leave between the two end points.
// The gray eyedropper keeps half of it free next to either end.
constexpr float kCurvesPointMargin = 0.063f;

// A straight two-point curve that sends input b to 0 and input w to 1. Callers pass b below w, so
// the points are in rising order.
CurveSpline curvesPanelRamp(float b, float w)
{
    CurveSpline c;
    c.Points = {{b, 0.0f}, {w, 1.0f}};
    return c;
}

bool curvesPanelHasComposite(DataStorage::ChannelSet c)
{
    return c.bits() == kCurvesRGB || c.bits() == kCurvesCMYK;
}

} // namespace

// Brings a map to the form stored in an adjustment. The composite acts on channels with an entry
// of their own, so an active one needs an identity entry for the rest: in RGB, {0: bent} becomes
// entries 0, 2, 3 and 4. With an empty channel set the map is left as it is.
void NormaliseCurves(DataStorage::ChannelSet channels, ChannelCurves& curves)
{
    if (channels.bits() == 0)
        return;
    const auto composite = curves.find(0);
    if (composite != curves.end() && !composite->second.IsIdentity()) {
        for (int id = 1; id <= 12; ++id)
            if (channels.contains(id) && !curves.count(id))
                curves[id] = CurveSpline();
        return;
    }
    // With no active composite, identity entries change nothing, so they go together with the
    // composite's own. Maps that differ by such entries then compare equal.
    for (auto it = curves.begin(); it != curves.end();)
        it = it->first == 0 || it->second.IsIdentity() ? curves.erase(it) : std::next(it);
}

// Maps a channel id to the curve's position in the widget, or -1 for an id outside 0..11. The
// result can still exceed the widget's curve count, so CurvesToEditor and OnCurveBoxChanged check
// it against CurveCount.
int CurveIndexOfChannel(int id, DataStorage::ChannelSet channels)
{
    if (id < 0 || id > 11)
        return -1;
    // Keeps ids 1 to 12. Clearing the lowest set bit leaves zero when one channel is present; such
    // a form has a single curve, at position 0, whatever the id.
    const uint32_t c = channels.bits() & 0x1ffeu;
    if (c != 0 && (c & (c - 1)) == 0)
        return 0;
    // Position 0 is the composite where there is one, so ids 2..4 follow at 1..3 and ids 5..8 at
    // 1..4. Ids 9..11 belong to a form without a composite and start at 0.
    static constexpr int kIndex[12] = {0, 0, 1, 2, 3, 1, 2, 3, 4, 0, 1, 2};
    return kIndex[id];
}

QColor CurveChannelColor(int id, double alpha)
{
    QColor c;
    switch (id) {
    case 2:
        c = QColor::fromRgbF(0.9, 0.1, 0.0);
        break;
    case 3:
        c = QColor::fromRgbF(0.2, 0.7, 0.0);
        break;
    case 4:
        c = QColor::fromRgbF(0.0, 0.0, 1.0);
        break;
    case 5:
        c = QColor::fromCmykF(1.0, 0.0, 0.0, 0.2);
        break;
    case 6:
        c = QColor::fromCmykF(0.0, 1.0, 0.0, 0.2);
        break;
    case 7:
        c = QColor::fromCmykF(0.0, 0.2, 1.0, 0.0);
        break;
    default:
        c = QColor(Qt::black);
        // Ids outside the table give a fully transparent colour whatever alpha was asked for,
        // while the remaining ids without a case of their own are drawn in black.
        if (id < 0 || id > 11)
            alpha = 0.0;
        break;
    }
    // Some cases build the colour as CMYK; converting here gives callers one colour specification
    // for all ids, with the alpha set afterwards.
    c = c.toRgb();
    c.setAlphaF(alpha);
    return c;
}

BaseAutomationUI* Adjustment_Curves::CreateUI(Scriptable* owner)
{
    return new Adj_CurvesUI(owner);
}

// --- Presets ---

void CurvesPreset::Write(SettingsGroupRW& group) const
{
    group.setValue("ColorSpace", ColorSpace);
    Adjustment_Curves::WriteChannels(curves, group);
}

// Replaces the whole preset. A missing, non-numeric or out-of-range colour space becomes 0, and
// then no curves are read, since there would be no model to check them against.
void CurvesPreset::Read(const SettingsGroupRO& group)
{
    bool ok = false;
    const int space = group.value("ColorSpace", 0).toInt(&ok);
    ColorSpace = ok && space >= 0 && space <= 5 ? space : 0;
    curves.clear();
    if (ColorSpace != 0)
        Adjustment_Curves::ReadChannels(curves, group);
}

// An empty map counts as default as well, because all_of over no entries is true.
bool CurvesPreset::IsDefault() const
{
    return std::all_of(curves.begin(), curves.end(), [](const auto& e) { return e.second.IsIdentity(); });
}

// A preset of another class is unequal. The colour space takes no part in the comparison, just the
// curves.
bool CurvesPreset::IsEqual(const Presets::Preset* other) const
{
    const auto* o = dynamic_cast<const CurvesPreset*>(other);
    return o && ChannelCurvesEqual(curves, o->curves);
}

Presets_Adj_CurvesUI::Presets_Adj_CurvesUI() : AdjustmentPresetsStore("Curves") {}

Presets* Adj_CurvesUI::Store()
{
    return ProcessPresetsStore<Presets_Adj_CurvesUI>();
}

// --- Panel ---

Adj_CurvesUI::Adj_CurvesUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 1, &Adjustment_Curves::curves, &sPreset::curves, &ChannelCurvesEqual)
{
    m_options.SetDefaults();
}

// Also done in Finishing; repeated here for a panel destroyed while an eyedropper is still active.
Adj_CurvesUI::~Adj_CurvesUI()
{
    m_eyedropper.restore();
}

// Creates the controls, sets their texts, fills the channel list and makes the connections last,
// so that filling the form cannot run the handlers. The presets widget comes from
// BuildStandardLayout and is returned to the caller.
PresetsUI* Adj_CurvesUI::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Adj_CurvesUIClass"));
    resize(299, 362);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    PresetsUI* presets = nullptr;
    QVBoxLayout* body = BuildStandardLayout(presets);

    auto* channelRow = new QHBoxLayout;
    channelRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    channelRow->setSpacing(6);
    auto* channelCaption = new QLabel(this);
    channelCaption->setObjectName(QStringLiteral("label_3"));
    m_cbChannel = new QComboBox(this);
    m_cbChannel->setObjectName(QStringLiteral("cbChannel"));
    m_cbChannel->setIconSize(QSize(0, 0));
    channelRow->addWidget(channelCaption);
    channelRow->addWidget(m_cbChannel);
    channelRow->addStretch(1);
    m_btnSpline = new QToolButton(this);
    m_btnSpline->setObjectName(QStringLiteral("btnSplineMode"));
    m_btnSpline->setCheckable(true);
    Style::setButtonIcon(m_btnSpline, "DocumentFilters/Curve/spline_mode", "None", QSize());
    m_btnPen = new QToolButton(this);
    m_btnPen->setObjectName(QStringLiteral("btnPenMode"));
    m_btnPen->setCheckable(true);
    Style::setButtonIcon(m_btnPen, "DocumentFilters/Curve/pen_mode", "None", QSize());
    m_btnSmooth = new QPushButton(this);
    m_btnSmooth->setObjectName(QStringLiteral("btnSmooth"));
    channelRow->addWidget(m_btnSpline);
    channelRow->addWidget(m_btnPen);
    channelRow->addWidget(m_btnSmooth);
    body->addLayout(channelRow);

    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(3);
    m_slRange = new GUI::RangeGradientSlider(this);
    m_slRange->setObjectName(QStringLiteral("slRange"));
    m_slRange->setMinimumHeight(13);
    grid->addWidget(m_slRange, 1, 1);
    m_frame = new GUI::GradientWidget(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setFrameShadow(QFrame::Plain);
    m_frame->setMinimumWidth(8);
    m_frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    grid->addWidget(m_frame, 0, 0);
    auto* boxRow = new QHBoxLayout;
    boxRow->setObjectName(QStringLiteral("horizontalLayout_22"));
    boxRow->setSpacing(0);
    boxRow->setContentsMargins(3, 0, 3, 0);
    m_curveBox = new GUI::CurvesWidget(this);
    m_curveBox->setObjectName(QStringLiteral("curveBox"));
    m_curveBox->setFrameShape(QFrame::Panel);
    m_curveBox->setFrameShadow(QFrame::Plain);
    m_curveBox->setMinimumSize(256, 256);
    m_curveBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    boxRow->addWidget(m_curveBox);
    grid->addLayout(boxRow, 0, 1);
    body->addLayout(grid);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setObjectName(QStringLiteral("horizontalLayout_7"));
    buttonRow->setSpacing(6);
    // The index is significant: OnClickColor casts it to Eyedropper, and ParamsToUI enables the
    // buttons by number. A reordering has to be made in all these places.
    const char* names[4] = {"btnBlackPoint", "btnGrayPoint", "btnWhitePoint", "btnAddPoint"};
    const char* icons[4] = {"DocumentFilters/black-eyedropper", "DocumentFilters/gray-eyedropper",
                            "DocumentFilters/white-eyedropper", "DocumentFilters/point-eyedropper"};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QToolButton(this);
        m_buttons[i]->setObjectName(QString::fromLatin1(names[i]));
        m_buttons[i]->setCheckable(true);
        Style::setButtonIcon(m_buttons[i], icons[i], "None", QSize());
        if (i == 3) {
            buttonRow->addStretch(1);
            m_buttons[i]->setMinimumSize(24, 24);
        }
        buttonRow->addWidget(m_buttons[i]);
    }
    buttonRow->addStretch(1);
    m_btnAuto = new QPushButton(this);
    m_btnAuto->setObjectName(QStringLiteral("btnAuto"));
    m_btnAutoOptions = new QPushButton(this);
    m_btnAutoOptions->setObjectName(QStringLiteral("btnAutoOptions"));
    buttonRow->addWidget(m_btnAuto);
    buttonRow->addWidget(m_btnAutoOptions);
    body->addLayout(buttonRow);
    retranslate();

    // The channel list and one curve per channel, the composite first.
    m_colour = ColourChannels();
    m_colourModel = ColorModelOfChannels(m_colour);
    {
        SignalsBlocker blocker(m_cbChannel);
        if (curvesPanelHasComposite(m_colour)) {
            m_cbChannel->addItem(QString::fromLatin1(m_colour.bits() == kCurvesRGB ? "RGB" : "CMYK"), 0);
            m_curveBox->AddCurve(Qt::black, false);
            m_channel = 0;
        } else if (m_colour.bits() != 0) {
            // Without a composite, editing starts at the lowest channel id in the set.
            for (int id = 1; id <= 12; ++id)
                if (m_colour.contains(id)) {
                    m_channel = id;
                    break;
                }
        } else {
            // No channels at all: 32 lies outside 0..12, so the edit handlers ignore what the
            // controls send.
            m_channel = 32;
        }
        // Ascending ids after the composite give the positions in CurveIndexOfChannel: for CMYK
        // the widget holds the composite at 0 and ids 5, 6, 7, 8 at 1 to 4. The list items carry
        // the id as data, which OnChannelsChanged reads back.
        for (int id = 1; id <= 12; ++id)
            if (m_colour.contains(id)) {
                m_cbChannel->addItem(QString::fromLatin1(DataStorage::channelIdName(unsigned(id))), id);
                m_curveBox->AddCurve(CurveChannelColor(id, 1.0), false);
            }
    }
    m_curveBox->SetPointShape(2);

    connect(m_curveBox, &GUI::CurvesWidget::Resized, this, &Adj_CurvesUI::OnCurveBoxUpdateBackground);
    connect(m_cbChannel, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Adj_CurvesUI::OnChannelsChanged);
    connect(m_curveBox, &GUI::CurvesWidget::ChangedByMouse, this, &Adj_CurvesUI::OnCurveBoxChanged);
    connect(m_btnSpline, &QToolButton::clicked, this, &Adj_CurvesUI::OnCurvesBoxMode);
    connect(m_btnPen, &QToolButton::clicked, this, &Adj_CurvesUI::OnCurvesBoxMode);
    connect(m_btnSmooth, &QPushButton::clicked, this, &Adj_CurvesUI::OnCurvesBoxMode);
    connect(m_slRange, &GUI::RangeGradientSlider::valueChanged, this, &Adj_CurvesUI::OnCurvesSliderChanged);
    connect(m_buttons[2], &QToolButton::clicked, this, &Adj_CurvesUI::OnEyeDropperBtns);
    connect(m_buttons[0], &QToolButton::clicked, this, &Adj_CurvesUI::OnEyeDropperBtns);
    connect(m_buttons[3], &QToolButton::clicked, this, &Adj_CurvesUI::OnEyeDropperBtns);
    // The gray point is worked out for models 2 and 3, the same condition under which ParamsToUI
    // enables this button.
    if (m_colourModel == 2 || m_colourModel == 3)
        connect(m_buttons[1], &QToolButton::clicked, this, &Adj_CurvesUI::OnEyeDropperBtns);
    connect(m_eyedropper.tool(), &DataView::EyeDropperTool::mousePress, this, &Adj_CurvesUI::OnClickColor);
    connect(m_eyedropper.tool(), &DataView::EyeDropperTool::colorSelected, this, &Adj_CurvesUI::OnSelectColor);
    connect(m_eyedropper.tool(), &DataView::EyeDropperTool::mouseRelease, this, &Adj_CurvesUI::OnReleaseColor);
    connect(m_btnAuto, &QPushButton::clicked, this, &Adj_CurvesUI::OnAutoBtns);
    connect(m_btnAutoOptions, &QPushButton::clicked, this, &Adj_CurvesUI::OnAutoBtns);
    return presets;
}

// Does nothing until BuildForm has created the controls. It looks up the caption by object name,
// so that name must stay the same in both methods.
void Adj_CurvesUI::retranslate()
{
    if (!m_cbChannel)
        return;
    auto tr = [](const char* text) { return QCoreApplication::translate("Adj_CurvesUIClass", text); };
    setWindowTitle(tr("Curves"));
    findChild<QLabel*>(QStringLiteral("label_3"))->setText(tr("Channel"));
    m_btnSpline->setToolTip(tr("Spline Mode"));
    m_btnPen->setToolTip(tr("Pen Mode"));
    m_btnSmooth->setText(tr("Smooth"));
    m_btnAuto->setText(tr("Auto"));
    m_btnAutoOptions->setText(tr("Options..."));
    m_buttons[0]->setToolTip(tr("Sample in image to set black point"));
    m_buttons[1]->setToolTip(tr("Sample in image to set gray point"));
    m_buttons[2]->setToolTip(tr("Sample in image to set white point"));
    m_buttons[3]->setToolTip(tr("Sample in image to add curve point"));
}

void Adj_CurvesUI::chooseChannel()
{
    // The first curve that is not identity, else the first entry; the
    // channel the form chose when the map is empty or names none it lists.
    if (m_working.empty())
        return;
    // The map is ordered by id, so a composite that is not identity wins over the colour channels.
    auto chosen =
        std::find_if(m_working.begin(), m_working.end(), [](const auto& e) { return !e.second.IsIdentity(); });
    if (chosen == m_working.end())
        chosen = m_working.begin();
    // Before the form exists there is no list to check against, and an id other than 31 is taken
    // as it is. Afterwards the id must be in the list, or m_channel stays unchanged.
    if (chosen->first != 31 && (!m_cbChannel || m_cbChannel->findData(chosen->first) >= 0))
        m_channel = chosen->first;
}

// Normalises the copy in the adjustment and leaves m_working alone, so filler entries for the
// composite do not appear in the map being edited.
void Adj_CurvesUI::WriteWorking(Adjustment& adjustment) const
{
    if (auto* a = dynamic_cast<Adjustment_Curves*>(&adjustment)) {
        a->curves = m_working;
        NormaliseCurves(ColourChannels(), a->curves);
    }
}

// The adjustment may hold the curves as they were edited or in normal form, so a match with either
// counts as equal. Comparing with one form would report a change where none was made.
bool Adj_CurvesUI::WorkingEquals(const Adjustment& adjustment) const
{
    const auto* a = dynamic_cast<const Adjustment_Curves*>(&adjustment);
    if (!a)
        return false;
    ChannelCurves normal = m_working;
    NormaliseCurves(ColourChannels(), normal);
    return ChannelCurvesEqual(a->curves, normal) || ChannelCurvesEqual(a->curves, m_working);
}

bool Adj_CurvesUI::SendsCommand(const Adjustment& committed) const
{
    // Only identity curves left: nothing worth recording.
    const auto* a = dynamic_cast<const Adjustment_Curves*>(&committed);
    return a && std::any_of(a->curves.begin(), a->curves.end(), [](const auto& e) { return !e.second.IsIdentity(); });
}

Presets::Preset::ptr_t Adj_CurvesUI::WorkingPreset() const
{
    auto* preset = new sPreset;
    preset->curves = m_working;
    NormaliseCurves(ColourChannels(), preset->curves);
    // Normalising may have added identity entries for an active composite; a preset does not keep
    // them. In RGB with a bent composite, entries 2, 3 and 4 are added and removed again, leaving
    // 0 and any bent channels.
    for (auto it = preset->curves.begin(); it != preset->curves.end();)
        it = it->second.IsIdentity() ? preset->curves.erase(it) : std::next(it);
    // With no curves left the preset keeps its initial colour space, as it is not bound to a
    // model.
    if (!preset->curves.empty())
        preset->ColorSpace = ColorModelOfChannels(ColourChannels());
    return Presets::Preset::ptr_t(preset);
}

bool Adj_CurvesUI::ValidatePreset(bool silence, const Presets::Preset& preset)
{
    const auto* p = dynamic_cast<const sPreset*>(&preset);
    return PresetColourModelFits(silence, p != nullptr, p ? p->ColorSpace : 0);
}

void Adj_CurvesUI::WorkingRead()
{
    chooseChannel();
}

void Adj_CurvesUI::ShowWorking()
{
    if (!m_curveBox)
        return;
    UpdateBackground();
    CurvesToEditor();
}

void Adj_CurvesUI::Started()
{
    // The options are read from the settings on the first automatic run.
    m_options.Algorithm = 0;
    WorkSpace* ws = Workspace();
    // Without a workspace the plane is null, which BuildHistograms takes as the order to drop the
    // image, histograms and backgrounds.
    const DataStorage::PixelPlane::ptr_t image = ws ? ws->ValidateSceneGraph(2) : DataStorage::PixelPlane::ptr_t();
    BuildHistograms(image.get());
}

void Adj_CurvesUI::Finishing()
{
    // Editor signals arriving later are ignored.
    m_channel = -1;
    m_eyedropper.restore();
}

// Loads the whole of m_working into the widget and then refreshes the other controls through
// ParamsToUI. It discards what the widget alone holds, so edits must be in m_working before this
// is called.
void Adj_CurvesUI::CurvesToEditor()
{
    if (!m_curveBox)
        return;
    {
        // Setting points must not come back as ChangedByMouse, which would write to m_working and
        // mark the preset as custom.
        SignalsBlocker blocker(m_curveBox);
        std::vector<int> ids;
        if (curvesPanelHasComposite(m_colour))
            ids.push_back(0);
        for (int id = 1; id <= 12; ++id)
            if (m_colour.contains(id))
                ids.push_back(id);
        for (int id : ids) {
            const int f = CurveIndexOfChannel(id, m_colour);
            if (f < 0 || f >= m_curveBox->CurveCount())
                continue;
            const auto found = m_working.find(id);
            // A channel without an entry is shown as an identity curve, and showing it does not
            // add an entry to the map.
            const CurveSpline entry = found == m_working.end() ? CurveSpline() : found->second;
            if (entry.SplineMode) {
                // Widget mode 0 is the spline with points and mode 1 the pen curve with samples;
                // OnCurveBoxChanged translates the same way in the other direction.
                m_curveBox->SetCurveMode(f, 0);
                m_curveBox->SetPoints(f, entry.Points);
            } else {
                m_curveBox->SetCurveMode(f, 1);
                if (entry.Samples.empty())
                    m_curveBox->SetPoints(f, {});
                else
                    m_curveBox->SetSamples(f, entry.Samples);
            }
            // The channel being edited is shown even when it is identity, so there is something to
            // drag; other channels appear once they differ from it.
            m_curveBox->SetCurveVisible(f, id == m_channel || !entry.IsIdentity());
        }
        m_curveBox->SetCurrentCurve(CurveIndexOfChannel(m_channel, m_colour));
    }
    ParamsToUI();
}

// Puts the two slider handles at the X of the curve's first and last points, or at 0 and 1 when
// there are fewer than two points.
void Adj_CurvesUI::followEndsOnSlider(const CurveSpline& entry)
{
    float black = 0.0f, white = 1.0f;
    if (entry.Points.size() >= 2) {
        black = entry.Points.front().X;
        white = entry.Points.back().X;
    }
    // Blocked so that following the curve does not call OnCurvesSliderChanged, which would move
    // the curve's end points in turn.
    SignalsBlocker blocker(m_slRange);
    if (std::fabs(m_slRange->value(0) - black) > 1e-6f)
        m_slRange->setPosition(0, false, black);
    if (std::fabs(m_slRange->value(1) - white) > 1e-6f)
        m_slRange->setPosition(1, false, white);
}

// Sets the controls around the curve from the current channel's entry, without changing m_working.
// Signals of the list and slider are blocked, as their handlers would lead back into the editor.
void Adj_CurvesUI::ParamsToUI()
{
    if (!m_cbChannel)
        return;
    const auto found = m_working.find(m_channel);
    const CurveSpline entry = found == m_working.end() ? CurveSpline() : found->second;
    const bool spline = entry.SplineMode;
    {
        SignalsBlocker blocker(m_cbChannel);
        const int index = m_cbChannel->findData(m_channel);
        m_cbChannel->setCurrentIndex(index >= 0 ? index : 0);
    }
    m_btnSpline->setChecked(spline);
    m_btnPen->setChecked(!spline);
    m_btnSmooth->setEnabled(!spline);
    {
        SignalsBlocker blocker(m_slRange);
        // A pen curve has no end points, so the slider loses its handles. On return to spline mode
        // two are created first, because followEndsOnSlider reads and moves handles 0 and 1.
        if (!spline)
            m_slRange->setValues({});
        else if (m_slRange->count() != 2)
            m_slRange->setValues({0.0f, 1.0f});
    }
    if (spline)
        followEndsOnSlider(entry);
    m_slRange->setEnabled(spline);
    // True also for a subset of the inks, such as a single ink channel. The gradients then run the
    // other way, from white to black, as a larger value is more ink.
    const bool cmyk = m_colour.bits() != 0 && (m_colour.bits() & ~kCurvesCMYK) == 0;
    m_slRange->setGradient(cmyk ? Qt::white : Qt::black, cmyk ? Qt::black : Qt::white);
    m_frame->SetInverted(cmyk);
    m_buttons[0]->setEnabled(spline);
    m_buttons[2]->setEnabled(spline);
    m_buttons[3]->setEnabled(spline);
    m_buttons[1]->setEnabled(spline && (m_colourModel == 2 || m_colourModel == 3));
    emit ParamsToUICalled();
}

// Takes an edit from the widget into m_working. Changes to a curve other than the current
// channel's are ignored, as are those arriving after Finishing.
void Adj_CurvesUI::OnCurveBoxChanged(int curve)
{
    if (m_channel < 0 || m_channel > 12 || curve != CurveIndexOfChannel(m_channel, m_colour) ||
        curve >= m_curveBox->CurveCount())
        return;
    // Creates the entry when the channel had none; NormaliseCurves later drops it if it is still
    // identity.
    CurveSpline& entry = m_working[m_channel];
    const GUI::CurvesWidget::sCurve& edited = m_curveBox->GetCurve(curve);
    entry.SplineMode = edited.mode == 0;
    if (entry.SplineMode) {
        // An entry holds points or samples according to its mode; the other list is cleared so
        // that stale data cannot be stored or compared.
        entry.Points = edited.points;
        entry.Samples.clear();
        followEndsOnSlider(entry);
    } else {
        m_curveBox->GetSamples(curve, entry.Samples);
        entry.Points.clear();
    }
    SetCustomPreset();
    emit DefferedUpdate();
}

// The new channel is set first, because the background, the visible curves and the slider all
// depend on it.
void Adj_CurvesUI::OnChannelsChanged(int index)
{
    if (!m_cbChannel || index < 0)
        return;
    m_channel = m_cbChannel->itemData(index).toInt();
    UpdateBackground();
    CurvesToEditor();
    emit DefferedUpdateIfClipped();
}

void Adj_CurvesUI::OnCurvesSliderChanged(int handle, float value)
{
    if (m_channel < 0 || m_channel > 12)
        return;
    // The widget may use a different position from the one asked for and returns what it used. The
    // handle is then moved there, blocked so that this does not start another round.
    const float used = handle == 0 ? m_curveBox->SetFirstPointX(value) : m_curveBox->SetLastPointX(value);
    if (std::fabs(used - value) > 1e-6f) {
        SignalsBlocker blocker(m_slRange);
        m_slRange->setPosition(handle, false, used);
    }
}

// Shared by the two mode buttons and Smooth, told apart by sender(). The mode buttons are
// checkable, so a click has already flipped their state when this runs.
void Adj_CurvesUI::OnCurvesBoxMode()
{
    QObject* from = sender();
    if (m_channel < 0 || m_channel > 12) {
        // The click is not accepted, so the checked states are set again from the entry.
        ParamsToUI();
        return;
    }
    const int f = CurveIndexOfChannel(m_channel, m_colour);
    if (from == m_btnSmooth) {
        m_curveBox->SmoothCurve(f);
        return;
    }
    if (from != m_btnPen && from != m_btnSpline)
        return;
    const bool pen = from == m_btnPen;
    CurveSpline& entry = m_working[m_channel];
    // Equality means a real change: spline is true and pen was clicked, or spline is false and the
    // spline button was clicked. Otherwise the mode already applies.
    if (entry.SplineMode == pen) {
        // Eyedroppers work on points and their buttons are disabled for a pen curve, so an active
        // one is ended before the switch.
        if (pen && m_eyedropper.active())
            m_eyedropper.restore();
        entry.SplineMode = !pen;
        ParamsToUI();
        m_curveBox->SetCurveMode(f, pen ? 1 : 0);
        emit DefferedUpdateIfClipped();
    } else if (auto* button = qobject_cast<QToolButton*>(from); button && !button->isChecked()) {
        // Clicking the active mode's button unchecked it; checking it again keeps one of the two
        // buttons down.
        button->setChecked(true);
    }
}

// Takes the image for the eyedropper and, the first time, the histograms drawn behind the curves.
// Null or an empty image clears all of them.
void Adj_CurvesUI::BuildHistograms(const DataStorage::PixelPlane* image)
{
    if (!m_curveBox)
        return;
    if (!image || image->width() <= 0 || image->height() <= 0) {
        m_image = DataStorage::PixelPlane::ptr_t();
        m_eyedropper.tool()->SetPlane(nullptr);
        m_histograms.clear();
        m_backgrounds.clear();
        UpdateBackground();
        return;
    }
    // The panel holds its own plane object, since the tool is given a plain pointer and the
    // caller's image may be gone by the time of a click.
    m_image = DataStorage::PixelPlane::ptr_t(new DataStorage::PixelPlane(*image));
    m_eyedropper.tool()->SetPlane(m_image.get());
    // Histograms already present are kept, so a later call with another image replaces what the
    // eyedropper reads but not the picture behind the curves, until a null image has cleared it.
    if (m_histograms.empty()) {
        uint32_t counted = m_colour.bits();
        if (curvesPanelHasComposite(m_colour))
            counted |= 1u << DataStorage::HistogramData::kCompositeId;
        DataStorage::HistogramData data;
        data.setChannels(DataStorage::ChannelSet(counted));
        data.compute(*image, nullptr);
        for (int i = 0; i < data.histogramCount(); ++i) {
            m_histograms.push_back(data.histogram(i));
            // The composite is counted under its own id but edited as channel 0; renaming it lets
            // UpdateBackground search by m_channel.
            if (m_histograms.back().channelId() == DataStorage::HistogramData::kCompositeId)
                m_histograms.back().setChannelId(0);
        }
        m_backgrounds.clear();
    }
    UpdateBackground();
}

void Adj_CurvesUI::UpdateBackground()
{
    if (!m_curveBox)
        return;
    // Pictures are cached by channel id. If there is no histogram or the drawing area is empty,
    // the cached image stays null, so the next call tries again and meanwhile the background is
    // empty.
    QImage& cached = m_backgrounds[m_channel];
    if (cached.isNull()) {
        const QSize size = m_curveBox->DrawingSize();
        const auto found = std::find_if(m_histograms.begin(), m_histograms.end(),
                                        [this](const auto& h) { return h.channelId() == m_channel; });
        if (found != m_histograms.end() && found->total() > 0 && !size.isEmpty()) {
            // Drawn from a list holding only this channel's histogram, under
            // the id the drawing reads as its composite.
            std::vector<DataStorage::HistogramData::Histogram> one{*found};
            one.front().setChannelId(18);
            QImage picture(size, QImage::Format_ARGB32);
            GUI::drawHistogramImage(picture, one, 18, false, Qt::white, CurveChannelColor(m_channel, 0.3));
            cached = picture;
        }
    }
    m_curveBox->SetBackground(cached.isNull() ? QPixmap() : QPixmap::fromImage(cached));
}

// The cached pictures were drawn for the old size, so they are all dropped; other channels are
// redrawn when they are next shown.
void Adj_CurvesUI::OnCurveBoxUpdateBackground()
{
    m_backgrounds.clear();
    UpdateBackground();
}

// --- Eyedroppers and automatic correction ---

void Adj_CurvesUI::OnEyeDropperBtns()
{
    m_eyedropper.toggle(qobject_cast<QAbstractButton*>(sender()), ImageWindowOf(), parentWidget(), Owner() != nullptr);
}

// Converts the sampled colour to the image's channels as floats and returns them by channel id.
std::map<int, float> Adj_CurvesUI::sampleValues(const DataStorage::ColorExchange& colour) const
{
    const DataStorage::PixelFormat format(m_colour, DataStorage::ElementType::Float);
    float pixel[DataStorage::PixelFormat::kMaxEntries] = {};
    colour.convertTo(format, {}, pixel, DataStorage::sXFormOptions());
    std::map<int, float> values;
    int k = 0;
    // The pixel is packed in ascending id order without gaps, so k advances for present channels
    // alone: in CMYK, pixel[0] goes to id 5 and pixel[3] to id 8.
    for (int id = 1; id <= 12; ++id)
        if (m_colour.contains(id))
            values[id] = pixel[k++];
    return values;
}

void Adj_CurvesUI::OnClickColor(DataStorage::ColorExchange colour, IPoint pos)
{
    if (!IsEditing() || !m_eyedropper.active())
        return;
    // The press position is the zero point for a drag, from which OnSelectColor measures the
    // vertical distance.
    m_addPointPressY = pos.y;
    const std::map<int, float> values = sampleValues(colour);
    for (int i = 0; i < 4; ++i)
        if (m_eyedropper.active() == m_buttons[i])
            ApplySample(Eyedropper(i), values);
}

// Follows the mouse for the add-point eyedropper alone. The colour under the moving cursor is
// ignored: the point keeps its sampled X and just its height changes.
void Adj_CurvesUI::OnSelectColor(DataStorage::ColorExchange, IPoint pos)
{
    DataView::ImageWindow* window = ImageWindowOf();
    if (!IsEditing() || m_eyedropper.active() != m_buttons[3] || !window || !window->ActiveViewport())
        return;
    const QRect r = window->ActiveViewport()->ViewportRect();
    DragAddedPoint(pos.y - m_addPointPressY, r.bottom() - r.top());
}

void Adj_CurvesUI::OnReleaseColor()
{
    PanelEyedropper::reactivateHost(parentWidget(), Owner() != nullptr);
}

// Turns a sampled colour into curve changes. Black and white replace curves by a two-point ramp,
// gray rebuilds the colour channels with a middle point, and the remaining case adds a point to
// the current curve.
void Adj_CurvesUI::ApplySample(Eyedropper which, const std::map<int, float>& values)
{
    if (!IsEditing() || m_colour.bits() == 0 || m_channel < 0 || m_channel > 12)
        return;
    // A channel that is missing or not finite reads as 0, and the rest are limited to 0..1, so the
    // arithmetic below stays in range.
    auto v = [&values](int id) {
        const auto it = values.find(id);
        return it == values.end() || !std::isfinite(it->second) ? 0.0f : std::clamp(it->second, 0.0f, 1.0f);
    };
    // The present end points of a channel, or those of the identity line when it has no entry, no
    // points or is a pen curve.
    auto ends = [this](int id, CurveSpline::Point& first, CurveSpline::Point& last) {
        first = {0.0f, 0.0f};
        last = {1.0f, 1.0f};
        const auto it = m_working.find(id);
        if (it != m_working.end() && it->second.SplineMode && !it->second.Points.empty()) {
            first = it->second.Points.front();
            last = it->second.Points.back();
        }
    };
    if (which == Eyedropper::Black || which == Eyedropper::White) {
        std::vector<int> group;
        bool inverted = false;
        if (m_colourModel == 2) {
            // The composite is reset to a straight line, as its old shape would otherwise be
            // applied on top of the new black or white point.
            m_working[0] = curvesPanelRamp(0.0f, 1.0f);
            group = {2, 3, 4};
        } else if (m_colourModel == 3) {
            // Channel 8 is set alone when it is current; from any other channel, the composite
            // included, ids 5 to 7 are set together. Here the composite's entry is kept.
            group = m_channel == 8 ? std::vector<int>{8} : std::vector<int>{5, 6, 7};
            inverted = true;
        } else {
            group = {m_channel};
        }
        for (int id : group) {
            // Ink is turned into lightness first, so 0.8 ink gives 0.2. In model 4, channel 9
            // supplies the value even when another channel is being edited.
            const float u = m_colourModel == 4 ? v(9) : inverted ? 1.0f - v(id) : v(id);
            CurveSpline::Point first, last;
            ends(id, first, last);
            float b = 0.0f, w = 1.0f;
            if (which == Eyedropper::Black) {
                // The other end stays unless it is too close. With u = 0.2 and the last point at
                // 0.9 the ramp runs from 0.2 to 0.9; with u = 0.98, b is held at 0.937 and w
                // becomes 1.
                b = std::min(u, 1.0f - kCurvesPointMargin);
                w = std::max(b + kCurvesPointMargin, last.X);
            } else {
                // The mirror case: u = 0.03 is raised to 0.063, and b then becomes 0 at most, so
                // the ramp stays inside 0..1.
                w = std::max(u, kCurvesPointMargin);
                b = std::min(first.X, w - kCurvesPointMargin);
            }
            m_working[id] = curvesPanelRamp(b, w);
        }
    } else if (which == Eyedropper::Gray) {
        // The target is the root mean square of the sampled channels. They are all bent towards
        // this one level, which takes the tint out of the sample.
        float sum = 0.0f;
        int n = 0;
        for (int id = 1; id <= 12; ++id)
            if (m_colour.contains(id)) {
                sum += v(id) * v(id);
                ++n;
            }
        const float t = std::sqrt(sum / float(n));
        for (int id = 1; id <= 12; ++id) {
            if (!m_colour.contains(id))
                continue;
            CurveSpline::Point first, last;
            ends(id, first, last);
            CurveSpline curve;
            curve.Points.push_back(first);
            const float span = last.X - first.X;
            // A target of 0 or 1 would make the logarithm infinite or the divisor zero, and a
            // short span would cross the clamp limits below. In those cases the curve is just the
            // line between its ends.
            if (t > 1e-6f && std::fabs(t - 1.0f) > 1e-6f && span > kCurvesPointMargin) {
                // Staying half a margin inside the ends keeps s strictly between 0 and 1, so its
                // logarithm is finite and not zero.
                const float x = std::clamp(v(id), first.X + kCurvesPointMargin / 2, last.X - kCurvesPointMargin / 2);
                const float s = (x - first.X) / span;
                // A power curve taking s to t crosses one half at 2 to the power log2(s) /
                // -log2(t). For s = 0.5 and t = 0.25 that is 2 to the power -0.5, about 0.707:
                // squaring takes 0.5 to 0.25 and 0.707 to 0.5.
                const float exponent = std::log2(s) / -std::log2(t);
                const double at = double(first.X) + double(span) * std::pow(2.0, double(exponent));
                // The point is left out unless it falls strictly between the ends, since points
                // must run from left to right.
                if (std::isfinite(at) && at > first.X && at < last.X)
                    curve.Points.push_back({float(at), (first.Y + last.Y) / 2.0f});
            }
            curve.Points.push_back(last);
            m_working[id] = curve;
        }
    } else {
        float x = 0.0f;
        // The composite has no sampled value of its own, so in models 2 and 3 the root mean square
        // of three colour channels stands in for it; channel 8 is not included.
        if (m_channel != 0)
            x = v(m_channel);
        else if (m_colourModel == 3)
            x = std::sqrt((v(5) * v(5) + v(6) * v(6) + v(7) * v(7)) / 3.0f);
        else if (m_colourModel == 2)
            x = std::sqrt((v(2) * v(2) + v(3) * v(3) + v(4) * v(4)) / 3.0f);
        m_addPointX = x;
        // The new point starts at the curve's present height there. Both values are kept as the
        // base for DragAddedPoint.
        m_addPointValue = m_curveBox->ValueAt(x);
        m_curveBox->SetPointAt(x, m_addPointValue);
    }
    SetCustomPreset();
    CurvesToEditor();
    emit DefferedUpdate();
}

void Adj_CurvesUI::DragAddedPoint(int dy, int viewportHeight)
{
    if (!IsEditing() || viewportHeight <= 0 || m_channel < 0 || m_channel > 12)
        return;
    // Limits the drag to one viewport height, so the height changes by at most 1 in either
    // direction.
    dy = std::clamp(dy, -viewportHeight, viewportHeight);
    // Screen Y grows downwards, so moving up raises the point: 50 pixels up in a height of 200
    // takes 0.4 to 0.65. The offset is taken from the height at the press, so repeated moves do
    // not add up.
    m_curveBox->SetPointAt(m_addPointX, m_addPointValue - float(dy) / float(viewportHeight));
    SetCustomPreset();
    CurvesToEditor();
    emit DefferedUpdate();
}

// Handles both buttons: Auto applies the current options at once, while the other opens the
// dialog. Algorithm 0 marks options not yet read in this session.
void Adj_CurvesUI::OnAutoBtns()
{
    if (m_options.Algorithm == 0) {
        if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance())) {
            ReadACCParams(app->settingsGroup(QStringLiteral("Filters/Parameters/Curves")), m_options);
        } else {
            // Without the application object the options are read from an empty map, which leaves
            // the reader to its fallback values.
            SettingsMap none;
            ReadACCParams(SettingsGroupRO(&none, QString()), m_options);
        }
    }
    if (sender() != m_btnAutoOptions) {
        OnGetAutoLevelsParams();
        return;
    }
    // The curves follow the dialog live; Cancel puts them back.
    const ChannelCurves kept = m_working;
    // The dialog starts from m_options but does not change them; live runs read the dialog's own
    // parameters.
    ACCOptionsDlg dialog(m_options, this, true);
    connect(&dialog, &ACCOptionsDlg::parametersChanged, this, &Adj_CurvesUI::OnGetAutoLevelsParams);
    if (dialog.exec() != QDialog::Accepted) {
        m_working = kept;
        CurvesToEditor();
        // The live runs marked the preset as custom, so the name belonging to the restored curves
        // is selected again.
        if (Presets* store = PresetsStore(); store && PresetsWidget())
            PresetsWidget()->ActivatePreset(store->GetPresetName(*WorkingPreset()));
    } else if (dialog.SaveAsDefaults()) {
        // The options are kept and stored when the user asks for it. Accepting without that keeps
        // the curves, and the next Auto uses the earlier options.
        m_options = dialog.Params();
        if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance())) {
            SettingsGroupRW group = app->settingsGroup(QStringLiteral("Filters/Parameters/Curves"));
            WriteACCParams(group, m_options);
        }
    }
    emit DefferedUpdate();
}

void Adj_CurvesUI::OnGetAutoLevelsParams()
{
    if (!IsEditing())
        return;
    // Called by the dialog's signal, the sender is the dialog and its parameters count. Called
    // from OnAutoBtns, the sender is the button, the cast gives null and m_options is used.
    const auto* dialog = qobject_cast<const ACCOptionsDlg*>(sender());
    Adjustment_Levels::ChannelLevels levels;
    ComputeAutoLevels(dialog ? dialog->Params() : m_options, m_colour, m_histograms, levels);
    // The result replaces all curves, the composite and hand-made ones included; channels without
    // computed levels become identity.
    m_working.clear();
    for (const auto& [id, p] : levels) {
        CurveSpline curve;
        // Levels become a straight line between two points: SrcDark 0.1 and SrcLight 0.9 with
        // outputs 0 and 1 give (0.1, 0) and (0.9, 1).
        curve.Points = {{p.SrcDark, p.DstDark}, {p.SrcLight, p.DstLight}};
        m_working[id] = curve;
    }
    CurvesToEditor();
    SetCustomPreset();
    emit DefferedUpdate();
}

} // namespace Pelor::Document
