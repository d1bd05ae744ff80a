// The JPEG save option set and its settings group "<section>/Jpeg".

#include "fileformat/core/FileSaveOptionsJpeg.h"

#include "app/PelorApplication.h"

#include <QCoreApplication>

#include <algorithm>

namespace Pelor::Document::FileFormat {

FileSaveOptionsJpeg::FileSaveOptionsJpeg(FileFormatBase* format, int model, int /*depth*/, uint32_t capabilities,
                                         uint32_t lost, const QString& section, bool /*withPanel*/)
    : FileSaveOptionsBase(format, capabilities, lost, section)
{
    LoadSettings();
    m_colorSpace = model == 1 ? 1 : model == 3 ? 4 : 2;
}

FileSaveOptionsJpeg::~FileSaveOptionsJpeg() { StoreSettings(); }

void FileSaveOptionsJpeg::LoadSettings()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const SettingsGroupRW group = app->settingsGroup(m_section + QStringLiteral("/Jpeg"));
    SetUsedAlpha(false);
    SetUsedProfile(group.value(QStringLiteral("UsedProfile"), true).toBool());
    SetUsedExif(group.value(QStringLiteral("UsedExif"), true).toBool());
    m_quality = std::min(group.value(QStringLiteral("Quality"), 90u).toUInt(), 100u);
}

void FileSaveOptionsJpeg::StoreSettings()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    SettingsGroupRW group = app->settingsGroup(m_section + QStringLiteral("/Jpeg"));
    group.setValue(QStringLiteral("UsedProfile"), (m_usedFeatures & 0x8) != 0);
    group.setValue(QStringLiteral("UsedExif"), (m_usedFeatures & 0x10) != 0);
    group.setValue(QStringLiteral("Quality"), m_quality);
}

} // namespace Pelor::Document::FileFormat
