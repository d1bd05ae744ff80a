#pragma once

// The base of the document's shared objects: a QObject with an intrusive,
// atomic reference count (held through Pelor::SharedPtr) and a process-wide
// serial number. Copies get a new serial number and keep the object name;
// the QObject parent is not carried over, since a reference-counted object
// must not also be owned by a QObject parent.

#include "datastorage/core/RefCounted.h"

#include <QObject>

namespace Pelor::Document {

class Scriptable : public QObject, public RefCounted<>, public Tagged {
    Q_OBJECT
public:
    Scriptable() = default;
    Scriptable(const Scriptable& other) : QObject(), RefCounted<>(other), Tagged(other)
    {
        setObjectName(other.objectName());
    }
    Scriptable& operator=(const Scriptable&) = delete;
    ~Scriptable() override = default;

    // A new object holding a copy of this one (with shared parts shared).
    virtual Scriptable* Clone() const = 0;

    // Drops one reference; the last one deletes the object. Out of line, so
    // that the deletion through the counted base is compiled in one place.
    void release() const noexcept;
};

} // namespace Pelor::Document
