// The effect panels offscreen, on a workspace with the real scene graph and a
// layer that carries all ten effects: the contour combo, each effect's panel
// and its controls, an untouched OK that rolls back without a command,
// values that reach the layer's effect live and commit with
// "SetLayerEffectParams", Cancel that restores, "Custom" that restores the
// kept contour, "Default" (nothing on defaults), the view following the
// changes, a layer gone from the document, and the emboss panel's own cases.

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "document/core/MetaData.h"
#include "document/effects/ColorOverlay.h"
#include "document/effects/ColorStroke.h"
#include "document/effects/DropShadow.h"
#include "document/effects/EffectContour.h"
#include "document/effects/EffectPanels.h"
#include "document/effects/Emboss.h"
#include "document/effects/InnerGlow.h"
#include "document/effects/InnerShadow.h"
#include "document/effects/OuterGlow.h"
#include "document/effects/Satin.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/UndoRedo.h"
#include "document/workspace/WorkSpace.h"
#include "gui/widgets/ColorWidget.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/PelorAngleParam.h"

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace EffectPanelsTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::DataStorage;

TEST(EffectPanels, ContourComboListsCustomThenThePresets)
{
    Pelor::Test::widgetApplication();
    QComboBox combo;
    combo.addItem("stale");
    FillContourCombo(&combo);
    ASSERT_EQ(combo.count(), 14);
    EXPECT_EQ(combo.itemData(0).toInt(), -1);
    EXPECT_EQ(combo.itemText(0), "Custom");
    EXPECT_TRUE(combo.itemText(1).isEmpty()); // the separator
    for (int i = 0; i < kContourPresetCount; ++i) {
        EXPECT_EQ(combo.itemData(i + 2).toInt(), i);
        EXPECT_EQ(combo.itemText(i + 2), ContourPresetName(i));
    }
}

constexpr int kPanelW = 40, kPanelH = 32;

Layer::ptr_t panelTestLayer(uint8_t grey, const IRect& opaque)
{
    auto* layer = new RasterLayer;
    layer->SetChannels(ChannelSet(0x201cu));
    PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(0x201cu), ElementType::UInt8, ISize{kPanelW, kPanelH}));
    for (int id : {2, 3, 4})
        plane->channelForWrite(id)->fillRect(plane->rect(), &grey);
    const uint8_t none = 0, full = 255;
    plane->channelForWrite(13)->fillRect(plane->rect(), &none);
    plane->channelForWrite(13)->fillRect(opaque, &full);
    layer->SetPlane(plane);
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
    layer->SetBounds(IRect(ISize{kPanelW, kPanelH}), true);
    return Layer::ptr_t(layer);
}

std::vector<uint8_t> bytesOf(const DataChannel& c)
{
    std::vector<uint8_t> b(size_t(c.width()) * size_t(c.height()));
    getData(c, c.rect(), b.data(), unsigned(c.width()), CopyThreads::Caller);
    return b;
}

// The colour and alpha bytes of a composite.
std::vector<uint8_t> pixelsOf(const PixelPlane& p)
{
    std::vector<uint8_t> out;
    for (int id : {2, 3, 4, 13})
        if (const DataChannel* c = p.channel(id)) {
            const std::vector<uint8_t> b = bytesOf(*c);
            out.insert(out.end(), b.begin(), b.end());
        }
    return out;
}

// The effects of the layer, in this order.
enum PanelEffect { kDrop, kInnerShadow, kOuterGlow, kInnerGlow, kSatin, kOverlay, kStroke, kBevel, kEmboss, kScarf };

struct Commands {
    int count = 0;
    QString tag;
    SettingsMap params;
};

void recordCommands(BaseAutomationUI& panel, Commands& out)
{
    panel.SetRecording(true);
    QObject::connect(&panel, &BaseAutomationUI::WriteCommand, [&out](const char* tag, WorkSpace*, SettingsGroupRO* p) {
        ++out.count;
        out.tag = QString::fromLatin1(tag);
        if (p)
            for (const QString& key : p->allKeys())
                out.params.setValue(key, p->value(key));
    });
}

class EffectPanel_ : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        DocumentData::ptr_t doc(new DocumentData);
        doc->SetSize(ISize{kPanelW, kPanelH});
        doc->SetChannels(ChannelSet(0x201cu));
        doc->SetMetaData(MetaData::ptr(new MetaData));
        Layer::ptr_t backdrop = panelTestLayer(160, IRect(ISize{kPanelW, kPanelH}));
        doc->AddLayer(backdrop, 0, 0, 0);
        Layer::ptr_t layer = panelTestLayer(40, IRect(12, 9, 28, 23));
        for (LayerEffect* e : std::initializer_list<LayerEffect*>{
                 new DropShadow, new InnerShadow, new OuterGlow, new InnerGlow, new Satin, new ColorOverlay,
                 new ColorStroke, new Bevel, new Emboss, new Scarf})
            layer->InsertEffect(LayerEffect::ptr_t(e), -1);
        // Only the effect under test is on.
        for (const LayerEffect::ptr_t& e : layer->Effects())
            e->SetDisabled(true);
        layerId = doc->AddLayer(layer, 0, 0, 0);
        ws = new WorkSpace(QThread::NormalPriority, false);
        NamedDocumentList list;
        list.documents = {{doc, QString()}};
        ws->SetDocuments(list, QString(), 1);
    }
    Layer* layer() { return ws->GetDocument()->FindLayer(layerId).get(); }
    const LayerEffect* effect(int index) { return layer()->Effects()[size_t(index)].get(); }
    template <class E>
    const E& as(int index)
    {
        return *qobject_cast<const E*>(effect(index));
    }
    size_t steps() { return ws->Undo().Line().steps.size(); }
    std::unique_ptr<EffectPanel> panel(int index)
    {
        return std::unique_ptr<EffectPanel>(
            qobject_cast<EffectPanel*>(layer()->Effects()[size_t(index)]->CreateUI(layer())));
    }
    // Turns one effect on, outside the panels' transactions.
    void enable(int index)
    {
        ws->BeginTransaction(QStringLiteral("on"), QString(), 18);
        ws->GetEffectRW(layerId, index)->SetDisabled(false);
        ws->CommitTransaction();
    }
    // What the workspace's view shows now, and what a fresh scene graph
    // renders from the document.
    std::vector<uint8_t> shown()
    {
        QCoreApplication::processEvents();
        PixelPlane::ptr_t p = ws->ValidateSceneGraph(1);
        return p ? pixelsOf(*p) : std::vector<uint8_t>();
    }
    std::vector<uint8_t> fresh()
    {
        Pelor::Document::Detail::cSceneGraph graph;
        graph.SetDocument(ws->GetDocument());
        graph.Validate(Pelor::Document::Detail::SGValidateSync);
        return pixelsOf(graph.Composite());
    }

    WorkSpace::ptr_t ws;
    uint32_t layerId = 0;
};

template <class W>
W* child(QWidget& panel, const char* name)
{
    return panel.findChild<W*>(QString::fromLatin1(name));
}

// Every effect makes its own panel, with its form's names, ranges and
// contour combo; a layer that does not hold the effect gets none.
TEST_F(EffectPanel_, EveryEffectMakesItsPanel)
{
    struct Row {
        int index;
        const char* form;
        const char* group;
        const char* sizeName; // a Param with its range
        int min, max;
        bool contour;
    };
    const Row rows[] = {
        {kDrop, "DropShadowUIClass", "Drop Shadow", "slDistance", 0, 3000, true},
        {kInnerShadow, "InnerShadowUIClass", "Inner Shadow", "slChoke", 0, 100, true},
        {kOuterGlow, "OuterGlowUIClass", "Outer Glow", "slRange", 1, 100, true},
        {kInnerGlow, "InnerGlowUIClass", "Inner Glow", "slChoke", 0, 100, true},
        {kSatin, "SatinUIClass", "Satin", "slDistance", 0, 250, true},
        {kOverlay, "ColorOverlayUIClass", "Color Overlay", "slOpacity", 0, 100, false},
        {kStroke, "ColorStrokeUIClass", "Color Stroke", "slSize", 1, 250, false},
        {kBevel, "EmbossUIClass", "Emboss", "slDepth", 1, 150, true},
    };
    for (const Row& row : rows) {
        std::unique_ptr<EffectPanel> p = panel(row.index);
        ASSERT_TRUE(p) << row.form;
        EXPECT_EQ(p->objectName(), QString::fromLatin1(row.form));
        EXPECT_EQ(p->EffectIndex(), row.index);
        EXPECT_EQ(p->GroupBox()->title(), QString::fromLatin1(row.group)) << row.form;
        auto* param = child<GUI::Param>(*p, row.sizeName);
        ASSERT_NE(param, nullptr) << row.form << " " << row.sizeName;
        EXPECT_EQ(param->minimum(), row.min) << row.form;
        EXPECT_EQ(param->maximum(), row.max) << row.form;
        auto* modes = child<QComboBox>(*p, "cbBlendMode");
        ASSERT_NE(modes, nullptr);
        EXPECT_LT(modes->findData(BlendMode::PassThrough, Qt::UserRole), 0);
        EXPECT_LT(modes->findData(BlendMode::Dissolve, Qt::UserRole), 0);
        auto* contour = child<QComboBox>(*p, "cbContour");
        EXPECT_EQ(contour != nullptr, row.contour) << row.form;
        if (contour) {
            EXPECT_EQ(contour->count(), 14);
            EXPECT_EQ(contour->itemData(0).toInt(), -1);
            EXPECT_TRUE(child<QCheckBox>(*p, "chkAntialias")->isHidden());
        }
        EXPECT_FALSE(p->HasWritableLayer());
    }
    // An effect asked for the panel of a layer that does not hold it.
    Layer::ptr_t other = panelTestLayer(0, IRect(0, 0, 1, 1));
    EXPECT_EQ(layer()->Effects()[0]->CreateUI(other.get()), nullptr);
    EXPECT_EQ(layer()->Effects()[0]->CreateUI(nullptr), nullptr);
}

// Started, every control shows the effect; set to the values they show, and
// to a changed value and back by hand, OK rolls back without a command.
TEST_F(EffectPanel_, UntouchedOkRollsBackWithoutACommand)
{
    for (int index = kDrop; index <= kScarf; ++index) {
        const size_t before = steps();
        const LayerEffect* original = effect(index);
        std::unique_ptr<EffectPanel> p = panel(index);
        Commands commands;
        recordCommands(*p, commands);
        p->start(ws.get());
        ASSERT_TRUE(ws->IsInTransaction());
        for (GUI::Param* param : p->findChildren<GUI::Param*>()) {
            const int v = param->value();
            param->setValue(v == param->minimum() ? v + 1 : v - 1);
            param->setValue(v);
        }
        for (QComboBox* combo : p->findChildren<QComboBox*>()) {
            const int i = combo->currentIndex();
            combo->setCurrentIndex(i);
        }
        EXPECT_TRUE(p->HasWritableLayer()) << index; // the moves made one
        p->accept(true);
        EXPECT_FALSE(ws->IsInTransaction());
        EXPECT_EQ(commands.count, 0) << index;
        EXPECT_EQ(steps(), before) << index;
        EXPECT_EQ(effect(index), original) << index;
    }
    // Without a move: no writable layer at all.
    std::unique_ptr<EffectPanel> p = panel(kDrop);
    p->start(ws.get());
    child<GUI::Param>(*p, "slSize")->setValue(20); // the value it holds
    child<QCheckBox>(*p, "chkKnocks")->setChecked(true);
    EXPECT_FALSE(p->HasWritableLayer());
    p->accept(true);
}

// Each panel writes its controls into the effect live; OK commits one undo
// step with the command and the effect's keys. One control per row of the
// effect's own fields, checked on the effect and in the command.
TEST_F(EffectPanel_, ValuesReachTheEffectAndCommitWithTheirCommand)
{
    struct Row {
        int index;
        const char* control;
        int value;
        const char* key;
        std::function<int(const LayerEffect&)> field;
    };
    auto f = [](auto get) { return std::function<int(const LayerEffect&)>(get); };
    const Row rows[] = {
        {kDrop, "slDistance", 120, "DropShadow/Distance",
         f([](const LayerEffect& e) { return qobject_cast<const DropShadow*>(&e)->params.distance; })},
        {kInnerShadow, "slChoke", 40, "InnerShadow/Choke",
         f([](const LayerEffect& e) { return qobject_cast<const InnerShadow*>(&e)->params.choke; })},
        {kOuterGlow, "slRange", 30, "OuterGlow/Range",
         f([](const LayerEffect& e) { return qobject_cast<const OuterGlow*>(&e)->params.range; })},
        {kInnerGlow, "slSize", 12, "InnerGlow/Size",
         f([](const LayerEffect& e) { return qobject_cast<const InnerGlow*>(&e)->params.size; })},
        {kSatin, "slDistance", 9, "Satin/Distance",
         f([](const LayerEffect& e) { return qobject_cast<const Satin*>(&e)->params.distance; })},
        {kStroke, "slSmooth", 4, "ColorStroke/Smooth",
         f([](const LayerEffect& e) { return qobject_cast<const ColorStroke*>(&e)->params.smooth; })},
        {kBevel, "slAltitude", 45, "Bevel/Altitude",
         f([](const LayerEffect& e) { return qobject_cast<const BaseEmboss*>(&e)->params.altitude; })},
    };
    for (const Row& row : rows) {
        const size_t before = steps();
        std::unique_ptr<EffectPanel> p = panel(row.index);
        Commands commands;
        recordCommands(*p, commands);
        p->start(ws.get());
        child<GUI::Param>(*p, row.control)->setValue(row.value);
        EXPECT_EQ(row.field(*effect(row.index)), row.value) << row.key; // live
        p->accept(true);
        EXPECT_EQ(commands.count, 1) << row.key;
        EXPECT_EQ(commands.tag, QStringLiteral("SetLayerEffectParams"));
        EXPECT_EQ(commands.params.value(QString::fromLatin1(row.key)).toInt(), row.value) << row.key;
        EXPECT_EQ(steps(), before + 1) << row.key;
        EXPECT_EQ(row.field(*effect(row.index)), row.value) << row.key;
    }

    // The shared controls: mode, opacity, colour, angle, position, check box.
    std::unique_ptr<EffectPanel> p = panel(kStroke);
    p->start(ws.get());
    auto* modes = child<QComboBox>(*p, "cbBlendMode");
    modes->setCurrentIndex(modes->findData(BlendMode::Screen, Qt::UserRole));
    child<GUI::Param>(*p, "slOpacity")->setValue(25);
    child<QComboBox>(*p, "cbPosition")->setCurrentIndex(2);
    const ColorExchange blue = ColorExchange::fromQColor(QColor(0, 0, 255));
    child<GUI::ColorWidget>(*p, "satinColor")->onColorSelected(blue);
    p->accept(true);
    const ColorStroke& stroke = as<ColorStroke>(kStroke);
    EXPECT_EQ(stroke.params.combiner->Mode(), BlendMode::Screen);
    EXPECT_FLOAT_EQ(stroke.params.combiner->Opacity(), 0.25f);
    EXPECT_EQ(stroke.params.position, 2);
    EXPECT_TRUE(stroke.params.color.isEqual(blue, false));

    p = panel(kDrop);
    p->start(ws.get());
    auto* angle = child<PelorAngleParam>(*p, "slAngle");
    EXPECT_EQ(angle->value(), 135);
    EXPECT_EQ(angle->spinBox()->minimum(), 0);
    EXPECT_EQ(angle->spinBox()->maximum(), 360);
    angle->spinBox()->setValue(90);
    emit angle->spinBox()->editingFinished();
    child<QCheckBox>(*p, "chkKnocks")->setChecked(false);
    p->accept(true);
    EXPECT_EQ(as<DropShadow>(kDrop).params.angle, 90);
    EXPECT_FALSE(as<DropShadow>(kDrop).params.layerKnocks);
}

// Cancel after changes to every kind of control restores the effect: the
// very object the layer held before.
TEST_F(EffectPanel_, CancelRestores)
{
    const LayerEffect* original = effect(kOuterGlow);
    std::unique_ptr<LayerEffect> copy(original->Clone());
    std::unique_ptr<EffectPanel> p = panel(kOuterGlow);
    p->start(ws.get());
    auto* modes = child<QComboBox>(*p, "cbBlendMode");
    modes->setCurrentIndex(modes->findData(BlendMode::Multiply, Qt::UserRole));
    child<GUI::Param>(*p, "slOpacity")->setValue(90);
    child<GUI::Param>(*p, "slNoise")->setValue(30);
    child<QComboBox>(*p, "cbContour")->setCurrentIndex(3);
    child<GUI::ColorWidget>(*p, "glowColor")->onColorSelected(ColorExchange::fromQColor(QColor(9, 8, 7)));
    ASSERT_FALSE(effect(kOuterGlow)->IsEqual(copy.get()));
    // The shared combiner was detached, not changed for the versions that
    // share it.
    EXPECT_EQ(qobject_cast<const OuterGlow*>(copy.get())->params.combiner->Mode(), 2);
    p->accept(false);
    EXPECT_EQ(effect(kOuterGlow), original);
    EXPECT_TRUE(effect(kOuterGlow)->IsEqual(copy.get()));
}

// "Custom" restores the curve the effect had when the panel opened, with
// the antialias flag and noise as they are; an edit undone by hand so rolls
// back at OK.
TEST_F(EffectPanel_, CustomRestoresTheKeptContour)
{
    EffectContour custom;
    custom.name = QStringLiteral("Mine");
    custom.points = {{0.0f, 0.2f}, {0.4f, 0.9f}, {1.0f, 0.1f}};
    custom.smooth = {1, 0, 1};
    ws->BeginTransaction(QStringLiteral("contour"), QString(), 18);
    qobject_cast<InnerShadow*>(ws->GetEffectRW(layerId, kInnerShadow))->params.contour = custom;
    ws->CommitTransaction();

    std::unique_ptr<EffectPanel> p = panel(kInnerShadow);
    Commands commands;
    recordCommands(*p, commands);
    p->start(ws.get());
    auto* combo = child<QComboBox>(*p, "cbContour");
    EXPECT_EQ(combo->currentIndex(), 0); // "Custom"
    combo->setCurrentIndex(combo->findData(1, Qt::UserRole)); // "Cone"
    EXPECT_EQ(as<InnerShadow>(kInnerShadow).params.contour.name, ContourPresetName(1));
    EXPECT_EQ(as<InnerShadow>(kInnerShadow).params.contour.points.size(), 3u);
    combo->setCurrentIndex(0);
    EXPECT_TRUE(as<InnerShadow>(kInnerShadow).params.contour.IsEqual(custom));
    p->accept(true);
    EXPECT_EQ(commands.count, 0);
}

// "Default" on an effect that holds its defaults does nothing, not even a
// writable layer; on a changed effect it restores the defaults, shows them,
// and the view follows, as it follows the colour overlay's handlers.
TEST_F(EffectPanel_, DefaultRestoresAndTheViewFollows)
{
    enable(kDrop);
    const std::vector<uint8_t> atDefaults = shown();
    ASSERT_EQ(atDefaults, fresh());
    {
        std::unique_ptr<EffectPanel> p = panel(kDrop);
        p->start(ws.get());
        p->DefaultButton()->click();
        EXPECT_FALSE(p->HasWritableLayer());
        child<GUI::Param>(*p, "slSize")->setValue(3);
        child<GUI::Param>(*p, "slDistance")->setValue(2);
        const std::vector<uint8_t> changed = shown();
        EXPECT_NE(changed, atDefaults);
        EXPECT_EQ(changed, fresh());
        p->DefaultButton()->click();
        EXPECT_TRUE(as<DropShadow>(kDrop).params.IsEqual(DropShadow::EffectParams()));
        EXPECT_EQ(child<GUI::Param>(*p, "slSize")->value(), 20);
        EXPECT_EQ(child<GUI::Param>(*p, "slDistance")->value(), 15);
        EXPECT_EQ(shown(), atDefaults);
        p->accept(true); // equal to the start again: rolled back
    }
    enable(kOverlay);
    const std::vector<uint8_t> red = shown();
    ASSERT_EQ(red, fresh());
    std::unique_ptr<EffectPanel> p = panel(kOverlay);
    p->start(ws.get());
    child<GUI::ColorWidget>(*p, "overlayColor")->onColorSelected(ColorExchange::fromQColor(QColor(0, 200, 0)));
    child<GUI::Param>(*p, "slOpacity")->setValue(50);
    const std::vector<uint8_t> green = shown();
    EXPECT_NE(green, red);
    EXPECT_EQ(green, fresh());
    p->DefaultButton()->click();
    EXPECT_EQ(shown(), red);
    p->accept(false);
}

// A panel whose layer left the document (an undo, a reload) changes
// nothing: the first change rolls the transaction back and every later one,
// "Default" and OK are ignored.
TEST_F(EffectPanel_, ALayerGoneFromTheDocumentChangesNothing)
{
    std::unique_ptr<EffectPanel> p = panel(kSatin);
    DocumentData::ptr_t other(new DocumentData);
    other->SetSize(ISize{kPanelW, kPanelH});
    other->SetChannels(ChannelSet(0x201cu));
    other->SetMetaData(MetaData::ptr(new MetaData));
    Layer::ptr_t backdrop = panelTestLayer(160, IRect(ISize{kPanelW, kPanelH}));
    other->AddLayer(backdrop, 0, 0, 0);
    NamedDocumentList list;
    list.documents = {{other, QString()}};
    ws->SetDocuments(list, QString(), 1);
    ASSERT_FALSE(ws->GetDocument()->FindLayer(layerId));

    Commands commands;
    recordCommands(*p, commands);
    p->start(ws.get());
    child<GUI::Param>(*p, "slSize")->setValue(60);
    EXPECT_FALSE(ws->IsInTransaction());
    EXPECT_FALSE(p->HasWritableLayer());
    child<GUI::Param>(*p, "slDistance")->setValue(3);
    p->OnDefaultPressed();
    p->accept(true);
    EXPECT_EQ(commands.count, 0);
    EXPECT_FALSE(ws->GetDocument()->FindLayer(layerId));
    EXPECT_EQ(ws->GetDocument()->Root()->Children().size(), 1u);
    EXPECT_FALSE(ws->IsInTransaction());
}

// The emboss family's panel: the title by the effect's class, opacities in
// whole percent, the direction buttons, the class's own defaults, and a
// mode the list lacks.
TEST_F(EffectPanel_, EmbossPanelFollowsTheEffectsClass)
{
    const struct {
        int index;
        const char* title;
    } titles[] = {{kEmboss, "BaseEmboss"}, {kBevel, "Bevel"}, {kScarf, "Scarf"}};
    for (const auto& t : titles) {
        std::unique_ptr<EffectPanel> p = panel(t.index);
        p->start(ws.get());
        EXPECT_EQ(p->GroupBox()->title(), QString::fromLatin1(t.title));
        p->accept(true);
    }

    ws->BeginTransaction(QStringLiteral("set"), QString(), 18);
    {
        auto* bevel = qobject_cast<Bevel*>(ws->GetEffectRW(layerId, kBevel));
        bevel->params.highlightCombiner.Detach()->SetOpacity(0.804f);
        bevel->params.shadowCombiner = LayerCombiner::ptr_t(new LayerCombiner);
        bevel->params.shadowCombiner->SetMode(BlendMode::Dissolve);
        bevel->params.size = 40;
    }
    ws->CommitTransaction();
    const float shadowOpacity = as<Bevel>(kBevel).params.shadowCombiner->Opacity();

    std::unique_ptr<EffectPanel> p = panel(kBevel);
    Commands commands;
    recordCommands(*p, commands);
    p->start(ws.get());
    auto* highlight = child<GUI::Param>(*p, "slHighlightOpacity");
    EXPECT_EQ(highlight->value(), 80);
    EXPECT_EQ(child<QComboBox>(*p, "cbShadowMode")->currentIndex(), -1); // Dissolve is not listed
    highlight->setValue(81);
    highlight->setValue(80);
    EXPECT_FLOAT_EQ(as<Bevel>(kBevel).params.highlightCombiner->Opacity(), 0.8f);
    EXPECT_FLOAT_EQ(as<Bevel>(kBevel).params.shadowCombiner->Opacity(), shadowOpacity);
    auto* shadowModes = child<QComboBox>(*p, "cbShadowMode");
    shadowModes->setCurrentIndex(shadowModes->findData(BlendMode::Normal, Qt::UserRole));
    EXPECT_EQ(as<Bevel>(kBevel).params.shadowCombiner->Mode(), BlendMode::Normal);

    auto* up = child<QRadioButton>(*p, "btnUp");
    auto* down = child<QRadioButton>(*p, "btnDown");
    EXPECT_TRUE(up->isChecked());
    up->click();
    EXPECT_TRUE(as<Bevel>(kBevel).params.isUp);
    down->click();
    EXPECT_FALSE(as<Bevel>(kBevel).params.isUp);

    p->DefaultButton()->click();
    const BaseEmboss::EffectParams& d = as<Bevel>(kBevel).params;
    EXPECT_TRUE(d.IsEqual(as<Bevel>(kBevel).ResetToDefaults()));
    EXPECT_FLOAT_EQ(d.highlightCombiner->Opacity(), 0.8f);
    EXPECT_EQ(d.size, 10);
    EXPECT_EQ(d.angle, 135);
    EXPECT_EQ(d.altitude, 20);
    EXPECT_EQ(d.depth, 30);
    EXPECT_EQ(d.position, 0);
    EXPECT_EQ(child<GUI::Param>(*p, "slSize")->value(), 10);
    EXPECT_EQ(child<GUI::Param>(*p, "slAltitude")->value(), 20);
    EXPECT_TRUE(up->isChecked());
    const size_t before = steps();
    p->DefaultButton()->click(); // already the defaults
    p->accept(true);
    EXPECT_EQ(commands.count, 1);
    EXPECT_EQ(commands.params.value(QStringLiteral("Bevel/Size")).toInt(), 10);
    EXPECT_EQ(steps(), before + 1);
}

} // namespace
} // namespace EffectPanelsTestDetail
