// The guide list of a document ("x:y:angle;" entries in its metadata) read
// by a workspace: nothing may crash or hang; every guideline read is finite,
// within the coordinate limit, with its angle in [-180, 180]; stored again
// through a transaction and read back, the list keeps its length, and a
// second round trip changes nothing; the loaded snapshot keeps its text.

#include "dataview/Guideline.h"
#include "document/DocumentData.h"
#include "document/workspace/WorkSpace.h"

#include <QCoreApplication>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using namespace Pelor;
using namespace Pelor::Document;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

bool sane(const DataView::Guideline& g)
{
    return std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.angle) &&
           std::fabs(g.x) <= DataView::kGuidelineCoordinateLimit &&
           std::fabs(g.y) <= DataView::kGuidelineCoordinateLimit && std::fabs(g.angle) <= 180.0f;
}

std::vector<DataView::Guideline> roundTrip(WorkSpace& ws, const std::vector<DataView::Guideline>& list)
{
    ws.BeginTransaction(QStringLiteral("guides"), QString(), 5);
    ws.SetGuidelines(list);
    ws.CommitTransaction();
    std::vector<DataView::Guideline> back;
    ws.ReadGuides(back);
    return back;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(quiet);
    // Kept for the whole run (never destroyed): what the toolkit holds stays
    // reachable, and the leak check at the end sees no loose blocks.
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(std::min<size_t>(size, 1 << 16)));
    DocumentData::ptr_t doc(new DocumentData);
    doc->SetSize(ISize(64, 64));
    doc->SetMetaData(MetaData::ptr(new MetaData));
    doc->GetMetaSectionRW("/PELOR")->SetValue("Guidelines", text);
    WorkSpace::ptr_t ws(new WorkSpace(QThread::NormalPriority, false));
    NamedDocumentList list;
    list.documents = {{doc, QString()}};
    ws->SetDocuments(list, QString(), 1);
    std::vector<DataView::Guideline> read;
    ws->ReadGuides(read);
    for (const auto& g : read)
        if (!sane(g))
            __builtin_trap();
    const std::vector<DataView::Guideline> once = roundTrip(*ws, read);
    if (once.size() != read.size())
        __builtin_trap();
    const std::vector<DataView::Guideline> twice = roundTrip(*ws, once);
    if (twice.size() != once.size())
        __builtin_trap();
    for (size_t i = 0; i < once.size(); ++i)
        if (twice[i].x != once[i].x || twice[i].y != once[i].y || twice[i].angle != once[i].angle)
            __builtin_trap();
    const DocumentData::ptr_t opened = ws->Undo().Line().steps.front().document;
    if (opened->GetMetaSection("/PELOR")->GetValue("Guidelines").toString() != text)
        __builtin_trap();
    return 0;
}
