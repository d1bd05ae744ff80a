// Building PDF values.

#include "fileformat/pdf/PdfObjects.h"

namespace Pelor::Document::FileFormat::PDF {

// The scalar factories start from a default object, set its kind and then the union member that
// goes with it. No shared data is attached, so as<T>() gives null for them and a copy of a scalar
// is independent of the first.
Object Object::Boolean(bool value)
{
    Object o;
    o.kind = ObjectKind::Boolean;
    // Assigning makes boolean the union's active member in place of real, which the default object
    // starts with; readers must pick the member by kind.
    o.boolean = value;
    return o;
}

Object Object::Integer(int32_t value)
{
    Object o;
    o.kind = ObjectKind::Integer;
    o.integer = value;
    return o;
}

Object Object::Real(double value)
{
    Object o;
    o.kind = ObjectKind::Real;
    o.real = value;
    return o;
}

Object Object::String(const QByteArray& bytes)
{
    return Object(ObjectKind::String, std::make_shared<StringData>(bytes));
}

Object Object::TextString(const QString& text)
{
    return Object(ObjectKind::TextString, std::make_shared<WStringData>(text));
}

Object Object::Name(const QByteArray& name) { return Object(ObjectKind::Name, std::make_shared<NameData>(name)); }

// The entries are copied into new data, so later changes to the caller's map do not reach the
// object. Called without arguments, it gives an empty dictionary to fill through entries().
Object Object::Dictionary(const Entries& entries)
{
    auto data = std::make_shared<DictionaryData>();
    data->entries = entries;
    return Object(ObjectKind::Dictionary, std::move(data));
}

// The target is held as a plain pointer: it must stay at its address for as long as the reference
// may be followed.
Object Object::Reference(int32_t number, Object* target)
{
    return Object(ObjectKind::Reference, std::make_shared<ReferenceData>(number, target));
}

// Although const, this gives write access to shared data: a change made through the pointer shows
// in all copies of the object.
Entries* Object::entries() const
{
    if (kind == ObjectKind::Dictionary)
        if (auto* d = as<DictionaryData>())
            return &d->entries;
    if (kind == ObjectKind::Stream)
        if (auto* s = as<StreamData>())
            return &s->entries;
    return nullptr;
}

Object MakeArray(const std::list<Object>& items)
{
    auto data = std::make_shared<ArrayData>();
    data->items = items;
    return Object(ObjectKind::Array, std::move(data));
}

Object MakeStream(const Entries& entries, const DataStorage::PixelPlane& plane)
{
    auto data = std::make_shared<StreamData>();
    data->entries = entries;
    // The type assigned selects the payload's alternative. No Length entry is added here.
    data->payload = plane;
    return Object(ObjectKind::Stream, std::move(data));
}

Object MakeStream(const Entries& entries, const QByteArray& bytes)
{
    auto data = std::make_shared<StreamData>();
    data->entries = entries;
    data->payload = bytes;
    return Object(ObjectKind::Stream, std::move(data));
}

} // namespace Pelor::Document::FileFormat::PDF
