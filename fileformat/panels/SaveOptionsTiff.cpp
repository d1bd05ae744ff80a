// The TIFF save panel.

#include "fileformat/panels/SaveOptionsTiff.h"

#include "app/SignalsBlocker.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileSaveOptionsTiff.h"
#include "gui/widgets/Param.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace {

// newRadio and newTiffLabel translate through this themselves, so they take the plain English
// text, while newPanelCheckBox is given text already translated.
QString trTiff(const char* text) { return QCoreApplication::translate("SaveOptionsTiffClass", text); }

// The group makes the buttons exclusive. All nine radio buttons share one parent, so without
// separate groups choosing a byte order would uncheck the compression. The parent owns the button;
// the group only refers to it.
QRadioButton* newRadio(QWidget* parent, QButtonGroup* group, const char* objectName, const char* text)
{
    auto* button = new QRadioButton(trTiff(text), parent);
    button->setObjectName(QLatin1String(objectName));
    group->addButton(button);
    return button;
}

QLabel* newTiffLabel(QWidget* parent, const char* objectName, const char* text)
{
    auto* label = new QLabel(trTiff(text), parent);
    label->setObjectName(QLatin1String(objectName));
    return label;
}

QFrame* newLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// The order matters: all controls are built first, then connected, and showOptions runs last
// because it relies on the connected slots to bring the panel and the options into agreement.
SaveOptionsTiff::SaveOptionsTiff(FileSaveOptionsTiff* options) : m_options(options)
{
    setObjectName(QStringLiteral("SaveOptionsTiffClass"));
    setWindowTitle(trTiff("Form"));
    resize(350, 233);
    setMinimumWidth(350);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(1);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* headingBox = new QVBoxLayout;
    headingBox->setContentsMargins(7, 2, 7, 0);
    headingBox->addWidget(newPanelHeading(this, trTiff("Save as TIF:")));
    outer->addLayout(headingBox);
    outer->addLayout(buildChoiceGrid());
    outer->addWidget(newLine(this));
    outer->addLayout(buildFeatureGrid());
    outer->addWidget(newLine(this));

    auto* qualityBox = new QVBoxLayout;
    qualityBox->setContentsMargins(7, 2, 7, 0);
    // Starts at 0 and disabled as a placeholder: showOptions sets the stored quality, and
    // OnCompressionJpeg enables the control once JPEG is checked.
    m_jpegQuality = newParameterWidget(this, qualityBox, "jpegQuality", trTiff("JPEG Quality"), 0, 100, 0);
    m_jpegQuality->setEnabled(false);
    outer->addLayout(qualityBox);

    // Serves the three feature boxes and jpegQuality, whose slots follow the on_ naming. The radio
    // buttons' slots do not, so connectChoices links them.
    QMetaObject::connectSlotsByName(this);
    connectChoices();
    showOptions(*options);
}

QGridLayout* SaveOptionsTiff::buildChoiceGrid()
{
    auto* compression = new QButtonGroup(this);
    compression->setObjectName(QStringLiteral("buttonGroup"));
    auto* byteOrder = new QButtonGroup(this);
    byteOrder->setObjectName(QStringLiteral("buttonGroup_2"));
    auto* pixelOrder = new QButtonGroup(this);
    pixelOrder->setObjectName(QStringLiteral("buttonGroup_3"));
    m_rbNone = newRadio(this, compression, "rbNone", "None");
    m_rbLZW = newRadio(this, compression, "rbLZW", "LZW");
    m_rbPackBits = newRadio(this, compression, "rbPackBits", "Pack bits");
    m_rbDeflate = newRadio(this, compression, "rbDeflate", "Deflate");
    m_rbJPEG = newRadio(this, compression, "rbJPEG", "JPEG");
    m_rbIntel = newRadio(this, byteOrder, "rbIntel", "Intel (LSB)");
    m_rbMotorola = newRadio(this, byteOrder, "rbMotorola", "Motorola (MSB)");
    m_rbContiguous = newRadio(this, pixelOrder, "rbContiguous", "Interleaved (RGBRGB)");
    m_rbPlanar = newRadio(this, pixelOrder, "rbPlanar", "Per channel (RRGGBB)");
    // Nothing is connected yet, so this default does not touch the options. It also means that
    // checking None again later is no change and emits no signal, which chooseCompression has to
    // allow for.
    m_rbNone->setChecked(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(7, 0, 7, 0);
    grid->addWidget(newTiffLabel(this, "label_2", "Compression"), 0, 0);
    grid->addWidget(newTiffLabel(this, "label_3", "Byte order"), 0, 1);
    grid->addWidget(m_rbNone, 1, 0);
    grid->addWidget(m_rbIntel, 1, 1);
    grid->addWidget(m_rbLZW, 2, 0);
    grid->addWidget(m_rbMotorola, 2, 1);
    grid->addWidget(m_rbPackBits, 3, 0);
    grid->addWidget(newTiffLabel(this, "label_4", "Pixel order"), 3, 1);
    grid->addWidget(m_rbDeflate, 4, 0);
    grid->addWidget(m_rbContiguous, 4, 1);
    grid->addWidget(m_rbJPEG, 5, 0);
    grid->addWidget(m_rbPlanar, 5, 1);
    return grid;
}

QGridLayout* SaveOptionsTiff::buildFeatureGrid()
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(7, 0, 7, 0);
    m_chAlpha = newPanelCheckBox(this, "chAlpha", trTiff("Transparency"));
    m_chExif = newPanelCheckBox(this, "chExif", trTiff("EXIF / IPTC"));
    m_chProfile = newPanelCheckBox(this, "chProfile", trTiff("Profile"));
    for (QCheckBox* box : {m_chAlpha, m_chExif, m_chProfile})
        box->setMinimumHeight(20);
    grid->addWidget(m_chAlpha, 0, 0);
    grid->addWidget(m_chExif, 0, 1);
    grid->addWidget(m_chProfile, 1, 0, 1, 2);
    return grid;
}

// Uses toggled rather than clicked, so a choice made in code runs the same slots as one made by
// the user. A switch within a group sends two signals, false from the old button and true from the
// new one.
void SaveOptionsTiff::connectChoices()
{
    for (QRadioButton* button : {m_rbNone, m_rbLZW, m_rbPackBits, m_rbDeflate})
        connect(button, &QRadioButton::toggled, this, &SaveOptionsTiff::OnCompression);
    connect(m_rbJPEG, &QRadioButton::toggled, this, &SaveOptionsTiff::OnCompressionJpeg);
    connect(m_rbMotorola, &QRadioButton::toggled, this, &SaveOptionsTiff::OnEndianChanged);
    connect(m_rbIntel, &QRadioButton::toggled, this, &SaveOptionsTiff::OnEndianChanged);
    connect(m_rbContiguous, &QRadioButton::toggled, this, &SaveOptionsTiff::OnPlanarChanged);
    connect(m_rbPlanar, &QRadioButton::toggled, this, &SaveOptionsTiff::OnPlanarChanged);
}

// Fills the panel from the same object m_options points to. Checking a byte order or pixel order
// button runs its slot, which writes back: a byte order other than 0x4D4D becomes 0x4949, and a
// planar value other than 1 becomes 2.
void SaveOptionsTiff::showOptions(FileSaveOptionsTiff& options)
{
    options.LostFeatures();
    initFeatureBox(m_chAlpha, &options, Alpha, LostAlpha);
    initFeatureBox(m_chProfile, &options, Profile, LostProfile);
    initFeatureBox(m_chExif, &options, ExifIptc, LostExifIptc);
    (options.m_byteOrder == 0x4D4D ? m_rbMotorola : m_rbIntel)->setChecked(true);
    (options.m_planar != 1 ? m_rbPlanar : m_rbContiguous)->setChecked(true);
    // Only sets which buttons can be clicked. A disabled button can still be checked in code, so
    // chooseCompression tests the allowed bits itself.
    enableCompressions();
    {
        // Without the blocker the slot would write the shown value back: a stored quality of 150,
        // shown as 100, would be overwritten just by opening the panel.
        const SignalsBlocker quiet(m_jpegQuality);
        m_jpegQuality->setValue(int(std::min(options.m_quality, 100u)));
    }
    // Must follow the pixel order: a stored JPEG sets interleaved pixels through its slot, and
    // setting the pixel order afterwards could check Per channel again.
    chooseCompression(options);
}

// The stored compression when it is allowed, else none (which is then
// stored).
void SaveOptionsTiff::chooseCompression(FileSaveOptionsTiff& options)
{
    // Each row ties a button to its TIFF compression code and its bit in m_allowedCompressions.
    // The codes must match those in OnCompression and OnCompressionJpeg, the bits those in
    // enableCompressions. Example: stored 7 with allowed 0x0F matches the JPEG row, but 0x0F &
    // 0x10 is 0, so nothing is chosen.
    const struct {
        QRadioButton* button;
        uint16_t value;
        uint8_t bit;
    } kCompressions[] = {{m_rbNone, 1, 0x1}, {m_rbLZW, 5, 0x2}, {m_rbPackBits, 32773, 0x4},
                         {m_rbDeflate, 8, 0x8}, {m_rbJPEG, 7, 0x10}};
    QRadioButton* chosen = nullptr;
    for (const auto& entry : kCompressions)
        if (entry.value == options.m_compression && (options.m_allowedCompressions & entry.bit))
            chosen = entry.button;
    if (chosen) {
        // For JPEG this runs OnCompressionJpeg, so opening the panel also fixes the pixel order,
        // enables the quality and rounds the rows per strip.
        chosen->setChecked(true);
    } else {
        m_rbNone->setChecked(true);
        // Stored by hand because None is normally checked already, so the line above emits no
        // signal and OnCompression does not run.
        options.m_compression = 1;
    }
}

void SaveOptionsTiff::enableCompressions()
{
    const uint8_t allowed = m_options->m_allowedCompressions;
    m_rbNone->setEnabled(allowed & 0x1);
    m_rbLZW->setEnabled(allowed & 0x2);
    m_rbPackBits->setEnabled(allowed & 0x4);
    m_rbDeflate->setEnabled(allowed & 0x8);
    m_rbJPEG->setEnabled(allowed & 0x10);
}

void SaveOptionsTiff::SetProfileName(const QString& name) { m_chProfile->setText(profileBoxText(name)); }

// Allowed sets are replaced whole: 0x0F is the four choices without JPEG, 0x1F is all five.
// Unchecking at 8 bits per sample gives 0x1F and enables JPEG; at 16 it stays 0x0F. A compression
// moved to Deflate is not moved back.
void SaveOptionsTiff::on_chAlpha_clicked(bool used)
{
    const uint32_t lost = clickFeatureBox(m_chAlpha, m_options, &FileSaveOptionsBase::SetUsedAlpha, LostAlpha, used);
    if (used) {
        m_options->m_allowedCompressions = 0x0F;
        m_rbJPEG->setEnabled(false);
        // Checking Deflate unchecks JPEG, so two slots run: OnCompression stores 8, and
        // OnCompressionJpeg enables Per channel and disables the quality.
        if (m_options->m_compression == 7)
            m_rbDeflate->setChecked(true);
    } else {
        m_options->m_allowedCompressions = m_options->m_bitsPerSample == 8 ? 0x1F : 0x0F;
        m_rbJPEG->setEnabled(m_options->m_allowedCompressions & 0x10);
    }
    emit Attention(int(lost));
}

void SaveOptionsTiff::on_chProfile_clicked(bool used)
{
    emit Attention(
        int(clickFeatureBox(m_chProfile, m_options, &FileSaveOptionsBase::SetUsedProfile, LostProfile, used)));
}

void SaveOptionsTiff::on_chExif_clicked(bool used)
{
    emit Attention(
        int(clickFeatureBox(m_chExif, m_options, &FileSaveOptionsBase::SetUsedExif, LostExifIptc, used)));
}

void SaveOptionsTiff::on_jpegQuality_valueChanged(int value)
{
    // Clamped before the cast, since a negative value turned unsigned would become huge.
    m_options->m_quality = uint32_t(std::clamp(value, 0, 100));
}

void SaveOptionsTiff::OnCompression(bool checked)
{
    // The false signal comes from the button being left and carries no new choice. When JPEG is
    // the new choice, its own slot stores the code.
    if (!checked)
        return;
    if (m_rbNone->isChecked())
        m_options->m_compression = 1;
    else if (m_rbLZW->isChecked())
        m_options->m_compression = 5;
    else if (m_rbPackBits->isChecked())
        m_options->m_compression = 32773;
    else if (m_rbDeflate->isChecked())
        m_options->m_compression = 8;
}

void SaveOptionsTiff::OnCompressionJpeg(bool checked)
{
    // Leaving JPEG only restores the controls. The new code is stored by OnCompression for the
    // button now checked, and the pixels stay interleaved until the user picks Per channel.
    if (!checked) {
        m_rbPlanar->setEnabled(true);
        m_jpegQuality->setEnabled(false);
        return;
    }
    m_options->m_compression = 7;
    // Stored directly as well, because OnPlanarChanged does not run if Interleaved was already
    // checked.
    m_options->m_planar = 1;
    m_rbContiguous->setChecked(true);
    m_rbPlanar->setEnabled(false);
    m_jpegQuality->setEnabled(true);
    // Adding 8 rounds to the nearest multiple of 16: 20 gives 28, then 16; 24 gives 32; 5 gives
    // 13, which is raised to 16. A multiple of 16 stays put, so choosing JPEG repeatedly does not
    // drift. The limit wins over the rounding: 60 gives 64, but 50 with a limit of 50.
    const uint32_t rows = m_options->m_rowsPerStrip + 8;
    m_options->m_rowsPerStrip = rows < 16 ? 16 : std::min(m_options->m_maxRowsPerStrip, rows / 16 * 16);
}

void SaveOptionsTiff::OnEndianChanged(bool checked)
{
    // The two values are the TIFF byte order marks, MM and II. Both buttons lead here, and only
    // the one becoming checked stores a value.
    if (checked)
        m_options->m_byteOrder = m_rbMotorola->isChecked() ? 0x4D4D : 0x4949;
}

void SaveOptionsTiff::OnPlanarChanged(bool checked)
{
    // 1 is interleaved and 2 is per channel, as in the TIFF planar configuration tag.
    if (checked)
        m_options->m_planar = m_rbContiguous->isChecked() ? 1 : 2;
}

} // namespace Pelor::Document::FileFormat
