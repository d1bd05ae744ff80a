#pragma once

// The application object of the format tests that need the settings store
// or widgets: the product's application (a widget application, so that
// panels can be built offscreen), made once before the first case runs and
// kept for the program, whichever case or environment asks for an
// application first, and destroyed after the last case, so that its
// background start-up work (the TLS back end) has finished before the
// process exits. Also a helper that empties a settings group before a
// case.

#include "app/PelorApplication.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

namespace Pelor::Test {

class FormatApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { widgetApplication(); }
    void TearDown() override { delete qobject_cast<PelorApplication*>(QCoreApplication::instance()); }
};

// Call at static initialisation (from every file that uses it): it installs
// the maker and registers the environment once per program.
inline FormatApplicationEnvironment& formatApplicationEnvironment()
{
    static FormatApplicationEnvironment* const environment = [] {
        // The product's own name and arguments, as the program makes it.
        Detail::widgetApplicationMaker() = [](int&, char**) -> QApplication* { return new PelorApplication(); };
        return static_cast<FormatApplicationEnvironment*>(
            ::testing::AddGlobalTestEnvironment(new FormatApplicationEnvironment));
    }();
    return *environment;
}

// The product's application object (made on first use).
inline PelorApplication& formatApplication()
{
    formatApplicationEnvironment();
    return *static_cast<PelorApplication*>(&widgetApplication());
}

inline Pelor::SettingsGroupRW optionsGroup(const QString& path) { return formatApplication().settingsGroup(path); }

inline void clearOptionsGroup(const QString& section) { formatApplication().settingsGroup(QString()).remove(section); }

// Sets one value of the application's settings for a scope and gives the
// key back its earlier value (or removes it again) afterwards: the settings
// store is the program's, shared by every case.
class ScopedSetting {
public:
    ScopedSetting(const QString& group, const QString& key, const QVariant& value) : group_(group), key_(key)
    {
        Pelor::SettingsGroupRW settings = formatApplication().settingsGroup(group_);
        if (settings.contains(key_))
            previous_ = settings.value(key_);
        settings.setValue(key_, value);
    }
    ~ScopedSetting()
    {
        Pelor::SettingsGroupRW settings = formatApplication().settingsGroup(group_);
        if (previous_.isValid())
            settings.setValue(key_, previous_);
        else
            settings.remove(key_);
    }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    QString group_;
    QString key_;
    QVariant previous_;
};

} // namespace Pelor::Test
