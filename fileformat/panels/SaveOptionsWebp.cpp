// The WebP save panel; its four slots are connected explicitly.

#include "fileformat/panels/SaveOptionsWebp.h"

#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptionsWebp.h"
#include "gui/widgets/Param.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace {
// Texts are looked up under this context, so it must match the one in the translations.
QString trWebp(const char* text) { return QCoreApplication::translate("SaveOptionsWebpClass", text); }
} // namespace

// The slots keep using the raw pointer after construction, so the options must outlive the panel's
// use.
SaveOptionsWebp::SaveOptionsWebp(FileSaveOptionsWebp* options) : m_options(options)
{
    setObjectName(QStringLiteral("SaveOptionsWebpClass"));
    setWindowTitle(trWebp("Form"));
    resize(301, 61);
    setMinimumWidth(289);
    auto* box = new QVBoxLayout(this);
    box->setSpacing(0);
    box->setContentsMargins(7, 0, 7, 0);
    box->addWidget(newPanelHeading(this, trWebp("Save as Webp:")));
    auto* row = new QHBoxLayout;
    row->setSpacing(55);
    m_cbExif = newPanelCheckBox(this, "cbExif", trWebp("EXIF"));
    m_cbIcc = newPanelCheckBox(this, "cbIcc", trWebp("ICC"));
    row->addWidget(m_cbExif);
    row->addWidget(m_cbIcc);
    box->addLayout(row);
    auto* row2 = new QHBoxLayout;
    row2->setSpacing(55);
    m_cbLossless = newPanelCheckBox(this, "cbLossless", trWebp("Lossless"));
    row2->addWidget(m_cbLossless);
    box->addLayout(row2);
    // A stored quality above 100 is shown as 100. The control gets its value before it is
    // connected, so the stored number is left as it is until the user changes it.
    m_quality = newParameterWidget(this, box, "Quality", trWebp("Quality"), 0, 100,
                                   int(std::min(options->m_quality, 100u)));
    // These slot names do not follow the on_ pattern, so connectSlotsByName would not find them.
    // The boxes use clicked, which leaves the slots idle while the states are set below.
    connect(m_cbExif, &QCheckBox::clicked, this, &SaveOptionsWebp::OnChbEXIFClicked);
    connect(m_cbIcc, &QCheckBox::clicked, this, &SaveOptionsWebp::OnChbICCClicked);
    connect(m_cbLossless, &QCheckBox::clicked, this, &SaveOptionsWebp::OnChbLosslessClicked);
    connect(m_quality, &GUI::Param::valueChanged, this, &SaveOptionsWebp::OnQualityValueChanged);

    options->LostFeatures();
    initFeatureBox(m_cbIcc, options, Profile, LostProfile);
    initFeatureBox(m_cbExif, options, ExifIptc, LostExifIptc);
    m_cbLossless->setChecked(options->m_lossless);
    // Needed here because the setChecked above does not run OnChbLosslessClicked, which keeps the
    // two in step after later clicks.
    m_quality->setEnabled(!options->m_lossless);
}

void SaveOptionsWebp::OnChbEXIFClicked(bool used)
{
    // The helper's result goes out as Attention; the ICC slot works the same way with the
    // profile's setter and flag.
    emit Attention(
        int(clickFeatureBox(m_cbExif, m_options, &FileSaveOptionsBase::SetUsedExif, LostExifIptc, used)));
}

void SaveOptionsWebp::OnChbICCClicked(bool used)
{
    emit Attention(int(clickFeatureBox(m_cbIcc, m_options, &FileSaveOptionsBase::SetUsedProfile, LostProfile, used)));
}

void SaveOptionsWebp::OnChbLosslessClicked(bool used)
{
    // Only the control is disabled: m_quality keeps its number, so unchecking Lossless offers the
    // earlier quality again.
    m_options->m_lossless = used;
    m_quality->setEnabled(!used);
}

// The clamp comes before the cast, so -1 is stored as 0 and not as a huge unsigned number; 120 is
// stored as 100.
void SaveOptionsWebp::OnQualityValueChanged(int value) { m_options->m_quality = uint32_t(std::clamp(value, 0, 100)); }

} // namespace Pelor::Document::FileFormat
