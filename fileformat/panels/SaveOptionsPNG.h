#pragma once

// The PNG (and OpenDocument image) save panel: Transparency and Profile
// feature boxes, Interlaced, Resolution and the deflate level 0..9 (a value
// above 9 is stored as 9).

#include "fileformat/panels/SaveOptionsBaseWidget.h"

namespace Pelor::Document::FileFormat {

class FileSaveOptionsPNG;

class SaveOptionsPNG : public SaveOptionsBaseWidget {
    Q_OBJECT
public:
    explicit SaveOptionsPNG(FileSaveOptionsPNG* options);
    void SetProfileName(const QString& name) override;

signals:
    void Attention(int lostFeatures);

private slots:
    void on_chAlpha_clicked(bool used);
    void on_chProfile_clicked(bool used);
    void on_chInterlaced_clicked(bool used);
    void on_chResolution_clicked(bool used);
    void on_Compression_valueChanged(int value);

private:
    FileSaveOptionsPNG* m_options;
    QCheckBox* m_chAlpha;
    QCheckBox* m_chInterlaced;
    QCheckBox* m_chProfile;
    QCheckBox* m_chResolution;
    GUI::Param* m_compression;
};

} // namespace Pelor::Document::FileFormat
