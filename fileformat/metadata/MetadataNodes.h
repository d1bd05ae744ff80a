#pragma once

// The metadata node tree of the formats: containers (named, with attributes,
// child data nodes and child containers) and data nodes (named, with
// attributes and a list of values). Nodes live on the heap behind
// std::shared_ptr; adding a node to a parent shares it.
//
// Edge rules:
//  - Lookups never fail: a missing child (by name, index, path or attribute)
//    is answered with a new empty node that is not attached to the parent.
//  - Names and attribute keys compare byte for byte (case matters).
//  - AddContainer / AddData replace the first child of the same name, which
//    moves that name to the end of the order. A list of more than a few
//    children keeps an index of where each name sits, so adding a new name
//    and looking one up cost a hash look-up, not a scan of the list; a
//    replacement still moves the children after the replaced one. Outside
//    code may read the lists and append to them (the index takes appended
//    children in at the next call); anything else goes through these calls
//    or the filler below.
//  - Empty means no attributes and no values / children; a name does not
//    count.

#include "app/WorkCounter.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace Pelor::Document::FileFormat {

// The children that the containers' look-ups by name, replacements and name
// indexes looked at or moved, a hash look-up counting one: what stays
// linear in the children however many a file gives (WorkCounter.h).
extern WorkCounter metadataNodeWork;

class DataNode {
public:
    using ptr = std::shared_ptr<DataNode>;

    DataNode() = default;
    explicit DataNode(const QByteArray& name) : m_name(name) {}

    // A new node with the name and exactly one value.
    static ptr Create(const QByteArray& name, const QVariant& value);

    void SetAttribute(const QByteArray& key, const QVariant& value) { m_attributes.insert(key, value); }
    QVariant Attribute(const QByteArray& key) const { return m_attributes.value(key); }

    // Replaces every value by this one.
    void SetValue(const QVariant& value);
    void AddValue(const QVariant& value) { m_values.push_back(value); }
    // Invalid when the index is negative or past the end.
    QVariant Value(int index) const;

    // Typed views of one value; 0 or empty past the end. A byte-array value
    // read as text is UTF-8 up to its first zero byte.
    int IntValue(int index) const;
    QString StringValue(int index) const;
    QByteArray ByteArrayValue(int index) const;

    bool IsEmpty() const { return m_attributes.isEmpty() && m_values.empty(); }

    QMap<QByteArray, QVariant> m_attributes;
    QByteArray m_name;
    std::vector<QVariant> m_values;
};

// Where each name's child sits in one list of children, over the list's
// first `covered` entries; `active` once the list was long enough to need it.
struct NodeNameIndex {
    QHash<QByteArray, size_t> at;
    size_t covered = 0;
    bool active = false;
};

class ContainerNode {
public:
    using ptr = std::shared_ptr<ContainerNode>;

    ContainerNode() = default;
    explicit ContainerNode(const QByteArray& name) : m_name(name) {}

    static ptr Create() { return std::make_shared<ContainerNode>(); }
    static ptr Create(const QByteArray& name) { return std::make_shared<ContainerNode>(name); }

    void SetAttribute(const QByteArray& key, const QVariant& value) { m_attributes.insert(key, value); }
    QVariant Attribute(const QByteArray& key) const { return m_attributes.value(key); }
    bool IsEmpty() const { return m_attributes.isEmpty() && m_data.empty() && m_containers.empty(); }

    // Replace the first child of the same name (if any), then append.
    void AddContainer(const ptr& child);
    void AddData(const DataNode::ptr& child);

    ptr Container(const QByteArray& name) const;
    ptr Container(int index) const;
    // Descends along a "/"-separated path; leading slashes of each step are
    // skipped, so "a//b" finds b below a; a trailing slash asks for a child
    // with an empty name.
    ptr ContainerByPath(const QByteArray& path) const;
    DataNode::ptr Data(const QByteArray& name) const;
    DataNode::ptr Data(int index) const;
    // The first data child whose attribute `key` equals `value`.
    DataNode::ptr FindData(const QByteArray& key, const QVariant& value) const;

    QMap<QByteArray, QVariant> m_attributes;
    QByteArray m_name;
    std::vector<DataNode::ptr> m_data;
    std::vector<ptr> m_containers;

private:
    friend class ContainerFiller;
    NodeNameIndex m_dataIndex;
    NodeNameIndex m_containerIndex;
};

// Fills one container from outside data in linear time, leaving the children
// that AddData and AddContainer called in the same order would leave: a name
// met again drops its earlier node and the new one goes last. (Each of those
// calls moves the children after a replaced one, so a reader replacing many
// children of a file would take time quadratic in their number.) The filler
// works on the container's own name index. The container is complete when
// the filler goes, also when a reader's exception ends the filling.
class ContainerFiller {
public:
    explicit ContainerFiller(ContainerNode& node);
    ~ContainerFiller();
    ContainerFiller(const ContainerFiller&) = delete;
    ContainerFiller& operator=(const ContainerFiller&) = delete;

    void AddData(const DataNode::ptr& child);
    void AddContainer(const ContainerNode::ptr& child);
    // Every child of `from`, data first, each in its order.
    void Take(const ContainerNode& from);

private:
    ContainerNode& node_;
    bool dropped_ = false;
};

} // namespace Pelor::Document::FileFormat
