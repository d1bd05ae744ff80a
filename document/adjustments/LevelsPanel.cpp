/*
 * Builds the levels panel and keeps its widgets, the per-channel map m_working and the document in
 * step. m_channel names the entry on show; sliders, spin boxes, eyedroppers and the automatic
 * correction change entries of m_working, mark the preset as custom and emit DefferedUpdate. A
 * spin box edit takes a detour: it moves a slider handle, and OnSliderChanged stores the value.
 * ParamsToUI goes the other way with signals blocked, so showing a value is not taken for an edit.
 * What is written to the adjustment or a preset is a normalized copy, never m_working itself.
 * BuildForm has to run before the widgets are used, so methods that can be called earlier test for
 * a null widget.
 */
#include "document/adjustments/LevelsPanel.h"

#include "app/PelorApplication.h"
#include "app/ProductInfo.h"
#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "app/SignalsBlocker.h"
#include "cmm/manager/ManagerXForm.h"
#include "dataview/EyeDropperTool.h"
#include "dataview/ImageWindow.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelFormat.h"
#include "document/DocumentData.h"
#include "document/adjustments/AutoLevelsDialog.h"
#include "document/ui/PresetsUI.h"
#include "document/workspace/WorkSpace.h"
#include "gui/style/StyleResources.h"
#include "gui/widgets/HistogramImage.h"
#include "gui/widgets/PelorSpinBox.h"
#include "gui/widgets/RangeGradientSlider.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

namespace {

using LevelsParams = Adjustment_Levels::sChannelParams;

// Smallest gap the slider code keeps between the ends of a range, in 0..1 units; about 2.5 steps
// of the 0..255 boxes.
constexpr float kLevelsMinDistance = 0.01f;
// The eyedroppers keep a wider gap than the sliders: 16 of 255 steps, about 0.063. The complement
// is 1 minus this margin, the highest black point that still leaves room for the gap below 1.
constexpr float kLevelsMargin = 16.0f / 255.0f;
constexpr float kLevelsMarginComplement = 239.0f / 255.0f;
// A channel set has one bit per channel id: 0x1c sets bits 2 to 4 (RGB), 0x1e0 sets bits 5 to 8
// (CMYK).
constexpr uint32_t kLevelsRGB = 0x1cu;
constexpr uint32_t kLevelsCMYK = 0x1e0u;

// Both maps are ordered by channel id, so equal maps can be walked in step. A missing entry does
// not match an identity entry, so callers that want those to count as the same must normalize
// first.
bool levelsMapsNear(const Adjustment_Levels::ChannelLevels& a, const Adjustment_Levels::ChannelLevels& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !i->second.IsNear(j->second))
            return false;
    return true;
}

} // namespace

// Example for RGB: {0: gamma 2} becomes {0: gamma 2, 2, 3 and 4: identity}, while {0: identity, 2:
// identity, 3: gamma 2} becomes {3: gamma 2}. Running it again on its own result changes nothing.
void NormalizeLevels(DataStorage::ChannelSet channels, Adjustment_Levels::ChannelLevels& levels)
{
    if (channels.bits() == 0)
        return;
    const auto composite = levels.find(0);
    if (composite != levels.end() && !composite->second.IsIdentity()) {
        // Entries that exist are kept as they are, and the return below skips the clean-up that
        // would remove the identity entries just added.
        for (int id = 1; id <= 12; ++id)
            if (channels.contains(id) && !levels.count(id))
                levels[id] = LevelsParams();
        return;
    }
    // erase returns the iterator after the removed entry, so the walk stays valid while the map
    // shrinks.
    for (auto it = levels.begin(); it != levels.end();)
        it = it->second.IsIdentity() ? levels.erase(it) : std::next(it);
}

BaseAutomationUI* Adjustment_Levels::CreateUI(Scriptable* owner)
{
    return new Adj_LevelsUI(owner);
}

// --- Presets ---

void LevelsPreset::Write(SettingsGroupRW& group) const
{
    // Read takes the levels only when this value is not 0, so a preset with entries must carry its
    // colour model.
    group.setValue("ColorSpace", ColorSpace);
    Adjustment_Levels::WriteChannels(levels, group);
}

void LevelsPreset::Read(const SettingsGroupRO& group)
{
    bool ok = false;
    const int space = group.value("ColorSpace", 0).toInt(&ok);
    // A value that is no number or lies outside 0..5 counts as 0, which leaves the levels empty.
    ColorSpace = ok && space >= 0 && space <= 5 ? space : 0;
    levels.clear();
    if (ColorSpace != 0)
        Adjustment_Levels::ReadChannels(levels, group);
}

bool LevelsPreset::IsDefault() const
{
    // True for an empty map as well.
    return std::all_of(levels.begin(), levels.end(), [](const auto& e) { return e.second.IsIdentity(); });
}

bool LevelsPreset::IsEqual(const Presets::Preset* other) const
{
    // A null pointer or another preset type compares as different. ColorSpace takes no part in the
    // comparison.
    const auto* o = dynamic_cast<const LevelsPreset*>(other);
    return o && levelsMapsNear(levels, o->levels);
}

Presets_Adj_LevelsUI::Presets_Adj_LevelsUI() : AdjustmentPresetsStore("Levels") {}

Presets* Adj_LevelsUI::Store()
{
    return ProcessPresetsStore<Presets_Adj_LevelsUI>();
}

// --- Panel ---

Adj_LevelsUI::Adj_LevelsUI(Scriptable* owner)
    : AdjustmentRecordPanel(owner, 0, &Adjustment_Levels::levels, &sPreset::levels, &levelsMapsNear)
{
    m_options.SetDefaults();
}

Adj_LevelsUI::~Adj_LevelsUI()
{
    // Repeated here for a panel destroyed without passing through Finishing.
    m_eyedropper.restore();
}

PresetsUI* Adj_LevelsUI::BuildForm()
{
    setObjectName(QStringLiteral("Adj_LevelsUIClass"));
    resize(276, 349);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    PresetsUI* presets = nullptr;
    QVBoxLayout* body = BuildStandardLayout(presets);
    body->setSpacing(6);
    auto* inputCaption = new QLabel(this);
    inputCaption->setObjectName(QStringLiteral("label_2"));
    inputCaption->setIndent(4);
    body->addWidget(inputCaption);
    auto* channelRow = new QHBoxLayout;
    auto* channelCaption = new QLabel(this);
    channelCaption->setObjectName(QStringLiteral("label_3"));
    m_cbChannel = new QComboBox(this);
    m_cbChannel->setObjectName(QStringLiteral("cbChannel"));
    m_cbChannel->setIconSize(QSize(0, 0));
    channelRow->addWidget(channelCaption);
    channelRow->addWidget(m_cbChannel);
    channelRow->addStretch(1);
    body->addLayout(channelRow);
    m_histView = new QLabel(this);
    m_histView->setObjectName(QStringLiteral("lblHistView"));
    m_histView->setFrameShape(QFrame::Panel);
    m_histView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_histView->setMinimumSize(258, 130);
    body->addWidget(m_histView);
    m_sliderIn = new GUI::RangeGradientSlider(this);
    m_sliderIn->setObjectName(QStringLiteral("sliderIn"));
    m_sliderIn->setMinimumHeight(10);
    body->addWidget(m_sliderIn);
    const char* pointNames[4] = {"srcDark", "srcLight", "dstDark", "dstLight"};
    // The index order of m_points is fixed: 0 and 1 are the input ends, 2 and 3 the output ends.
    // OnParameterChanged and ParamsToSpinBoxes rely on it.
    for (int i = 0; i < 4; ++i) {
        m_points[i] = new ::PelorSpinBox(this);
        m_points[i]->setObjectName(QString::fromLatin1(pointNames[i]));
        m_points[i]->setRange(0, 255);
    }
    m_srcGamma = new ::PelorSpinBoxDbl(this);
    m_srcGamma->setObjectName(QStringLiteral("srcGamma"));
    m_srcGamma->setDecimals(2);
    m_srcGamma->setRange(0.1, 9.9);
    m_srcGamma->setSingleStep(0.01);
    m_srcGamma->setValue(1.0);
    auto* inputRow = new QHBoxLayout;
    inputRow->addWidget(m_points[0]);
    inputRow->addStretch(1);
    inputRow->addWidget(m_srcGamma);
    inputRow->addStretch(1);
    inputRow->addWidget(m_points[1]);
    body->addLayout(inputRow);
    auto* outputCaption = new QLabel(this);
    outputCaption->setObjectName(QStringLiteral("label_4"));
    outputCaption->setIndent(4);
    body->addWidget(outputCaption);
    m_sliderOut = new GUI::RangeGradientSlider(this);
    m_sliderOut->setObjectName(QStringLiteral("sliderOut"));
    m_sliderOut->setMinimumHeight(10);
    body->addWidget(m_sliderOut);
    auto* outputRow = new QHBoxLayout;
    outputRow->setSpacing(5);
    outputRow->addWidget(m_points[2]);
    outputRow->addStretch(1);
    outputRow->addWidget(m_points[3]);
    body->addLayout(outputRow);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(2);
    const char* names[3] = {"btnBlackPoint", "btnGrayPoint", "btnWhitePoint"};
    const char* icons[3] = {"DocumentFilters/black-eyedropper", "DocumentFilters/gray-eyedropper",
                            "DocumentFilters/white-eyedropper"};
    // Counts down so that the white button stands leftmost, while the index in m_buttons still
    // equals the Eyedropper value: 0 black, 1 gray, 2 white.
    for (int i = 2; i >= 0; --i) {
        m_buttons[i] = new QToolButton(this);
        m_buttons[i]->setObjectName(QString::fromLatin1(names[i]));
        m_buttons[i]->setCheckable(true);
        Style::setButtonIcon(m_buttons[i], icons[i], "None", QSize());
        buttonRow->addWidget(m_buttons[i]);
    }
    m_btnAuto = new QPushButton(this);
    m_btnAuto->setObjectName(QStringLiteral("btnAuto"));
    m_btnAuto->setFocusPolicy(Qt::NoFocus);
    m_btnAutoOptions = new QPushButton(this);
    m_btnAutoOptions->setObjectName(QStringLiteral("btnAutoOptions"));
    m_btnAutoOptions->setFocusPolicy(Qt::NoFocus);
    buttonRow->addWidget(m_btnAuto);
    buttonRow->addWidget(m_btnAutoOptions);
    body->addLayout(buttonRow);
    // Must come after all captions and buttons exist, because retranslate finds the labels by
    // object name and uses the results unchecked.
    retranslate();

    // The channel list by the document's colour model.
    const DataStorage::ChannelSet colour = ColourChannels();
    m_colourModel = ColorModelOfChannels(colour);
    // A null text means the entry is labelled with the name of its channel id. The id goes into
    // the combo box as item data, where findData looks it up.
    struct Item {
        const char* text;
        int id;
    };
    std::vector<Item> items;
    switch (m_colourModel) {
    case 2:
        items = {{"RGB", 0}, {nullptr, 2}, {nullptr, 3}, {nullptr, 4}};
        break;
    case 3:
        items = {{"CMYK", 0}, {nullptr, 5}, {nullptr, 6}, {nullptr, 7}, {nullptr, 8}};
        break;
    case 1:
        items = {{nullptr, 1}};
        break;
    case 4:
        items = {{nullptr, 9}, {nullptr, 10}, {nullptr, 11}};
        break;
    case 5:
        items = {{nullptr, 12}};
        break;
    default:
        // For any other colour model, each working channel gets its own entry and there is no
        // composite.
        for (int id = 1; id <= 12; ++id)
            if (colour.contains(id))
                items.push_back({nullptr, id});
        break;
    }
    {
        SignalsBlocker blocker(m_cbChannel);
        for (const Item& item : items)
            m_cbChannel->addItem(item.text ? QString::fromLatin1(item.text)
                                           : QString::fromLatin1(DataStorage::channelIdName(unsigned(item.id))),
                                 item.id);
    }
    // With no channel to list, 32 lies above the highest channel id, 12, so OnSliderChanged and
    // ApplySample refuse to create an entry.
    m_channel = items.empty() ? 32 : items.front().id;
    // Connected after the list is filled and m_channel is set, so filling the list cannot run
    // OnChannelsChanged.
    connect(m_cbChannel, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Adj_LevelsUI::OnChannelsChanged);
    // Replaces the 258 pixel minimum width set above, so the label can shrink with the panel. The
    // event filter then redraws the histogram at the new size.
    m_histView->setMinimumSize(3, 130);
    m_histView->installEventFilter(this);

    for (int i = 0; i < 4; ++i)
        connect(m_points[i], &::PelorSpinBox::valueChanged, this, &Adj_LevelsUI::OnParameterChanged);
    connect(m_srcGamma, &::PelorSpinBoxDbl::valueChanged, this, &Adj_LevelsUI::OnParameterChanged);

    m_sliderIn->setValues({0.0f, 0.0f, 0.0f});
    m_sliderIn->setColors(0, Qt::black, Qt::white);
    m_sliderIn->setColors(1, Qt::gray, Qt::black);
    m_sliderIn->setColors(2, Qt::white, Qt::black);
    m_sliderOut->setValues({0.0f, 0.0f});
    m_sliderOut->setColors(0, Qt::black, Qt::white);
    m_sliderOut->setColors(1, Qt::white, Qt::black);
    // Lets the output ends pass each other, which makes an inverted output range possible.
    m_sliderOut->setCrossingAllowed(true);
    // Connected after the start positions are set; otherwise OnSliderChanged would store those
    // zeros in m_working as an edit.
    connect(m_sliderIn, &GUI::RangeGradientSlider::valueChanged, this, &Adj_LevelsUI::OnSliderChanged);
    connect(m_sliderOut, &GUI::RangeGradientSlider::valueChanged, this, &Adj_LevelsUI::OnSliderChanged);

    connect(m_buttons[2], &QToolButton::clicked, this, &Adj_LevelsUI::OnEyeDropperBtns);
    connect(m_buttons[0], &QToolButton::clicked, this, &Adj_LevelsUI::OnEyeDropperBtns);
    // The gray sample balances several channels against each other, so the button works for RGB
    // (2) and CMYK (3) and is disabled for the rest.
    if (m_colourModel == 2 || m_colourModel == 3)
        connect(m_buttons[1], &QToolButton::clicked, this, &Adj_LevelsUI::OnEyeDropperBtns);
    else
        m_buttons[1]->setEnabled(false);
    connect(m_eyedropper.tool(), &DataView::EyeDropperTool::mousePress, this, &Adj_LevelsUI::OnGetColor);
    connect(m_btnAuto, &QPushButton::clicked, this, &Adj_LevelsUI::OnAutoBtns);
    connect(m_btnAutoOptions, &QPushButton::clicked, this, &Adj_LevelsUI::OnAutoBtns);
    return presets;
}

void Adj_LevelsUI::retranslate()
{
    // The combo box is null until BuildForm has created it, and there is nothing to translate
    // before that.
    if (!m_cbChannel)
        return;
    auto tr = [](const char* text) { return QCoreApplication::translate("Adj_LevelsUIClass", text); };
    setWindowTitle(tr("Levels"));
    findChild<QLabel*>(QStringLiteral("label_2"))->setText(tr("Input levels"));
    findChild<QLabel*>(QStringLiteral("label_3"))->setText(tr("Channel"));
    findChild<QLabel*>(QStringLiteral("label_4"))->setText(tr("Output levels"));
    m_btnAuto->setText(tr("Auto"));
    m_btnAutoOptions->setText(tr("Options..."));
    m_buttons[2]->setToolTip(tr("Sample in image to set white point"));
    m_buttons[1]->setToolTip(tr("Sample in image to set gray point"));
    m_buttons[0]->setToolTip(tr("Sample in image to set black point"));
}

void Adj_LevelsUI::chooseChannel()
{
    // The first entry that is not identity, else the first entry; the
    // channel Init chose when the map is empty or names none it lists.
    if (m_working.empty())
        return;
    auto chosen =
        std::find_if(m_working.begin(), m_working.end(), [](const auto& e) { return !e.second.IsIdentity(); });
    if (chosen == m_working.end())
        chosen = m_working.begin();
    // findData keeps the choice to channels the combo box offers; an entry for a channel the
    // document lacks leaves m_channel unchanged.
    if (chosen->first != 31 && (!m_cbChannel || m_cbChannel->findData(chosen->first) >= 0))
        m_channel = chosen->first;
}

void Adj_LevelsUI::WriteWorking(Adjustment& adjustment) const
{
    if (auto* a = dynamic_cast<Adjustment_Levels*>(&adjustment)) {
        // Normalizes the copy in the adjustment. m_working keeps its identity entries, so the
        // panel's state does not shift under the user.
        a->levels = m_working;
        NormalizeLevels(ColourChannels(), a->levels);
    }
}

bool Adj_LevelsUI::WorkingEquals(const Adjustment& adjustment) const
{
    const auto* a = dynamic_cast<const Adjustment_Levels*>(&adjustment);
    if (!a)
        return false;
    // The adjustment may hold the normalized form that WriteWorking stores or the same entries as
    // m_working, so a match with either counts as equal.
    ChannelLevels normal = m_working;
    NormalizeLevels(ColourChannels(), normal);
    return levelsMapsNear(a->levels, normal) || levelsMapsNear(a->levels, m_working);
}

Presets::Preset::ptr_t Adj_LevelsUI::WorkingPreset() const
{
    auto* preset = new sPreset;
    preset->levels = m_working;
    DataStorage::ChannelSet channels = ColourChannels();
    if (channels.bits() == kLevelsCMYK)
        channels = DataStorage::ChannelSet(0xe0u);
    NormalizeLevels(channels, preset->levels);
    // NormalizeLevels keeps identity entries when the composite is changed and does nothing for an
    // empty channel set. This pass removes them in both cases, so equal corrections give equal
    // presets.
    for (auto it = preset->levels.begin(); it != preset->levels.end();)
        it = it->second.IsIdentity() ? preset->levels.erase(it) : std::next(it);
    // Without entries the colour model stays 0, so a neutral preset is tied to no model.
    if (!preset->levels.empty())
        preset->ColorSpace = ColorModelOfChannels(ColourChannels());
    return Presets::Preset::ptr_t(preset);
}

void Adj_LevelsUI::WorkingRead()
{
    chooseChannel();
}

bool Adj_LevelsUI::ValidatePreset(bool silence, const Presets::Preset& preset)
{
    // A preset of another type is passed on as not fitting, with colour model 0.
    const auto* p = dynamic_cast<const sPreset*>(&preset);
    return PresetColourModelFits(silence, p != nullptr, p ? p->ColorSpace : 0);
}

void Adj_LevelsUI::Started()
{
    // The options are read from the settings on the first automatic run.
    m_options.Algorithm = 0;
    WorkSpace* ws = Workspace();
    const DataStorage::PixelPlane::ptr_t image = ws ? ws->ValidateSceneGraph(2) : DataStorage::PixelPlane::ptr_t();
    // Without a workspace or an image this gets null, which clears the histograms and the
    // eyedropper's plane.
    UpdateHistogram(image.get());
}

void Adj_LevelsUI::UpdateHistogram(const DataStorage::PixelPlane* image)
{
    if (!m_histView)
        return;
    if (!image || image->width() <= 0 || image->height() <= 0) {
        m_image = DataStorage::PixelPlane::ptr_t();
        m_eyedropper.tool()->SetPlane(nullptr);
        m_histograms.clear();
        m_histogramImages.clear();
        ShowHistogram();
        return;
    }
    // The tool is handed a bare pointer, so m_image has to own the plane for as long as the tool
    // refers to it. Whenever m_image is replaced, the tool must be given the new pointer.
    m_image = DataStorage::PixelPlane::ptr_t(new DataStorage::PixelPlane(*image));
    m_eyedropper.tool()->SetPlane(m_image.get());
    // A later image renews the eyedropper's plane above, but the histograms stay those of the
    // first image counted.
    if (!m_histograms.empty())
        return;
    const uint32_t colour = ColourChannels().bits();
    uint32_t counted = colour;
    // The composite is counted for exactly the RGB or CMYK set, the models whose channel list has
    // an entry with id 0.
    if (colour == kLevelsRGB || colour == kLevelsCMYK)
        counted |= 1u << DataStorage::HistogramData::kCompositeId;
    DataStorage::HistogramData data;
    data.setChannels(DataStorage::ChannelSet(counted));
    data.compute(*image, nullptr);
    for (int i = 0; i < data.histogramCount(); ++i) {
        m_histograms.push_back(data.histogram(i));
        // Renumbered to 0, the id of the composite in the combo box and in m_working, so
        // ShowHistogram can look it up by m_channel.
        if (m_histograms.back().channelId() == DataStorage::HistogramData::kCompositeId)
            m_histograms.back().setChannelId(0);
    }
    m_histogramImages.clear();
    ShowHistogram();
}

void Adj_LevelsUI::ShowHistogram()
{
    if (!m_histView)
        return;
    // The lookup inserts a null image for a channel not drawn yet. If there is no histogram to
    // draw it stays null, the label is cleared below, and the next call tries again.
    QImage& cached = m_histogramImages[m_channel];
    if (cached.isNull()) {
        const int frame = m_histView->frameWidth();
        // The frame takes space on both sides. At least one pixel is kept, so a label that is
        // still tiny gives a valid image.
        const QSize size(std::max(1, m_histView->width() - 2 * frame), std::max(1, m_histView->height() - 2 * frame));
        const auto found = std::find_if(m_histograms.begin(), m_histograms.end(),
                                        [this](const auto& h) { return h.channelId() == m_channel; });
        if (found != m_histograms.end() && found->total() > 0) {
            // Drawn from a list holding only this channel's histogram, under
            // the id the drawing reads as its composite.
            std::vector<DataStorage::HistogramData::Histogram> one{*found};
            one.front().setChannelId(18);
            QImage picture(size, QImage::Format_ARGB32);
            GUI::drawHistogramImage(picture, one, 18, false, Qt::white, Qt::black);
            // For CMYK (3) the picture is flipped left to right before it is cached.
            cached = m_colourModel == 3 ? picture.mirrored(true, false) : picture;
        }
    }
    m_histView->setPixmap(cached.isNull() ? QPixmap() : QPixmap::fromImage(cached));
}

bool Adj_LevelsUI::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_histView && event->type() == QEvent::Resize) {
        // The cached pictures have the old label size, so those of all channels go, not just the
        // one on show.
        m_histogramImages.clear();
        ShowHistogram();
    }
    // False lets the label handle the event itself as well.
    return false;
}

// Looks up without operator[], so showing a channel does not create an entry. WorkingIsDefault
// depends on the map staying empty until something is edited.
LevelsParams Adj_LevelsUI::current() const
{
    const auto it = m_working.find(m_channel);
    return it == m_working.end() ? LevelsParams() : it->second;
}

void Adj_LevelsUI::ParamsToSpinBoxes()
{
    if (!m_srcGamma)
        return;
    const LevelsParams p = current();
    // Unblocked, each setValue would run OnParameterChanged and mark the preset as custom.
    SignalsBlocker blocker({m_points[0], m_points[1], m_points[2], m_points[3], m_srcGamma});
    const float values[4] = {p.SrcDark, p.SrcLight, p.DstDark, p.DstLight};
    // The boxes show 0..255 for 0..1, rounded to the nearest step: 0.5 gives 127.5 and shows as
    // 128.
    for (int i = 0; i < 4; ++i)
        m_points[i]->setValue(int(std::lround(values[i] * 255.0f)));
    m_srcGamma->setValue(p.Gamma);
}

// Puts the gamma handle at the fraction 2^-gamma between the outer handles: with those at 0.2 and
// 0.8, gamma 1 gives 0.5 and gamma 2 gives 0.35. Only p.Gamma is read; the ends come from the
// slider, so the outer handles must be in place first.
void Adj_LevelsUI::moveMiddleHandle(const LevelsParams& p)
{
    const float h0 = m_sliderIn->value(0), h2 = m_sliderIn->value(2);
    m_sliderIn->setPosition(1, false, h0 + std::exp2(-p.Gamma) * (h2 - h0));
}

void Adj_LevelsUI::ParamsToUI()
{
    if (!m_cbChannel)
        return;
    ParamsToSpinBoxes();
    {
        SignalsBlocker blocker(m_cbChannel);
        const int index = m_cbChannel->findData(m_channel);
        // A channel the list lacks shows the first entry, while m_channel keeps its value.
        m_cbChannel->setCurrentIndex(index >= 0 ? index : 0);
    }
    const LevelsParams p = current();
    {
        SignalsBlocker blocker(m_sliderIn);
        const bool crossing = m_sliderIn->crossingAllowed();
        // The handles are set one after another. Going from 0..0.3 to 0.5..0.9, the dark handle
        // passes the old light one, which must not hold it back; the former setting is restored
        // afterwards.
        m_sliderIn->setCrossingAllowed(true);
        m_sliderIn->setPosition(0, false, p.SrcDark);
        m_sliderIn->setPosition(2, false, p.SrcLight);
        m_sliderIn->setPosition(1, false, p.SrcDark + std::exp2(-p.Gamma) * (p.SrcLight - p.SrcDark));
        m_sliderIn->setCrossingAllowed(crossing);
    }
    SignalsBlocker blocker(m_sliderOut);
    m_sliderOut->setPosition(0, false, p.DstDark);
    m_sliderOut->setPosition(1, false, p.DstLight);
}

// Does not write m_working. It moves the matching handle and leaves storing to OnSliderChanged
// through the slider's valueChanged, which is why the sliders are not blocked here.
void Adj_LevelsUI::OnParameterChanged()
{
    QObject* from = sender();
    for (int i = 0; i < 4; ++i) {
        if (from != m_points[i])
            continue;
        const float v = float(m_points[i]->value()) / 255.0f;
        // Input handle 1 is the gamma, so box 1 drives handle 2. Boxes 2 and 3 map to output
        // handles 0 and 1.
        if (i == 0)
            m_sliderIn->setPosition(0, false, v);
        else if (i == 1)
            m_sliderIn->setPosition(2, false, v);
        else
            m_sliderOut->setPosition(i - 2, false, v);
    }
    if (from == m_srcGamma) {
        // The other fields can stay at their defaults because moveMiddleHandle uses only the
        // gamma. OnSliderChanged works the gamma out again from the handle position.
        LevelsParams p;
        p.Gamma = float(m_srcGamma->value());
        moveMiddleHandle(p);
    }
    SetCustomPreset();
}

void Adj_LevelsUI::OnSliderChanged(int handle, float position)
{
    auto* slider = qobject_cast<GUI::RangeGradientSlider*>(sender());
    if (!slider || m_channel > 12)
        return;
    // Handles are corrected below while the slider's own signal is being handled; blocking keeps
    // those moves from calling this slot again.
    SignalsBlocker blocker(slider);
    // Creates a default entry on the first edit of a channel.
    LevelsParams& p = m_working[m_channel];
    if (slider == m_sliderIn) {
        if (handle == 1) {
            // Inverse of moveMiddleHandle: 1.442695 is 1/ln 2, so this is -log2 of the handle's
            // fraction of the range. A fraction of 0.5 gives gamma 1, 0.25 gives 2.
            const float g = float(std::log((position - p.SrcDark) / (p.SrcLight - p.SrcDark)) * -1.442695);
            // A handle outside the range or a range without span can give NaN, which becomes 0.1.
            // At the dark end the logarithm is infinite and the result is 10.
            p.Gamma = std::isnan(g) || g < 0.1f ? 0.1f : std::min(g, 10.0f);
        } else {
            if (handle == 2) {
                // Too close to the dark end, the handle is pushed on by the minimum distance: with
                // dark at 0.2, a drag to 0.205 is stored and shown as 0.215.
                if (position - p.SrcDark < kLevelsMinDistance) {
                    position += kLevelsMinDistance;
                    m_sliderIn->setPosition(2, false, position);
                }
                p.SrcLight = position;
            } else if (handle == 0) {
                if (p.SrcLight - position < kLevelsMinDistance) {
                    position -= kLevelsMinDistance;
                    m_sliderIn->setPosition(0, false, position);
                }
                p.SrcDark = position;
            }
            // Moving an end keeps the gamma, so the middle handle has to follow to stay at the
            // same fraction.
            moveMiddleHandle(p);
        }
    } else if (slider == m_sliderOut) {
        if (handle == 1) {
            // The value is shifted, not stopped, below the dark end: with dark at 0.5, a drag to
            // 0.3 stores 0.31, an inverted range.
            p.DstLight = position - p.DstDark < kLevelsMinDistance ? position + kLevelsMinDistance : position;
            if (p.DstLight != position)
                m_sliderOut->setPosition(1, false, p.DstLight);
        } else if (handle == 0) {
            p.DstDark = p.DstLight - position < kLevelsMinDistance ? position - kLevelsMinDistance : position;
            if (p.DstDark != position)
                m_sliderOut->setPosition(0, false, p.DstDark);
        }
    }
    SetCustomPreset();
    // Rounds the boxes from the stored values, so they also show a corrected end, and without
    // sending signals back.
    ParamsToSpinBoxes();
    emit DefferedUpdate();
}

void Adj_LevelsUI::OnChannelsChanged(int index)
{
    // The index is -1 when the combo box has no current item.
    if (!m_cbChannel || index < 0)
        return;
    // Set first, since both calls below read m_channel.
    m_channel = m_cbChannel->itemData(index).toInt();
    ShowHistogram();
    ParamsToUI();
}

void Adj_LevelsUI::OnEyeDropperBtns()
{
    m_eyedropper.toggle(qobject_cast<QAbstractButton*>(sender()), ImageWindowOf(), parentWidget(), Owner() != nullptr);
}

void Adj_LevelsUI::Finishing()
{
    m_eyedropper.restore();
}

void Adj_LevelsUI::OnGetColor(DataStorage::ColorExchange sample)
{
    // Done before the checks, so the panel's host is reactivated even when the click is then
    // ignored.
    PanelEyedropper::reactivateHost(parentWidget(), Owner() != nullptr);
    if (!IsEditing() || !m_eyedropper.active())
        return;
    const DataStorage::ChannelSet colour = ColourChannels();
    const DataStorage::PixelFormat format(colour, DataStorage::ElementType::Float);
    float pixel[DataStorage::PixelFormat::kMaxEntries] = {};
    sample.convertTo(format, {}, pixel, DataStorage::sXFormOptions());
    std::map<int, float> values;
    int k = 0;
    // The converted pixel is read in ascending channel id: for RGB, pixel[0] goes to id 2,
    // pixel[1] to 3 and pixel[2] to 4.
    for (int id = 1; id <= 12; ++id)
        if (colour.contains(id))
            values[id] = pixel[k++];
    // The button index doubles as the Eyedropper value.
    for (int i = 0; i < 3; ++i)
        if (m_eyedropper.active() == m_buttons[i])
            ApplySample(Eyedropper(i), values);
}

void Adj_LevelsUI::ApplySample(Eyedropper which, const std::map<int, float>& values)
{
    // Without a colour channel there is no entry a sample could set.
    if (!IsEditing() || m_channel > 12)
        return;
    // A missing or non-finite sample counts as 0, so no NaN gets into the stored levels.
    auto valueOf = [&values](int id) {
        const auto it = values.find(id);
        return it == values.end() || !std::isfinite(it->second) ? 0.0f : it->second;
    };
    std::vector<int> group;
    if (m_colourModel == 2)
        group = {2, 3, 4};
    else if (m_colourModel == 3)
        group = m_channel == 8 ? std::vector<int>{8} : std::vector<int>{5, 6, 7};
    if (which == Eyedropper::Gray) {
        if (m_colourModel != 2 && m_colourModel != 3)
            return;
        const std::vector<int> all = m_colourModel == 2 ? std::vector<int>{2, 3, 4} : std::vector<int>{5, 6, 7, 8};
        float sum = 0.0f;
        for (int id : all)
            sum += valueOf(id) * valueOf(id);
        // The common target is the root mean square of the channels: 0.5, 0.4 and 0.6 give about
        // 0.507. Each channel then gets the gamma that carries its own value to that target.
        const float target = std::sqrt(sum / float(all.size()));
        for (int id : all) {
            LevelsParams& p = m_working[id];
            // A range without span (stored levels can have one) gives no
            // gamma to solve for.
            const float outSpan = p.DstLight - p.DstDark;
            const float inSpan = p.SrcLight - p.SrcDark;
            if (std::fabs(outSpan) <= 1e-6f || std::fabs(inSpan) <= 1e-6f) {
                p.Gamma = 1.0f;
                continue;
            }
            // x is the target within the output range, y the sample within the input range. The
            // gamma solves y^(1/gamma) = x: y 0.25 and x 0.5 give ln 0.25 / ln 0.5 = 2.
            const float x = (target - p.DstDark) / outSpan;
            const float y = (valueOf(id) - p.SrcDark) / inSpan;
            // Equal values need no correction, values of 0 or less have no usable logarithm, and x
            // near 1 would divide by almost 0. All of these fall back to gamma 1.
            if (std::fabs(y - x) <= 1e-6f || x <= 0.0f || y <= 0.0f || std::fabs(x - 1.0f) <= 1e-6f ||
                !std::isfinite(x) || !std::isfinite(y)) {
                p.Gamma = 1.0f;
            } else {
                const float g = std::log(y) / std::log(x);
                // The limits are those of the gamma box, so the stored value can be shown
                // unchanged.
                p.Gamma = std::isfinite(g) ? std::clamp(g, 0.1f, 9.9f) : 1.0f;
            }
        }
    } else if (!group.empty()) {
        // The RGB composite goes back to identity, so the sampled points are not shifted by an
        // earlier composite correction.
        if (m_colourModel == 2)
            m_working[0] = LevelsParams();
        for (int id : group) {
            LevelsParams& p = m_working[id];
            const float v = valueOf(id);
            if (which == Eyedropper::Black) {
                // The cap leaves room for the margin: a sample of 1 gives a black point of 239/255
                // and a white point of 1.
                p.SrcDark = std::min(v, kLevelsMarginComplement);
                p.SrcLight = p.SrcLight < p.SrcDark + kLevelsMargin ? p.SrcDark + kLevelsMargin : std::min(p.SrcLight, 1.0f);
            } else {
                // Mirror case: a sample of 0 gives a white point of 16/255 and a black point of 0.
                // With a sample of 0.5, a black point at 0.6 is pulled down to about 0.437.
                p.SrcLight = std::max(v, kLevelsMargin);
                p.SrcDark = p.SrcDark < 0.0f ? 0.0f : std::min(p.SrcDark, p.SrcLight - kLevelsMargin);
            }
        }
    } else {
        LevelsParams& p = m_working[m_channel];
        const float v = valueOf(m_colourModel == 4 ? 9 : m_channel);
        if (which == Eyedropper::Black)
            p.SrcDark = v;
        else
            p.SrcLight = v;
    }
    SetCustomPreset();
    ParamsToUI();
    emit DefferedUpdate();
}

void Adj_LevelsUI::OnAutoBtns()
{
    // Algorithm 0, set in Started, marks the options as not read yet.
    if (m_options.Algorithm == 0) {
        if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance())) {
            ReadACCParams(app->settingsGroup(QStringLiteral("Filters/Parameters/Levels")), m_options);
        } else {
            // Without the application object the options are read from an empty group, so nothing
            // stored influences them.
            SettingsMap none;
            ReadACCParams(SettingsGroupRO(&none, QString()), m_options);
        }
    }
    if (sender() != m_btnAutoOptions) {
        OnGetAutoLevelsParams();
        return;
    }
    // The levels follow the dialog live; Cancel puts them back.
    const ChannelLevels kept = m_working;
    ACCOptionsDlg dialog(m_options, this, true);
    connect(&dialog, &ACCOptionsDlg::parametersChanged, this, &Adj_LevelsUI::OnGetAutoLevelsParams);
    if (dialog.exec() != QDialog::Accepted) {
        m_working = kept;
        ParamsToUI();
        // The live changes marked the preset as custom, so the one matching the restored levels is
        // selected again.
        if (Presets* store = PresetsStore(); store && PresetsWidget())
            PresetsWidget()->ActivatePreset(store->GetPresetName(*WorkingPreset()));
    } else if (dialog.SaveAsDefaults()) {
        // Accepting without saving as defaults keeps the computed levels but leaves m_options as
        // it was for the next automatic run.
        m_options = dialog.Params();
        if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance())) {
            SettingsGroupRW group = app->settingsGroup(QStringLiteral("Filters/Parameters/Levels"));
            WriteACCParams(group, m_options);
        }
    }
    emit DefferedUpdate();
}

void Adj_LevelsUI::OnGetAutoLevelsParams()
{
    if (!IsEditing())
        return;
    // While the dialog is open it is the sender and its current options apply. When OnAutoBtns
    // calls this directly, the sender is still the button, the cast gives null and m_options are
    // used.
    const auto* dialog = qobject_cast<const ACCOptionsDlg*>(sender());
    // Works from the histograms counted by UpdateHistogram, not from the image itself.
    ComputeAutoLevels(dialog ? dialog->Params() : m_options, ColourChannels(), m_histograms, m_working);
    ParamsToUI();
    SetCustomPreset();
    emit DefferedUpdate();
}

} // namespace Pelor::Document
