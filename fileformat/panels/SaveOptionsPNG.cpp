// The PNG save panel.

#include "fileformat/panels/SaveOptionsPNG.h"

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptionsPNG.h"
#include "gui/widgets/Param.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace {
// Qt finds a translation by context and source text together, so changing SaveOptionsPNGClass or
// one of the English strings passed in loses the translated text.
QString trPNG(const char* text) { return QCoreApplication::translate("SaveOptionsPNGClass", text); }
} // namespace

// The panel keeps the raw pointer and its slots write through it on later clicks, so the options
// must outlive the panel's use.
SaveOptionsPNG::SaveOptionsPNG(FileSaveOptionsPNG* options) : m_options(options)
{
    setObjectName(QStringLiteral("SaveOptionsPNGClass"));
    setWindowTitle(trPNG("Form"));
    resize(358, 73);
    setMinimumWidth(305);
    auto* box = new QVBoxLayout(this);
    box->setSpacing(6);
    box->setContentsMargins(7, 2, 7, 0);
    box->addWidget(newPanelHeading(this, trPNG("Save as PNG:")));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    m_chAlpha = newPanelCheckBox(this, "chAlpha", trPNG("Transparency"));
    m_chInterlaced = newPanelCheckBox(this, "chInterlaced", trPNG("Interlaced"));
    m_chProfile = newPanelCheckBox(this, "chProfile", trPNG("Profile"));
    m_chProfile->setMinimumSize(150, 20);
    m_chResolution = newPanelCheckBox(this, "chResolution", trPNG("Resolution"));
    grid->addWidget(m_chAlpha, 0, 0);
    grid->addWidget(m_chInterlaced, 0, 1);
    grid->addWidget(m_chProfile, 1, 0);
    grid->addWidget(m_chResolution, 1, 1);
    box->addLayout(grid);
    // The range and the clamp agree: a stored level of 12 opens as 9. The stored value itself is
    // not rewritten here, but only when the control reports a change.
    m_compression = newParameterWidget(this, box, "Compression", trPNG("Compression"), 0, 9,
                                     std::clamp(options->m_compression, 0, 9));
    // Pairs on_chAlpha_clicked with the clicked signal of the child named chAlpha, and so on, so
    // the children must already exist and carry their names. The boxes can be filled afterwards
    // because setChecked does not emit clicked, so no slot runs and no Attention goes out.
    QMetaObject::connectSlotsByName(this);

    options->LostFeatures();
    initFeatureBox(m_chAlpha, options, Alpha, LostAlpha);
    initFeatureBox(m_chProfile, options, Profile, LostProfile);
    // Interlaced and Resolution are plain settings: their slots write the member directly and emit
    // no Attention.
    m_chInterlaced->setChecked(options->m_interlaced);
    m_chResolution->setChecked(options->m_resolution);
}

void SaveOptionsPNG::SetProfileName(const QString& name) { m_chProfile->setText(profileBoxText(name)); }

void SaveOptionsPNG::on_chAlpha_clicked(bool used)
{
    // The value clickFeatureBox returns is passed straight on, so listeners hear of each click on
    // this box, whether it was checked or unchecked.
    emit Attention(int(clickFeatureBox(m_chAlpha, m_options, &FileSaveOptionsBase::SetUsedAlpha, LostAlpha, used)));
}

void SaveOptionsPNG::on_chProfile_clicked(bool used)
{
    emit Attention(
        int(clickFeatureBox(m_chProfile, m_options, &FileSaveOptionsBase::SetUsedProfile, LostProfile, used)));
}

void SaveOptionsPNG::on_chInterlaced_clicked(bool used) { m_options->m_interlaced = used; }

void SaveOptionsPNG::on_chResolution_clicked(bool used) { m_options->m_resolution = used; }

void SaveOptionsPNG::on_Compression_valueChanged(int value)
{
    // Clamped again on the way back, so the stored level stays within 0 to 9 whatever the control
    // reports.
    const int32_t level = std::clamp(value, 0, 9);
    if (level != m_options->m_compression)
        m_options->m_compression = level;
}

} // namespace Pelor::Document::FileFormat
