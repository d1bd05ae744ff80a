#pragma once

// Silences the signals of a set of objects for as long as it lives. Objects
// whose signals were already blocked are left alone (so guards nest), and an
// object destroyed meanwhile is not touched when the guard ends.

#include <QList>
#include <QObject>
#include <QPointer>

#include <initializer_list>

namespace Pelor {

class SignalsBlocker {
public:
    SignalsBlocker(std::initializer_list<QObject*> objects);
    explicit SignalsBlocker(QObject* object);
    ~SignalsBlocker();
    SignalsBlocker(const SignalsBlocker&) = delete;
    SignalsBlocker& operator=(const SignalsBlocker&) = delete;

private:
    void block(QObject* object);

    QList<QPointer<QObject>> m_blocked;
};

} // namespace Pelor
