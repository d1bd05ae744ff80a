#pragma once

// Keeps the application's settings store (openApplicationSettings()'s
// file) as a case found it: the file's bytes, or its absence, are taken when
// the guard is made and put back when it goes, however the case ends (an
// assertion that fails returns from the case), so that what a case writes
// there never reaches a later case of the same program.

#include "app/PelorApplication.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <optional>

namespace Pelor::Test {

class ScopedSettingsStore {
public:
    ScopedSettingsStore() : path_(openApplicationSettings()->fileName())
    {
        QFile file(path_);
        if (file.exists() && file.open(QIODevice::ReadOnly))
            kept_ = file.readAll();
        QDir().mkpath(QFileInfo(path_).absolutePath());
    }
    ~ScopedSettingsStore()
    {
        if (!kept_) {
            QFile::remove(path_);
            return;
        }
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(*kept_);
    }
    ScopedSettingsStore(const ScopedSettingsStore&) = delete;
    ScopedSettingsStore& operator=(const ScopedSettingsStore&) = delete;

    const QString& path() const { return path_; }
    // The store's file holding `contents` (an INI file's text).
    bool write(const QByteArray& contents) const
    {
        QFile file(path_);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
    }

private:
    QString path_;
    std::optional<QByteArray> kept_;
};

} // namespace Pelor::Test
