// The document: defaults, layer insertion with ids and parents, the active
// layers' normalisation, channel and path ids, resolution, thumbnail keys,
// and copy-on-write between document versions.

#include "document/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/core/DocPath.h"
#include "document/core/Selection.h"
#include "document/layers/RasterLayer.h"

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WorkMeasures.h"
#include "tests/document/workspace/WorkSpaceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace DocumentDataTestFile {

namespace {

using namespace Pelor;
using namespace Pelor::Document;

Layer::ptr_t newRaster()
{
    RasterLayer* layer = new RasterLayer();
    layer->SetChannels(0x201c);
    return Layer::ptr_t(layer);
}

Layer::ptr_t newGroup()
{
    return Layer::ptr_t(new LayerGroup());
}

using Pelor::Test::childIds;

TEST(DocumentData, NewDocumentDefaults)
{
    DocumentData doc;
    EXPECT_EQ(doc.objectName(), "DocumentData");
    EXPECT_EQ(doc.Channels().bits(), 0x201cu);
    EXPECT_EQ(doc.ColorType(), -1);
    EXPECT_FALSE(doc.Profile());
    EXPECT_EQ(doc.Size(), ISize(0, 0));
    ASSERT_NE(doc.Root(), nullptr);
    EXPECT_EQ(doc.Root()->Id(), 0u);
    EXPECT_TRUE(doc.Root()->Children().empty());
    EXPECT_TRUE(doc.AlphaChannels().empty());
    EXPECT_TRUE(doc.Paths().empty());
    EXPECT_TRUE(doc.Active().layers.ids.empty());
    EXPECT_TRUE(doc.Active().pointsShown);
    doc.SetChannels(0xffffffffu);
    EXPECT_EQ(doc.Channels().bits(), 0x3fffeu);
    EXPECT_EQ(&DocumentData::ActiveStateOf(nullptr), &DocumentData::ActiveStateOf(nullptr));
}

TEST(DocumentData, AddLayerGivesIdsActivityAndPlace)
{
    DocumentData doc;
    Layer::ptr_t a = newRaster();
    EXPECT_EQ(doc.AddLayer(a, 0, 0, 1), 1u);
    EXPECT_EQ(doc.Active().layers.ids, std::vector<uint32_t>{1});
    Layer::ptr_t b = newRaster();
    EXPECT_EQ(doc.AddLayer(b, 0, 0, 1), 2u);
    EXPECT_EQ(childIds(*doc.Root()), (std::vector<uint32_t>{2, 1})) << "without anchor: at the top";
    Layer::ptr_t c = newRaster();
    EXPECT_EQ(doc.AddLayer(c, 0, 1, 1), 3u);
    EXPECT_EQ(childIds(*doc.Root()), (std::vector<uint32_t>{2, 3, 1})) << "mode 1: above the anchor";
    Layer::ptr_t d = newRaster();
    EXPECT_EQ(doc.AddLayer(d, 0, 1, 2), 4u);
    EXPECT_EQ(childIds(*doc.Root()), (std::vector<uint32_t>{2, 3, 1, 4})) << "mode 2: below it";
    EXPECT_EQ(doc.Active().layers.ids, std::vector<uint32_t>{1}) << "the first stays active";

    // A free id in the middle is reused.
    DocumentData gaps;
    for (uint32_t id : {1u, 2u, 4u}) {
        Layer::ptr_t l = newRaster();
        l->SetId(id);
        gaps.AddLayer(l, 0, 0, 1);
    }
    EXPECT_EQ(gaps.MakeLayerId(), 3u);
}

TEST(DocumentData, AddLayerRefusesAParentThatIsNoGroup)
{
    DocumentData doc;
    Layer::ptr_t a = newRaster();
    doc.AddLayer(a, 0, 0, 1);
    for (uint32_t parent : {99u, 1u}) {
        Pelor::Test::LogCapture log("lib.doc");
        Layer::ptr_t x = newRaster();
        EXPECT_EQ(doc.AddLayer(x, parent, 0, 1), 0u);
        ASSERT_EQ(log.criticals().size(), 1);
        EXPECT_EQ(log.criticals().front(), QString("ParentId( %1 ) isn't LayerGroup\n").arg(parent));
        EXPECT_EQ(childIds(*doc.Root()), std::vector<uint32_t>{1});
    }
    Layer::ptr_t g = newGroup();
    const uint32_t gid = doc.AddLayer(g, 0, 0, 1);
    Layer::ptr_t inside = newRaster();
    const uint32_t iid = doc.AddLayer(inside, gid, 0, 1);
    EXPECT_EQ(doc.FindParent(iid)->Id(), gid);
    EXPECT_EQ(doc.FindParent(1).get(), doc.Root()) << "a top-level layer's parent is the root";
    EXPECT_FALSE(doc.FindParent(0));
    EXPECT_FALSE(doc.FindParent(77));
}

TEST(DocumentData, AddingToACopyLeavesTheOriginalAlone)
{
    DocumentData::ptr_t original(new DocumentData());
    Layer::ptr_t g = newGroup();
    const uint32_t gid = original->AddLayer(g, 0, 0, 1);
    DocumentData::ptr_t copy(original->Clone());
    Layer::ptr_t top = newRaster();
    copy->AddLayer(top, 0, 0, 1);
    Layer::ptr_t inner = newRaster();
    copy->AddLayer(inner, gid, 0, 1);
    EXPECT_EQ(original->Root()->Children().size(), 1u);
    EXPECT_TRUE(static_cast<LayerGroup&>(*original->FindLayer(gid)).Children().empty());
    EXPECT_EQ(copy->Root()->Children().size(), 2u);
    EXPECT_EQ(static_cast<LayerGroup&>(*copy->FindLayer(gid)).Children().size(), 1u);
}

// Random additions (new layers, layers and groups that bring their own ids,
// repeats), copies that go on on their own, and changes through the root's
// write access: every document's next id is the smallest free one of its own
// tree at every step, a new layer gets exactly that id, and an id is in use
// exactly when a search of the tree finds it.
TEST(DocumentData, NewLayerIdsStayTheSmallestFreeOnesThroughCopiesAndDirectChanges)
{
    std::mt19937 rng(11);
    std::mt19937 probes(12);
    for (int round = 0; round < 20; ++round) {
        std::vector<DocumentData::ptr_t> docs{DocumentData::ptr_t(new DocumentData())};
        for (int step = 0; step < 120; ++step) {
            DocumentData& doc = *docs[rng() % docs.size()];
            const uint32_t action = rng() % 10;
            if (action < 4) {
                const uint32_t expected = Pelor::Test::firstFreeLayerId(doc);
                Layer::ptr_t layer = newRaster();
                EXPECT_EQ(doc.AddLayer(layer, 0, 0, 1), expected) << "round " << round << " step " << step;
            } else if (action < 6) {
                Layer::ptr_t layer = newRaster();
                layer->SetId(1 + rng() % 60);
                doc.AddLayer(layer, 0, 0, 1);
            } else if (action < 7) {
                // A group arriving with children of its own ids, some repeated.
                Layer::ptr_t group = newGroup();
                group->SetId(1 + rng() % 60);
                for (int k = int(rng() % 4); k > 0; --k) {
                    Layer::ptr_t child = newRaster();
                    child->SetId(1 + rng() % 60);
                    static_cast<LayerGroup*>(group.get())->InsertChild(child, 0, 1);
                }
                doc.AddLayer(group, 0, 0, 1);
            } else if (action < 8) {
                // Into a group of the tree, when there is one at the top.
                const auto& top = doc.Root()->Children();
                const uint32_t parent = !top.empty() && top.front()->Kind() == Layer::GroupKind ? top.front()->Id() : 0;
                const uint32_t expected = Pelor::Test::firstFreeLayerId(doc);
                Layer::ptr_t layer = newRaster();
                EXPECT_EQ(doc.AddLayer(layer, parent, 0, 1), expected);
            } else if (action < 9) {
                docs.emplace_back(doc.Clone());
            } else {
                Layer::ptr_t layer = newRaster();
                layer->SetId(1 + rng() % 60);
                doc.RootRW()->InsertChild(layer, 0, 1);
            }
            for (const DocumentData::ptr_t& d : docs) {
                ASSERT_EQ(d->MakeLayerId(), Pelor::Test::firstFreeLayerId(*d)) << "round " << round << " step " << step;
                // Whether an id is in use, against a search of the tree.
                const uint32_t probe = probes() % 64;
                ASSERT_EQ(d->LayerIdInUse(probe), bool(d->FindLayer(probe))) << "id " << probe << " step " << step;
            }
        }
    }
}

// Each new id was a walk of the whole tree and a sort of its ids, so
// 50,000 layers took tens of seconds; with the index beside the tree they
// take milliseconds. The layers go into groups of 200 (a group at the top
// of the root is found at once, and a short child list is cheap to insert
// into).
TEST(DocumentData, FiftyThousandNewLayersTakeTheirIdsWithoutWalkingTheTree)
{
    const int perGroup = 200;
    auto measure = [&](int groups) {
        DocumentData doc;
        uint32_t last = 0;
        const uint64_t work = Pelor::Test::countedWork({&layerTreeWork, &documentIndexWork}, [&] {
            for (int g = 0; g < groups; ++g) {
                Layer::ptr_t group = newGroup();
                const uint32_t gid = doc.AddLayer(group, 0, 0, 1);
                for (int k = 0; k < perGroup; ++k) {
                    Layer::ptr_t layer = newRaster();
                    last = doc.AddLayer(layer, gid, 0, 1);
                }
            }
        });
        EXPECT_EQ(last, uint32_t(groups * (perGroup + 1)));
        EXPECT_EQ(doc.MakeLayerId(), last + 1);
        EXPECT_EQ(Pelor::Test::firstFreeLayerId(doc), last + 1);
        return work;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 50 : 250));
}

// The normalisation's rule spelt out with a search per id: the anchor's
// groups leave, then every id with an enclosing group (not the root) in the
// ids, then tree order when asked.
ActiveLayers normalizedBySearches(DocumentData& doc, ActiveLayers layers, uint32_t anchor, bool keepOrder)
{
    std::vector<uint32_t>& ids = layers.ids;
    if (ids.size() < 2)
        return layers;
    std::vector<LayerGroup*> parents;
    if (anchor != 0) {
        doc.GetParentsToLayer(anchor, parents, true);
        for (LayerGroup* group : parents)
            ids.erase(std::remove(ids.begin(), ids.end(), group->Id()), ids.end());
    }
    std::vector<uint32_t> kept;
    for (uint32_t id : ids) {
        doc.GetParentsToLayer(id, parents, true);
        bool inside = false;
        for (LayerGroup* group : parents)
            inside = inside || (group->Id() != 0 && std::find(ids.begin(), ids.end(), group->Id()) != ids.end());
        if (!inside)
            kept.push_back(id);
    }
    ids = kept;
    if (ids.size() != 1) {
        layers.subTarget = 0;
        layers.subIndices.clear();
    }
    if (!keepOrder && ids.size() >= 2) {
        std::vector<uint32_t> ordered;
        std::function<void(const Layer&)> walk = [&](const Layer& layer) {
            if (layer.Id() != 0 && std::find(ids.begin(), ids.end(), layer.Id()) != ids.end())
                ordered.push_back(layer.Id());
            if (layer.Kind() == Layer::GroupKind)
                for (const Layer::ptr_t& child : static_cast<const LayerGroup&>(layer).Children())
                    walk(*child);
        };
        walk(*doc.Root());
        ids = ordered;
    }
    return layers;
}

// Random trees of nested groups and random active sets (repeats, unknown
// ids, groups with their contents, anchors): the normalisation in one walk
// gives what a search per id gives.
TEST(DocumentData, NormalizedActiveLayersAgreeWithASearchPerId)
{
    std::mt19937 rng(17);
    for (int round = 0; round < 60; ++round) {
        DocumentData doc;
        std::vector<uint32_t> groups{0};
        for (int k = 0; k < 30; ++k) {
            const uint32_t parent = groups[rng() % groups.size()];
            Layer::ptr_t layer = rng() % 3 == 0 ? newGroup() : newRaster();
            const bool isGroup = layer->Kind() == Layer::GroupKind;
            const uint32_t id = doc.AddLayer(layer, parent, 0, 1);
            if (isGroup)
                groups.push_back(id);
        }
        for (int trial = 0; trial < 20; ++trial) {
            ActiveLayers layers;
            for (int k = int(rng() % 8); k > 0; --k)
                layers.ids.push_back(rng() % 34);
            layers.subTarget = 1;
            layers.subIndices = {0};
            const uint32_t anchor = rng() % 2 ? rng() % 31 : 0;
            const bool keepOrder = rng() % 2 != 0;
            ActiveLayers plain;
            plain.ids = layers.ids;
            EXPECT_EQ(DocumentData::AreActiveLayersValid(plain, doc),
                      std::all_of(plain.ids.begin(), plain.ids.end(), [&](uint32_t id) { return bool(doc.FindLayer(id)); }))
                << "round " << round << " trial " << trial;
            const ActiveLayers want = normalizedBySearches(doc, layers, anchor, keepOrder);
            doc.NormalizeActiveLayers(layers, anchor, keepOrder);
            ASSERT_EQ(layers, want) << "round " << round << " trial " << trial;
        }
    }
}

// A file may make tens of thousands of layers active at once: normalising
// and checking them walked the tree once per id (tens of seconds), now once.
TEST(DocumentData, TwentyThousandActiveLayersAreNormalisedInOneWalk)
{
    const int perGroup = 200;
    auto measure = [&](int groups) {
        DocumentData doc;
        ActiveLayers all;
        for (int g = 0; g < groups; ++g) {
            Layer::ptr_t group = newGroup();
            const uint32_t gid = doc.AddLayer(group, 0, 0, 1);
            for (int k = 0; k < perGroup; ++k) {
                Layer::ptr_t layer = newRaster();
                all.ids.push_back(doc.AddLayer(layer, gid, 0, 1));
            }
            if (g % 2 == 0)
                all.ids.push_back(gid);
        }
        ActiveLayers normal = all;
        const uint64_t work = Pelor::Test::countedWork({&layerTreeWork, &documentIndexWork}, [&] {
            EXPECT_TRUE(DocumentData::AreActiveLayersValid(all, doc));
            doc.NormalizeActiveLayers(normal, 0, false);
        });
        // Every other group is active and stands for its layers.
        const int active = (groups + 1) / 2;
        EXPECT_EQ(normal.ids.size(), size_t(active + (groups - active) * perGroup));
        return work;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 24 : 96));
}

// Tree: root { g1 { r2, g3 { r4 } }, r5 }
class ActiveLayersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Layer::ptr_t g1 = newGroup(), r2 = newRaster(), g3 = newGroup(), r4 = newRaster(), r5 = newRaster();
        doc.AddLayer(r5, 0, 0, 1);
        doc.AddLayer(g1, 0, 0, 1);
        doc.AddLayer(r2, 2, 0, 1);
        doc.AddLayer(g3, 2, 3, 2);
        doc.AddLayer(r4, 4, 0, 1);
        ASSERT_EQ(doc.FindLayer(5)->Id(), 5u);
    }
    DocumentData doc;
};

TEST_F(ActiveLayersTest, NormalizeDropsCoveredLayersAndSorts)
{
    struct Case {
        std::vector<uint32_t> ids;
        uint32_t anchor;
        bool keepOrder;
        std::vector<uint32_t> expected;
    } cases[] = {
        {{5, 2}, 0, true, {2}},          // 5 lies in group 2 (deeper)
        {{5, 2}, 5, true, {5}},          // the anchor's groups leave instead
        {{1, 3, 5}, 0, false, {3, 5, 1}}, // tree order
        {{1, 3, 99}, 0, false, {3, 1}},   // unknown ids drop out in tree order
        {{1, 3, 99}, 0, true, {1, 3, 99}},
    };
    for (const Case& c : cases) {
        ActiveLayers layers;
        layers.ids = c.ids;
        layers.subTarget = 1;
        layers.subIndices = {0};
        doc.NormalizeActiveLayers(layers, c.anchor, c.keepOrder);
        EXPECT_EQ(layers.ids, c.expected);
        EXPECT_EQ(layers.subTarget, layers.ids.size() == 1 ? 1 : 0);
    }
}

TEST_F(ActiveLayersTest, ParentsAndLocks)
{
    std::vector<LayerGroup*> parents;
    doc.GetParentsToLayer(5, parents, false);
    ASSERT_EQ(parents.size(), 3u);
    EXPECT_EQ(parents[0]->Id(), 0u);
    EXPECT_EQ(parents[2]->Id(), 4u);
    doc.GetParentsToLayer(5, parents, true);
    EXPECT_EQ(parents[0]->Id(), 4u);
    doc.GetParentsToLayer(0, parents, true);
    EXPECT_TRUE(parents.empty());
    doc.FindLayer(2)->SetLocks(0x4);
    doc.FindLayer(5)->SetLocks(0x1);
    doc.Root()->SetLocks(0x10);
    EXPECT_EQ(doc.GetTotalLocks(5), 0x5u);
    EXPECT_EQ(doc.GetTotalLocks(1), 0u);
    EXPECT_EQ(doc.GetTotalLocks(1234), 16u);

    ActiveLayers one;
    one.SetSingle(3);
    EXPECT_TRUE(DocumentData::AreActiveLayersValid(one, doc));
    one.target = 1;
    EXPECT_FALSE(DocumentData::AreActiveLayersValid(one, doc)) << "no layer mask";
    one.target = 0;
    one.subTarget = 1;
    one.subIndices = {0};
    EXPECT_FALSE(DocumentData::AreActiveLayersValid(one, doc)) << "no effects";
    ActiveLayers two;
    two.ids = {1, 3};
    EXPECT_TRUE(DocumentData::AreActiveLayersValid(two, doc));
    two.target = 1;
    EXPECT_FALSE(DocumentData::AreActiveLayersValid(two, doc));
    two.SetSingle(0);
    EXPECT_TRUE(two.ids.empty());
}

TEST(DocumentData, ChannelAndPathIds)
{
    DocumentData doc;
    EXPECT_EQ(doc.MakeChannelId(), 1u);
    EXPECT_EQ(doc.MakePathId(true), 2u);
    EXPECT_EQ(doc.MakePathId(false), 1u);

    DocumentData::SelectionPtr five(new Selection());
    five->SetId(5);
    doc.AddChannel(five, 0, 0);
    EXPECT_EQ(doc.MakeChannelId(), 4u) << "one channel of id x > 1 gives x - 1";
    DocumentData twoChannels;
    for (uint32_t id : {1u, 2u}) {
        DocumentData::SelectionPtr s(new Selection());
        s->SetId(id);
        twoChannels.AddChannel(s, id - 1, 2);
    }
    EXPECT_EQ(twoChannels.MakeChannelId(), 3u);
    doc.SetActiveChannel(5);
    EXPECT_EQ(doc.Active().activeChannelId, 5u);
    doc.SetActiveChannel(7);
    EXPECT_EQ(doc.Active().activeChannelId, 0u);
    EXPECT_TRUE(doc.FindChannel(5, false));
    EXPECT_FALSE(doc.FindChannel(5, true)) << "no mask";

    DocumentData::DocPathPtr saved(new DocPath());
    EXPECT_EQ(doc.AddPath(saved, true, 0, 2), 2u);
    DocumentData::DocPathPtr next(new DocPath());
    EXPECT_EQ(doc.AddPath(next, true, 2, 2), 3u);
    DocumentData::DocPathPtr work(new DocPath());
    EXPECT_EQ(doc.AddPath(work, false, 3, 2), 1u);
    EXPECT_EQ(doc.Paths().back()->Id(), 1u) << "readers keep file order with mode 2";
    doc.SetActivePath(3);
    doc.SetActivePath(7);
    EXPECT_EQ(doc.Active().activePathId, 3u) << "an unknown path leaves the active one";
    doc.SetActivePath(0xffffffffu);
    EXPECT_EQ(doc.Active().activePathId, 0xffffffffu);
    EXPECT_FALSE(doc.FindPath(0xffffffffu));
}

// A list of alpha channels or paths as the ids of its elements (none for
// an empty slot), with their rules spelt out: the new id, and the place
// next to the first element of the anchor's id.
using Slots = std::vector<std::optional<uint32_t>>;

uint32_t smallestUnused(const Slots& list, uint32_t from)
{
    std::set<uint32_t> used;
    for (const std::optional<uint32_t>& slot : list)
        used.insert(slot.value_or(0));
    while (used.count(from))
        ++from;
    return from;
}

size_t placeBy(const Slots& list, uint32_t anchor, int mode)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && *list[i] == anchor)
            return mode == 1 ? i : i + 1;
    return 0;
}

// A new element of the id.
template <class Ptr>
Ptr elementOf(uint32_t id)
{
    Ptr p(new typename Ptr::element_type());
    p->SetId(id);
    return p;
}

struct ChannelList {
    using Ptr = DocumentData::SelectionPtr;
    static uint32_t add(DocumentData& d, Ptr& p, bool, uint32_t anchor, int mode) { return d.AddChannel(p, anchor, mode); }
    static uint32_t next(const DocumentData& d, bool) { return d.MakeChannelId(); }
    static const std::vector<Ptr>& list(const DocumentData& d) { return d.AlphaChannels(); }
    static std::vector<Ptr>& listRW(DocumentData& d) { return d.AlphaChannelsRW(); }
    // 1 for none; one of id x: x + 1 for x 0 or 1, else x - 1; else the
    // smallest positive id not in use.
    static uint32_t rule(const Slots& list, bool)
    {
        if (list.empty())
            return 1;
        if (list.size() == 1) {
            const uint32_t x = list.front().value_or(0);
            return x <= 1 ? x + 1 : x - 1;
        }
        return smallestUnused(list, 1);
    }
};

struct PathList {
    using Ptr = DocumentData::DocPathPtr;
    static uint32_t add(DocumentData& d, Ptr& p, bool saved, uint32_t anchor, int mode)
    {
        return d.AddPath(p, saved, anchor, mode);
    }
    static uint32_t next(const DocumentData& d, bool saved) { return d.MakePathId(saved); }
    static const std::vector<Ptr>& list(const DocumentData& d) { return d.Paths(); }
    static std::vector<Ptr>& listRW(DocumentData& d) { return d.PathsRW(); }
    // The work path 1 and saved paths 2 for none; one of id x: the work path
    // 1, a saved one 2 for x 0 or 1, else x + 1; else the smallest id not in
    // use from 1 for the work path and from 2 for a saved one.
    static uint32_t rule(const Slots& list, bool saved)
    {
        if (list.empty())
            return saved ? 2 : 1;
        if (list.size() == 1) {
            const uint32_t x = list.front().value_or(0);
            return !saved ? 1 : x <= 1 ? 2 : x + 1;
        }
        return smallestUnused(list, saved ? 2 : 1);
    }
};

template <class Lists>
Slots slotsOf(const DocumentData& doc)
{
    Slots out;
    for (const typename Lists::Ptr& element : Lists::list(doc))
        out.push_back(element ? std::optional<uint32_t>(element->Id()) : std::nullopt);
    return out;
}

// Random additions (new elements after the one added before, as readers
// add, next to other elements, next to no element, elements of their own
// ids, repeats), copies that go on on their own, and direct changes through
// the write access (elements removed, empty slots, ids changed): at every
// step each document's list and next ids are those of the rules.
template <class Lists>
void expectTheListRules(uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int round = 0; round < 20; ++round) {
        std::vector<DocumentData::ptr_t> docs{DocumentData::ptr_t(new DocumentData())};
        std::vector<Slots> models(1);
        uint32_t previous = 0;
        for (int step = 0; step < 150; ++step) {
            const size_t which = rng() % docs.size();
            DocumentData& doc = *docs[which];
            Slots& model = models[which];
            const std::string trace = "round " + std::to_string(round) + " step " + std::to_string(step);
            const bool saved = rng() % 4 != 0;
            uint32_t anchor = 0;
            switch (rng() % 4) {
            case 0: anchor = previous; break;
            case 1: anchor = model.empty() ? 0 : model[rng() % model.size()].value_or(0); break;
            case 2: anchor = 1 + rng() % 40; break;
            default: break;
            }
            const int mode = int(rng() % 3);
            const uint32_t action = rng() % 10;
            if (action < 6) {
                // A new element, or one that brings its own id (maybe one in
                // use): the rule's id at the rule's place.
                const uint32_t own = action < 4 ? 0 : 1 + rng() % 40;
                const uint32_t id = own != 0 ? own : Lists::rule(model, saved);
                if (own == 0) {
                    ASSERT_EQ(Lists::next(doc, saved), id) << trace;
                }
                typename Lists::Ptr element = elementOf<typename Lists::Ptr>(own);
                ASSERT_EQ(Lists::add(doc, element, saved, anchor, mode), id) << trace;
                model.insert(model.begin() + std::ptrdiff_t(placeBy(model, anchor, mode)), id);
                previous = id;
            } else if (action < 7) {
                typename Lists::Ptr none;
                EXPECT_EQ(Lists::add(doc, none, saved, anchor, mode), 0u) << trace;
            } else if (action < 8) {
                docs.emplace_back(doc.Clone());
                models.push_back(model);
            } else {
                std::vector<typename Lists::Ptr>& list = Lists::listRW(doc);
                const size_t at = rng() % (list.size() + 1);
                switch (rng() % 3) {
                case 0:
                    if (at < list.size()) {
                        list.erase(list.begin() + std::ptrdiff_t(at));
                        model.erase(model.begin() + std::ptrdiff_t(at));
                    }
                    break;
                case 1:
                    list.insert(list.begin() + std::ptrdiff_t(at), typename Lists::Ptr());
                    model.insert(model.begin() + std::ptrdiff_t(at), std::nullopt);
                    break;
                default:
                    if (at < list.size() && list[at]) {
                        const uint32_t id = rng() % 41;
                        list[at].Detach()->SetId(id);
                        model[at] = id;
                    }
                    break;
                }
            }
            for (size_t k = 0; k < docs.size(); ++k) {
                ASSERT_EQ(slotsOf<Lists>(*docs[k]), models[k]) << trace << " document " << k;
                ASSERT_EQ(Lists::next(*docs[k], true), Lists::rule(models[k], true)) << trace << " document " << k;
                ASSERT_EQ(Lists::next(*docs[k], false), Lists::rule(models[k], false)) << trace << " document " << k;
            }
        }
    }
}

TEST(DocumentData, AlphaChannelsKeepTheirRulesThroughCopiesAndDirectChanges)
{
    expectTheListRules<ChannelList>(3);
}

TEST(DocumentData, PathsKeepTheirRulesThroughCopiesAndDirectChanges)
{
    expectTheListRules<PathList>(4);
}

// A reader adds each alpha channel and path after the one it added before.
// Each new id was the smallest free one of a sorted copy of every id and its
// anchor a search from the front: 50,000 of each took tens of seconds; with
// an index beside each list they take milliseconds.
TEST(DocumentData, FiftyThousandChannelsAndPathsInFileOrderTakeTheirIdsWithoutASortEach)
{
    auto measure = [](int count) {
        std::vector<DocumentData::SelectionPtr> channels;
        std::vector<DocumentData::DocPathPtr> paths;
        for (int k = 0; k < count; ++k) {
            channels.emplace_back(new Selection());
            paths.emplace_back(new DocPath());
        }
        DocumentData doc;
        const uint64_t work = Pelor::Test::countedWork({&layerTreeWork, &documentIndexWork}, [&] {
            uint32_t previous = 0;
            for (DocumentData::SelectionPtr& channel : channels)
                previous = doc.AddChannel(channel, previous, 2);
            previous = 0;
            // The work path in the middle.
            for (int k = 0; k < count; ++k)
                previous = doc.AddPath(paths[size_t(k)], k != count / 2, previous, 2);
        });
        EXPECT_EQ(doc.AlphaChannels().size(), size_t(count));
        EXPECT_EQ(doc.Paths().size(), size_t(count));
        int inOrder = 0;
        for (int k = 0; k < count && size_t(k) < doc.AlphaChannels().size() && size_t(k) < doc.Paths().size(); ++k) {
            inOrder += doc.AlphaChannels()[size_t(k)] == channels[size_t(k)] && channels[size_t(k)]->Id() == uint32_t(k + 1);
            // Saved paths count from 2 and close up around the work path's 1.
            const uint32_t path = k < count / 2 ? uint32_t(k + 2) : k == count / 2 ? 1u : uint32_t(k + 1);
            inOrder += doc.Paths()[size_t(k)] == paths[size_t(k)] && paths[size_t(k)]->Id() == path;
        }
        EXPECT_EQ(inOrder, 2 * count);
        return work;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 10000 : 50000));
}

// A layer added 250 groups deep: FindLayerRW asked each child on the way
// whether it held the layer, searching the rest of the way again at every
// level, so 80,000 such layers took about twenty seconds; one search of the
// way makes that milliseconds.
TEST(DocumentData, LayersAddedDeepInTheTreeAreFoundByOneSearchOfTheWay)
{
    const int depth = 250;
    auto measure = [&](int count) {
        DocumentData doc;
        uint32_t deepest = 0;
        for (int d = 0; d < depth; ++d) {
            Layer::ptr_t group = newGroup();
            deepest = doc.AddLayer(group, deepest, 0, 1);
        }
        std::vector<Layer::ptr_t> layers;
        for (int k = 0; k < count; ++k)
            layers.push_back(newGroup());
        const uint64_t work = Pelor::Test::countedWork({&layerTreeWork, &documentIndexWork}, [&] {
            for (Layer::ptr_t& layer : layers)
                doc.AddLayer(layer, deepest, 0, 1);
        });
        const auto& inside = static_cast<const LayerGroup&>(*doc.FindLayer(deepest)).Children();
        EXPECT_EQ(inside.size(), size_t(count));
        if (!inside.empty()) {
            EXPECT_EQ(inside.front()->Id(), uint32_t(depth + count)) << "each at the top";
            EXPECT_EQ(inside.back()->Id(), uint32_t(depth + 1));
        }
        std::vector<LayerGroup*> parents;
        doc.GetParentsToLayer(depth + 1, parents, true);
        EXPECT_EQ(parents.size(), size_t(depth + 1));
        return work;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 10000 : 80000));
}

TEST(DocumentData, ResolutionFromStandardMetadata)
{
    struct Case {
        QVariant x, y, unit;
        double ex, ey;
    } cases[] = {
        {100.0, 100.0, 3, 254.0, 254.0},
        {300.0, 150.0, 2, 300.0, 150.0},
        {300.0, 0.0, 2, 72.0, 72.0},
        {std::numeric_limits<double>::infinity(), 300.0, 2, 72.0, 72.0},
        {300.0, 300.0, QVariant(), 72.0, 72.0},
    };
    DocumentData none;
    EXPECT_EQ(none.GetResolution(), std::make_pair(72.0, 72.0));
    for (const Case& c : cases) {
        DocumentData doc;
        doc.SetMetaData(MetaData::ptr(new MetaData()));
        MetaDataSection::ptr& std = doc.GetMetaSectionRW("/STD");
        std->SetValue("XResolution", c.x);
        std->SetValue("YResolution", c.y);
        if (c.unit.isValid())
            std->SetValue("ResolutionUnit", c.unit);
        const auto r = doc.GetResolution();
        EXPECT_DOUBLE_EQ(r.first, c.ex);
        EXPECT_DOUBLE_EQ(r.second, c.ey);
    }
}

TEST(DocumentData, WithoutMetadataWritesGoNowhere)
{
    DocumentData doc;
    doc.GetMetaSectionRW("/STD")->SetValue("Author", QStringLiteral("a"));
    EXPECT_FALSE(doc.GetMetaSectionRW("/STD")->HasValue("Author")) << "each caller gets its own empty section";
    EXPECT_FALSE(doc.GetMetaSection("/STD")->HasValue("Author"));
    EXPECT_FALSE(doc.GetMetaData());
    EXPECT_FALSE(doc.RemoveMetaSection("/STD"));
}

TEST(NamedDocumentList, CurrentEntry)
{
    NamedDocumentList list;
    EXPECT_EQ(list.Current(), nullptr);
    for (int i = 0; i < 3; ++i)
        list.documents.push_back(NamedDocument{DocumentData::ptr_t(new DocumentData()), QString::number(i)});
    EXPECT_EQ(list.Current(), list.documents[2].document.get()) << "negative: the last";
    list.current = 1;
    EXPECT_EQ(list.Current(), list.documents[1].document.get());
    list.current = 3;
    EXPECT_EQ(list.Current(), nullptr) << "past the end: none";
}

TEST(DocumentData, ThumbnailKeysAndStores)
{
    DocumentData doc;
    Layer::ptr_t layer = newRaster();
    const uint32_t id = doc.AddLayer(layer, 0, 0, 1);
    const QString key = DocumentData::MakeThumbnailKey(doc, *doc.FindLayer(id));
    const QString prefix = QString("Thumbnail_%1:%2:1@")
                               .arg(QString::number(doc.tag(), 16), QString::number(doc.FindLayer(id)->tag(), 16));
    EXPECT_TRUE(key.startsWith(prefix)) << key.toStdString();
    const uint64_t serial = DocumentData::ThumbnailKeySerial(key);
    EXPECT_GT(serial, 0u);
    EXPECT_EQ(DocumentData::ThumbnailKeySerial(DocumentData::MakeThumbnailKey(doc, *doc.FindLayer(id))),
              serial + 1);
    EXPECT_EQ(DocumentData::ThumbnailKeySerial("a@b@17"), 17u);
    EXPECT_EQ(DocumentData::ThumbnailKeySerial("no key"), 0u);

    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    DocumentData::ptr_t version(doc.Clone());
    doc.SetThumbnail(0, id, image, QString());
    EXPECT_TRUE(doc.FindLayer(id)->GetThumbnailKey(false).startsWith("Thumbnail_"));
    EXPECT_TRUE(version->FindLayer(id)->GetThumbnailKey(false).isEmpty()) << "the other version is not touched";
    doc.SetThumbnail(0, 0, image, "root");
    EXPECT_EQ(doc.Root()->GetThumbnailKey(false), "root");
    doc.SetThumbnail(1, id, image, "mask"); // no mask: nothing
    EXPECT_TRUE(doc.FindLayer(id)->GetThumbnailKey(true).isEmpty());
    doc.SetThumbnail(0, 42, image, "x"); // no such layer: nothing
    doc.SetThumbnail(9, id, image, "x");
}

} // namespace

} // namespace DocumentDataTestFile
