#include "filter/window/BaseCallback.h"

#include "datastorage/planes/PlaneTransfer.h"
#include "filter/window/DataUtils.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace Pelor {

BaseCallback::BaseCallback(DataUtils* owner_, const uint8_t* buffer_, int width_, int height_,
                           const DataStorage::PixelFormat& format_)
    : owner(owner_)
    , buffer(buffer_)
    , width(width_)
    , height(height_)
    , format(format_)
{
}

BaseCallback::~BaseCallback() = default;

bool BaseCallback::connectReceiver(QObject* receiver)
{
    if (!receiver || receiver->metaObject()->indexOfSlot("OnShow()") < 0)
        return false;
    // The kind of call is chosen when Show() is emitted, on the emitting
    // thread: the receiver may have moved since, and a callback may be built
    // on one thread and used on another.
    QPointer<QObject> target(receiver);
    connect(this, &BaseCallback::Show, this, [target] {
        if (!target)
            return;
        const Qt::ConnectionType type =
            target->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
        QMetaObject::invokeMethod(target.data(), "OnShow", type);
    }, Qt::DirectConnection);
    return true;
}

void BaseCallback::ShowBuffer()
{
    if (!owner)
        return;
    const unsigned stride = unsigned(width) * unsigned(format.pixelSize());
    DataStorage::setData(owner->workingResult, IRect(0, 0, width, height), buffer, stride, format);
    emit Show();
}

} // namespace Pelor
