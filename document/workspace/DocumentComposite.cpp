#include "document/workspace/DocumentComposite.h"

#include "document/workspace/WorkSpace.h"

namespace Pelor::Document {

DataStorage::PixelPlane CompositeDocuments(NamedDocumentList& documents)
{
    DataStorage::PixelPlane plane;
    if (documents.documents.empty())
        return plane;
    // No thumbnails: only the composite is wanted.
    WorkSpace::ptr_t workspace(new WorkSpace(QThread::NormalPriority, false));
    workspace->SetDocuments(documents, QString(), 1);
    if (DataStorage::DataPyramid* result = workspace->ValidateSceneGraphPyramid(Detail::SGValidateSync))
        plane = *result;
    if (const DocumentData::ptr_t& document = workspace->GetDocument())
        if (document->Profile())
            plane.setProfile(document->Profile());
    return plane;
}

} // namespace Pelor::Document
