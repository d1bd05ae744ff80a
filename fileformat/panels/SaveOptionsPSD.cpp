// The PSD and PSB save panel.

#include "fileformat/panels/SaveOptionsPSD.h"

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptionsPSD.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Pelor::Document::FileFormat {

// Builds and names the boxes first, then connects them, then fills them from the options. The raw
// pointer is kept for the slots, so the options must outlive the panel's use.
SaveOptionsPSD::SaveOptionsPSD(FileSaveOptionsPSD* options) : m_options(options)
{
    // Hides QObject::tr inside the constructor: the texts are looked up in the context
    // SaveOptionsPSDClass instead of the one QObject::tr would use.
    const auto tr = [](const char* text) { return QCoreApplication::translate("SaveOptionsPSDClass", text); };
    setObjectName(QStringLiteral("SaveOptionsPSDClass"));
    setWindowTitle(tr("Form"));
    resize(300, 97);
    setMinimumWidth(300);
    auto* box = new QVBoxLayout(this);
    box->setSpacing(0);
    box->setContentsMargins(7, 2, 7, 0);
    box->addWidget(newPanelHeading(this, tr("Save as PSD:")));
    auto* grid = new QGridLayout;
    // The object names are half of the wiring: chAlpha here has to match on_chAlpha_clicked letter
    // for letter, or the click reaches no slot.
    m_chAlpha = newPanelCheckBox(this, "chAlpha", tr("Transparency"));
    m_chExif = newPanelCheckBox(this, "chExif", tr("Exif/IPTC"));
    m_chLayers = newPanelCheckBox(this, "chLayers", tr("Layers"));
    m_chDocPath = newPanelCheckBox(this, "chDocPath", tr("Paths"));
    m_chProfile = newPanelCheckBox(this, "chProfile", tr("Profile"));
    grid->addWidget(m_chAlpha, 0, 0);
    grid->addWidget(m_chExif, 0, 1);
    grid->addWidget(m_chLayers, 1, 0);
    grid->addWidget(m_chDocPath, 1, 1);
    // Spans both columns, since SetProfileName can replace the short text with a longer one.
    grid->addWidget(m_chProfile, 2, 0, 1, 2);
    box->addLayout(grid);
    // Has to come after the boxes are created, as it searches the existing children by name.
    QMetaObject::connectSlotsByName(this);

    options->LostFeatures();
    // Filling the boxes after connecting is harmless to the options' slots: they listen to
    // clicked, which only a click emits, not a change of state made in code.
    initFeatureBox(m_chAlpha, options, Alpha, LostAlpha);
    initFeatureBox(m_chProfile, options, Profile, LostProfile);
    initFeatureBox(m_chExif, options, ExifIptc, LostExifIptc);
    initFeatureBox(m_chLayers, options, Layers, LostLayers);
    initFeatureBox(m_chDocPath, options, Paths, LostPaths);
}

// Changes the label alone; whether the box is checked stays as it was.
void SaveOptionsPSD::SetProfileName(const QString& name) { m_chProfile->setText(profileBoxText(name)); }

void SaveOptionsPSD::on_chAlpha_clicked(bool used)
{
    // All five slots have this shape and differ in three things that must belong together: the
    // box, the setter and the lost flag. The result of clickFeatureBox becomes the argument of
    // Attention.
    emit Attention(int(clickFeatureBox(m_chAlpha, m_options, &FileSaveOptionsBase::SetUsedAlpha, LostAlpha, used)));
}

void SaveOptionsPSD::on_chProfile_clicked(bool used)
{
    emit Attention(
        int(clickFeatureBox(m_chProfile, m_options, &FileSaveOptionsBase::SetUsedProfile, LostProfile, used)));
}

void SaveOptionsPSD::on_chExif_clicked(bool used)
{
    emit Attention(
        int(clickFeatureBox(m_chExif, m_options, &FileSaveOptionsBase::SetUsedExif, LostExifIptc, used)));
}

void SaveOptionsPSD::on_chLayers_clicked(bool used)
{
    emit Attention(
        int(clickFeatureBox(m_chLayers, m_options, &FileSaveOptionsBase::SetUsedLayers, LostLayers, used)));
}

void SaveOptionsPSD::on_chDocPath_clicked(bool used)
{
    emit Attention(
        int(clickFeatureBox(m_chDocPath, m_options, &FileSaveOptionsBase::SetUsedDocPaths, LostPaths, used)));
}

} // namespace Pelor::Document::FileFormat
