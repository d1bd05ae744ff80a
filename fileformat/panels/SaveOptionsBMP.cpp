// The BMP save panel.

#include "fileformat/panels/SaveOptionsBMP.h"

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptionsBMP.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Pelor::Document::FileFormat {

namespace {
// Builds the BMP panel and writes each click straight into the FileSaveOptionsBMP it was given.
// The constructor creates the named boxes, connects them by name and then shows the set's current
// state in them. After that the slots edit the same set in place, so it must outlive the panel's
// use. Only a transparency click reports a new lost word through Attention.
QString trBMP(const char* text) { return QCoreApplication::translate("SaveOptionsBMPClass", text); }
} // namespace

SaveOptionsBMP::SaveOptionsBMP(FileSaveOptionsBMP* options) : m_options(options)
{
    setObjectName(QStringLiteral("SaveOptionsBMPClass"));
    resize(375, 90);
    auto* box = new QVBoxLayout(this);
    auto* headingRow = new QHBoxLayout;
    headingRow->addWidget(newPanelHeading(this, trBMP("Save as BMP:")));
    box->addLayout(headingRow);
    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(7, 0, 7, 0);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(60);
    grid->setVerticalSpacing(0);
    m_chFlip = newPanelCheckBox(this, "chFlip", trBMP("Flip row order"));
    m_chCompress = newPanelCheckBox(this, "chCompress", trBMP("Compress (RLE)"));
    m_chProfile = newPanelCheckBox(this, "chProfile", trBMP("Profile"));
    m_chAlpha = newPanelCheckBox(this, "chAlpha", trBMP("Transparency"));
    grid->addWidget(m_chFlip, 0, 0);
    grid->addWidget(m_chCompress, 0, 1);
    grid->addWidget(m_chProfile, 1, 0);
    grid->addWidget(m_chAlpha, 1, 1);
    gridRow->addLayout(grid);
    box->addLayout(gridRow);
    // Finds children by object name and ties, for example, "chFlip" to on_chFlip_clicked, so the
    // boxes must already exist under this widget with names that match the slots.
    QMetaObject::connectSlotsByName(this);

    options->LostFeatures();
    initFeatureBox(m_chAlpha, options, Alpha, LostAlpha);
    m_chCompress->setEnabled(options->m_grayPalette);
    m_chCompress->setChecked(options->m_grayPalette && options->m_compress);
    m_chFlip->setChecked(options->m_flipped);
    m_chProfile->setEnabled(false);
    m_chProfile->setChecked(false);
}

void SaveOptionsBMP::on_chAlpha_clicked(bool used)
{
    const uint32_t lost = clickFeatureBox(m_chAlpha, m_options, &FileSaveOptionsBase::SetUsedAlpha, LostAlpha, used);
    // With used set the depth is 32 for any model; unchecking gives 8 when m_colorModel is 1 and
    // 24 otherwise. It is stored before Attention, so a directly connected listener sees the new
    // depth.
    m_options->m_bitsPerPixel = used ? 32 : m_options->m_colorModel == 1 ? 8 : 24;
    emit Attention(int(lost));
}

void SaveOptionsBMP::on_chProfile_clicked(bool used) { m_options->SetUsedProfile(used); }

void SaveOptionsBMP::on_chFlip_clicked(bool used)
{
    m_options->m_flipped = used;
    if (used && m_chCompress->isChecked()) {
        m_options->m_compress = false;
        // setChecked emits toggled but not clicked, so on_chCompress_clicked does not run; that is
        // why m_compress is cleared by hand above. Unchecking either box leaves the other alone,
        // so both may be off.
        m_chCompress->setChecked(false);
    }
}

void SaveOptionsBMP::on_chCompress_clicked(bool used)
{
    m_options->m_compress = used;
    if (used && m_chFlip->isChecked()) {
        m_options->m_flipped = false;
        m_chFlip->setChecked(false);
    }
}

} // namespace Pelor::Document::FileFormat
