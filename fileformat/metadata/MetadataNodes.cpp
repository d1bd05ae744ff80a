// The metadata node tree: lookups that answer missing children with empty
// unattached nodes, and adding that keeps names unique per kind.

#include "fileformat/metadata/MetadataNodes.h"
#include "fileformat/core/StoredText.h"

#include <algorithm>
#include <string>

namespace Pelor::Document::FileFormat {

WorkCounter metadataNodeWork;

namespace {

// Lists shorter than this are scanned; at this length they get an index.
constexpr size_t kIndexedLength = 16;

// Brings the index up to the list: built afresh when missing or when the
// list is shorter than what it covers; else the children appended since are
// taken in (the first child of a name keeps its place in the index).
template <class Ptr>
void nodeSyncIndex(const std::vector<Ptr>& children, NodeNameIndex& index)
{
    if (!index.active || index.covered > children.size()) {
        index.at.clear();
        index.covered = 0;
        index.active = true;
    }
    metadataNodeWork.add(children.size() - index.covered);
    for (size_t i = index.covered; i < children.size(); ++i)
        if (children[i] && !index.at.contains(children[i]->m_name))
            index.at.insert(children[i]->m_name, i);
    index.covered = children.size();
}

// The position of the first child of the name through the index; npos when
// there is none. A stale entry (a list changed behind the index's back) makes
// the index start afresh once.
template <class Ptr>
size_t nodeIndexedFind(const std::vector<Ptr>& children, NodeNameIndex& index, const QByteArray& name)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        nodeSyncIndex(children, index);
        metadataNodeWork.add(1);
        const auto found = index.at.constFind(name);
        if (found == index.at.constEnd())
            return std::string::npos;
        const size_t at = found.value();
        if (at < children.size() && children[at] && children[at]->m_name == name)
            return at;
        index.active = false;
    }
    return std::string::npos;
}

template <class Ptr>
void nodeReplaceOrAppend(std::vector<Ptr>& children, NodeNameIndex& index, const Ptr& child)
{
    if (!child)
        return;
    if (!index.active && children.size() + 1 < kIndexedLength) {
        auto same = std::find_if(children.begin(), children.end(),
                                 [&](const Ptr& c) { return c && c->m_name == child->m_name; });
        metadataNodeWork.add(children.size() + 1);
        if (same != children.end())
            children.erase(same);
        children.push_back(child);
        return;
    }
    const size_t same = nodeIndexedFind(children, index, child->m_name);
    if (same != std::string::npos) {
        // The children after it move up, and so do their places in the index.
        metadataNodeWork.add(children.size() - same + size_t(index.at.size()));
        children.erase(children.begin() + std::ptrdiff_t(same));
        index.at.remove(child->m_name);
        for (auto it = index.at.begin(); it != index.at.end(); ++it)
            if (it.value() > same)
                --it.value();
    }
    index.at.insert(child->m_name, children.size());
    children.push_back(child);
    index.covered = children.size();
}

// The index answers a look-up only when it covers the whole list (the const
// look-ups never build it); else the list is scanned.
template <class Ptr>
Ptr nodeFindByName(const std::vector<Ptr>& children, const NodeNameIndex& index, const QByteArray& name)
{
    if (index.active && index.covered == children.size()) {
        metadataNodeWork.add(1);
        const auto found = index.at.constFind(name);
        if (found == index.at.constEnd())
            return nullptr;
        const size_t at = found.value();
        if (at < children.size() && children[at] && children[at]->m_name == name)
            return children[at];
    }
    size_t looked = 0;
    for (const Ptr& c : children) {
        ++looked;
        if (c && c->m_name == name) {
            metadataNodeWork.add(looked);
            return c;
        }
    }
    metadataNodeWork.add(looked);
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
        // A file's ASCII field: UTF-8 where it is UTF-8, else Windows-1252.
        return Utf8OrWindows1252Text(end < 0 ? bytes : bytes.left(end));
    }
    return v.toString();
}

QByteArray DataNode::ByteArrayValue(int index) const { return Value(index).toByteArray(); }

void ContainerNode::AddContainer(const ptr& child) { nodeReplaceOrAppend(m_containers, m_containerIndex, child); }

void ContainerNode::AddData(const DataNode::ptr& child) { nodeReplaceOrAppend(m_data, m_dataIndex, child); }

ContainerNode::ptr ContainerNode::Container(const QByteArray& name) const
{
    ptr found = nodeFindByName(m_containers, m_containerIndex, name);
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
    DataNode::ptr found = nodeFindByName(m_data, m_dataIndex, name);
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
    nodeSyncIndex(node_.m_data, node_.m_dataIndex);
    nodeSyncIndex(node_.m_containers, node_.m_containerIndex);
}

namespace {

// The node replaced by a later one of its name is cleared in place and
// removed when the filling ends.
template <class Ptr>
void fillerAdd(std::vector<Ptr>& children, NodeNameIndex& index, const Ptr& child, bool& dropped)
{
    if (!child)
        return;
    metadataNodeWork.add(1);
    const auto found = index.at.find(child->m_name);
    if (found != index.at.end()) {
        children[found.value()] = nullptr;
        dropped = true;
        found.value() = children.size();
    } else {
        index.at.insert(child->m_name, children.size());
    }
    children.push_back(child);
    index.covered = children.size();
}

} // namespace

void ContainerFiller::AddData(const DataNode::ptr& child)
{
    fillerAdd(node_.m_data, node_.m_dataIndex, child, dropped_);
}

void ContainerFiller::AddContainer(const ContainerNode::ptr& child)
{
    fillerAdd(node_.m_containers, node_.m_containerIndex, child, dropped_);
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
    // The cleared places of replaced nodes (readers store no null child);
    // the positions moved, so the index is built again when next needed.
    metadataNodeWork.add(node_.m_data.size() + node_.m_containers.size());
    std::erase(node_.m_data, nullptr);
    std::erase(node_.m_containers, nullptr);
    node_.m_dataIndex = NodeNameIndex();
    node_.m_containerIndex = NodeNameIndex();
}

} // namespace Pelor::Document::FileFormat
