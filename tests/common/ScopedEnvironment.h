#pragma once

// Sets (or removes) an environment variable for a scope and gives it back
// its earlier value (or removes it again) when the scope ends, so that a case
// leaves the process environment to the next case as it found it.

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace Pelor::Test {

class ScopedEnvironment {
public:
    // Sets the variable to value; without a value, removes it.
    explicit ScopedEnvironment(const char* name, std::optional<QByteArray> value = std::nullopt) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            previous_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (previous_)
            qputenv(name_, *previous_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> previous_;
};

} // namespace Pelor::Test
