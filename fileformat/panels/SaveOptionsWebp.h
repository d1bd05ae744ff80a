#pragma once

// The WebP save panel: EXIF and ICC feature boxes, Lossless (which
// disables the quality) and the quality 0..100 (above 100 stored as 100).

#include "fileformat/panels/SaveOptionsBaseWidget.h"

namespace Pelor::Document::FileFormat {

class FileSaveOptionsWebp;

class SaveOptionsWebp : public SaveOptionsBaseWidget {
    Q_OBJECT
public:
    explicit SaveOptionsWebp(FileSaveOptionsWebp* options);

signals:
    void Attention(int lostFeatures);

private slots:
    void OnChbEXIFClicked(bool used);
    void OnChbICCClicked(bool used);
    void OnChbLosslessClicked(bool used);
    void OnQualityValueChanged(int value);

private:
    FileSaveOptionsWebp* m_options;
    QCheckBox* m_cbExif;
    QCheckBox* m_cbIcc;
    QCheckBox* m_cbLossless;
    GUI::Param* m_quality;
};

} // namespace Pelor::Document::FileFormat
