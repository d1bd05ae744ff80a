#pragma once

// The values a PDF file is built from: booleans, integers, reals, byte
// strings, text strings, names, arrays, dictionaries, streams and indirect
// references. An Object is a kind, a scalar and shared data: copying an
// object shares its data, so a dictionary put into two containers is one
// dictionary. How each kind is written is PDF::DocumentWriter's (see
// PdfDocumentWriter.h).
//
// Dictionaries and stream entries are ordered by the bytes of their keys,
// so every dictionary of a file lists its keys in byte order. A reference
// names an object the writer keeps (it does not own it); the stream
// writer follows a Length reference to put the measured length there.

#include "datastorage/planes/PixelPlane.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <variant>

namespace Pelor::Document::FileFormat::PDF {

enum class ObjectKind : int32_t {
    None = 0,
    Boolean = 1,
    Integer = 2,
    Real = 3,
    String = 4,
    TextString = 5,
    Name = 6,
    Array = 7,
    Dictionary = 8,
    Stream = 9,
    Reference = 10,
};

class ObjectData {
public:
    virtual ~ObjectData() = default;
};

class Object;

using Entries = std::map<QByteArray, Object>;

class Object {
public:
    Object() = default;
    Object(ObjectKind kind, std::shared_ptr<ObjectData> data) : kind(kind), data(std::move(data)) {}

    static Object Boolean(bool value);
    static Object Integer(int32_t value);
    static Object Real(double value);
    static Object String(const QByteArray& bytes);
    static Object TextString(const QString& text);
    static Object Name(const QByteArray& name);
    static Object Dictionary(const Entries& entries = {});
    static Object Reference(int32_t number, Object* target);

    // The entries of a dictionary or stream; null for other kinds.
    Entries* entries() const;
    template <class T>
    T* as() const
    {
        return dynamic_cast<T*>(data.get());
    }

    ObjectKind kind = ObjectKind::None;
    union {
        bool boolean;
        int32_t integer;
        double real = 0;
    };
    std::shared_ptr<ObjectData> data;
};

class StringData : public ObjectData {
public:
    explicit StringData(QByteArray b) : bytes(std::move(b)) {}
    QByteArray bytes;
};

class WStringData : public ObjectData {
public:
    explicit WStringData(QString t) : text(std::move(t)) {}
    QString text;
};

class NameData : public ObjectData {
public:
    explicit NameData(QByteArray n) : name(std::move(n)) {}
    // Without the slash.
    QByteArray name;
};

class ArrayData : public ObjectData {
public:
    std::list<Object> items;
};

class DictionaryData : public ObjectData {
public:
    Entries entries;
};

class StreamData : public ObjectData {
public:
    Entries entries;
    // Nothing (an empty stream), a plane (its colour channels become the
    // samples) or bytes (written unchanged).
    std::variant<std::monostate, DataStorage::PixelPlane, QByteArray> payload;
};

class ReferenceData : public ObjectData {
public:
    ReferenceData(int32_t n, Object* t) : number(n), target(t) {}
    int32_t number;
    Object* target;
};

// An array of copies of the objects.
Object MakeArray(const std::list<Object>& items);
// A stream of a copy of the entries, with the plane (sharing its channels)
// or the bytes as payload.
Object MakeStream(const Entries& entries, const DataStorage::PixelPlane& plane);
Object MakeStream(const Entries& entries, const QByteArray& bytes);

} // namespace Pelor::Document::FileFormat::PDF
