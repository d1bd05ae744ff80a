#pragma once

// The save option set of the native layered format: the per-document
// records the native writer builds, the current document, the plane codec
// (0 none, 1 deflate, 2 deflate with prediction, 3 lossy) and the preview.
//
// Settings "<section>/Pelor": "UsedProfile" and "UsedExif" (true); layers,
// other metadata, alpha, paths and alpha channels are always used.
// The document record type belongs to the native writer; the set only
// holds the records.

#include "fileformat/core/FileSaveOptions.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

namespace Pelor::Document::FileFormat {

struct PelorDocumentStruct;

class FileSaveOptionsPelor : public FileSaveOptionsBase {
public:
    FileSaveOptionsPelor(FileFormatBase* format, int model, int depth, uint32_t capabilities, uint32_t lost,
                         const QString& section, bool withPanel);
    ~FileSaveOptionsPelor() override;

    void LoadSettings();
    void StoreSettings();

    std::vector<std::shared_ptr<PelorDocumentStruct>> m_documents;
    int32_t m_currentDocument = 0;
    // The document list's own metadata, saved as the file's metadata.
    MetaData::ptr m_listMetaData;
    int32_t m_planeCodec = 2;
    bool m_writePreview = true;
    QImage m_preview;
};

} // namespace Pelor::Document::FileFormat
