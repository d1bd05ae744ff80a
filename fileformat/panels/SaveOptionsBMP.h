#pragma once

// The BMP save panel: Transparency (32 bits, or 8 for gray and 24 else
// when unchecked), Compress (RLE, only for a gray palette) and Flip row
// order, which exclude each other, and a Profile box that stays disabled.

#include "fileformat/panels/SaveOptionsBaseWidget.h"

namespace Pelor::Document::FileFormat {

class FileSaveOptionsBMP;

class SaveOptionsBMP : public SaveOptionsBaseWidget {
    Q_OBJECT
public:
    explicit SaveOptionsBMP(FileSaveOptionsBMP* options);

signals:
    void Attention(int lostFeatures);

private slots:
    void on_chAlpha_clicked(bool used);
    void on_chProfile_clicked(bool used);
    void on_chFlip_clicked(bool used);
    void on_chCompress_clicked(bool used);

private:
    FileSaveOptionsBMP* m_options;
    QCheckBox* m_chFlip;
    QCheckBox* m_chCompress;
    QCheckBox* m_chProfile;
    QCheckBox* m_chAlpha;
};

} // namespace Pelor::Document::FileFormat
