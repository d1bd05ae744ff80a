#include "document/workspace/DocumentComposite.h"

#include "cmm/planes/Thumbnail.h"
#include "document/work/ThumbnailThread.h"
#include "document/workspace/WorkSpace.h"

#include <QImage>

namespace Pelor::Document {

DataStorage::PixelPlane CompositeDocuments(NamedDocumentList& documents, QImage* thumbnail)
{
    DataStorage::PixelPlane plane;
    if (documents.documents.empty()) {
        if (thumbnail)
            *thumbnail = Detail::ThumbnailThread::FallbackImage(0);
        return plane;
    }
    // No thumbnails: only the composite is wanted.
    WorkSpace::ptr_t workspace(new WorkSpace(QThread::NormalPriority, false));
    workspace->SetDocuments(documents, QString(), 1);
    if (DataStorage::DataPyramid* result = workspace->ValidateSceneGraphPyramid(Detail::SGValidateSync))
        plane = *result;
    if (const DocumentData::ptr_t& document = workspace->GetDocument())
        if (document->Profile())
            plane.setProfile(document->Profile());
    if (thumbnail) {
        // The workspace's thumbnails arrive later from its worker; the
        // document's own is the composite's, so it is rendered here from it.
        QImage image;
        const bool made = plane.width() > 0 && plane.height() > 0 &&
                          DataStorage::thumbnail(image, plane, Detail::ThumbnailThread::kSide) && !image.isNull();
        *thumbnail = made ? image : Detail::ThumbnailThread::FallbackImage(0);
    }
    return plane;
}

} // namespace Pelor::Document
