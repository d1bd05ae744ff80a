#pragma once

// How a painting filter shows intermediate pictures while it works. A filter
// that is given a live receiver builds one callback on its stack for the
// length of one call; ShowBuffer writes the filter's work buffer into the
// owner's working result and emits Show(), which reaches the receiver's
// OnShow() slot. When the receiver lives on another thread than the one that
// emits, the call is blocking, so the filter waits until the picture has been
// taken; on the receiver's own thread the slot is called directly (a blocking
// call there would never return). The choice is made at every emission.

#include "datastorage/planes/PixelFormat.h"

#include <QObject>

#include <cstdint>

namespace Pelor {

class DataUtils;

class BaseCallback : public QObject {
    Q_OBJECT
public:
    BaseCallback(DataUtils* owner, const uint8_t* buffer, int width, int height,
                 const DataStorage::PixelFormat& format);
    ~BaseCallback() override;

    // Connects Show() to the receiver's OnShow() slot; a null receiver, or one
    // without that slot, leaves the callback unconnected (false).
    bool connectReceiver(QObject* receiver);

    // Without an owner nothing happens. Otherwise the whole buffer (rows of
    // width x pixel size bytes) goes into the owner's working result and
    // Show() is emitted.
    void ShowBuffer();

    DataUtils* owner;
    const uint8_t* buffer;
    int width;
    int height;
    DataStorage::PixelFormat format;

signals:
    void Show();
};

} // namespace Pelor
