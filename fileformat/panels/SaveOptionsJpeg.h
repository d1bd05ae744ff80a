#pragma once

// The JPEG save panel: Profile and Exif / IPTC feature boxes and the
// quality 0..100 (a value above 100 is stored as 100).

#include "fileformat/panels/SaveOptionsBaseWidget.h"

namespace Pelor::Document::FileFormat {

class FileSaveOptionsJpeg;

class SaveOptionsJpeg : public SaveOptionsBaseWidget {
    Q_OBJECT
public:
    explicit SaveOptionsJpeg(FileSaveOptionsJpeg* options);
    void SetProfileName(const QString& name) override;

signals:
    void Attention(int lostFeatures);

private slots:
    void on_chProfile_clicked(bool used);
    void on_chExif_clicked(bool used);
    void on_Quality_valueChanged(int value);

private:
    FileSaveOptionsJpeg* m_options;
    QCheckBox* m_chProfile;
    QCheckBox* m_chExif;
    GUI::Param* m_quality;
};

} // namespace Pelor::Document::FileFormat
