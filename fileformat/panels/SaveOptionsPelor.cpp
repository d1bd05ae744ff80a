// The native format's save panel.

#include "fileformat/panels/SaveOptionsPelor.h"

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptionsPelor.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Pelor::Document::FileFormat {

// The options are kept as a raw pointer and used by both slots, so they must outlive the panel's
// use.
SaveOptionsPelor::SaveOptionsPelor(FileSaveOptionsPelor* options) : m_options(options)
{
    // Looks texts up in the context SaveOptionsPelorClass, taking the place of QObject::tr within
    // the constructor.
    const auto tr = [](const char* text) { return QCoreApplication::translate("SaveOptionsPelorClass", text); };
    setObjectName(QStringLiteral("SaveOptionsPelorClass"));
    setWindowTitle(tr("Form"));
    resize(300, 45);
    setMinimumWidth(300);
    auto* box = new QVBoxLayout(this);
    box->setSpacing(1);
    box->setContentsMargins(7, 2, 7, 0);
    box->addWidget(newPanelHeading(this, tr("Save as Pelor format:")));
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    m_chProfile = newPanelCheckBox(this, "chProfile", tr("Profile"));
    m_chProfile->setMinimumSize(150, 20);
    m_chExif = newPanelCheckBox(this, "chExif", tr("Exif/IPTC"));
    row->addWidget(m_chProfile);
    row->addWidget(m_chExif);
    box->addLayout(row);
    // Links both boxes to their slots by object name, so it follows their creation. Setting their
    // state afterwards emits no clicked signal and therefore no Attention.
    QMetaObject::connectSlotsByName(this);

    options->LostFeatures();
    initFeatureBox(m_chProfile, options, Profile, LostProfile);
    initFeatureBox(m_chExif, options, ExifIptc, LostExifIptc);
}

// Replaces the text only; the box keeps its checked state and its object name, on which the
// connection was made.
void SaveOptionsPelor::SetProfileName(const QString& name) { m_chProfile->setText(profileBoxText(name)); }

void SaveOptionsPelor::on_chProfile_clicked(bool used)
{
    // The box, setter and lost flag must name the same feature; the helper's result is handed to
    // whoever listens to Attention.
    emit Attention(
        int(clickFeatureBox(m_chProfile, m_options, &FileSaveOptionsBase::SetUsedProfile, LostProfile, used)));
}

void SaveOptionsPelor::on_chExif_clicked(bool used)
{
    emit Attention(
        int(clickFeatureBox(m_chExif, m_options, &FileSaveOptionsBase::SetUsedExif, LostExifIptc, used)));
}

} // namespace Pelor::Document::FileFormat
