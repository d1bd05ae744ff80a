#pragma once

// canvora-convert's work: open IN and save the loaded document as OUT, each
// through the format its extension names among every built format
// (ConvertFormats.h); IN whose extension names none is probed as the
// registry probes (FileFormatManager::LoadDocumentFromFile). The target
// format's save option set is built over the save options given
// (SaveOptions.h) and the defaults of its settings: everything the format
// can keep of what the document holds is kept unless an option turns it off.
//
// The document's picture is its single raster layer when it is one picture
// covering the page that is drawn as it is (visible, Normal at full opacity
// and fill, without vector mask, Blend If or effects; its mask folded into
// the alpha); any other document is
// composited from its layer tree by the scene graph (CompositeDocuments),
// never taken from a merged picture its file stores. OUT is written to a
// temporary file beside it and renamed over it only when the save succeeds,
// so a failure leaves OUT absent or untouched; an OUT that is IN itself (by
// name or through a link) is refused before anything is read.

#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "fileformat/core/FileFormatBase.h"
#include "tools/convert/SaveOptions.h"

#include <QString>
#include <QStringList>

namespace Pelor::Tools::Convert {

// The exit codes: Usage for a wrong command line (an OUT no format saves, an
// OUT that is IN, a save option the format does not take); Damaged when OUT was written but IN was read with damage
// (rows zero-filled, a layer's data or a block dropped, as the format's
// rules keep such files).
enum ExitCode : int { Converted = 0, Failed = 1, Usage = 2, Damaged = 3 };

// Whether IN opens for reading; false with why not in `message`: "no such
// file" where nothing is there, else "it cannot be opened: " and the
// system's reason.
bool openable(const QString& in, QString& message);

// IN's documents, through the format its extension names, else probed as
// the registry probes; false with the reason in `message` when no format
// opens it or it holds no document. `damage`, when given, receives what the
// load read with damage (the format's warnings), one line each; `notes` what
// it passed over that is no damage (the format's notes: data of a later
// version of the format).
bool loadDocuments(const QString& in, Document::NamedDocumentList& documents, QString& message,
                   QStringList* damage = nullptr, QStringList* notes = nullptr);

// The loaded documents' picture: the current document's single picture
// layer, else the scene graph's composite of its layers.
bool documentPicture(Document::NamedDocumentList& documents, DataStorage::PixelPlane& picture,
                     QString& message);

// Both in turn: the picture of IN as the converter reads it.
bool loadPicture(const QString& in, DataStorage::PixelPlane& picture, QString& message,
                 QStringList* damage = nullptr);

// OUT written through the format with the save options (checked by
// checkSaveOptions) from the loaded documents and their picture (an empty
// list: from the picture alone), through a temporary file renamed over OUT
// only on success; false with the reason in `message` (also when a step
// throws: no exception leaves). `notes`, when given, receives a line for
// each option the format's rules read as another value and, after the
// save, "OUT: ..." for each thing the format tells it left out.
bool savePicture(Document::FileFormat::FileFormatBase& format, const Document::NamedDocumentList& documents,
                 const DataStorage::PixelPlane& picture, const QString& out, QString& message,
                 const SaveOptions& options = {}, QStringList* notes = nullptr);

// OUT written from a plane alone (a picture without a document, in its own
// profile, with the metadata given) through the format its extension names,
// as savePicture writes the document a flat file of that plane reads as
// (OnePictureDocument); false with the reason in `message` (also for
// options the format does not take).
bool savePlane(const DataStorage::PixelPlane& picture, const QString& out, QString& message,
               const SaveOptions& options = {}, QStringList* notes = nullptr,
               const Document::MetaData::ptr& metadata = {});

// Whether the two paths name one existing file: the same device and inode,
// links followed (a hard or symbolic link to IN is IN).
bool sameFile(const QString& a, const QString& b);

// Converts with the save options; on failure `message` holds the reason
// (the format's own error text where a format failed; an option the target
// format does not take is a wrong command line), after a load with damage
// one line per warning. `notes` gets "IN: note: ..." for what the load
// passed over that is no damage (the exit stays Converted), then the lines
// savePicture gives.
int convert(const QString& in, const QString& out, QString& message, const SaveOptions& options = {},
            QStringList* notes = nullptr);

} // namespace Pelor::Tools::Convert
