#pragma once

// The TIFF save panel: compression (None, LZW, Pack bits, Deflate, JPEG as
// the set offers them), byte order, pixel order, the JPEG quality and the
// Transparency, EXIF / IPTC and Profile feature boxes.
//
// Choosing JPEG sets compression 7 and interleaved pixels, disables
// "Per channel" and enables the quality, and rounds the rows per strip:
// r = rows + 8; 16 when r < 16, else min(max rows per strip, r rounded down
// to a multiple of 16). Leaving JPEG enables "Per channel" and disables the
// quality. Checking Transparency withdraws JPEG (Deflate replaces it);
// unchecking it offers JPEG again for 8-bit samples. A stored compression
// the set does not offer opens as None.

#include "fileformat/panels/SaveOptionsBaseWidget.h"

class QButtonGroup;
class QGridLayout;
class QRadioButton;
namespace Pelor::Document::FileFormat {

class FileSaveOptionsTiff;

class SaveOptionsTiff : public SaveOptionsBaseWidget {
    Q_OBJECT
public:
    explicit SaveOptionsTiff(FileSaveOptionsTiff* options);
    void SetProfileName(const QString& name) override;

signals:
    void Attention(int lostFeatures);

private slots:
    void on_chAlpha_clicked(bool used);
    void on_chProfile_clicked(bool used);
    void on_chExif_clicked(bool used);
    void on_jpegQuality_valueChanged(int value);
    void OnCompression(bool checked);
    void OnCompressionJpeg(bool checked);
    void OnEndianChanged(bool checked);
    void OnPlanarChanged(bool checked);

private:
    // The panel's parts: the compression, byte order and pixel order
    // choices, the kept features, the choices' signals, and the options
    // shown.
    QGridLayout* buildChoiceGrid();
    QGridLayout* buildFeatureGrid();
    void connectChoices();
    void showOptions(FileSaveOptionsTiff& options);
    void chooseCompression(FileSaveOptionsTiff& options);
    void enableCompressions();

    FileSaveOptionsTiff* m_options;
    QRadioButton* m_rbNone;
    QRadioButton* m_rbLZW;
    QRadioButton* m_rbPackBits;
    QRadioButton* m_rbDeflate;
    QRadioButton* m_rbJPEG;
    QRadioButton* m_rbIntel;
    QRadioButton* m_rbMotorola;
    QRadioButton* m_rbContiguous;
    QRadioButton* m_rbPlanar;
    QCheckBox* m_chAlpha;
    QCheckBox* m_chExif;
    QCheckBox* m_chProfile;
    GUI::Param* m_jpegQuality;
};

} // namespace Pelor::Document::FileFormat
