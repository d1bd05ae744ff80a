// The workspace's behaviour with a recording scene graph: writes outside a
// transaction, rollback, the document access rules, loading documents and
// following the undo history, thumbnails through the thumbnail thread,
// filters made only from the registry, the act-as-raster mark and the
// temporary filter mask kept out of the history's snapshots, the smart-filter
// cache's partial re-runs and its way out of a wait, guides and the
// smart-object command bits.

#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"
#include "datastorage/channels/DataChannel.h"
#include "document/core/LayerXForm.h"
#include "document/core/Selection.h"
#include "document/effects/LayerEffect.h"
#include "document/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/GuideToolWS.h"
#include "document/workspace/LayerOperations.h"
#include "document/workspace/SmartFilterCache.h"
#include "document/workspace/UserCommands.h"
#include "document/workspace/WorkSpace.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WorkMeasures.h"
#include "tests/document/workspace/RecordingSceneGraph.h"
#include "tests/document/workspace/WorkSpaceTestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>

namespace WorkSpaceTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using Pelor::Test::RecordingSceneGraph;
using Pelor::Test::ScopedSceneGraph;

WorkSpace::ptr_t loaded(const DocumentData::ptr_t& doc, bool thumbnails = false)
{
    WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, thumbnails));
    NamedDocumentList list;
    list.documents = {{doc, QString()}};
    ws->SetDocuments(list, QStringLiteral("test"), 1);
    return ws;
}

uint8_t redAt(const DataStorage::PixelPlane& plane, int x, int y)
{
    uint8_t v = 0;
    DataStorage::getData(*plane.channel(2), IRect(x, y, x + 1, y + 1), &v, 1, DataStorage::CopyThreads::Caller);
    return v;
}

// Runs events until the condition holds or the longest wait for an event
// passes.
template <class F>
bool waitFor(F condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > Pelor::Test::kEventWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class WorkSpaceTest : public ::testing::Test {
protected:
    void SetUp() override { Pelor::Test::coreApplication(); }
    ScopedSceneGraph graphs;
};

// --- Transactions ---

// A write outside a transaction is the caller's error: it throws, and the
// workspace goes on.
TEST_F(WorkSpaceTest, WritesOutsideATransactionThrowAndChangeNothing)
{
    WorkSpace::ptr_t ws = loaded(Pelor::Test::rasterDocument(ISize(4, 4), 2));
    DocumentData::ptr_t& doc = const_cast<DocumentData::ptr_t&>(ws->GetDocument());
    DocumentData::SelectionPtr mask(new Selection);
    doc.Detach();
    doc->AddChannel(mask, 0, 0);
    const DocumentData* before = ws->GetDocument().get();
    const uint64_t hash = Pelor::Test::documentHash(*before);
    const std::string text = "Attempt change document outside transaction\n";
    auto expectThrow = [&](const std::function<void()>& write, const char* what) {
        try {
            write();
            ADD_FAILURE() << what << " did not throw";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(e.what(), text) << what;
        }
    };
    expectThrow([&] { ws->GetDocumentRW(); }, "GetDocumentRW");
    expectThrow([&] { ws->GetEffectRW(1, 0); }, "GetEffectRW");
    expectThrow([&] { ws->SetGuidelines({}); }, "SetGuidelines");
    expectThrow([&] { ws->EditFilterMask(mask->Id()); }, "EditFilterMask");
    EXPECT_EQ(ws->GetDocument().get(), before);
    EXPECT_EQ(Pelor::Test::documentHash(*before), hash);
    // The same calls inside a transaction work.
    ws->BeginTransaction(QStringLiteral("t"), QString(), 0x12);
    EXPECT_NO_THROW(ws->GetDocumentRW());
    EXPECT_EQ(ws->GetEffectRW(1, 0), nullptr);
    ws->CommitTransaction();
}

TEST_F(WorkSpaceTest, BeginCommitAndRollbackKeepTheBusyWordAndTheActiveState)
{
    WorkSpace::ptr_t ws = loaded(Pelor::Test::rasterDocument(ISize(4, 4), 3));
    int busy = 0;
    QObject::connect(ws.get(), &WorkSpace::WorkSpaceBusyChanged, [&] { ++busy; });
    const DocumentData::ptr_t before = ws->GetDocument();
    const ActiveState active = before->Active();

    ws->BeginTransaction(QStringLiteral("Edit"), QString(), 0x12 | 0x20);
    EXPECT_EQ(ws->BusyWord(), 0x12u) << "bit 0x20 is the merge flag, not pushed";
    EXPECT_EQ(busy, 1);
    DocumentData::ptr_t& doc = ws->GetDocumentRW();
    doc.Detach();
    doc->ActiveRW().layers.SetSingle(2);
    ws->ActiveRW().activeChannelId = 0;
    ws->EditLayer(doc, 3, 2)->SetName(QStringLiteral("renamed"));
    ws->RollbackTransaction();
    EXPECT_EQ(busy, 2) << "0x12 -> 0 emits";
    EXPECT_EQ(ws->BusyWord(), 0u);
    EXPECT_EQ(ws->GetDocument().get(), before.get());
    EXPECT_EQ(ws->GetDocument()->Active(), active);
    EXPECT_EQ(ws->GetDocument()->FindLayer(3)->Name(), "Layer 3");
    EXPECT_EQ(ws->Undo().Line().steps.size(), 1u);

    // A rollback onto a different document takes its active state, keeping
    // the workspace's layers when they are still valid there.
    ws->BeginTransaction(QStringLiteral("Select"), QString(), 0x12);
    ws->GetDocumentRW().Detach();
    ws->GetDocumentRW()->ActiveRW().layers.SetSingle(1);
    ws->CommitTransaction();
    EXPECT_EQ(ws->Undo().Line().steps.size(), 2u);
    EXPECT_EQ(ws->GetDocument()->Active().layers.SingleId(), ws->Active().layers.SingleId())
        << "the commit writes the workspace's state into the document it made";
}

// A transaction that wrote the active state into the document it began
// with (without a copy) rolls back in place: the workspace still holds the
// undo step's own document, whose active state is as before, and no
// change word says the document was replaced.
TEST_F(WorkSpaceTest, RollbackRestoresTheActiveStateInTheStepsOwnDocument)
{
    WorkSpace::ptr_t ws = loaded(Pelor::Test::rasterDocument(ISize(4, 4), 3));
    const DocumentData::ptr_t step = ws->Undo().CurrentStep().document;
    ASSERT_EQ(ws->GetDocument().get(), step.get());
    const ActiveState before = step->Active();
    std::vector<uint32_t> announced;
    QObject::connect(ws.get(), &WorkSpace::WorkSpaceChanges, [&](int c) { announced.push_back(uint32_t(c)); });
    ws->BeginTransaction(QStringLiteral("Select"), QString(), 0x12);
    ws->GetDocumentRW()->ActiveRW().layers.SetSingle(2);
    ASSERT_FALSE(step->Active() == before);
    ws->RollbackTransaction();
    EXPECT_EQ(ws->GetDocument().get(), step.get());
    EXPECT_EQ(ws->Undo().CurrentStep().document.get(), step.get());
    EXPECT_EQ(step->Active(), before);
    for (uint32_t c : announced) {
        EXPECT_FALSE(c & WorkSpace::DocumentReplaced) << std::hex << c;
        EXPECT_NE(c & 0x28011u, 0x28011u) << std::hex << c;
    }
}

// Once a workspace exists, the document model's types are known to Qt by
// their names; a class's name and its "::ptr_t" name are one type.
TEST_F(WorkSpaceTest, RegistersTheDocumentTypesByName)
{
    WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, false));
    const char* const names[] = {
        "Pelor::IPoint", "Pelor::DataStorage::ChannelSet", "Pelor::Document::MetaData",
        "Pelor::Document::MetaDataSection", "Pelor::Document::LayerGroup", "Pelor::Document::AdjustLayer",
        "Pelor::Document::RasterLayer", "Pelor::Document::ShapesLayer", "Pelor::Document::TextLayer",
        "Pelor::Document::TextOnPathLayer", "Pelor::Document::SmartObjectLayer", "Pelor::Document::Selection",
        "Pelor::Document::Selection::ptr_t", "Pelor::Document::DocPath", "Pelor::Document::DocPath::ptr_t",
        "Pelor::Document::DocumentData", "Pelor::Document::DocumentData::ptr_t", "Pelor::Document::LayerCombiner",
    };
    for (const char* name : names)
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
    for (const char* name : {"Pelor::Document::Selection", "Pelor::Document::DocPath", "Pelor::Document::DocumentData"})
        EXPECT_EQ(QMetaType::type(name), QMetaType::type((std::string(name) + "::ptr_t").c_str())) << name;
    // A layer handle travels in a variant under its class's name.
    RasterLayer::ptr_t layer(new RasterLayer);
    QVariant v(QMetaType::type("Pelor::Document::RasterLayer"), &layer);
    EXPECT_EQ(v.typeName(), QByteArray("Pelor::Document::RasterLayer"));
    EXPECT_EQ(static_cast<const RasterLayer::ptr_t*>(v.constData())->get(), layer.get());
}

TEST_F(WorkSpaceTest, EditingAnExistingSmartFilterNamesTheStepAfterIt)
{
    class Plain : public WorkSpaceFilter {
    public:
        QString TypeName() const override { return QStringLiteral("Plain"); }
    };
    WorkSpace::ptr_t ws = loaded(Pelor::Test::rasterDocument(ISize(4, 4), 1));
    SharedPtr<WorkSpaceFilter> filter(new Plain);
    filter->setProperty("SOF_EditId", 3);
    ws->SetFilter(filter.get());
    ws->BeginTransaction(QStringLiteral("Blur"), QString(), 0x12);
    ws->GetDocumentRW().Detach();
    ws->CommitTransaction();
    ws->SetFilter(nullptr);
    EXPECT_EQ(ws->Undo().Line().steps.back().name, "Edit Smart Filter ( %1 ){TT1}Blur{/TT1}");
}

// --- Document access ---

TEST_F(WorkSpaceTest, EditLayerDetachesOnceAndTellsTheGraph)
{
    WorkSpace::ptr_t ws = loaded(Pelor::Test::rasterDocument(ISize(4, 4), 2));
    RecordingSceneGraph& graph = *graphs.last;
    const DocumentData::ptr_t before = ws->GetDocument();
    ws->BeginTransaction(QStringLiteral("e"), QString(), 0x12);
    DocumentData::ptr_t& doc = ws->GetDocumentRW();
    graph.clear();
    Layer* first = ws->EditLayer(doc, 2, 2).get();
    Layer* second = ws->EditLayer(doc, 2, 2).get();
    EXPECT_EQ(first, second);
    EXPECT_NE(first, before->FindLayer(2).get());
    const auto edited = graph.named("LayerEdited");
    ASSERT_EQ(edited.size(), 2u);
    EXPECT_EQ(edited[0].b, 1) << "the first call replaced the layer object";
    EXPECT_EQ(edited[1].b, 0) << "the second found it private already";

    // A shapes look-up on a raster layer answers the shared null and leaves
    // the document alone; an effect look-up without the effect answers null
    // after detaching and reporting the layer.
    const DocumentData* current = doc.get();
    Layer::ptr_t& none = ws->EditShapesLayer(doc, 1, 2);
    EXPECT_FALSE(none);
    EXPECT_EQ(&none, &ws->EditShapesLayer(doc, 2, 2));
    EXPECT_EQ(doc.get(), current);
    graph.clear();
    EXPECT_EQ(ws->GetEffectRW(1, 4), nullptr);
    EXPECT_EQ(graph.named("LayerEdited").size(), 1u);
    EXPECT_NE(ws->GetDocument()->FindLayer(1).get(), before->FindLayer(1).get());
    ws->CommitTransaction();
    EXPECT_EQ(before->FindLayer(2)->Name(), "Layer 2");

    // Marks go only into a layer the open transaction owns.
    const Layer* shared = ws->GetDocument()->FindLayer(1).get();
    ws->InvalidateLayer(1, DataStorage::ChannelSet(0x6000u), true);
    EXPECT_EQ(ws->GetDocument()->FindLayer(1).get(), shared) << "outside a transaction nothing is written";
    ws->BeginTransaction(QStringLiteral("m"), QString(), 0x12);
    ws->InvalidateLayer(1, DataStorage::ChannelSet(0x6000u), true);
    EXPECT_NE(ws->GetDocument()->FindLayer(1).get(), shared);
    EXPECT_TRUE(ws->GetDocument()->FindLayer(1)->Flags() & Layer::BoundsStale);
    EXPECT_TRUE(ws->GetDocument()->FindLayer(1)->Flags() & Layer::MaskBoundsStale);
    EXPECT_FALSE(shared->Flags() & Layer::MaskBoundsStale);
    ws->RollbackTransaction();

    WorkSpace::ptr_t empty(new WorkSpace(QThread::NormalPriority, false));
    EXPECT_FALSE(empty->GetRasterLayer(1));
}

TEST_F(WorkSpaceTest, SetDocumentsNamesEntriesNamesLayersAndOpens)
{
    NamedDocumentList list;
    list.documents = {{Pelor::Test::rasterDocument(ISize(4, 4), 1), QStringLiteral("Version 2")},
                      {Pelor::Test::rasterDocument(ISize(4, 4), 1), QString()},
                      {Pelor::Test::rasterDocument(ISize(4, 4), 1), QStringLiteral("Version 7")},
                      {DocumentData::ptr_t(), QString()}};
    list.documents[3].document = new DocumentData;
    Layer::ptr_t unnamed = Pelor::Test::rasterLayer(QString(), ISize(4, 4), 1);
    list.documents[3].document->AddLayer(unnamed, 0, 0, 0);
    Layer::ptr_t group(new LayerGroup);
    list.documents[3].document->AddLayer(group, 0, 0, 0);
    std::vector<uint32_t> announced;
    WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, false));
    QObject::connect(ws.get(), &WorkSpace::WorkSpaceChanges, [&](int c) { announced.push_back(uint32_t(c)); });
    ws->SetDocuments(list, QStringLiteral("f.pelor"), 1);
    EXPECT_EQ(list.documents[1].name, "8");
    EXPECT_TRUE(list.documents[3].name.isEmpty()) << "the unnamed last entry is the document itself";
    EXPECT_EQ(ws->GetDocument().get(), list.documents[3].document.get()) << "current -1: the last";
    EXPECT_EQ(ws->FileName(), "f.pelor");
    EXPECT_EQ(ws->CleanSerial(), uint32_t(ws->GetDocument()->tag()));
    EXPECT_TRUE(ws->GetDocument()->GetMetaData());
    EXPECT_EQ(ws->GetDocument()->FindLayer(1)->Name(), "Layer 1");
    EXPECT_EQ(ws->GetDocument()->FindLayer(2)->Name(), "Group 1");
    ASSERT_EQ(ws->Undo().Line().steps.size(), 4u);
    EXPECT_EQ(ws->Undo().Line().steps[1].name, "8");
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0] & 0x8015u, 0x8015u);

    // An empty list leaves no document and announces nothing.
    announced.clear();
    NamedDocumentList none;
    ws->SetDocuments(none, QString(), 0);
    EXPECT_FALSE(ws->GetDocument());
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(ws->Undo().Line().steps.size(), 0u);
}

// The default names of many unnamed layers are those that naming them one
// by one gives (each after the largest number its kind already uses, the
// names given before it counting), and naming tens of thousands takes
// milliseconds, not the minute that a walk of the tree per layer took.
TEST_F(WorkSpaceTest, SetDocumentsNamesManyUnnamedLayersAsOneByOneInOneWalkPerKind)
{
    // Named layers and groups that the numbers follow, with the translated
    // " copy" suffix and a last word that is no number.
    const auto mixed = [] {
        DocumentData::ptr_t doc(new DocumentData);
        const std::pair<bool, QString> layers[] = {
            {false, "Layer 2"}, {false, QString()}, {true, "Group 7"}, {false, "Layer 10 copy"}, {true, QString()},
            {false, "Layer 9 copy 4"}, {false, QString()}, {true, "Layer 40"}, {false, "Layer x"}, {true, QString()},
            {false, QString()}, {false, "Layer 2147483647"}, {false, QString()}};
        uint32_t group = 0;
        for (const auto& [isGroup, name] : layers) {
            Layer::ptr_t layer = isGroup ? Layer::ptr_t(new LayerGroup) : Pelor::Test::rasterLayer(name, ISize(2, 2), 1);
            layer->SetName(name);
            const uint32_t id = doc->AddLayer(layer, group, 0, 1);
            if (isGroup)
                group = id;
        }
        return doc;
    };
    // One by one: the unnamed ones in walk order, each named by a fresh
    // walk of the tree.
    std::vector<uint32_t> walk;
    {
        DocumentData::ptr_t order = mixed();
        for (Layer* layer : NameUnnamedLayers(*order))
            walk.push_back(layer->Id());
    }
    ASSERT_EQ(walk.size(), 6u);
    DocumentData::ptr_t expected = mixed();
    for (const uint32_t id : walk) {
        Layer& layer = *expected->FindLayer(id);
        layer.SetName(DefaultLayerName(*expected, layer.Kind() == Layer::GroupKind ? 0 : 1));
    }
    WorkSpace::ptr_t ws = loaded(mixed());
    std::vector<QString> want, got;
    for (uint32_t id = 1; id <= 13; ++id) {
        want.push_back(expected->FindLayer(id)->Name());
        got.push_back(ws->GetDocument()->FindLayer(id)->Name());
    }
    EXPECT_EQ(got, want);
    // The numbers as the rule gives them: layers after 2147483647 (counted in
    // 64 bits), groups after "Group 7" ("Layer 40" is a group: it counts
    // for groups only).
    EXPECT_EQ(ws->GetDocument()->FindLayer(2)->Name(), "Layer 2147483648");
    EXPECT_EQ(ws->GetDocument()->FindLayer(5)->Name(), "Group 41");
    EXPECT_EQ(ws->GetDocument()->FindLayer(10)->Name(), "Group 42");

    // Many: groups of raster layers without pixels, all unnamed.
    const int perGroup = 200;
    auto measure = [&](int groups) {
        DocumentData::ptr_t many(new DocumentData);
        for (int g = 0; g < groups; ++g) {
            Layer::ptr_t group(new LayerGroup);
            const uint32_t gid = many->AddLayer(group, 0, 0, 1);
            for (int k = 0; k < perGroup; ++k) {
                Layer::ptr_t layer(new RasterLayer);
                many->AddLayer(layer, gid, 0, 1);
            }
        }
        WorkSpace::ptr_t big;
        const uint64_t work = Pelor::Test::countedWork({&layerTreeWork, &documentIndexWork},
                                                       [&] { big = loaded(many); });
        // Groups are walked before their children, the top one (the last made)
        // first: group ids g * 201 + 1 count down from the top.
        DocumentData& doc = *big->GetDocument();
        const uint32_t top = uint32_t((groups - 1) * (perGroup + 1) + 1);
        EXPECT_EQ(doc.FindLayer(top)->Name(), "Group 1");
        EXPECT_EQ(doc.FindLayer(1)->Name(), QStringLiteral("Group %1").arg(groups));
        EXPECT_EQ(doc.FindLayer(top + perGroup)->Name(), "Layer 1") << "the group's top child";
        EXPECT_EQ(doc.FindLayer(2)->Name(), QStringLiteral("Layer %1").arg(groups * perGroup));
        return work;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 24 : 96));
}

// Layers added in transactions, rolled back, and added again after moving
// back and forth in the history: each document the workspace shows, and
// each one the history keeps, gives the smallest id its own tree leaves
// free, whatever the other versions hold.
TEST_F(WorkSpaceTest, NewLayerIdsFollowTheDocumentShownThroughUndoRedoAndRollback)
{
    WorkSpace::ptr_t ws = loaded(Pelor::Test::rasterDocument(ISize(4, 4), 2));
    std::mt19937 rng(5);
    for (int step = 0; step < 150; ++step) {
        const uint32_t action = rng() % 6;
        if (action < 3) {
            ws->BeginTransaction(QStringLiteral("add"), QString(), 0x12);
            DocumentData::ptr_t& doc = ws->GetDocumentRW();
            doc.Detach();
            const uint32_t expected = Pelor::Test::firstFreeLayerId(*doc);
            Layer::ptr_t layer = Pelor::Test::rasterLayer(QStringLiteral("x"), ISize(4, 4), 3);
            if (action == 2)
                layer->SetId(1 + rng() % 40);
            const uint32_t id = doc->AddLayer(layer, 0, 0, 1);
            if (action != 2) {
                EXPECT_EQ(id, expected) << "step " << step;
            }
            if (rng() % 4 == 0)
                ws->RollbackTransaction();
            else
                ws->CommitTransaction();
        } else {
            // Somewhere in the current line of the history, then shown.
            const int steps = int(ws->Undo().Line().steps.size());
            ASSERT_TRUE(ws->Undo().SetPosition(ws->Undo().CurrentLineId(), int(rng() % uint32_t(steps + 1)) - 1));
            ws->UseUndoPosition();
        }
        ASSERT_TRUE(ws->GetDocument());
        ASSERT_EQ(ws->GetDocument()->MakeLayerId(), Pelor::Test::firstFreeLayerId(*ws->GetDocument()))
            << "step " << step;
        for (const UndoRedo::sCheckpoint& kept : ws->Undo().Line().steps) {
            if (kept.document) {
                ASSERT_EQ(kept.document->MakeLayerId(), Pelor::Test::firstFreeLayerId(*kept.document))
                    << "step " << step;
            }
        }
    }
}

TEST_F(WorkSpaceTest, UseUndoPositionFollowsTheHistory)
{
    WorkSpace::ptr_t ws = loaded(Pelor::Test::rasterDocument(ISize(4, 4), 2));
    RecordingSceneGraph& graph = *graphs.last;
    std::vector<uint32_t> announced;
    QObject::connect(ws.get(), &WorkSpace::WorkSpaceChanges, [&](int c) { announced.push_back(uint32_t(c)); });
    // The same document: only thumbnails and 0x8010.
    ws->UseUndoPosition();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], 0x8010u | 0x7e0u | 0x200000u);

    // A step of another resolution and other guides: synchronised, the
    // active state taken from the step's document.
    ws->BeginTransaction(QStringLiteral("r"), QString(), 0x12);
    DocumentData::ptr_t& doc = ws->GetDocumentRW();
    doc.Detach();
    MetaDataSection::ptr& std_ = doc->GetMetaSectionRW("/STD");
    ASSERT_TRUE(std_);
    std_->SetValue("XResolution", 300.0);
    std_->SetValue("YResolution", 300.0);
    std_->SetValue("ResolutionUnit", 2);
    ASSERT_FALSE(DocumentData::SameResolution(doc.get(), ws->Undo().Line().base.get()));
    doc->ActiveRW().layers.SetSingle(1);
    ws->CommitTransaction();
    announced.clear();
    graph.clear();
    ASSERT_TRUE(ws->Undo().SetPosition(0, 0));
    ws->UseUndoPosition();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0] & 0xc5u, 0xc5u);
    EXPECT_EQ(announced[0] & 0x3000000u, 0u) << "the resolution and guide bits reach only an image window";
    EXPECT_EQ(graph.named("SyncWithDocument").size(), 1u);
    EXPECT_EQ(ws->Active(), ws->GetDocument()->Active());
}

// --- Thumbnails ---

TEST_F(WorkSpaceTest, AnEditedLayersThumbnailArrivesAndIsFoundInOlderSteps)
{
    WorkSpace::ptr_t ws = loaded(Pelor::Test::rasterDocument(ISize(16, 16), 2), true);
    RecordingSceneGraph& graph = *graphs.last;
    std::vector<std::pair<int, int>> ready;
    QObject::connect(ws.get(), &WorkSpace::ThumbnailReady, [&](int kind, int id) { ready.emplace_back(kind, id); });
    graph.requests.clear();
    ws->BeginTransaction(QStringLiteral("paint"), QString(), 0x12);
    ws->EditRasterLayer(ws->GetDocumentRW(), 2, 4);
    ws->CommitTransaction();
    ASSERT_TRUE(waitFor([&] { return std::count(ready.begin(), ready.end(), std::make_pair(0, 2)) > 0; }));
    QImage image;
    EXPECT_TRUE(ws->GetDocument()->FindLayer(2)->GetThumbnail(image, false, -1));
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(graph.requests.empty());

    // The next edit's thumbnail is not ready (the graph is not validated):
    // the newest older one is shown meanwhile.
    graph.validationLevel = 1;
    ws->BeginTransaction(QStringLiteral("paint"), QString(), 0x12);
    ws->EditRasterLayer(ws->GetDocumentRW(), 2, 4);
    ws->CommitTransaction();
    EXPECT_FALSE(graph.requests.empty());
    QImage shown;
    ws->GetThumbnail(0, 2, &shown, -1);
    EXPECT_FALSE(shown.isNull());
    EXPECT_EQ(shown.text(QStringLiteral("Thumbnail")), image.text(QStringLiteral("Thumbnail")));
    // The graph validates: the waiting request is handed over.
    graph.validationLevel = 4;
    ready.clear();
    graph.EmitValidated(ws->GetDocument().get());
    ASSERT_TRUE(waitFor([&] { return !ready.empty(); }));
}

// --- Filters ---

int g_started = 0;

class RegistryFilter : public WorkSpaceFilter {
public:
    QString TypeName() const override { return QStringLiteral("Test::RegistryFilter"); }
    QString Start(WorkSpace* ws) override
    {
        ++g_started;
        started = ws;
        return refuse ? QStringLiteral("cannot") : QString();
    }
    bool WorksOnSmartObjects() const override { return worksOnSO; }
    void ReadParams(const SettingsGroupRO& group, bool automationFlag) override
    {
        amount = group.value(QStringLiteral("Amount"), -1).toInt();
        readAutomation = automationFlag;
    }
    WorkSpace* started = nullptr;
    bool refuse = false;
    bool worksOnSO = true;
    int amount = 0;
    bool readAutomation = false;
};

DocumentData::ptr_t documentWithSmartObject(uint32_t* soId)
{
    DocumentData::ptr_t doc = Pelor::Test::rasterDocument(ISize(8, 8), 1);
    auto* so = new SmartObjectLayer;
    so->SetName(QStringLiteral("Smart"));
    so->SetChannels(DataStorage::ChannelSet(0x201cu));
    so->embedded = QByteArray("file data");
    Layer::ptr_t raster = Pelor::Test::rasterLayer(QString(), ISize(8, 8), 10);
    so->content = raster->GetPlane();
    so->SetPlane(so->content);
    so->SetBounds(IRect(0, 0, 8, 8), true);
    Layer::ptr_t slot(so);
    *soId = doc->AddLayer(slot, 0, 0, 0);
    doc->ActiveRW().layers.SetSingle(*soId);
    return doc;
}

TEST_F(WorkSpaceTest, CreateFilterMakesOnlyRegisteredClasses)
{
    Pelor::Test::LogCapture log;
    uint32_t soId = 0;
    WorkSpace::ptr_t ws = loaded(documentWithSmartObject(&soId));
    QString error = QStringLiteral("untouched");
    // A name a document carries that no filter class registered: nothing is
    // made, whatever type the process knows by that name.
    EXPECT_FALSE(UserCommands::CreateFilter(ws.get(), QStringLiteral("QObject"), nullptr, false, &error));
    EXPECT_EQ(error, "Error create filter: 'QObject'");
    error = QStringLiteral("untouched");
    EXPECT_FALSE(UserCommands::CreateFilter(ws.get(), QStringLiteral("Pelor::Tool::Brush"), nullptr, false, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(UserCommands::CreateFilter(ws.get(), QString(), nullptr, false, &error));
    EXPECT_EQ(error, "Empty filter class Name");

    RegistryFilter* made = nullptr;
    bool worksOnSO = true;
    RegisterWorkSpaceFilter(QStringLiteral("Test::RegistryFilter"), [&] {
        made = new RegistryFilter;
        made->worksOnSO = worksOnSO;
        return made;
    });
    QByteArray bytes;
    {
        SettingsXML store(&bytes, false);
        SettingsGroupRW(&store, QStringLiteral("Test::RegistryFilter")).setValue(QStringLiteral("Amount"), 5);
        store.sync();
    }
    SettingsXML store(&bytes, true);
    const SettingsGroupRO params(&store, QString());
    const int startedBefore = g_started;
    SharedPtr<WorkSpaceFilter> filter =
        UserCommands::CreateFilter(ws.get(), QStringLiteral("Test::RegistryFilter"), &params, true, &error);
    ASSERT_TRUE(filter);
    EXPECT_EQ(g_started, startedBefore + 1);
    EXPECT_EQ(made->started, ws.get());
    EXPECT_EQ(made->amount, 5);
    EXPECT_TRUE(made->readAutomation);
    EXPECT_TRUE(filter->automation);
    EXPECT_FALSE(filter->property("SO2RasterId").isValid()) << "the mark is only held while the filter starts";
    EXPECT_EQ(ws->GetDocument()->FindLayer(soId)->Kind(), int(Layer::SmartObjectKind));

    // A filter that cannot work on the smart object is refused with the text.
    worksOnSO = false;
    EXPECT_FALSE(UserCommands::CreateFilter(ws.get(), QStringLiteral("Test::RegistryFilter"), nullptr, false, &error));
    EXPECT_EQ(error, "This filter does not work on the smart object.");
    EXPECT_EQ(ws->GetDocument()->FindLayer(soId)->Kind(), int(Layer::SmartObjectKind));
    UnregisterWorkSpaceFilter(QStringLiteral("Test::RegistryFilter"));
    EXPECT_FALSE(UserCommands::CreateFilter(ws.get(), QStringLiteral("Test::RegistryFilter"), nullptr, false, &error));
}

// The mark that makes a smart object stand in for a raster layer while a
// filter works goes on the workspace's own copy: the history's snapshot keeps
// the smart object, and a rollback takes the mark away.
TEST_F(WorkSpaceTest, TheActAsRasterMarkStaysOutOfTheHistory)
{
    uint32_t soId = 0;
    WorkSpace::ptr_t ws = loaded(documentWithSmartObject(&soId));
    const DocumentData::ptr_t snapshot = ws->Undo().CurrentStep().document;
    ASSERT_EQ(snapshot.get(), ws->GetDocument().get());
    const uint64_t hash = Pelor::Test::documentHash(*snapshot);
    RegistryFilter* filter = new RegistryFilter;
    SharedPtr<WorkSpaceFilter> held(filter);
    ws->SetFilter(filter);
    EXPECT_EQ(filter->property("SO2RasterId").toUInt(), soId);
    EXPECT_EQ(ws->GetDocument()->FindLayer(soId)->Kind(), int(Layer::RasterKind));
    EXPECT_EQ(snapshot->FindLayer(soId)->Kind(), int(Layer::SmartObjectKind));
    EXPECT_EQ(Pelor::Test::documentHash(*snapshot), hash);
    EXPECT_EQ(filter->AttachedWorkSpace(), ws.get());

    ws->BeginTransaction(QStringLiteral("f"), QString(), 0x12);
    ws->EditLayer(ws->GetDocumentRW(), soId, 2);
    ws->RollbackTransaction();
    EXPECT_EQ(ws->GetDocument()->FindLayer(soId)->Kind(), int(Layer::SmartObjectKind));
    ws->SetFilter(nullptr);
    EXPECT_EQ(filter->AttachedWorkSpace(), nullptr);
    EXPECT_EQ(snapshot->FindLayer(soId)->Kind(), int(Layer::SmartObjectKind));
}

// --- The smart-filter cache ---

std::map<QString, int> g_runs;
// Called when "Stuck" has begun (when set).
std::function<void()> g_whenStuck;

// Adds its amount to the red channel of the private document's layer and
// reports; "Stuck" never reports.
class AddFilter : public WorkSpaceFilter {
public:
    explicit AddFilter(QString name) : m_name(std::move(name)) {}
    QString TypeName() const override { return m_name; }
    void ReadParams(const SettingsGroupRO& group, bool) override
    {
        amount = group.value(QStringLiteral("Amount"), 0).toInt();
    }
    void Attach(WorkSpace* ws) override
    {
        WorkSpaceFilter::Attach(ws);
        ++g_runs[m_name];
        if (m_name == QLatin1String("Stuck")) {
            if (g_whenStuck)
                g_whenStuck();
            return;
        }
        const uint32_t id = ws->GetDocument()->Root()->Children().front()->Id();
        ws->BeginTransaction(QStringLiteral("Add"), QString(), 5);
        Layer::ptr_t& slot = ws->EditRasterLayer(ws->GetDocumentRW(), id, 0);
        auto* raster = static_cast<RasterLayer*>(slot.get());
        DataStorage::PixelPlane::ptr_t* plane = raster->GetPlaneRW();
        plane->Detach();
        const uint8_t v = uint8_t(redAt(**plane, 0, 0) + amount);
        (*plane)->channelForWrite(2)->fillRect((*plane)->rect(), &v);
        ws->CommitTransaction();
        ws->EmitRemoveFilter(1);
    }
    int amount = 0;

private:
    QString m_name;
};

QByteArray amountSettings(int amount)
{
    QByteArray bytes;
    SettingsXML store(&bytes, false);
    SettingsGroupRW(&store, QString()).setValue(QStringLiteral("Amount"), amount);
    store.sync();
    return bytes;
}

SmartFilterEntry filterEntry(const QString& name, int amount)
{
    SmartFilterEntry entry;
    entry.id = SmartFilterIdCounter();
    entry.filterName = name;
    entry.settings = amountSettings(amount);
    entry.combiner = new LayerCombiner;
    return entry;
}

class SmartFilterCacheTest : public WorkSpaceTest {
protected:
    void SetUp() override
    {
        WorkSpaceTest::SetUp();
        for (const char* n : {"Add", "Stuck"}) {
            const QString name = QString::fromLatin1(n);
            RegisterWorkSpaceFilter(name, [name] { return new AddFilter(name); });
        }
        g_runs.clear();
        DocumentData::ptr_t doc = documentWithSmartObject(&soId);
        auto* so = static_cast<SmartObjectLayer*>(doc->FindLayer(soId).get());
        so->filters = {filterEntry(QStringLiteral("Add"), 5), filterEntry(QStringLiteral("Add"), 7)};
        Selection::ptr_t mask(new Selection);
        mask->SetId(DocumentData::MakeSmartFilterMaskId(*so));
        mask->SetName(QStringLiteral("Smart Filter"));
        so->filters[0].mask = mask;
        ws = loaded(doc);
    }
    void TearDown() override
    {
        ws.reset();
        UnregisterWorkSpaceFilter(QStringLiteral("Add"));
        UnregisterWorkSpaceFilter(QStringLiteral("Stuck"));
    }
    SmartObjectLayer* layer() { return static_cast<SmartObjectLayer*>(ws->GetDocument()->FindLayer(soId).get()); }
    void editFilters(std::vector<int32_t> indices)
    {
        ActiveLayers a;
        a.SetSingle(soId);
        a.subTarget = 2;
        a.subIndices = std::move(indices);
        ws->ActiveRW().layers = a;
    }

    uint32_t soId = 0;
    WorkSpace::ptr_t ws;
};

TEST_F(SmartFilterCacheTest, RendersTheChainAndRerunsOnlyFromTheChangedFilter)
{
    editFilters({1});
    ws->UpdateSOFsCache(0, false, -1);
    ASSERT_TRUE(ws->SOFsCache());
    WorkSpace::sSOFsCache& cache = *ws->SOFsCache();
    EXPECT_EQ(layer()->filterCache.get(), ws->SOFsCache().get()) << "the layer holds the same cache";
    cache.Invalidate(0, 3);
    EXPECT_TRUE(cache.Render(1));
    EXPECT_EQ(redAt(*layer()->GetPlane(), 3, 3), 10 + 5 + 7);
    EXPECT_EQ(g_runs[QStringLiteral("Add")], 2);
    EXPECT_EQ(cache.items[0].stale, 0u);
    EXPECT_EQ(cache.items[1].stale, 0u);

    // Filter 1's settings change: only filter 1 runs again, from item 0.
    layer()->filters[1].settings = amountSettings(9);
    cache.Invalidate(1, 3);
    EXPECT_TRUE(cache.Render(1));
    EXPECT_EQ(redAt(*layer()->GetPlane(), 0, 0), 10 + 5 + 9);
    EXPECT_EQ(g_runs[QStringLiteral("Add")], 3);
    EXPECT_EQ(redAt(*cache.items[0].result, 0, 0), 15);

    // Up to filter 0 shows item 0; filters off show the source.
    EXPECT_TRUE(cache.Render(0));
    EXPECT_EQ(redAt(*layer()->GetPlane(), 0, 0), 15);
    layer()->SetFiltersOff(true);
    EXPECT_TRUE(cache.Render(1));
    EXPECT_EQ(layer()->GetPlane().get(), layer()->content.get());
    EXPECT_FALSE(cache.Render(1)) << "already showing the source";
    layer()->SetFiltersOff(false);
    EXPECT_EQ(g_runs[QStringLiteral("Add")], 3);
}

// Conforming a smart object whose filters are marked to run again runs the
// whole chain on the content (each "Add" adds its amount: 10 + 5 + 7) and
// clears the mark; switched-off filters, or no mark, run nothing.
TEST_F(SmartFilterCacheTest, ConformingRunsMarkedFiltersAgain)
{
    struct Case {
        bool marked;
        bool filtersOff;
        int runs;
        uint8_t red;
    };
    const Case cases[] = {{true, false, 2, 10 + 5 + 7}, {false, false, 0, 10}, {true, true, 0, 10}};
    for (const Case& c : cases) {
        g_runs.clear();
        ws->BeginTransaction(QStringLiteral("Conform"), QString(), 5);
        DocumentData::ptr_t& doc = ws->GetDocumentRW();
        doc.Detach();
        auto* so = static_cast<SmartObjectLayer*>(doc->FindLayerRW(soId).Detach());
        so->SetFiltersOff(c.filtersOff);
        int flags = so->SOFlags() & ~int(SmartObjectLayer::SOFiltersPending);
        so->SetSOFlags(c.marked ? flags | SmartObjectLayer::SOFiltersPending : flags);
        so->SetFlags(so->Flags() | Layer::ContentChanged);
        so->UpdateThumbnail(*doc, 0);
        EXPECT_EQ(g_runs[QStringLiteral("Add")], c.runs) << c.marked << c.filtersOff;
        EXPECT_EQ(redAt(*so->GetPlane(), 3, 3), c.red) << c.marked << c.filtersOff;
        EXPECT_EQ(redAt(*so->content, 3, 3), 10) << "the content is kept";
        if (!c.filtersOff) {
            EXPECT_FALSE(so->SOFlags() & SmartObjectLayer::SOFiltersPending);
        }
        ws->CommitTransaction();
        ASSERT_TRUE(ws->Undo().SetPosition(ws->Undo().CurrentLineId(), ws->Undo().Line().current - 1));
        ws->UseUndoPosition();
    }
}

// A filter that never reports cannot hold the renderer: cancelling ends the
// wait, and the item stays stale.
TEST_F(SmartFilterCacheTest, ACancelledWaitEnds)
{
    layer()->filters.push_back(filterEntry(QStringLiteral("Stuck"), 0));
    editFilters({2});
    ws->UpdateSOFsCache(0, false, -1);
    ASSERT_TRUE(ws->SOFsCache());
    WorkSpace::sSOFsCache& cache = *ws->SOFsCache();
    cache.Invalidate(0, 3);
    // The user cancels while the render waits for the filter that has begun.
    g_whenStuck = [&cache] { QTimer::singleShot(0, [&cache] { cache.CancelRendering(); }); };
    const bool rendered = cache.Render(2);
    g_whenStuck = nullptr;
    EXPECT_FALSE(rendered);
    EXPECT_EQ(g_runs[QStringLiteral("Stuck")], 1);
    EXPECT_NE(cache.items[2].stale & 1u, 0u);
}

// Editing a filter's mask puts it into the workspace's own copy of the
// document as a temporary alpha channel; the history's snapshot keeps its
// channels and active state, and leaving the edit takes the channel out
// again. (While the chain is edited the smart object shows the result up to
// the edited filter in every copy of the layer; closing the cache puts back
// what it showed, so the snapshot is whole again at the end.)
TEST_F(SmartFilterCacheTest, TheTemporaryMaskGoesIntoTheWorkspacesCopy)
{
    const DocumentData::ptr_t snapshot = ws->Undo().CurrentStep().document;
    const uint64_t hash = Pelor::Test::documentHash(*snapshot);
    const ActiveState active = snapshot->Active();
    auto snapshotKept = [&] { return snapshot->AlphaChannels().empty() && snapshot->Active() == active; };
    editFilters({0});
    ws->UpdateSOFsCache(0, true, -1);
    ASSERT_TRUE(ws->SOFsCache());
    const uint32_t maskId = layer()->filters[0].mask->Id();
    ASSERT_FALSE(ws->GetDocument()->AlphaChannels().empty());
    EXPECT_EQ(ws->GetDocument()->AlphaChannels().front()->Id(), maskId);
    EXPECT_EQ(ws->Active().activeChannelId, maskId);
    EXPECT_TRUE(snapshotKept());

    // Inside a transaction the mask is writable; a commit leaves no
    // temporary channel in the step it records.
    ws->BeginTransaction(QStringLiteral("mask"), QString(), 0x12);
    Selection* mask = ws->EditFilterMask(maskId);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(layer()->filters[0].mask.get(), mask);
    ws->CommitTransaction();
    EXPECT_TRUE(snapshotKept());
    EXPECT_TRUE(ws->Undo().CurrentStep().document->AlphaChannels().empty()) << "the recorded step has no temporary mask";

    // Pixels written into the mask in a second transaction reach the
    // workspace's smart object only: the opened document's filter entry
    // keeps its mask (no pixels), and undo and redo show each.
    const auto entryMask = [&](DocumentData& doc) {
        return static_cast<const SmartObjectLayer*>(doc.FindLayer(soId).get())->filters[0].mask;
    };
    const Selection::ptr_t openedMask = entryMask(*snapshot);
    ASSERT_TRUE(openedMask);
    ASSERT_FALSE(openedMask->GetMask());
    ws->BeginTransaction(QStringLiteral("paint mask"), QString(), 0x12);
    Selection* painted = ws->EditFilterMask(maskId);
    ASSERT_NE(painted, nullptr);
    Selection::Channel::shared_ptr_t pixels(new DataStorage::DataChannel(ISize(8, 8), DataStorage::ElementType::UInt8));
    const uint8_t full = 255;
    pixels->fillRect(IRect(0, 0, 8, 8), &full);
    painted->SetMask(pixels);
    EXPECT_EQ(layer()->filters[0].mask.get(), painted);
    ws->CommitTransaction();
    EXPECT_EQ(entryMask(*snapshot).get(), openedMask.get()) << "the opened document's filter entry is not written";
    EXPECT_FALSE(entryMask(*snapshot)->GetMask());
    ASSERT_TRUE(entryMask(*ws->GetDocument())->GetMask()) << "the workspace's smart object has the painted mask";
    const int current = ws->Undo().Line().current;
    ASSERT_TRUE(ws->Undo().SetPosition(0, 0));
    ws->UseUndoPosition();
    EXPECT_FALSE(entryMask(*ws->GetDocument())->GetMask()) << "undone, the mask is as opened";
    ASSERT_TRUE(ws->Undo().SetPosition(0, current));
    ws->UseUndoPosition();
    EXPECT_TRUE(entryMask(*ws->GetDocument())->GetMask()) << "redone, the painted mask";

    // Another layer becomes active: the cache closes and the mask leaves.
    ws->ActiveRW().layers.SetSingle(1);
    ws->UpdateSOFsCache(0, true, -1);
    EXPECT_FALSE(ws->SOFsCache());
    for (const auto& channel : ws->GetDocument()->AlphaChannels())
        EXPECT_LE(channel->Id(), 0xffffffu);
    EXPECT_EQ(Pelor::Test::documentHash(*snapshot), hash);
}

// Moving or transforming the smart object whose filter mask the workspace
// edits moves that mask itself: the document's temporary channel, which the
// layer's filter entry then shares, with its old and new areas marked stale
// in the scene graph. A mask the workspace does not edit is the layer's own
// (a private copy), and its change is passed on as the smart object's.
TEST_F(SmartFilterCacheTest, MovingTheSmartObjectMovesTheEditedFilterMask)
{
    // Filter 0's mask covers (2, 2)-(6, 6); filter 1 gets a mask too.
    auto block = [] {
        Selection::Channel::shared_ptr_t channel(new DataStorage::DataChannel(ISize(8, 8), DataStorage::ElementType::UInt8));
        const uint8_t full = 255;
        channel->fillRect(IRect(2, 2, 6, 6), &full);
        return channel;
    };
    layer()->filters[0].mask->SetMask(block());
    Selection::ptr_t other(new Selection);
    other->SetId(DocumentData::MakeSmartFilterMaskId(*layer()));
    other->SetMask(block());
    layer()->filters[1].mask = other;
    const uint32_t maskId = layer()->filters[0].mask->Id();
    ASSERT_NE(other->Id(), maskId);
    editFilters({0});
    ws->UpdateSOFsCache(0, true, -1);
    ASSERT_TRUE(ws->SOFsCache());
    ASSERT_TRUE(ws->GetDocument()->FindChannel(maskId, false));
    // The workspace's own graph (the cache's private workspace has another).
    auto& graph = static_cast<RecordingSceneGraph&>(ws->SceneGraph());
    auto shown = [&] { return ws->GetDocument()->FindChannel(maskId, false).get(); };

    ws->BeginTransaction(QStringLiteral("Move"), QString(), 0x12);
    DocumentData::ptr_t& doc = ws->GetDocumentRW();
    auto* so = static_cast<SmartObjectLayer*>(ws->EditLayer(doc, soId, 2).get());
    graph.clear();
    so->Offset(DPoint(3, 2), doc->Size(), nullptr);
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->Offset(), DPoint(3, 2));
    EXPECT_EQ(so->filters[0].mask.get(), shown()) << "the entry shares the mask the workspace shows";
    ASSERT_EQ(graph.named("InvalidateMaskRegion").size(), 1u);
    EXPECT_EQ(graph.named("InvalidateMaskRegion")[0].a, int64_t(maskId));
    EXPECT_EQ(graph.maskRegions[0].boundingRect(), IRect(2, 2, 9, 8)) << "(2, 2)-(6, 6) and (5, 4)-(9, 8)";
    EXPECT_TRUE(ws->PendingChanges() & 0x640u);
    // The other mask: the layer's own copy moved, the smart object reported.
    EXPECT_EQ(so->filters[1].mask->Offset(), DPoint(3, 2));
    EXPECT_EQ(other->Offset(), DPoint(0, 0)) << "the history's mask is not written";
    bool reported = false;
    for (const auto& call : graph.named("InvalidateLayer"))
        reported = reported || call.a == int64_t(soId);
    EXPECT_TRUE(reported);
    ws->CommitTransaction();

    // A free transform (twice the size, nearest neighbour) resamples the
    // shown mask in place: (2, 2)-(6, 6) of the frame (0, 0, 8, 8) lands on
    // (4, 4)-(12, 12).
    ws->BeginTransaction(QStringLiteral("Transform"), QString(), 0x12);
    DocumentData::ptr_t& again = ws->GetDocumentRW();
    so = static_cast<SmartObjectLayer*>(ws->EditLayer(again, soId, 2).get());
    // Back at the origin first, so that the frame is the content's.
    so->Offset(DPoint(-3, -2), again->Size(), nullptr);
    graph.clear();
    LayerXForm x;
    x.params.scaleX = x.params.scaleY = 2.0;
    x.SetFrame(DPoint(0, 0), DPoint(8, 8));
    so->Transform(*so, x, again->Size(), nullptr, 0x1, nullptr);
    ASSERT_TRUE(shown());
    EXPECT_EQ(so->filters[0].mask.get(), shown());
    EXPECT_EQ(WorkSpace::sSOFsCache::MaskArea(*shown()), IRect(4, 4, 12, 12));
    ASSERT_EQ(graph.named("InvalidateMaskRegion").size(), 1u);
    EXPECT_EQ(graph.maskRegions[0].boundingRect(), IRect(2, 2, 12, 12));
    ws->CommitTransaction();
}

// --- Guides ---

TEST_F(WorkSpaceTest, GuidesRoundTripRefuseHostileEntriesAndClearInOneStep)
{
    WorkSpace::ptr_t ws = loaded(Pelor::Test::rasterDocument(ISize(8, 8), 1));
    EXPECT_FALSE(ws->HasGuides());
    EXPECT_TRUE(ws->GuideTool().CanStartDrag());
    DataView::Guideline a;
    a.x = 3;
    a.angle = 90;
    DataView::Guideline b;
    b.y = 5;
    b.angle = 0;
    ws->GuideTool().RecordGuidelines({a, b}, QStringLiteral("Move Guideline"));
    ASSERT_TRUE(ws->HasGuides());
    EXPECT_EQ(ws->Undo().Line().steps.back().name, "Move Guideline");
    std::vector<DataView::Guideline> read;
    ws->ReadGuides(read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].x, 3);
    EXPECT_EQ(read[1].y, 5);

    // Entries from a file: huge and non-finite angles, short entries.
    ws->BeginTransaction(QStringLiteral("hostile"), QString(), 5);
    DocumentData::ptr_t& doc = ws->GetDocumentRW();
    doc.Detach();
    doc->GetMetaSectionRW("/PELOR")->SetValue(
        "Guidelines", QStringLiteral("1:2:1e300;1:2:inf;1:2:nan;1:2;x:y:z;4:5:-1e30;7:8:450;"));
    EXPECT_FALSE(ws->GuideTool().CanStartDrag()) << "no drag while a transaction is open";
    ws->CommitTransaction();
    read.clear();
    // An angle of 1e300 brought into range by steps of 360 would never end.
    ws->ReadGuides(read);
    for (const auto& g : read) {
        EXPECT_TRUE(std::isfinite(g.angle));
        EXPECT_LE(std::fabs(g.angle), 180.0f);
    }
    ASSERT_GE(read.size(), 2u);
    EXPECT_FLOAT_EQ(read.back().angle, 90.0f);

    const size_t steps = ws->Undo().Line().steps.size();
    UserCommands::ClearGuidelines(ws.get());
    EXPECT_FALSE(ws->HasGuides());
    EXPECT_EQ(ws->Undo().Line().steps.size(), steps + 1);
    EXPECT_EQ(ws->Undo().Line().steps.back().name, "Clear Guidelines");
    UserCommands::ClearGuidelines(ws.get());
    EXPECT_EQ(ws->Undo().Line().steps.size(), steps + 1) << "nothing to clear: no step";
    ASSERT_TRUE(ws->Undo().SetPosition(0, int(steps) - 1));
    ws->UseUndoPosition();
    EXPECT_TRUE(ws->HasGuides());
}

// --- Smart-object commands ---

TEST_F(WorkSpaceTest, SmartObjectCommandBits)
{
    uint32_t soId = 0;
    WorkSpace::ptr_t ws = loaded(documentWithSmartObject(&soId));
    ActiveLayers one;
    one.SetSingle(soId);
    EXPECT_EQ(UserCommands::SO_Flags(ws.get(), one), 0x27eu);
    ActiveLayers none;
    EXPECT_EQ(UserCommands::SO_Flags(ws.get(), none), 0u);
    EXPECT_EQ(UserCommands::SO_Flags(nullptr, one), 0u);

    // Locked whole: no content commands, no edit or relink, not counted.
    ws->BeginTransaction(QStringLiteral("lock"), QString(), 0x12);
    ws->EditLayer(ws->GetDocumentRW(), soId, 2)->SetLocks(Layer::LockAll);
    ws->CommitTransaction();
    EXPECT_EQ(UserCommands::SO_Flags(ws.get(), one), 0x24u);

    // A linked object whose file is missing; and two raster layers.
    ws->BeginTransaction(QStringLiteral("link"), QString(), 0x12);
    Layer::ptr_t& slot = ws->EditLayer(ws->GetDocumentRW(), soId, 2);
    slot->SetLocks(0);
    auto* so = static_cast<SmartObjectLayer*>(slot.get());
    so->embedded.clear();
    so->linkPath = QStringLiteral("/nonexistent/folder/file.png");
    ws->CommitTransaction();
    EXPECT_EQ(UserCommands::SO_Flags(ws.get(), one), 0x11au) << "0x02, 0x18, 0x100; all linked ones missing";
    ws->BeginTransaction(QStringLiteral("raster"), QString(), 0x12);
    Layer::ptr_t second = Pelor::Test::rasterLayer(QStringLiteral("r"), ISize(8, 8), 1);
    ws->GetDocumentRW().Detach();
    const uint32_t rasterId = ws->GetDocumentRW()->AddLayer(second, 0, 0, 0);
    ws->CommitTransaction();
    ActiveLayers two;
    two.ids = {1, rasterId};
    EXPECT_EQ(UserCommands::SO_Flags(ws.get(), two), 0x102u);
    EXPECT_FALSE(FindSmartObjectLayer(ws.get(), 1));
    EXPECT_TRUE(FindSmartObjectLayer(ws.get(), soId));
}

} // namespace
} // namespace WorkSpaceTestDetail
