// The workspace against small models written from its description, under
// random operation sequences: the busy word of the transaction stack, the
// undo history (steps, kinds, trimming, limits, undo and redo), the ids the
// document hands out, and the merging of change words. After every
// operation every snapshot the history ever held hashes as when it was
// taken (copy-on-write holds), and holds the active state the model gives
// it: the workspace's, written at every commit into the step it leaves
// current, also when nothing else changed.

#include "document/core/DocPath.h"
#include "document/core/Selection.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/WorkSpace.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestApplication.h"
#include "tests/document/workspace/RecordingSceneGraph.h"
#include "tests/document/workspace/WorkSpaceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace WorkSpaceModelTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using Pelor::Test::RecordingSceneGraph;
using Pelor::Test::ScopedSceneGraph;

// --- The busy word ---

uint32_t modelBusyWord(const std::vector<uint32_t>& stack)
{
    if (stack.empty())
        return 0;
    // A lone word is returned unmasked, so [0x12] gives 0x12 although 0x10 would exclude it from
    // the union below.
    if (stack.size() == 1)
        return stack[0];
    // With two or more words, those carrying 0x10 are left out, and the rest give only their bits
    // within 0x4f. A 0x20 therefore never reaches the union.
    uint32_t or_ = 0;
    for (uint32_t w : stack)
        if ((w & 0x10) == 0)
            or_ |= w & 0x4f;
    // The union counts only if it holds bit 1 or 2, and then an 8 cancels a 4: [5, 9] joins to 0xd
    // and becomes 9, while [1, 4] stays 5.
    if (or_ & 3) {
        if (or_ & 8)
            or_ &= ~4u;
        return or_;
    }
    // Without bit 1 or 2 in the union the top word wins whole, masked bits included: [4, 0x20]
    // gives 0x20 and [0x12, 0x12] gives 0x12.
    return stack.back();
}

void modelRemove(std::vector<uint32_t>& stack, uint32_t word)
{
    if (stack.empty())
        return;
    // Word 0 means "whatever is on top", so it pops without a search.
    if (word == 0 || stack.back() == word) {
        stack.pop_back();
        return;
    }
    // The search runs from the top, so of equal words the one pushed last goes: removing 9 from
    // [9, 5, 9, 5] leaves [9, 5, 5].
    for (size_t i = stack.size(); i-- > 0;)
        if (stack[i] == word) {
            stack.erase(stack.begin() + ptrdiff_t(i));
            return;
        }
    // A word that is not in the stack still costs the top entry: removing 2 from [5, 9] leaves
    // [5].
    stack.pop_back();
}

TEST(WorkSpaceBusyWord, WorkedExamples)
{
    struct Case {
        std::vector<uint32_t> stack;
        uint32_t busy;
    };
    // The workspace and the model are both held to these hand-worked values, so the random runs
    // that follow do not rest on a model checked only against the workspace.
    const Case cases[] = {
        {{}, 0}, {{0x12}, 0x12}, {{0x12, 5}, 5}, {{5, 9}, 9}, {{0x12, 0x12}, 0x12}, {{1, 4}, 5}, {{2, 0x14}, 2},
    };
    ScopedSceneGraph graphs;
    for (const Case& c : cases) {
        WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, false));
        for (uint32_t w : c.stack)
            ws->PushTransaction(true, int(w));
        EXPECT_EQ(ws->BusyWord(), c.busy);
        EXPECT_EQ(modelBusyWord(c.stack), c.busy);
    }
    // Removing 9 from [9, 5] erases the 9 and keeps the 5.
    WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, false));
    ws->PushTransaction(true, 9);
    ws->PushTransaction(true, 5);
    ws->PushTransaction(false, 9);
    EXPECT_EQ(ws->BusyWord(), 5u);
    ws->PushTransaction(false, 0);
    ws->PushTransaction(false, 0); // a removal from an empty stack does nothing
    EXPECT_EQ(ws->BusyWord(), 0u);
}

TEST(WorkSpaceBusyWord, RandomPushesAndRemovalsFollowTheModel)
{
    ScopedSceneGraph graphs;
    // The 0 is there on purpose: pushed, it is an entry like the others, while as a removal it
    // pops the top.
    const uint32_t words[] = {0x12, 5, 9, 1, 2, 4, 8, 0x11, 0x43, 0x20, 0};
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, false));
        int emitted = 0;
        QObject::connect(ws.get(), &WorkSpace::WorkSpaceBusyChanged, [&] { ++emitted; });
        std::vector<uint32_t> model;
        int expectedEmitted = 0;
        for (int step = 0; step < 300; ++step) {
            const uint32_t w = words[rng() % std::size(words)];
            // The size limit keeps the stack at 12 words at most; at that depth the step is a
            // removal. Removals also hit an empty stack, which must change nothing.
            const bool push = rng() % 2 == 0 && model.size() < 12;
            const uint32_t before = modelBusyWord(model);
            if (push)
                model.push_back(w);
            else
                modelRemove(model, w);
            // The signal is expected only when the resulting word differs, not for each push or
            // removal: a second 0x12 on [0x12] leaves the word at 0x12 and must stay silent.
            expectedEmitted += modelBusyWord(model) != before;
            ws->PushTransaction(push, int(w));
            ASSERT_EQ(ws->BusyWord(), modelBusyWord(model)) << "seed " << seed << " step " << step;
            ASSERT_EQ(emitted, expectedEmitted) << "seed " << seed << " step " << step;
        }
    }
}

// --- The undo history ---

struct ModelStep {
    // An index into the snapshot lists the history test keeps, so the model never touches a
    // document itself.
    int token; // which snapshot
    QString name;
    // 0 is an ordinary step, 1 the opening step, 2 a named checkpoint and 3 the auto-save
    // checkpoint. Only ordinary steps are ever dropped or merged into.
    int kind;
};

// The history as its description tells it: trimming keeps the checkpoint
// steps and moves them before the opening step, the limit counts only the
// ordinary steps after the leading checkpoints.
struct UndoModel {
    std::vector<ModelStep> steps;
    // Position -1 stands before the first step and shows the base document; a limit of -1 means no
    // limit.
    int current = -1;
    int limit = -1;
    int baseToken = -1;

    // Drops the ordinary steps from first to last, both included, and keeps the others found
    // there. For [Open, x, B, y] with B a checkpoint, trim(1, 3) gives [B, Open] and leaves
    // current at 1.
    void trim(int first, int last)
    {
        const int n = int(steps.size());
        if (first >= n)
            return;
        // Leading steps that are not ordinary are skipped first, so a range starting at 0 cannot
        // remove the opening step or the checkpoints around it.
        while (first < n && steps[size_t(first)].kind != 0)
            ++first;
        last = std::min(last, n - 1);
        if (first >= n || first > last)
            return;
        std::vector<ModelStep> kept, rest;
        for (int i = 0; i < n; ++i) {
            // The step at `first` is ordinary after the skip above, so it needs no test for being
            // kept.
            if (i < first || i > last)
                rest.push_back(steps[size_t(i)]);
            else if (i > first && steps[size_t(i)].kind != 0)
                kept.push_back(steps[size_t(i)]);
        }
        // Kept checkpoints go in front of the nearest opening step to the left, or at `first` if
        // there is none. Indexing `rest` by the old positions works because nothing below `first`
        // was removed.
        int at = first;
        for (int i = first - 1; i >= 0; --i)
            if (rest[size_t(i)].kind == 1) {
                at = i;
                break;
            }
        rest.insert(rest.begin() + at, kept.begin(), kept.end());
        steps = rest;
        // Clamped because the removed range may have reached the end, leaving no step at `first`.
        current = std::min(first, int(steps.size()) - 1);
    }
    // Runs before the new step is appended and therefore makes room for one more. It is not run
    // when the limit is set, so a lower limit shows only at the next commit.
    void enforce()
    {
        if (limit < 0)
            return;
        const int n = int(steps.size());
        if (n < limit)
            return;
        int c = 0;
        while (c < n && steps[size_t(c)].kind != 0)
            ++c;
        if (c >= n)
            return;
        // Ordinary steps counted after the coming append, less the limit. For [Open, one, two]
        // with limit 2, n is 3 and c is 1, so the excess is 1 and "one" goes.
        const int excess = n - limit + 1 - c;
        if (excess <= 0)
            return;
        int checkpoints = 0;
        for (int i = c; i < n; ++i)
            checkpoints += steps[size_t(i)].kind != 0;
        // Nothing is trimmed when the later checkpoints are at least as many as the excess, and
        // the line then stays longer than the limit.
        if (checkpoints < excess)
            trim(c, c + excess - 1);
    }
    void commit(int token, const QString& name, bool merge)
    {
        // p is the place the new step takes. A merge reuses the current place, but only if that
        // step is ordinary and has the same name; otherwise the commit adds a step as usual.
        int p = current + 1;
        if (merge && current >= 0 && steps[size_t(current)].kind == 0 && steps[size_t(current)].name == name)
            p = current;
        // The steps that could be redone go before the limit is applied, so they do not count
        // against it. From current -1 in [A, Auto Save, Open, x] only x goes, and the new step
        // lands after Open.
        if (p < int(steps.size()))
            trim(p, int(steps.size()) - 1);
        enforce();
        steps.push_back({token, name, 0});
        current = int(steps.size()) - 1;
    }
    int currentToken() const { return current < 0 ? baseToken : steps[size_t(current)].token; }
};

// The ids the document hands out, per snapshot: layers get the smallest
// free positive id; a lone alpha channel's neighbour id is one below it (or
// the next one from 1), otherwise the smallest free id.
struct IdModel {
    std::set<uint32_t> layers;
    std::vector<uint32_t> channels;

    uint32_t nextLayer() const
    {
        uint32_t id = 1;
        while (layers.count(id))
            ++id;
        return id;
    }
    uint32_t nextChannel() const
    {
        if (channels.empty())
            return 1;
        // A lone channel 5 gives 4, and a lone 1 gives 2, since nothing below 1 is handed out.
        // Channels added one after another to an empty document therefore get 1, 2, 3.
        if (channels.size() == 1)
            return channels[0] <= 1 ? channels[0] + 1 : channels[0] - 1;
        uint32_t id = 1;
        while (std::count(channels.begin(), channels.end(), id))
            ++id;
        return id;
    }
};

// The parameter is the random seed. The generator's sequence is fixed by the C++ standard, so a
// failing seed and step can be run again.
class UndoHistoryModel : public ::testing::TestWithParam<unsigned> {};

TEST_P(UndoHistoryModel, RandomTransactionsUndoAndRedoFollowTheModel)
{
    Pelor::Test::coreApplication();
    ScopedSceneGraph graphs;
    WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, false));
    std::mt19937 rng(GetParam());
    Pelor::Test::LogCapture log("lib.doc"); // the refused moves

    // Every snapshot ever recorded, held here too, with the hash of its
    // content, the active state it must hold and its ids.
    std::vector<DocumentData::ptr_t> snapshots;
    // These lists run parallel and share the token as index. Holding the documents keeps their
    // memory from being reused, which the comparisons by address further down depend on.
    std::vector<uint64_t> hashes;
    std::vector<ActiveState> actives;
    std::vector<IdModel> ids;
    auto snapshot = [&](const DocumentData::ptr_t& doc, const IdModel& m) {
        snapshots.push_back(doc);
        // This hash must not depend on the active state: a selection later changes the entry in
        // `actives` for the same document, while its entry here stays.
        hashes.push_back(Pelor::Test::documentHash(*doc, false));
        actives.push_back(doc->Active());
        ids.push_back(m);
        return int(snapshots.size()) - 1;
    };

    // A file with a checkpoint, an auto-save checkpoint and the document.
    NamedDocumentList list;
    // The documents have 2, 3 and 4 layers, and the id models below expect ids 1 to 2, 1 to 3 and
    // 1 to 4 in them.
    for (int i = 0; i < 3; ++i)
        list.documents.push_back({Pelor::Test::rasterDocument(ISize(8, 8), 2 + i), QString()});
    list.documents[0].name = QStringLiteral("A");
    list.documents[1].name = QStringLiteral("$AUTO_SAVE$");
    ws->SetDocuments(list, QStringLiteral("file"), 1);
    UndoModel model;
    for (int i = 0; i < 3; ++i) {
        IdModel m;
        for (uint32_t id = 1; id <= uint32_t(2 + i); ++id)
            m.layers.insert(id);
        const int token = snapshot(list.documents[size_t(i)].document, m);
        if (i < 2)
            model.steps.push_back({token, i == 0 ? QStringLiteral("A") : QStringLiteral("Auto Save"), i == 0 ? 2 : 3});
        else
            model.steps.push_back({token, QStringLiteral("Open"), 1});
    }
    // The base is the opened document itself, so positions -1 and 2 share token 2, and a change to
    // its active state shows at both.
    model.baseToken = 2;
    model.current = 2;
    // The workspace's own active state: the opened document's.
    ActiveState active = ws->Active();
    ASSERT_EQ(active, actives[2]);

    const QString names[] = {QStringLiteral("Rename"), QStringLiteral("Move"), QStringLiteral("Paint")};
    for (int step = 0; step < 250; ++step) {
        // Half of the draws are edits, 0 to 5. The others are 6 for a selection, 7 for a rollback,
        // 8 for undo, 9 for redo, 10 for a limit and 11 for a jump.
        const int op = int(rng() % 12);
        SCOPED_TRACE(testing::Message() << "seed " << GetParam() << " step " << step << " op " << op);
        // A copy, because recording a snapshot appends to `ids` and could move the entry a
        // reference would point to.
        const IdModel now = ids[size_t(model.currentToken())];
        if (op <= 5) {
            // A transaction that changes the document, sometimes merging.
            const QString name = names[rng() % 3];
            const bool merge = rng() % 3 == 0;
            // The 0x20 bit asks for merging. Whether a merge happens also depends on the current
            // step's kind and name, which the model decides in commit.
            ws->BeginTransaction(name, QString(), 0x12 | (merge ? 0x20 : 0));
            DocumentData::ptr_t& doc = ws->GetDocumentRW();
            IdModel after = now;
            const std::vector<uint32_t> present(now.layers.begin(), now.layers.end());
            // The list is never empty: each opened document has at least two layers and no
            // operation here takes one away for good.
            const uint32_t id = present[rng() % present.size()];
            switch (rng() % 5) {
            case 0: {
                // The document is not detached here, unlike in the cases that add to it. EditLayer
                // has to separate the document and the layer from the earlier snapshots, or their
                // hashes change.
                Layer::ptr_t& slot = ws->EditLayer(doc, id, 2);
                ASSERT_TRUE(slot);
                slot->SetName(QStringLiteral("L%1").arg(step));
                break;
            }
            case 1: {
                Layer::ptr_t& slot = ws->EditRasterLayer(doc, id, 2);
                ASSERT_TRUE(slot);
                auto* raster = static_cast<RasterLayer*>(slot.get());
                DataStorage::PixelPlane::ptr_t* plane = raster->GetPlaneRW();
                ASSERT_TRUE(plane && *plane);
                // The pixels are still shared with earlier snapshots at this point. Writing
                // without this detach would change them there too, and the hash checks below would
                // fail.
                plane->Detach();
                // The step stays below 250, so it fits the byte and every painting step writes a
                // value of its own.
                const uint8_t v = uint8_t(step);
                const int x = int(rng() % 6), y = int(rng() % 6);
                (*plane)->channelForWrite(2)->fillRect(IRect(x, y, x + 3, y + 3), &v);
                break;
            }
            case 2: {
                Layer::ptr_t& slot = ws->EditLayer(doc, id, 2);
                // The draw can repeat the position the layer already has. The model still adds a
                // step, because a commit goes by the document having been replaced and not by a
                // difference in content.
                slot->SetPosition(double(rng() % 5), double(rng() % 5));
                break;
            }
            case 3: {
                // The layer list belongs to the document, so the document needs its own copy
                // before the add. After an undo the same id is handed out again: {1, 2, 3, 4}
                // gives 5 each time.
                doc.Detach();
                Layer::ptr_t layer = Pelor::Test::rasterLayer(QStringLiteral("new"), ISize(4, 4), 1);
                ASSERT_EQ(doc->AddLayer(layer, 0, id, 1 + int(rng() % 2)), now.nextLayer());
                after.layers.insert(layer->Id());
                break;
            }
            default: {
                doc.Detach();
                DocumentData::SelectionPtr channel(new Selection);
                ASSERT_EQ(doc->AddChannel(channel, 0, 0), now.nextChannel());
                after.channels.push_back(channel->Id());
                break;
            }
            }
            ws->CommitTransaction();
            // A merged commit gets a new token as well. The snapshot it replaces leaves the line
            // but stays in the lists and must keep its hash.
            const int token = snapshot(ws->GetDocument(), after);
            ASSERT_EQ(actives[size_t(token)], active) << "the commit writes the workspace's active state";
            model.commit(token, name, merge);
        } else if (op == 6) {
            // A transaction that changes only the active layers records no
            // step, and the current step keeps the new active layers (its
            // content stays as it was).
            const std::vector<uint32_t> present(now.layers.begin(), now.layers.end());
            const uint32_t id = present[rng() % present.size()];
            ws->BeginTransaction(QStringLiteral("Select"), QString(), 0x12);
            ws->ActiveRW().layers.SetSingle(id);
            ws->CommitTransaction();
            active.layers.SetSingle(id);
            // The entry is overwritten in place since the selection goes into the existing
            // snapshot. A later undo or redo to this step must bring back the new selection, not
            // the one it was recorded with.
            actives[size_t(model.currentToken())] = active;
            ASSERT_EQ(ws->Active().layers.SingleId(), id);
            ASSERT_EQ(ws->GetDocument()->Active(), active);
        } else if (op == 7) {
            // A rolled-back edit leaves the document and its active state.
            const DocumentData* before = ws->GetDocument().get();
            const ActiveState kept = ws->GetDocument()->Active();
            ws->BeginTransaction(QStringLiteral("Rolled back"), QString(), 0x12);
            DocumentData::ptr_t& doc = ws->GetDocumentRW();
            // Only the detached copy may receive the changes below; made on the shared document,
            // they would outlive the rollback.
            doc.Detach();
            doc->ActiveRW().layers.SetSingle(*now.layers.begin());
            ws->EditLayer(doc, *now.layers.rbegin(), 2)->SetName(QStringLiteral("gone"));
            ws->RollbackTransaction();
            ASSERT_EQ(ws->GetDocument().get(), before);
            ASSERT_EQ(ws->GetDocument()->Active(), kept);
        } else if (op <= 9) {
            // Undo, or redo.
            const int to = model.current + (op == 8 ? -1 : 1);
            // Undo at -1 asks for -2 and redo at the last step asks for one past the end. Both
            // must be refused with the line left as it was.
            const bool valid = to >= -1 && to < int(model.steps.size());
            ASSERT_EQ(ws->Undo().SetPosition(0, to), valid);
            if (valid) {
                model.current = to;
                // SetPosition moves the mark in the history; this call follows so that the
                // workspace takes up the document and active state found there.
                ws->UseUndoPosition();
                active = actives[size_t(model.currentToken())];
            }
        } else if (op == 10) {
            const int limit = int(rng() % 5);
            ws->Undo().SetLimit(limit);
            // The draw gives 0 to 4, and 0 lifts the limit. No step goes here, which the
            // comparison of the whole line below confirms.
            model.limit = limit > 0 ? limit : -1;
        } else {
            // A jump anywhere in the line, the base included.
            const int to = int(rng() % (model.steps.size() + 1)) - 1;
            ASSERT_TRUE(ws->Undo().SetPosition(0, to));
            model.current = to;
            ws->UseUndoPosition();
            active = actives[size_t(model.currentToken())];
        }

        // Checked after each operation, so a failure names the step that caused it. Documents are
        // compared by address, which tells a shared snapshot from an equal copy.
        const UndoRedo& line = ws->Undo().Line();
        ASSERT_EQ(line.steps.size(), model.steps.size());
        ASSERT_EQ(line.current, model.current);
        for (size_t i = 0; i < model.steps.size(); ++i) {
            ASSERT_EQ(line.steps[i].kind, model.steps[i].kind) << i;
            ASSERT_EQ(line.steps[i].name, model.steps[i].name) << i;
            ASSERT_EQ(line.steps[i].document.get(), snapshots[size_t(model.steps[i].token)].get()) << i;
        }
        ASSERT_EQ(ws->GetDocument().get(), snapshots[size_t(model.currentToken())].get());
        ASSERT_EQ(ws->Active(), active) << "undo and redo bring back what was active in the step";
        ASSERT_FALSE(ws->IsInTransaction());
        ASSERT_EQ(ws->BusyWord(), 0u);
        // Every snapshot now and then (and the newest one always): a write
        // into a shared snapshot stays visible until the end.
        const bool all = step % 8 == 7 || step == 249;
        for (size_t i = all ? 0 : snapshots.size() - 1; i < snapshots.size(); ++i) {
            ASSERT_EQ(Pelor::Test::documentHash(*snapshots[i], false), hashes[i]) << "snapshot " << i << " changed";
            ASSERT_EQ(snapshots[i]->Active(), actives[i]) << "snapshot " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, UndoHistoryModel, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

// The worked examples of the history's description, as one table of
// operation scripts.
TEST(UndoHistory, OpeningAndLimitExamples)
{
    // Each call makes a new document, so the address comparisons below can tell the entries apart
    // although their content is built alike.
    auto doc = [] { return Pelor::Test::rasterDocument(ISize(4, 4), 1); };
    {
        UndoRedoTree tree;
        NamedDocumentList list;
        // Each kind of entry once: a plain name becomes a checkpoint, the auto-save marker gets a
        // readable name and its own kind, and the nameless entry becomes the opening step.
        list.documents = {{doc(), QStringLiteral("A")}, {doc(), QStringLiteral("$AUTO_SAVE$")}, {doc(), QString()}};
        const NamedDocument current = tree.OpenWithCheckpoints(list);
        ASSERT_EQ(tree.Line().steps.size(), 3u);
        EXPECT_EQ(tree.Line().steps[0].name, "A");
        EXPECT_EQ(tree.Line().steps[0].kind, 2);
        EXPECT_EQ(tree.Line().steps[0].icon, "components/checkpoint");
        EXPECT_EQ(tree.Line().steps[1].name, "Auto Save");
        EXPECT_EQ(tree.Line().steps[1].kind, 3);
        EXPECT_EQ(tree.Line().steps[2].name, "Open");
        EXPECT_EQ(tree.Line().steps[2].kind, 1);
        EXPECT_EQ(tree.Line().steps[2].document.get(), list.documents[2].document.get());
        EXPECT_EQ(tree.Line().current, 2);
        EXPECT_EQ(current.document.get(), list.documents[2].document.get());
    }
    {
        // Every entry named, current -1: all checkpoints, the opening step
        // holds the last; as a smart object it is named so.
        UndoRedoTree tree;
        NamedDocumentList list;
        list.documents = {{doc(), QStringLiteral("x")}, {doc(), QStringLiteral("y")}};
        list.asSmartObject = true;
        tree.OpenWithCheckpoints(list);
        // Two entries give three steps, because the opening step is added after both checkpoints
        // and shares the document of the second.
        ASSERT_EQ(tree.Line().steps.size(), 3u);
        EXPECT_EQ(tree.Line().steps[1].kind, 2);
        EXPECT_EQ(tree.Line().steps[2].name, "Open As Smart Object");
        EXPECT_EQ(tree.Line().steps[2].document.get(), list.documents[1].document.get());
    }
    {
        // Limit 2: "Open" and two ordinary steps; a third commit first drops
        // the oldest ordinary step.
        UndoRedoTree tree;
        NamedDocumentList list;
        list.documents = {{doc(), QString()}};
        tree.OpenWithCheckpoints(list);
        tree.SetLimit(2);
        for (const char* name : {"one", "two", "three"}) {
            UndoRedo::sCheckpoint record;
            // Each step begins from the current document and is committed with a new one, which is
            // how the line grows without a workspace.
            record.document = tree.CurrentStep().document;
            record.name = QString::fromLatin1(name);
            tree.BeginStep(record, false);
            tree.CommitStep(doc());
        }
        std::vector<QString> names;
        for (const auto& s : tree.Line().steps)
            names.push_back(s.name);
        EXPECT_EQ(names, (std::vector<QString>{"Open", "two", "three"}));
        // Three steps make -1 to 2 the valid positions, so 3 is refused, while -1 is accepted and
        // leads to the base document.
        EXPECT_FALSE(tree.SetPosition(0, 3));
        EXPECT_TRUE(tree.SetPosition(0, -1));
        EXPECT_EQ(tree.CurrentStep().document.get(), tree.Line().base.get());
    }
}

// --- The change word ---

// What ApplyChanges does with a word when no image window, tool or filter
// is attached: the announced words and the scene graph's sync modes.
struct ChangeModel {
    // Bits stored for the next announcement, and below it the document serial last met, which
    // tells whether the document was replaced in between.
    uint32_t pending = 0;
    uint32_t seen = 0;
    std::vector<uint32_t> announced;
    std::vector<int> syncModes;
    int structure = 0;

    void apply(uint32_t changes, uint32_t serial, int& answerIndex, const std::vector<int>& answers)
    {
        // Follows the same rule as the recording graph: answers in order, then the last one
        // repeated. The index must advance once per sync call and the list must not be empty.
        auto answer = [&] {
            const int a = answers[std::min(size_t(answerIndex), answers.size() - 1)];
            ++answerIndex;
            return uint32_t(a);
        };
        // These two bits are dropped first, so a word made only of them counts as 0 and does
        // nothing unless the serial has changed.
        changes &= ~0x3000000u;
        // A new serial adds 0x4000 and lets even a zero word through, so a replaced document is
        // noted at the next call whatever that call carries.
        if (serial == seen) {
            if (changes == 0)
                return;
        } else {
            seen = serial;
            changes |= 0x4000;
        }
        // 0x8000 always brings 0x200000 and so announces at once; together with 0x10 it also adds
        // 0x7e0. The load word 0x8015 becomes 0x2087f5 this way.
        if (changes & 0x8000) {
            if (changes & 0x10)
                changes |= 0x7e0;
            changes |= 0x200000; // the line id is always 0: never 0x40000
        }
        uint32_t c = changes | pending;
        // Without 0x200000 nothing is announced. The word is stored, and 0x400000 makes the graph
        // sync now, with 8 added to the usual mode.
        if (!(changes & 0x200000)) {
            pending = c;
            if (!(c & 0x400000))
                return;
            if (c & 3) {
                syncModes.push_back((c & 0x100000) ? 12 : (c & 2) ? 10 : 9);
                pending |= answer();
            }
            // The sync bits are used up, but the answer stays for the next announcement: 0x400002
            // with answer 0x20 syncs in mode 10 and leaves 0x20 pending.
            pending &= ~0x500003u;
            return;
        }
        // An announcement takes all stored bits with it. With 0x24 pending, 0x200002 and an answer
        // of 8 sync in mode 2 and announce 0x20002e.
        pending = 0;
        if (c & 3) {
            syncModes.push_back((c & 0x100000) ? 4 : (c & 2) ? 2 : 1);
            c |= answer();
        }
        if (c & 0x8000)
            ++structure;
        announced.push_back(c);
    }
};

TEST(WorkSpaceChanges, RandomWordsMergeAndAnnounceAsTheModelSays)
{
    Pelor::Test::coreApplication();
    const uint32_t bits[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x100, 0x8000, 0x100000, 0x200000, 0x400000, 0x1000000, 0x2000000};
    for (unsigned seed = 1; seed <= 6; ++seed) {
        ScopedSceneGraph graphs;
        WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, false));
        RecordingSceneGraph& graph = *graphs.last;
        // Set before the documents are loaded, because the load already syncs and takes the first
        // answer.
        graph.syncAnswers = {0, 0x20, 0x400, 0, 0x8};
        std::vector<uint32_t> announced;
        QObject::connect(ws.get(), &WorkSpace::WorkSpaceChanges, [&](int c) { announced.push_back(uint32_t(c)); });
        NamedDocumentList list;
        list.documents = {{Pelor::Test::rasterDocument(ISize(4, 4), 2), QString()}};
        ws->SetDocuments(list, QString(), 0);
        ChangeModel model;
        int answerIndex = 0;
        model.seen = uint32_t(ws->GetDocument()->tag());
        // Passing another serial makes the model add 0x4000. The two lines below take that back,
        // so the model starts with the real serial and the announced word 0x2087f5.
        model.apply(0x8015, uint32_t(ws->GetDocument()->tag()) + 1, answerIndex, graph.syncAnswers); // replay the load
        model.seen = uint32_t(ws->GetDocument()->tag());
        model.announced.back() &= ~0x4000u; // the load had stored its serial first
        std::mt19937 rng(seed);
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
            const int op = int(rng() % 8);
            if (op == 0) {
                // A commit that replaced the document announces it.
                ws->BeginTransaction(QStringLiteral("edit"), QString(), 0x12);
                DocumentData::ptr_t& doc = ws->GetDocumentRW();
                // The detach gives the commit a document with a new serial, so the model expects
                // 0x4000 along with the commit's own word.
                doc.Detach();
                ws->CommitTransaction();
                model.apply(0x18000, uint32_t(ws->GetDocument()->tag()), answerIndex, graph.syncAnswers);
            } else {
                // Up to three bits are drawn, repeats allowed, so the word can be 0. That case
                // must stay silent while the serial is unchanged.
                uint32_t word = 0;
                const int n = int(rng() % 4);
                for (int i = 0; i < n; ++i)
                    word |= bits[rng() % std::size(bits)];
                ws->ApplyChanges(int(word));
                model.apply(word, uint32_t(ws->GetDocument()->tag()), answerIndex, graph.syncAnswers);
            }
            // The full lists are compared rather than the last entries, so an extra or missing
            // announcement shows at the step where it happens.
            ASSERT_EQ(announced, model.announced);
            ASSERT_EQ(ws->PendingChanges(), model.pending);
            std::vector<int> modes;
            for (const auto& c : graph.named("SyncWithDocument"))
                modes.push_back(int(c.a));
            ASSERT_EQ(modes, model.syncModes);
            ASSERT_EQ(int(graph.named("StructureChanged").size()), model.structure);
        }
    }
}

// The worked examples: a word without 0x8000 and 0x400000 is only stored; a
// commit on the main line announces 0x200000 but never 0x40000; a replaced
// document adds 0x4000 to the next announcement.
TEST(WorkSpaceChanges, WorkedExamples)
{
    Pelor::Test::coreApplication();
    ScopedSceneGraph graphs;
    WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, false));
    std::vector<uint32_t> announced;
    QObject::connect(ws.get(), &WorkSpace::WorkSpaceChanges, [&](int c) { announced.push_back(uint32_t(c)); });
    NamedDocumentList list;
    list.documents = {{Pelor::Test::rasterDocument(ISize(4, 4), 1), QString()}};
    ws->SetDocuments(list, QString(), 0);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], 0x8015u | 0x7e0u | 0x200000u);
    // Drops the word of the load, so the next check sees only what the calls below announce.
    announced.clear();

    ws->ApplyChanges(0x20);
    ws->ApplyChanges(0x4);
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(ws->PendingChanges(), 0x24u);
    // Neither stored bit is 1 or 2, so no sync takes place and the announced word is just 0x24
    // joined with 0x200000.
    ws->ApplyChanges(0x200000);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], 0x200024u);
    announced.clear();

    ws->BeginTransaction(QStringLiteral("edit"), QString(), 0x12);
    ws->GetDocumentRW().Detach();
    ws->CommitTransaction();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], 0x18000u | 0x4000u | 0x200000u);
    EXPECT_EQ(announced[0] & 0x40000u, 0u);
}

// --- The smart-filter mask ids ---

TEST(SmartFilterMaskIds, RandomAddsAndRemovalsTakeTheSmallestFreeNumber)
{
    Pelor::Test::LogCapture log;
    std::mt19937 rng(7);
    SmartObjectLayer layer;
    layer.SetId(0x123456);
    std::set<uint32_t> used;
    for (int step = 0; step < 2000; ++step) {
        // Adds outnumber removals about two to one, so the count grows over the 2000 steps towards
        // the point where all 255 numbers are taken.
        if (rng() % 3 != 0 || used.empty()) {
            uint32_t expected = 1;
            while (used.count(expected))
                ++expected;
            const uint32_t id = DocumentData::MakeSmartFilterMaskId(layer);
            // The number has one byte, so after 255 none is left. The id is then 0, and no filter
            // is added, which keeps `used` and the layer's filters in step.
            if (expected > 255) {
                ASSERT_EQ(id, 0u);
                continue;
            }
            // The number fills the top byte above the layer's 24-bit id: number 3 gives
            // 0x03123456.
            ASSERT_EQ(id, (expected << 24) | 0x123456u);
            SmartFilterEntry entry;
            entry.mask = Selection::ptr_t(new Selection);
            entry.mask->SetId(id);
            layer.filters.push_back(entry);
            used.insert(expected);
        } else {
            const size_t i = rng() % layer.filters.size();
            // The number is read from the mask before its filter is erased. Once free, it is the
            // expected answer again if no smaller one is open.
            used.erase(layer.filters[i].mask->Id() >> 24);
            layer.filters.erase(layer.filters.begin() + ptrdiff_t(i));
        }
    }
}

} // namespace
} // namespace WorkSpaceModelTestDetail
