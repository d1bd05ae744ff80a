// The BMP save option set and its settings group "<section>/BMP".

#include "fileformat/bmp/FileSaveOptionsBMP.h"

#include "app/PelorApplication.h"

#include <QCoreApplication>

namespace Pelor::Document::FileFormat {

// Turns the stored alpha, compression and row-order choices into a BMP save job that suits the
// colour model. Loading comes before deriving, because the bit count follows from the alpha flag
// just read and a colour model overrides a stored Compress. FileFormatBMP's Save works from these
// fields, and the destructor stores them as they stand at the end of the object's life.
FileSaveOptionsBMP::FileSaveOptionsBMP(FileFormatBase* format, int colorModel, uint32_t capabilities, uint32_t lost,
                                       const QString& section)
    : FileSaveOptionsBase(format, capabilities, lost, section), m_colorModel(colorModel)
{
    // LoadSettings returns early without a PelorApplication; DeriveFromModel then works from this
    // default.
    SetUsedAlpha(true);
    LoadSettings();
    DeriveFromModel();
}

FileSaveOptionsBMP::~FileSaveOptionsBMP() { StoreSettings(); }

void FileSaveOptionsBMP::LoadSettings()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const SettingsGroupRW group = app->settingsGroup(m_section + QStringLiteral("/BMP"));
    SetUsedAlpha(group.value(QStringLiteral("UsedAlpha"), true).toBool());
    m_compress = group.value(QStringLiteral("Compress"), false).toBool();
    m_flipped = group.value(QStringLiteral("Flipped"), false).toBool();
}

void FileSaveOptionsBMP::StoreSettings()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    SettingsGroupRW group = app->settingsGroup(m_section + QStringLiteral("/BMP"));
    group.setValue(QStringLiteral("UsedAlpha"), (m_usedFeatures & 0x4) != 0);
    group.setValue(QStringLiteral("Compress"), m_compress);
    group.setValue(QStringLiteral("Flipped"), m_flipped);
}

void FileSaveOptionsBMP::DeriveFromModel()
{
    const bool alpha = (m_usedFeatures & 0x4) != 0;
    if (m_colorModel == 1) {
        // Compress survives at 32 bits because writtenBits can still bring gray down to 8 when
        // alpha is not kept.
        m_bitsPerPixel = alpha ? 32 : 8;
        m_grayPalette = true;
    } else if (m_colorModel >= 2 && m_colorModel <= 5) {
        m_bitsPerPixel = alpha ? 32 : 24;
        m_grayPalette = false;
        m_compress = false;
    } else {
        // Save accepts only 8, 24 or 32, so a 0 is refused there.
        m_bitsPerPixel = 0;
        m_grayPalette = false;
        m_compress = false;
    }
}

} // namespace Pelor::Document::FileFormat
