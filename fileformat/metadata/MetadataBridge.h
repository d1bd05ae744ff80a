#pragma once

// The bridge between a format's metadata node tree and the document's
// metadata sections: child containers become subsections (a name holding
// "/" makes nested ones), data nodes become values (none: an invalid value,
// one: that value, more: a QVariantList), and back again.
//
// Edge rules:
//  - An empty container changes nothing, not even the creation of sections.
//  - A child whose name the metadata refuses (empty, only blanks and
//    slashes, or two "/" in a row) is skipped with its subtree.
//  - Attributes are not carried over in either direction.
//  - Nesting deeper than 64 levels below the starting section or container
//    is not followed.
//  - A null metadata holder or container is left alone.

#include "document/core/MetaData.h"
#include "fileformat/metadata/MetadataNodes.h"

namespace Pelor::Document::FileFormat {

// Detaches the metadata and its root, then writes the tree's contents into
// the root (the root container's own name and attributes are not used).
void NodeToMetaData(Pelor::SharedPtr<MetaData>& metadata, const ContainerNode::ptr& root);

// Writes a container's contents into a writable section, recursively.
void NodeToSection(MetaDataSection& section, const ContainerNode::ptr& container);

// Fills the container from a section, recursively.
void SectionToNode(const ContainerNode::ptr& container, const MetaDataSection::ptr& section);

} // namespace Pelor::Document::FileFormat
