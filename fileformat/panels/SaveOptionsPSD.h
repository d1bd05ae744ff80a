/*
 * Shows five boxes over one options object; each click runs its on_ slot, which updates the
 * options through a shared helper and then emits Attention with the result.
 */
#pragma once

// The PSD and PSB save panel: Transparency, Profile, Exif/IPTC, Layers and
// Paths feature boxes.

#include "fileformat/panels/SaveOptionsBaseWidget.h"

namespace Pelor::Document::FileFormat {

class FileSaveOptionsPSD;

class SaveOptionsPSD : public SaveOptionsBaseWidget {
    Q_OBJECT
public:
    explicit SaveOptionsPSD(FileSaveOptionsPSD* options);
    void SetProfileName(const QString& name) override;

signals:
    void Attention(int lostFeatures);

private slots:
    // Qt connects these by name, so renaming a slot or its box cuts the link without a compile
    // error.
    void on_chAlpha_clicked(bool used);
    void on_chProfile_clicked(bool used);
    void on_chExif_clicked(bool used);
    void on_chLayers_clicked(bool used);
    void on_chDocPath_clicked(bool used);

private:
    FileSaveOptionsPSD* m_options;
    QCheckBox* m_chAlpha;
    QCheckBox* m_chExif;
    QCheckBox* m_chLayers;
    QCheckBox* m_chDocPath;
    QCheckBox* m_chProfile;
};

} // namespace Pelor::Document::FileFormat
