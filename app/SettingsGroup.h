#pragma once

// Views of a settings store under a key prefix. A group turns relative keys
// into absolute ones ("Smooth" of the group "GradientData" is stored as
// "GradientData/Smooth"); groups nest; an array is a group whose elements are
// numbered sub-groups, element i (from 0) under "<path>/<i + 1>/", with its
// element count under "<path>/size". Readers receive the read-only classes.
// A group keeps a plain pointer to its store, which must outlive it.

#include "app/Settings.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace Pelor {

class SettingsGroupRO {
public:
    SettingsGroupRO(ISettings* store, const QString& path);
    // A sub-group: its path is the parent's full key of `key`, so a sub-group
    // of an array element lies inside that element.
    SettingsGroupRO(const SettingsGroupRO& parent, const QString& key);
    SettingsGroupRO(const SettingsGroupRO&) = default;
    SettingsGroupRO& operator=(const SettingsGroupRO&) = default;
    virtual ~SettingsGroupRO() = default;

    virtual bool isWritable() const;

    // The text with every leading and trailing "/" removed.
    static QString trimPath(const QString& path);
    // trimPath of the text followed by "/", or empty when that is empty.
    static QString toPrefix(const QString& path);
    // The keys beginning with the prefix (compared without regard to case),
    // with the prefix cut off, in list order; all keys for an empty prefix.
    static QStringList keysUnder(const QStringList& keys, const QString& prefix);

    // The group's prefix; in an array with an element selected, followed by the
    // element's number (from 1) and "/".
    QString prefix() const;
    QString fullKey(const QString& key) const;
    QString path() const { return m_path; }

    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    bool contains(const QString& key) const;
    bool exists() const;
    QStringList allKeys() const;
    QStringList childKeys() const;
    QStringList childGroups() const;

    ISettings* store() const { return m_store; }

protected:
    void selectArrayIndex(int i);

    ISettings* m_store = nullptr;
    QString m_path;
    QString m_prefix;
    int m_arrayIndex = 0;  // selected element + 1; 0 when none is selected
    int m_countedSize = 0; // highest selected element + 1
    int m_size = 0;
    bool m_arrayMode = false;
    bool m_autoSize = false;
};

class SettingsGroupRW : public SettingsGroupRO {
public:
    SettingsGroupRW(ISettings* store, const QString& path);
    SettingsGroupRW(const SettingsGroupRO& parent, const QString& key);

    bool isWritable() const override;

    void setValue(const QString& key, const QVariant& value);
    // What this removes depends on the store (a key and the keys below it).
    void remove(const QString& key);
};

class SettingsArrayRO : public SettingsGroupRO {
public:
    // The element count is read once, from "<path>/size" (0 when absent or not
    // a number).
    SettingsArrayRO(const SettingsGroupRO& parent, const QString& key);

    int size() const { return m_size; }
    // Selects element i (from 0) for the following accesses.
    void setArrayIndex(int i) { selectArrayIndex(i); }
};

class SettingsArrayRW : public SettingsGroupRW {
public:
    // With size >= 0 writes "<path>/size" at once and never again; with size < 0
    // removes it and counts: the destructor writes the highest selected element
    // + 1 (0 when none was selected).
    SettingsArrayRW(const SettingsGroupRO& parent, const QString& key, int size);
    ~SettingsArrayRW() override;
    SettingsArrayRW(const SettingsArrayRW&) = delete;
    SettingsArrayRW& operator=(const SettingsArrayRW&) = delete;

    int size() const { return m_size; }
    void setArrayIndex(int i) { selectArrayIndex(i); }
};

} // namespace Pelor
