/*
 * Blocks signals through block(), which records the objects it silenced itself; the destructor
 * unblocks only those.
 */
#include "app/SignalsBlocker.h"

namespace Pelor {

SignalsBlocker::SignalsBlocker(std::initializer_list<QObject*> objects)
{
    for (QObject* o : objects)
        block(o);
}

SignalsBlocker::SignalsBlocker(QObject* object)
{
    block(object);
}

void SignalsBlocker::block(QObject* object)
{
    // An object listed twice is recorded once, as its signals are blocked by then.
    if (!object || object->signalsBlocked())
        return;
    m_blocked.append(QPointer<QObject>(object));
    object->blockSignals(true);
}

SignalsBlocker::~SignalsBlocker()
{
    for (const QPointer<QObject>& o : m_blocked)
        if (o)
            o->blockSignals(false);
}

} // namespace Pelor
