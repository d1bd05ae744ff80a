#pragma once

// The save option set of PSD (version 1) and PSB (version 2): bits per
// channel from the depth code and the layer records, layer map and document
// paths that the PSD preparation step fills (their types belong to the PSD
// writer; the set only holds them).
//
// Settings "<section>/PSD": "UsedAlpha", "UsedProfile", "UsedExif",
// "UsedLayers", "UsedDocPaths" (all true).

#include "fileformat/core/FileSaveOptions.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Pelor::Document::FileFormat {

struct PsdLayerRecord;
struct PsdDocumentPath;

class FileSaveOptionsPSD : public FileSaveOptionsBase {
public:
    FileSaveOptionsPSD(FileFormatBase* format, int model, int depth, uint32_t capabilities, uint32_t lost,
                       const QString& section, uint16_t version, bool withPanel);
    ~FileSaveOptionsPSD() override;

    void LoadSettings();
    void StoreSettings();

    uint16_t m_bitsPerChannel = 8;
    std::vector<std::shared_ptr<PsdLayerRecord>> m_layerRecords;
    std::map<QString, QVariant> m_layerMap;
    std::vector<std::shared_ptr<PsdDocumentPath>> m_docPaths;
    uint16_t m_version = 1;
};

} // namespace Pelor::Document::FileFormat
