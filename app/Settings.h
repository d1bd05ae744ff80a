#pragma once

// The one key/value store interface behind every setting of the system, and
// its adaptors: over a QSettings object and over a sorted map in memory. Keys
// are "/"-separated texts; values are QVariants. Code reaches a store through
// the settings groups and arrays of SettingsGroup.h.

#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Pelor {

class ISettings {
public:
    virtual ~ISettings() = default;
    virtual void clear() = 0;
    virtual void sync() = 0;
    // 0 when the store is in order, else an error code.
    virtual int status() const = 0;
    virtual bool isWritable() const = 0;
    virtual QString group() const = 0;
    virtual bool hasKeys() const = 0;
    virtual QStringList allKeys() const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;

    // Set by every change (clear, setValue, remove), cleared by a sync.
    bool isModified() const { return modified; }

protected:
    bool modified = false;
};

// Forwards every operation to a settings object of Qt's interface (QSettings),
// which it does not own and which must outlive it.
template <class S>
class TSettings : public ISettings {
public:
    explicit TSettings(S* settings) : s(settings) {}
    ~TSettings() override {}

    void clear() override
    {
        modified = true;
        s->clear();
    }
    void sync() override
    {
        s->sync();
        modified = false;
    }
    int status() const override { return int(s->status()); }
    bool isWritable() const override { return s->isWritable(); }
    QString group() const override { return s->group(); }
    bool hasKeys() const override { return !s->allKeys().isEmpty(); }
    QStringList allKeys() const override { return s->allKeys(); }
    void setValue(const QString& key, const QVariant& value) override
    {
        modified = true;
        s->setValue(key, value);
    }
    QVariant value(const QString& key, const QVariant& defaultValue) const override
    {
        return s->value(key, defaultValue);
    }
    void remove(const QString& key) override
    {
        modified = true;
        s->remove(key);
    }
    bool contains(const QString& key) const override { return s->contains(key); }

private:
    S* s;
};

extern template class TSettings<QSettings>;

// A store held in memory: a map ordered by plain QString comparison (so "B"
// sorts before "a"). Keys are stored unchanged.
class SettingsMap : public ISettings {
public:
    SettingsMap() = default;

    void clear() override;
    // Nothing to make permanent; the modified flag stays as it is.
    void sync() override {}
    int status() const override { return 0; }
    bool isWritable() const override { return true; }
    QString group() const override { return QString(); }
    bool hasKeys() const override { return !map.isEmpty(); }
    QStringList allKeys() const override { return map.keys(); }
    void setValue(const QString& key, const QVariant& value) override;
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const override;
    // Removes the key and every key below it ("Size" and "Size/width", but not
    // "SizeX"); an empty key empties the store.
    void remove(const QString& key) override;
    // True for a stored key and for a group with keys below it ("Colors" or
    // "Colors/" when "Colors/Fore" is stored), not for a mere text prefix.
    bool contains(const QString& key) const override;

protected:
    QMap<QString, QVariant> map;
};

} // namespace Pelor
