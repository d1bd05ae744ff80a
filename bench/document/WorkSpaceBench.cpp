// Editing one layer of a layered 12-megapixel document (4000 x 3000, every
// layer an RGBA plane sharing its tiles with the others): a transaction that
// detaches the document and the layer, paints one 64 x 64 square (inside one tile) into the
// layer's plane and commits, then an undo. The counter "copiedTiles" counts
// the tiles of the edited plane that are no longer shared with its previous
// version after each edit: the one tile painted, nothing else.

#include "datastorage/channels/DataChannel.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/WorkSpace.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Pelor;
using namespace Pelor::Document;

namespace {

DataStorage::PixelPlane::ptr_t basePlane()
{
    const ISize size(4000, 3000);
    DataStorage::PixelPlane::ptr_t plane(new DataStorage::PixelPlane(DataStorage::ChannelSet(0x201cu), -1, size));
    std::mt19937 rng(5);
    std::vector<uint8_t> row(size_t(size.w));
    for (int id : {2, 3, 4, 13})
        for (int y = 0; y < size.h; y += 64) {
            for (uint8_t& v : row)
                v = uint8_t(rng());
            for (int dy = 0; dy < 64 && y + dy < size.h; ++dy)
                DataStorage::setData(*plane->channelForWrite(id), IRect(0, y + dy, size.w, y + dy + 1), row.data(),
                                     unsigned(size.w), DataStorage::CopyThreads::Caller);
        }
    return plane;
}

int differingTiles(const DataStorage::PixelPlane& a, const DataStorage::PixelPlane& b)
{
    int n = 0;
    for (int id : {2, 3, 4, 13}) {
        const DataStorage::DataChannel* ca = a.channel(id);
        const DataStorage::DataChannel* cb = b.channel(id);
        for (int t = 0; t < ca->tileCount(); ++t)
            n += ca->tileAt(t) != cb->tileAt(t);
    }
    return n;
}

void editOneLayer(benchmark::State& state)
{
    const int layers = int(state.range(0));
    const DataStorage::PixelPlane::ptr_t base = basePlane();
    DocumentData::ptr_t doc(new DocumentData);
    doc->SetSize(base->size());
    doc->SetMetaData(MetaData::ptr(new MetaData));
    for (int i = 0; i < layers; ++i) {
        auto* layer = new RasterLayer;
        layer->SetChannels(DataStorage::ChannelSet(0x201cu));
        layer->SetPlane(DataStorage::PixelPlane::ptr_t(new DataStorage::PixelPlane(*base)));
        layer->SetBounds(IRect(base->size()), true);
        Layer::ptr_t slot(layer);
        doc->AddLayer(slot, 0, 0, 0);
    }
    WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, false));
    NamedDocumentList list;
    list.documents = {{doc, QString()}};
    ws->SetDocuments(list, QString(), 1);
    doc.reset();
    const uint32_t id = uint32_t(layers / 2 + 1);
    int64_t copied = 0;
    uint8_t value = 0;
    for (auto _ : state) {
        const DataStorage::PixelPlane::ptr_t before = ws->GetDocument()->FindLayer(id)->GetPlane();
        ws->BeginTransaction(QStringLiteral("Paint"), QString(), 0x12);
        Layer::ptr_t& slot = ws->EditRasterLayer(ws->GetDocumentRW(), id, 2);
        DataStorage::PixelPlane::ptr_t* plane = static_cast<RasterLayer*>(slot.get())->GetPlaneRW();
        plane->Detach();
        ++value;
        (*plane)->channelForWrite(2)->fillRect(IRect(1024, 1024, 1088, 1088), &value);
        ws->CommitTransaction();
        copied += differingTiles(*before, *ws->GetDocument()->FindLayer(id)->GetPlane());
        ws->Undo().SetPosition(0, ws->Undo().Line().current - 1);
        ws->UseUndoPosition();
    }
    state.counters["copiedTiles"] = benchmark::Counter(double(copied), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(editOneLayer)->Name("EditOneLayer/Pelor")->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);
