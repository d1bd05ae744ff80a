// Node tree <-> document metadata sections, with a bounded depth.

#include "fileformat/metadata/MetadataBridge.h"

#include <QVariantList>

namespace Pelor::Document::FileFormat {

namespace {

// Copies metadata recursively between a format's node tree and the document's sections. Two
// mirrored walkers take children before values and count depth from 0 at the starting point; the
// public functions check their pointers and start them there. A container at depth 64 still has
// its values copied, but its children are dropped.
constexpr int kMaxDepth = 64;

void nodeToSection(MetaDataSection& section, const ContainerNode& container, int depth)
{
    if (container.IsEmpty())
        return;
    if (depth < kMaxDepth) {
        for (const ContainerNode::ptr& child : container.m_containers) {
            if (!child)
                continue;
            // Held by reference, so that the Detach below acts on the section's own pointer and
            // not on a copy of it.
            MetaDataSection::ptr& sub = section.GetSubsectionRW(child->m_name.constData());
            if (!sub)
                continue;
            nodeToSection(*sub.Detach(), *child, depth + 1);
        }
    }
    for (const DataNode::ptr& data : container.m_data) {
        if (!data)
            continue;
        QVariant value;
        // One value is stored bare, so a list of one element comes back from a round trip as a
        // plain value.
        if (data->m_values.size() == 1) {
            value = data->m_values.front();
        } else if (data->m_values.size() > 1) {
            QVariantList list;
            list.reserve(static_cast<int>(data->m_values.size()));
            for (const QVariant& v : data->m_values)
                list.append(v);
            value = list;
        }
        section.SetValue(data->m_name.constData(), value);
    }
}

void sectionToNode(ContainerNode& container, const MetaDataSection& section, int depth)
{
    if (depth < kMaxDepth) {
        for (const MetaDataSection::ptr& sub : section.Subsections()) {
            auto child = ContainerNode::Create(sub->Name());
            sectionToNode(*child, *sub, depth + 1);
            container.AddContainer(child);
        }
    }
    for (const MetaDataSection::Entry& entry : section.Values()) {
        auto node = std::make_shared<DataNode>(entry.name);
        // An invalid value has a null type name, which qstrcmp accepts and finds unequal. An empty
        // list leaves the node without values, which nodeToSection turns into an invalid value.
        if (qstrcmp(entry.value.typeName(), "QVariantList") == 0) {
            for (const QVariant& v : entry.value.toList())
                node->AddValue(v);
        } else {
            node->AddValue(entry.value);
        }
        container.AddData(node);
    }
}

} // namespace

void NodeToMetaData(Pelor::SharedPtr<MetaData>& metadata, const ContainerNode::ptr& root)
{
    if (!metadata || !root)
        return;
    // Comes before the root is fetched, so that the section reference below belongs to the
    // detached metadata.
    metadata.Detach();
    MetaDataSection::ptr& section = metadata->GetSectionRW("/");
    nodeToSection(*section.Detach(), *root, 0);
}

void NodeToSection(MetaDataSection& section, const ContainerNode::ptr& container)
{
    if (container)
        nodeToSection(section, *container, 0);
}

void SectionToNode(const ContainerNode::ptr& container, const MetaDataSection::ptr& section)
{
    if (container && section)
        sectionToNode(*container, *section, 0);
}

} // namespace Pelor::Document::FileFormat
