#include "app/SettingsGroup.h"

#include <algorithm>

namespace Pelor {

namespace {

const QString kSizeKey = QStringLiteral("size");

} // namespace

QString SettingsGroupRO::trimPath(const QString& path)
{
    int b = 0, e = path.size();
    while (b < e && path.at(b) == QLatin1Char('/'))
        ++b;
    while (e > b && path.at(e - 1) == QLatin1Char('/'))
        --e;
    return path.mid(b, e - b);
}

QString SettingsGroupRO::toPrefix(const QString& path)
{
    QString p = trimPath(path);
    return p.isEmpty() ? p : p + QLatin1Char('/');
}

QStringList SettingsGroupRO::keysUnder(const QStringList& keys, const QString& prefix)
{
    if (prefix.isEmpty())
        return keys;
    QStringList out;
    for (const QString& k : keys)
        if (k.startsWith(prefix, Qt::CaseInsensitive))
            out.append(k.mid(prefix.size()));
    return out;
}

SettingsGroupRO::SettingsGroupRO(ISettings* store, const QString& path)
    : m_store(store)
    , m_path(trimPath(path))
    , m_prefix(toPrefix(path))
{
}

SettingsGroupRO::SettingsGroupRO(const SettingsGroupRO& parent, const QString& key)
    : SettingsGroupRO(parent.m_store, parent.fullKey(key))
{
}

bool SettingsGroupRO::isWritable() const
{
    return false;
}

QString SettingsGroupRO::prefix() const
{
    if (m_arrayMode && m_arrayIndex > 0)
        return m_prefix + QString::number(m_arrayIndex) + QLatin1Char('/');
    return m_prefix;
}

QString SettingsGroupRO::fullKey(const QString& key) const
{
    return prefix() + trimPath(key);
}

QVariant SettingsGroupRO::value(const QString& key, const QVariant& defaultValue) const
{
    return m_store->value(fullKey(key), defaultValue);
}

bool SettingsGroupRO::contains(const QString& key) const
{
    return m_store->contains(fullKey(key));
}

bool SettingsGroupRO::exists() const
{
    return m_store->contains(prefix());
}

QStringList SettingsGroupRO::allKeys() const
{
    return keysUnder(m_store->allKeys(), prefix());
}

QStringList SettingsGroupRO::childKeys() const
{
    QStringList out;
    for (const QString& k : allKeys())
        if (!k.contains(QLatin1Char('/')))
            out.append(k);
    return out;
}

QStringList SettingsGroupRO::childGroups() const
{
    QStringList out;
    for (const QString& k : allKeys()) {
        int slash = k.indexOf(QLatin1Char('/'));
        if (slash >= 1) {
            QString name = k.left(slash);
            if (!out.contains(name))
                out.append(name);
        }
    }
    return out;
}

void SettingsGroupRO::selectArrayIndex(int i)
{
    m_arrayIndex = i + 1;
    m_countedSize = std::max(m_countedSize, i + 1);
}

SettingsGroupRW::SettingsGroupRW(ISettings* store, const QString& path)
    : SettingsGroupRO(store, path)
{
}

SettingsGroupRW::SettingsGroupRW(const SettingsGroupRO& parent, const QString& key)
    : SettingsGroupRO(parent, key)
{
}

bool SettingsGroupRW::isWritable() const
{
    return m_store->isWritable();
}

void SettingsGroupRW::setValue(const QString& key, const QVariant& value)
{
    m_store->setValue(fullKey(key), value);
}

void SettingsGroupRW::remove(const QString& key)
{
    m_store->remove(fullKey(key));
}

SettingsArrayRO::SettingsArrayRO(const SettingsGroupRO& parent, const QString& key)
    : SettingsGroupRO(parent, key)
{
    m_arrayMode = true;
    m_size = m_store->value(fullKey(kSizeKey), QVariant()).toInt();
}

SettingsArrayRW::SettingsArrayRW(const SettingsGroupRO& parent, const QString& key, int size)
    : SettingsGroupRW(parent, key)
{
    m_arrayMode = true;
    if (size >= 0) {
        m_size = size;
        m_store->setValue(fullKey(kSizeKey), QVariant(size));
    } else {
        m_autoSize = true;
        m_store->remove(fullKey(kSizeKey));
    }
}

SettingsArrayRW::~SettingsArrayRW()
{
    if (m_autoSize) {
        m_arrayIndex = 0;
        m_store->setValue(fullKey(kSizeKey), QVariant(m_countedSize));
    }
}

} // namespace Pelor
