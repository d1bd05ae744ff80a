#pragma once

// The TGA save panel: Compress (RLE), Flip row order, Transparency and
// Packed (RGB only; disabled and shown unchecked while Transparency is on).

#include "fileformat/panels/SaveOptionsBaseWidget.h"

namespace Pelor::Document::FileFormat {

class FileSaveOptionsTGA;

class SaveOptionsTGA : public SaveOptionsBaseWidget {
    Q_OBJECT
public:
    explicit SaveOptionsTGA(FileSaveOptionsTGA* options);

signals:
    void Attention(int lostFeatures);

private slots:
    void on_chCompress_clicked(bool used);
    void on_chAlpha_clicked(bool used);
    void on_chFlip_clicked(bool used);
    void on_chPacked_clicked(bool used);

private:
    FileSaveOptionsTGA* m_options;
    QCheckBox* m_chCompress;
    QCheckBox* m_chFlip;
    QCheckBox* m_chAlpha;
    QCheckBox* m_chPacked;
};

} // namespace Pelor::Document::FileFormat
