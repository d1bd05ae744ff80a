/*
 * Connects two boxes to one options object: a click goes through its on_ slot to the options, and
 * the result leaves as Attention.
 */
#pragma once

// The native format's save panel: Profile and Exif/IPTC feature boxes.

#include "fileformat/panels/SaveOptionsBaseWidget.h"

namespace Pelor::Document::FileFormat {

class FileSaveOptionsPelor;

class SaveOptionsPelor : public SaveOptionsBaseWidget {
    Q_OBJECT
public:
    // The options are used again on each click, so they must outlive the panel's use.
    explicit SaveOptionsPelor(FileSaveOptionsPelor* options);
    void SetProfileName(const QString& name) override;

signals:
    void Attention(int lostFeatures);

private slots:
    void on_chProfile_clicked(bool used);
    void on_chExif_clicked(bool used);

private:
    FileSaveOptionsPelor* m_options;
    QCheckBox* m_chProfile;
    QCheckBox* m_chExif;
};

} // namespace Pelor::Document::FileFormat
