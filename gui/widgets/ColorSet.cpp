/*
 * Keeps one shared object alive through its holders: a static weak pointer finds it, and the last
 * shared pointer to go destroys it. The constructor sets defaults and then loads the stored
 * colours over them; the destructor saves. Between the two, the setters change the members and
 * emit signals, and nothing is written to the settings.
 */
#include "gui/widgets/ColorSet.h"

#include "gui/widgets/WidgetSettings.h"

#include <QColor>

namespace Pelor::GUI {

using Pelor::DataStorage::ColorExchange;

namespace ColorSetFile {
namespace {

bool settingsGroup(Pelor::SettingsGroupRW& out)
{
    return widgetSettingsGroup(QStringLiteral("Components/SharedColorSet"), out);
}

// Weak on purpose: a shared pointer here would itself be a holder, and the set would not be
// destroyed, and so saved, when its users let go.
std::weak_ptr<ColorSet>& sharedSet()
{
    static std::weak_ptr<ColorSet> set;
    return set;
}

uint32_t argbOf(const ColorExchange& color)
{
    return uint32_t(color.toQColor().rgba());
}

} // namespace
} // namespace ColorSetFile

std::shared_ptr<ColorSet> ColorSet::instance()
{
    std::shared_ptr<ColorSet> set = ColorSetFile::sharedSet().lock();
    if (!set) {
        // The constructor is private, which rules out std::make_shared.
        set.reset(new ColorSet);
        ColorSetFile::sharedSet() = set;
    }
    return set;
}

ColorSet::ColorSet()
    : m_foreground(ColorExchange::fromQColor(Qt::black)), m_background(ColorExchange::fromQColor(Qt::white)),
      m_customColors(kCustomCount)
{
    qRegisterMetaType<ColorExchange>();
    // Unused entries keep this black, since load() reads a colour only for entries in use.
    for (CustomColor& entry : m_customColors)
        entry.color = ColorExchange::fromQColor(Qt::black);
    load();
}

ColorSet::~ColorSet()
{
    save();
}

void ColorSet::load()
{
    Pelor::SettingsGroupRW group(nullptr, QString());
    // Without a settings group the defaults from the constructor stay in place.
    if (!ColorSetFile::settingsGroup(group))
        return;
    m_foreground = DataStorage::loadColor(group, "ForegroundColor", ColorExchange::fromQColor(Qt::black));
    m_background = DataStorage::loadColor(group, "BackgroundColor", ColorExchange::fromQColor(Qt::white));
    const Pelor::SettingsGroupRO custom(group, QStringLiteral("customColors"));
    // Keys count from 1 and the vector from 0: "7/name" belongs to entry 6.
    for (int n = 1; n <= kCustomCount; ++n) {
        CustomColor& entry = m_customColors[size_t(n - 1)];
        bool ok = false;
        const qulonglong drawed = custom.value(QString::number(n) + QStringLiteral("/drawed"), 0).toULongLong(&ok);
        // A damaged value (not a number, beyond 32 bits) leaves the entry unused.
        entry.drawed = ok && drawed <= 0xFFFFFFFFull ? uint32_t(drawed) : 0;
        if (!entry.inUse())
            continue;
        entry.name = custom.value(QString::number(n) + QStringLiteral("/name")).toString();
        entry.color = DataStorage::loadColor(custom, QString::number(n).toUtf8().constData(),
                                             ColorExchange::fromQColor(Qt::transparent));
    }
}

void ColorSet::save() const
{
    Pelor::SettingsGroupRW group(nullptr, QString());
    if (!ColorSetFile::settingsGroup(group))
        return;
    DataStorage::saveColor(group, "ForegroundColor", m_foreground);
    DataStorage::saveColor(group, "BackgroundColor", m_background);
    // Clears the old group first; otherwise the name and colour of an entry that is no longer used
    // would stay in the settings.
    group.remove(QStringLiteral("customColors"));
    Pelor::SettingsGroupRW custom(group, QStringLiteral("customColors"));
    for (int n = 1; n <= kCustomCount; ++n) {
        const CustomColor& entry = m_customColors[size_t(n - 1)];
        if (entry.inUse()) {
            DataStorage::saveColor(custom, QString::number(n).toUtf8().constData(), entry.color);
            custom.setValue(QString::number(n) + QStringLiteral("/name"), entry.name);
        }
        // Written for unused entries too; load() reads this value first to decide whether to read
        // the rest.
        custom.setValue(QString::number(n) + QStringLiteral("/drawed"), entry.drawed);
    }
}

// The changed signal is sent only for a different colour, the installed signal on every call. The
// member is updated before either, so slots already read the new colour.
void ColorSet::setForegroundColor(ColorExchange color)
{
    if (!color.isEqual(m_foreground, true)) {
        m_foreground = color;
        emit foregroundChanged(color);
    }
    emit foregroundInstalled(color);
}

void ColorSet::setBackgroundColor(ColorExchange color)
{
    if (!color.isEqual(m_background, true)) {
        m_background = color;
        emit backgroundChanged(color);
    }
    emit backgroundInstalled(color);
}

// Ignores an index out of range. A fully transparent colour frees the entry: going from alpha 255
// to 0 sets drawed to 0 but keeps the name and the old colour.
void ColorSet::setCustomColor(int index, ColorExchange color)
{
    if (index < 0 || index >= int(m_customColors.size()))
        return;
    CustomColor& entry = m_customColors[size_t(index)];
    const uint32_t v = ColorSetFile::argbOf(color);
    const bool transparent = (v >> 24) == 0;
    if ((v >> 24) != (entry.drawed >> 24)) {
        if (transparent) {
            entry.drawed = 0;
            emit customChanged(index);
            return;
        }
    } else if (transparent || color.isEqual(entry.color, true)) {
        return;
    }
    entry.drawed = v;
    entry.color = color;
    emit customChanged(index);
}

} // namespace Pelor::GUI
