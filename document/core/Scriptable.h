#pragma once

// The base of the document's shared objects: a QObject with an intrusive,
// atomic reference count (held through Pelor::SharedPtr) and a process-wide
// serial number. Copies get a new serial number and keep the object name;
// the QObject parent is not carried over, since a reference-counted object
// must not also be owned by a QObject parent.
//
// Every object can make its property panel (CreateUI) and write and read its
// parameters through a settings group; the base makes no panel and stores
// nothing.
//
// Threads that must not touch an object (the thumbnail worker) learn whether
// it still exists from its alive token: a shared flag that the destructor
// clears. The token is made on first request by the thread that owns the
// object.

#include "datastorage/core/RefCounted.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Pelor

namespace Pelor::Document {

class BaseAutomationUI;

class Scriptable : public QObject, public RefCounted<>, public Tagged {
    Q_OBJECT
public:
    using AliveToken = std::shared_ptr<const std::atomic<bool>>;

    Scriptable() = default;
    Scriptable(const Scriptable& other) : QObject(), RefCounted<>(other), Tagged(other)
    {
        setObjectName(other.objectName());
    }
    Scriptable& operator=(const Scriptable&) = delete;
    ~Scriptable() override;

    // A new object holding a copy of this one (with shared parts shared).
    virtual Scriptable* Clone() const = 0;
    // The property panel that edits this object for its owner (the layer
    // that holds a combiner, an effect or an adjustment); no parent, the
    // caller owns it. The base has none.
    virtual BaseAutomationUI* CreateUI(Scriptable* owner);
    // The parameters as keys of the group; the base writes and reads nothing.
    virtual void WriteParams(SettingsGroupRW& group) const;
    virtual void ReadParams(const SettingsGroupRO& group);

    // Drops one reference; the last one deletes the object. Out of line, so
    // that the deletion through the counted base is compiled in one place.
    void release() const noexcept;

    // True until the object is destroyed.
    AliveToken GetAliveToken() const;

private:
    mutable std::shared_ptr<std::atomic<bool>> m_alive;
};

} // namespace Pelor::Document
