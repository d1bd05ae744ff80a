#pragma once

// The composite of a loaded document as one plane, for callers that load a
// layered file and want its picture (a format's flat load, the converter):
// the documents are opened in a temporary workspace, whose scene graph
// renders the current one at the document size. The workspace is gone when
// the call returns.

#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"

class QImage;

namespace Pelor::Document {

// The scene graph's full-resolution composite of the list's current
// document (the last when none is marked current), with that document's
// profile; an empty plane when the list holds no document. The list's
// documents are opened as a workspace opens them (profiles and metadata
// given where missing, unnamed layers named). With a thumbnail image given,
// it receives the document's thumbnail as a workspace shows it: the
// composite at most 256 pixels a side, rendered as the workspace's
// thumbnail worker renders it (here at once, not on the worker), the
// worker's transparent white picture when there is nothing to show.
DataStorage::PixelPlane CompositeDocuments(NamedDocumentList& documents, QImage* thumbnail = nullptr);

} // namespace Pelor::Document
