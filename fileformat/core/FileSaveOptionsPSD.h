#pragma once

// The save option set of PSD (version 1) and PSB (version 2): bits per
// channel from the depth code and the layer records, the ids of the
// selected records and the document paths that the PSD preparation step
// fills (the record type belongs to the PSD writer; the set only holds
// them).
//
// Settings "<section>/PSD": "UsedAlpha", "UsedProfile", "UsedExif",
// "UsedLayers", "UsedDocPaths" (all true).

#include "document/core/DocPath.h"
#include "fileformat/core/FileSaveOptions.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace Pelor::Document::FileFormat {

struct PsdLayerRecord;

class FileSaveOptionsPSD : public FileSaveOptionsBase {
public:
    FileSaveOptionsPSD(FileFormatBase* format, int model, int depth, uint32_t capabilities, uint32_t lost,
                       const QString& section, uint16_t version, bool withPanel);
    ~FileSaveOptionsPSD() override;

    void LoadSettings();
    void StoreSettings();

    uint16_t m_bitsPerChannel = 8;
    std::vector<std::shared_ptr<PsdLayerRecord>> m_layerRecords;
    // The ids of the records made from the document's selected layers.
    std::set<uint32_t> m_layerMap;
    // The id of the record of the first selected layer, the target (0 for
    // none).
    uint32_t m_targetRecord = 0;
    std::vector<DocPath::ptr_t> m_docPaths;
    uint16_t m_version = 1;
};

} // namespace Pelor::Document::FileFormat
