// The workspace's transactions as one table of scripts over the whole
// protocol: a begin with its commit or rollback, an empty transaction, a
// transaction opened inside another (by a second panel on the same
// workspace) in every order of ending, and a commit or rollback with no
// transaction open. Each row ends with the document, the history, the busy
// word and the active state it must give; then every recorded step is
// undone and redone, and the document shown must hash as it did before and
// after the change, every pixel and field included.

#include "datastorage/channels/DataChannel.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/WorkSpace.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestApplication.h"
#include "tests/document/workspace/RecordingSceneGraph.h"
#include "tests/document/workspace/WorkSpaceTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace WorkSpaceTransactionsTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using Pelor::Test::ScopedSceneGraph;

WorkSpace::ptr_t loaded(const DocumentData::ptr_t& doc)
{
    WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, false));
    NamedDocumentList list;
    list.documents = {{doc, QString()}};
    ws->SetDocuments(list, QStringLiteral("test"), 1);
    return ws;
}

// One edit of the script: layer `layer` is renamed and its red channel
// painted with `value`, and the workspace makes the layer active.
void edit(WorkSpace& ws, uint32_t layer, uint8_t value)
{
    DocumentData::ptr_t& doc = ws.GetDocumentRW();
    Layer::ptr_t& slot = ws.EditRasterLayer(doc, layer, 2);
    ASSERT_TRUE(slot);
    auto* raster = static_cast<RasterLayer*>(slot.get());
    raster->SetName(QStringLiteral("edited %1").arg(value));
    DataStorage::PixelPlane::ptr_t* plane = raster->GetPlaneRW();
    ASSERT_TRUE(plane && *plane);
    plane->Detach();
    (*plane)->channelForWrite(2)->fillRect(IRect(0, 0, 2, 2), &value);
    ws.ActiveRW().layers.SetSingle(layer);
}

struct Row {
    const char* name;
    // B begin (names A, B, ... in order), 1..3 an edit of that layer, C
    // commit, R rollback, U undo and D redo (a move of the history, then
    // the workspace follows it), L new documents (the original's copy).
    const char* script;
    // The names of the steps recorded after "Open", in order.
    std::vector<QString> steps;
    // The edits (layer numbers) the document shows at the end.
    const char* kept;
    // Commits and rollbacks with no transaction open, and moves of the
    // history while one is open, each refused with a critical line.
    int refused;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name << " (" << row.script << ")";
}

const Row kRows[] = {
    {"one edit committed", "B1C", {"A"}, "1", 0},
    {"one edit rolled back", "B1R", {}, "", 0},
    {"an empty transaction", "BC", {}, "", 0},
    {"an empty transaction rolled back", "BR", {}, "", 0},
    {"two edits in one transaction", "B12C", {"A"}, "12", 0},
    {"two transactions", "B1CB2C", {"A", "B"}, "12", 0},
    {"a commit with none open", "C", {}, "", 1},
    {"a rollback with none open", "R", {}, "", 1},
    {"a rollback after the commit", "B1CR", {"A"}, "1", 1},
    {"a commit after the rollback", "B1RC", {}, "", 1},
    {"inner and outer committed", "B1B2CC", {"A"}, "12", 0},
    {"inner rolled back, outer committed", "B1B2RC", {"A"}, "1", 0},
    {"inner committed, outer rolled back", "B1B2CR", {}, "", 0},
    {"inner and outer rolled back", "B1B2RR", {}, "", 0},
    {"an empty inner transaction", "B1BCC", {"A"}, "1", 0},
    {"an empty outer transaction around an edit", "BB2CC", {"A"}, "2", 0},
    {"an inner edit rolled back leaves an empty outer", "BB2RC", {}, "", 0},
    {"three deep, the middle rolled back", "B1B2B3CRC", {"A"}, "1", 0},
    {"three deep, all committed, then one too many", "B1B2B3CCCC", {"A"}, "123", 1},
    {"edits after an inner rollback", "B1B2R3C", {"A"}, "13", 0},
    {"an undo inside a transaction", "B1UC", {"A"}, "1", 1},
    {"a redo inside a transaction", "B1CUB2DC", {"B"}, "2", 1},
    {"an undo inside a nested transaction", "B1B2UCC", {"A"}, "12", 1},
    {"a commit after an undo trims the redo steps", "B1CB2CUUB3C", {"C"}, "3", 0},
    {"new documents end the open transaction", "B1LC", {}, "", 1},
    {"new documents end nested transactions", "B1B2LRC", {}, "", 2},
    {"a transaction on the new documents", "B1LB2C", {"B"}, "2", 0},
};

class WorkSpaceTransactions : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override { Pelor::Test::coreApplication(); }
    ScopedSceneGraph graphs;
};

TEST_P(WorkSpaceTransactions, EndAsTheScriptSaysAndUndoRedoGiveTheDocumentsBack)
{
    const Row& row = GetParam();
    SCOPED_TRACE(row.name);
    // The expected documents: the original, and one per set of kept edits,
    // made on copies of their own.
    auto expected = [](const std::string& edits) {
        DocumentData::ptr_t doc = Pelor::Test::rasterDocument(ISize(4, 4), 3);
        WorkSpace::ptr_t ws = loaded(doc);
        if (!edits.empty()) {
            ws->BeginTransaction(QStringLiteral("x"), QString(), 0x12);
            for (char c : edits)
                edit(*ws, uint32_t(c - '0'), uint8_t(100 + (c - '0')));
            ws->CommitTransaction();
        }
        return Pelor::Test::documentHash(*ws->GetDocument(), false);
    };
    const uint64_t original = expected("");

    WorkSpace::ptr_t ws = loaded(Pelor::Test::rasterDocument(ISize(4, 4), 3));
    const ActiveState openedActive = ws->Active();
    Pelor::Test::LogCapture log("lib.doc");
    int busyChanges = 0;
    QObject::connect(ws.get(), &WorkSpace::WorkSpaceBusyChanged, [&] { ++busyChanges; });
    char nextName = 'A';
    int depth = 0;
    for (const char* p = row.script; *p; ++p) {
        switch (*p) {
        case 'B':
            ws->BeginTransaction(QString(QChar(nextName++)), QString(), 0x12);
            ++depth;
            break;
        case 'C':
            ws->CommitTransaction();
            depth = std::max(depth - 1, 0);
            break;
        case 'R':
            ws->RollbackTransaction();
            depth = std::max(depth - 1, 0);
            break;
        case 'L': {
            NamedDocumentList list;
            list.documents = {{Pelor::Test::rasterDocument(ISize(4, 4), 3), QString()}};
            ws->SetDocuments(list, QStringLiteral("test"), 1);
            depth = 0;
            break;
        }
        case 'U':
        case 'D': {
            const int to = ws->Undo().Line().current + (*p == 'U' ? -1 : 1);
            const bool moved = ws->Undo().SetPosition(0, to);
            EXPECT_EQ(moved, depth == 0) << "the history moves only with no transaction open";
            if (moved)
                ws->UseUndoPosition();
            break;
        }
        default:
            edit(*ws, uint32_t(*p - '0'), uint8_t(100 + (*p - '0')));
            break;
        }
        ASSERT_TRUE(ws->GetDocument()) << "the document is never lost";
        EXPECT_EQ(ws->IsInTransaction(), depth > 0) << "after " << *p;
        EXPECT_EQ(ws->BusyWord(), depth > 0 ? 0x12u : 0u) << "after " << *p;
    }
    EXPECT_EQ(log.criticals().size(), row.refused) << log.criticals().join(QString()).toStdString();

    const UndoRedo& line = ws->Undo().Line();
    ASSERT_EQ(line.steps.size(), row.steps.size() + 1);
    EXPECT_EQ(line.steps[0].name, QStringLiteral("Open"));
    for (size_t i = 0; i < row.steps.size(); ++i) {
        EXPECT_EQ(line.steps[i + 1].name, row.steps[i]) << i;
        EXPECT_EQ(line.steps[i + 1].kind, int(UndoRedo::Ordinary)) << i;
        EXPECT_TRUE(line.steps[i + 1].icon.isEmpty()) << i;
    }
    EXPECT_EQ(line.current, int(line.steps.size()) - 1);
    EXPECT_EQ(ws->GetDocument().get(), line.steps.back().document.get()) << "the workspace shows the current step";
    const uint64_t after = expected(row.kept);
    EXPECT_EQ(Pelor::Test::documentHash(*ws->GetDocument(), false), after);

    // Undo every recorded step, then redo them: each step's document
    // comes back as it was recorded, the first undo's as opened.
    std::vector<uint64_t> recorded;
    for (const UndoRedo::sCheckpoint& step : line.steps)
        recorded.push_back(Pelor::Test::documentHash(*step.document, false));
    for (int i = int(line.steps.size()) - 2; i >= 0; --i) {
        ASSERT_TRUE(ws->Undo().SetPosition(0, i));
        ws->UseUndoPosition();
        EXPECT_EQ(Pelor::Test::documentHash(*ws->GetDocument(), false), recorded[size_t(i)]);
    }
    EXPECT_EQ(Pelor::Test::documentHash(*ws->GetDocument(), false), original);
    // The opened document keeps its active state through every script;
    // undone to it, the workspace takes that state (a rollback alone keeps
    // the workspace's layers where they still exist).
    EXPECT_EQ(line.steps[0].document->Active(), openedActive);
    if (!row.steps.empty()) {
        EXPECT_EQ(ws->Active(), openedActive);
    }
    for (size_t i = 1; i < line.steps.size(); ++i) {
        ASSERT_TRUE(ws->Undo().SetPosition(0, int(i)));
        ws->UseUndoPosition();
        EXPECT_EQ(Pelor::Test::documentHash(*ws->GetDocument(), false), recorded[i]);
    }
    EXPECT_EQ(Pelor::Test::documentHash(*ws->GetDocument(), false), after);
}

INSTANTIATE_TEST_SUITE_P(Scripts, WorkSpaceTransactions, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

} // namespace
} // namespace WorkSpaceTransactionsTestDetail
