#pragma once

// The application object of the save option tests (a widget application,
// so that panels can be built offscreen) and a helper that empties a
// settings group before a case.

#include "app/PelorApplication.h"

#include <gtest/gtest.h>

#include <memory>

namespace Pelor::Test {

class SaveOptionsApplication : public ::testing::Environment {
public:
    void SetUp() override { app = std::make_unique<PelorApplication>(); }
    void TearDown() override { app.reset(); }
    std::unique_ptr<PelorApplication> app;
};

inline SaveOptionsApplication& saveOptionsEnvironment()
{
    static SaveOptionsApplication* const environment =
        static_cast<SaveOptionsApplication*>(::testing::AddGlobalTestEnvironment(new SaveOptionsApplication));
    return *environment;
}

inline Pelor::SettingsGroupRW optionsGroup(const QString& path)
{
    return saveOptionsEnvironment().app->settingsGroup(path);
}

inline void clearOptionsGroup(const QString& section)
{
    saveOptionsEnvironment().app->settingsGroup(QString()).remove(section);
}

} // namespace Pelor::Test
