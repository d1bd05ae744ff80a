// The TGA save option set and its settings group "<section>/TGA".

#include "fileformat/tga/FileSaveOptionsTGA.h"

#include "app/PelorApplication.h"

#include <QCoreApplication>

namespace Pelor::Document::FileFormat {

// Alpha is switched on before the settings are read, so it stays on when no PelorApplication
// exists and LoadSettings returns early; the three flags then keep their false defaults.
FileSaveOptionsTGA::FileSaveOptionsTGA(FileFormatBase* format, int colorModel, uint32_t capabilities, uint32_t lost,
                                       const QString& section)
    : FileSaveOptionsBase(format, capabilities, lost, section), m_colorModel(colorModel)
{
    SetUsedAlpha(true);
    LoadSettings();
}

// The flags are stored as they stand at destruction, even if no save took place. Of two objects
// with the same section, the one destroyed last decides the stored values.
FileSaveOptionsTGA::~FileSaveOptionsTGA() { StoreSettings(); }

void FileSaveOptionsTGA::LoadSettings()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const SettingsGroupRW group = app->settingsGroup(m_section + QStringLiteral("/TGA"));
    SetUsedAlpha(group.value(QStringLiteral("UsedAlpha"), true).toBool());
    m_compress = group.value(QStringLiteral("Compress"), false).toBool();
    m_flipped = group.value(QStringLiteral("Flipped"), false).toBool();
    m_packed = group.value(QStringLiteral("Packed"), false).toBool();
}

void FileSaveOptionsTGA::StoreSettings()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    SettingsGroupRW group = app->settingsGroup(m_section + QStringLiteral("/TGA"));
    // The alpha choice has no member here: it is read back from bit 0x4 of the base's
    // m_usedFeatures, while the other three values are plain flags.
    group.setValue(QStringLiteral("UsedAlpha"), (m_usedFeatures & 0x4) != 0);
    group.setValue(QStringLiteral("Compress"), m_compress);
    group.setValue(QStringLiteral("Flipped"), m_flipped);
    group.setValue(QStringLiteral("Packed"), m_packed);
}

} // namespace Pelor::Document::FileFormat
