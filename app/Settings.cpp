#include "app/Settings.h"

namespace Pelor {

template class TSettings<QSettings>;

void SettingsMap::clear()
{
    modified = true;
    map.clear();
}

void SettingsMap::setValue(const QString& key, const QVariant& value)
{
    modified = true;
    map.insert(key, value);
}

QVariant SettingsMap::value(const QString& key, const QVariant& defaultValue) const
{
    auto it = map.constFind(key);
    return it == map.constEnd() ? defaultValue : it.value();
}

void SettingsMap::remove(const QString& key)
{
    modified = true;
    if (key.isEmpty()) {
        map.clear();
        return;
    }
    // The key itself, then the keys below it: those beginning with key + "/"
    // form one contiguous run of the ordered map.
    map.remove(key);
    const QString below = key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/');
    auto it = map.lowerBound(below);
    while (it != map.end() && it.key().startsWith(below))
        it = map.erase(it);
}

bool SettingsMap::contains(const QString& key) const
{
    const bool keyIsGroup = key.endsWith(QLatin1Char('/'));
    for (auto it = map.lowerBound(key); it != map.constEnd() && it.key().startsWith(key); ++it) {
        const QString& k = it.key();
        if (k.size() == key.size() || keyIsGroup || k.at(key.size()) == QLatin1Char('/'))
            return true;
    }
    return false;
}

} // namespace Pelor
