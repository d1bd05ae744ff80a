// The TGA save panel.

#include "fileformat/panels/SaveOptionsTGA.h"

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptionsTGA.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Pelor::Document::FileFormat {

namespace {
// The context string is part of the lookup key for each text, so it must stay the same as in the
// translations.
QString trTGA(const char* text) { return QCoreApplication::translate("SaveOptionsTGAClass", text); }
} // namespace

SaveOptionsTGA::SaveOptionsTGA(FileSaveOptionsTGA* options) : m_options(options)
{
    setObjectName(QStringLiteral("SaveOptionsTGAClass"));
    resize(375, 71);
    auto* box = new QVBoxLayout(this);
    box->setSpacing(5);
    auto* headingRow = new QHBoxLayout;
    headingRow->addWidget(newPanelHeading(this, trTGA("Save as TGA:")));
    box->addLayout(headingRow);
    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(7, 0, 7, 0);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(60);
    grid->setVerticalSpacing(5);
    m_chCompress = newPanelCheckBox(this, "chCompress", trTGA("Compress (RLE)"));
    m_chFlip = newPanelCheckBox(this, "chFlip", trTGA("Flip row order"));
    m_chAlpha = newPanelCheckBox(this, "chAlpha", trTGA("Transparency"));
    m_chPacked = newPanelCheckBox(this, "chPacked", trTGA("Packed"));
    grid->addWidget(m_chCompress, 0, 0);
    grid->addWidget(m_chFlip, 0, 1);
    grid->addWidget(m_chAlpha, 1, 0);
    grid->addWidget(m_chPacked, 1, 1);
    gridRow->addLayout(grid);
    box->addLayout(gridRow);
    // Finds the four boxes by object name, so they must exist by now; the states set below emit no
    // clicked signal and run none of the slots.
    QMetaObject::connectSlotsByName(this);

    options->LostFeatures();
    initFeatureBox(m_chAlpha, options, Alpha, LostAlpha);
    m_chCompress->setChecked(options->m_compress);
    m_chFlip->setChecked(options->m_flipped);
    // Packed is offered for color model 2 only. With another model the box is disabled and shown
    // unchecked even when m_packed is true, and m_packed is not changed here.
    const bool rgb = options->m_colorModel == 2;
    m_chPacked->setEnabled(rgb);
    m_chPacked->setChecked(rgb && options->m_packed);
}

void SaveOptionsTGA::on_chCompress_clicked(bool used) { m_options->m_compress = used; }

void SaveOptionsTGA::on_chAlpha_clicked(bool used)
{
    const uint32_t lost = clickFeatureBox(m_chAlpha, m_options, &FileSaveOptionsBase::SetUsedAlpha, LostAlpha, used);
    // Only the box is cleared, not m_packed, because setChecked does not run on_chPacked_clicked.
    // With Packed on, checking Transparency shows it unchecked and disabled; unchecking
    // Transparency brings the check mark back from m_packed.
    m_chPacked->setEnabled(!used);
    m_chPacked->setChecked(!used && m_options->m_packed);
    // Emitted last, so listeners find the Packed box already up to date.
    emit Attention(int(lost));
}

void SaveOptionsTGA::on_chFlip_clicked(bool used) { m_options->m_flipped = used; }

void SaveOptionsTGA::on_chPacked_clicked(bool used) { m_options->m_packed = used; }

} // namespace Pelor::Document::FileFormat
