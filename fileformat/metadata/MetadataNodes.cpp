// The metadata node tree: lookups that answer missing children with empty
// unattached nodes, and adding that keeps names unique per kind.

#include "fileformat/metadata/MetadataNodes.h"

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace {

template <class Ptr>
void nodeReplaceOrAppend(std::vector<Ptr>& children, const Ptr& child)
{
    if (!child)
        return;
    auto same = std::find_if(children.begin(), children.end(),
                             [&](const Ptr& c) { return c && c->m_name == child->m_name; });
    if (same != children.end())
        children.erase(same);
    children.push_back(child);
}

template <class Ptr>
Ptr nodeFindByName(const std::vector<Ptr>& children, const QByteArray& name)
{
    for (const Ptr& c : children)
        if (c && c->m_name == name)
            return c;
    return nullptr;
}

} // namespace

DataNode::ptr DataNode::Create(const QByteArray& name, const QVariant& value)
{
    auto node = std::make_shared<DataNode>(name);
    node->m_values.push_back(value);
    return node;
}

void DataNode::SetValue(const QVariant& value)
{
    m_values.clear();
    m_values.push_back(value);
}

QVariant DataNode::Value(int index) const
{
    if (index < 0 || size_t(index) >= m_values.size())
        return QVariant();
    return m_values[size_t(index)];
}

int DataNode::IntValue(int index) const { return Value(index).toInt(); }

QString DataNode::StringValue(int index) const
{
    const QVariant v = Value(index);
    if (v.type() == QVariant::ByteArray) {
        const QByteArray bytes = v.toByteArray();
        const int end = bytes.indexOf('\0');
        return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
    }
    return v.toString();
}

QByteArray DataNode::ByteArrayValue(int index) const { return Value(index).toByteArray(); }

void ContainerNode::AddContainer(const ptr& child) { nodeReplaceOrAppend(m_containers, child); }

void ContainerNode::AddData(const DataNode::ptr& child) { nodeReplaceOrAppend(m_data, child); }

ContainerNode::ptr ContainerNode::Container(const QByteArray& name) const
{
    ptr found = nodeFindByName(m_containers, name);
    return found ? found : Create();
}

ContainerNode::ptr ContainerNode::Container(int index) const
{
    if (index < 0 || size_t(index) >= m_containers.size() || !m_containers[size_t(index)])
        return Create();
    return m_containers[size_t(index)];
}

ContainerNode::ptr ContainerNode::ContainerByPath(const QByteArray& path) const
{
    // Iterative form of the descent: skip the leading slashes of each step,
    // look up the segment up to the next slash, go on with the rest.
    const ContainerNode* node = this;
    ptr current;
    int pos = 0;
    for (;;) {
        while (pos < path.size() && path[pos] == '/')
            ++pos;
        const int slash = path.indexOf('/', pos);
        const QByteArray segment = path.mid(pos, slash < 0 ? -1 : slash - pos);
        current = node->Container(segment);
        if (slash < 0)
            return current;
        node = current.get();
        pos = slash + 1;
    }
}

DataNode::ptr ContainerNode::Data(const QByteArray& name) const
{
    DataNode::ptr found = nodeFindByName(m_data, name);
    return found ? found : std::make_shared<DataNode>();
}

DataNode::ptr ContainerNode::Data(int index) const
{
    if (index < 0 || size_t(index) >= m_data.size() || !m_data[size_t(index)])
        return std::make_shared<DataNode>();
    return m_data[size_t(index)];
}

DataNode::ptr ContainerNode::FindData(const QByteArray& key, const QVariant& value) const
{
    for (const DataNode::ptr& d : m_data)
        if (d && d->Attribute(key) == value)
            return d;
    return std::make_shared<DataNode>();
}

ContainerFiller::ContainerFiller(ContainerNode& node) : node_(node)
{
    for (size_t i = 0; i < node_.m_data.size(); ++i)
        if (node_.m_data[i])
            dataAt_.insert(node_.m_data[i]->m_name, i);
    for (size_t i = 0; i < node_.m_containers.size(); ++i)
        if (node_.m_containers[i])
            containerAt_.insert(node_.m_containers[i]->m_name, i);
}

namespace {

// The node replaced by a later one of its name is cleared in place and
// removed when the filling ends.
template <class Ptr>
void fillerAdd(std::vector<Ptr>& children, QHash<QByteArray, size_t>& at, const Ptr& child, bool& dropped)
{
    if (!child)
        return;
    const auto found = at.find(child->m_name);
    if (found != at.end()) {
        children[found.value()] = nullptr;
        dropped = true;
        found.value() = children.size();
    } else {
        at.insert(child->m_name, children.size());
    }
    children.push_back(child);
}

} // namespace

void ContainerFiller::AddData(const DataNode::ptr& child) { fillerAdd(node_.m_data, dataAt_, child, dropped_); }

void ContainerFiller::AddContainer(const ContainerNode::ptr& child)
{
    fillerAdd(node_.m_containers, containerAt_, child, dropped_);
}

void ContainerFiller::Take(const ContainerNode& from)
{
    for (const DataNode::ptr& child : from.m_data)
        AddData(child);
    for (const ContainerNode::ptr& child : from.m_containers)
        AddContainer(child);
}

ContainerFiller::~ContainerFiller()
{
    if (!dropped_)
        return;
    // The cleared places of replaced nodes (readers store no null child).
    std::erase(node_.m_data, nullptr);
    std::erase(node_.m_containers, nullptr);
}

} // namespace Pelor::Document::FileFormat
