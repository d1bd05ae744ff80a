#pragma once

// The save option set of SVG: the base record with layers used and the
// containers that the SVG writer's preparation step fills (a shared handle,
// the layer handles and the path element ids with their bytes). Their
// element types belong to the SVG writer; the set only holds them. No
// settings and no panel.

#include "fileformat/core/FileSaveOptions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Pelor::Document::FileFormat {

struct SvgDocumentData;
struct SvgLayerData;

class FileSaveOptionsSVG : public FileSaveOptionsBase {
public:
    FileSaveOptionsSVG(FileFormatBase* format, int model, int depth, uint32_t capabilities, uint32_t lost,
                       const QString& section);

    std::shared_ptr<SvgDocumentData> m_document;
    std::vector<std::shared_ptr<SvgLayerData>> m_layers;
    std::map<QString, QByteArray> m_pathElements;
};

} // namespace Pelor::Document::FileFormat
