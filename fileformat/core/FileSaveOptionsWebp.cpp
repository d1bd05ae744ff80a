// The WebP save option set and its settings group "<section>/Webp".

#include "fileformat/core/FileSaveOptionsWebp.h"

#include "app/PelorApplication.h"

#include <QCoreApplication>

#include <algorithm>

namespace Pelor::Document::FileFormat {

FileSaveOptionsWebp::FileSaveOptionsWebp(FileFormatBase* format, int /*model*/, int /*depth*/,
                                         uint32_t capabilities, uint32_t lost, const QString& section,
                                         bool /*withPanel*/)
    : FileSaveOptionsBase(format, capabilities, lost, section)
{
    LoadSettings();
}

FileSaveOptionsWebp::~FileSaveOptionsWebp() { StoreSettings(); }

void FileSaveOptionsWebp::LoadSettings()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const SettingsGroupRW group = app->settingsGroup(m_section + QStringLiteral("/Webp"));
    SetUsedAlpha(true);
    SetUsedProfile(group.value(QStringLiteral("UsedProfile"), true).toBool());
    SetUsedExif(group.value(QStringLiteral("UsedExif"), true).toBool());
    m_lossless = group.value(QStringLiteral("Lostless"), false).toBool();
    m_quality = std::min(group.value(QStringLiteral("Quality"), 75u).toUInt(), 100u);
}

void FileSaveOptionsWebp::StoreSettings()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    SettingsGroupRW group = app->settingsGroup(m_section + QStringLiteral("/Webp"));
    group.setValue(QStringLiteral("UsedProfile"), (m_usedFeatures & 0x8) != 0);
    group.setValue(QStringLiteral("UsedExif"), (m_usedFeatures & 0x10) != 0);
    group.setValue(QStringLiteral("Quality"), m_quality);
    group.setValue(QStringLiteral("Lostless"), m_lossless);
}

} // namespace Pelor::Document::FileFormat
