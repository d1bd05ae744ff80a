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

// The picture of the list's current document: the plane of its single
// raster layer where the document is that one picture (a layer covering the
// page at the origin that is drawn as it is: visible, Normal at full
// opacity and fill, in every colour channel, without vector mask, Blend If
// or effects, its mask, if it applies one, lying over the page), with its
// mask folded into the alpha and its own depth and colour model; else the
// scene graph's composite. Compositing fits the layers to the page: a layer
// that covers it then is the picture, as it is when the document saved
// from here is read again. A merged picture its file stores is not used.
DataStorage::PixelPlane DocumentPicture(NamedDocumentList& documents);

} // namespace Pelor::Document
