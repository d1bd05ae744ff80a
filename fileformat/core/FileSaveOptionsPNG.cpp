// The PNG save option set and its settings group "<section>/PNG".

#include "fileformat/core/FileSaveOptionsPNG.h"

#include "fileformat/core/FileSaveOptionsSupport.h"
#include "fileformat/panels/SaveOptionsPNG.h"

#include <algorithm>

namespace Pelor::Document::FileFormat {

FileSaveOptionsPNG::FileSaveOptionsPNG(FileFormatBase* format, int /*model*/, int depth, uint32_t capabilities,
                                       uint32_t lost, const QString& section, bool withPanel)
    : FileSaveOptionsBase(format, capabilities, lost, section)
{
    LoadSettings();
    m_bitDepth = depth == -2 ? 16 : 8;
    if (withPanel)
        m_panel = new SaveOptionsPNG(this);
}

FileSaveOptionsPNG::~FileSaveOptionsPNG() { StoreSettings(); }

void FileSaveOptionsPNG::LoadSettings()
{
    ISettings* store = saveOptionsStore();
    if (!store)
        return;
    const SettingsGroupRW group(store, m_section + QStringLiteral("/PNG"));
    SetUsedAlpha(group.value(QStringLiteral("UsedAlpha"), true).toBool());
    SetUsedProfile(group.value(QStringLiteral("UsedProfile"), true).toBool());
    m_interlaced = group.value(QStringLiteral("Interlaced"), false).toBool();
    m_resolution = group.value(QStringLiteral("Resolution"), true).toBool();
    m_compression = std::clamp(settingSigned(group.value(QStringLiteral("Compression"), 6), 6), 0, 9);
}

void FileSaveOptionsPNG::StoreSettings()
{
    ISettings* store = saveOptionsStore();
    if (!store)
        return;
    SettingsGroupRW group(store, m_section + QStringLiteral("/PNG"));
    group.setValue(QStringLiteral("UsedAlpha"), (m_usedFeatures & 0x4) != 0);
    group.setValue(QStringLiteral("UsedProfile"), (m_usedFeatures & 0x8) != 0);
    group.setValue(QStringLiteral("Interlaced"), m_interlaced);
    group.setValue(QStringLiteral("Resolution"), m_resolution);
    group.setValue(QStringLiteral("Compression"), m_compression);
}

} // namespace Pelor::Document::FileFormat
