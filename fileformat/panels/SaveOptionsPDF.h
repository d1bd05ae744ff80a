#pragma once

// The PDF save panel: no controls; it declares Attention and never emits it.

#include "fileformat/panels/SaveOptionsBaseWidget.h"

namespace Pelor::Document::FileFormat {

class FileSaveOptionsPDF;

class SaveOptionsPDF : public SaveOptionsBaseWidget {
    Q_OBJECT
public:
    explicit SaveOptionsPDF(FileSaveOptionsPDF* options);

signals:
    void Attention(int lostFeatures);

private:
    FileSaveOptionsPDF* m_options;
};

} // namespace Pelor::Document::FileFormat
