// The JPEG save panel.

#include "fileformat/panels/SaveOptionsJpeg.h"

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptionsJpeg.h"
#include "gui/widgets/Param.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace {
// Builds the JPEG panel and keeps its FileSaveOptionsJpeg in step with the profile box, the Exif
// box and the quality control. The constructor creates the widgets, connects them by name and then
// sets the two boxes from the set's feature words. Clicks go through clickFeatureBox and pass the
// resulting lost word on with Attention, while a quality change only updates the set.
QString trJpeg(const char* text) { return QCoreApplication::translate("SaveOptionsJpegClass", text); }
} // namespace

SaveOptionsJpeg::SaveOptionsJpeg(FileSaveOptionsJpeg* options) : m_options(options)
{
    setObjectName(QStringLiteral("SaveOptionsJpegClass"));
    resize(300, 52);
    setMinimumWidth(300);
    auto* box = new QVBoxLayout(this);
    box->setSpacing(1);
    box->setContentsMargins(7, 2, 7, 0);
    box->addWidget(newPanelHeading(this, trJpeg("Save as Jpeg:")));
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    m_chProfile = newPanelCheckBox(this, "chProfile", trJpeg("Profile"));
    m_chProfile->setMinimumSize(150, 20);
    m_chExif = newPanelCheckBox(this, "chExif", trJpeg("Exif / IPTC"));
    row->addWidget(m_chProfile);
    row->addWidget(m_chExif);
    box->addLayout(row);
    // The name "Quality", capital included, is what binds this widget to on_Quality_valueChanged.
    // The limit is applied while the value is still unsigned, so a huge one becomes 100 and cannot
    // turn negative in the cast; m_quality itself is not rewritten here.
    m_quality = newParameterWidget(this, box, "Quality", trJpeg("Quality"), 0, 100,
                                   int(std::min(options->m_quality, 100u)));
    QMetaObject::connectSlotsByName(this);

    options->LostFeatures();
    initFeatureBox(m_chProfile, options, Profile, LostProfile);
    initFeatureBox(m_chExif, options, ExifIptc, LostExifIptc);
}

void SaveOptionsJpeg::SetProfileName(const QString& name) { m_chProfile->setText(profileBoxText(name)); }

void SaveOptionsJpeg::on_chProfile_clicked(bool used)
{
    emit Attention(
        int(clickFeatureBox(m_chProfile, m_options, &FileSaveOptionsBase::SetUsedProfile, LostProfile, used)));
}

void SaveOptionsJpeg::on_chExif_clicked(bool used)
{
    emit Attention(
        int(clickFeatureBox(m_chExif, m_options, &FileSaveOptionsBase::SetUsedExif, LostExifIptc, used)));
}

// Clamping comes before the cast because -1 would otherwise be stored as 4294967295; here it
// becomes 0.
void SaveOptionsJpeg::on_Quality_valueChanged(int value) { m_options->m_quality = uint32_t(std::clamp(value, 0, 100)); }

} // namespace Pelor::Document::FileFormat
