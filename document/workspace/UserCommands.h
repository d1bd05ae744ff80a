#pragma once

// Operations behind user commands that act on a workspace as a whole:
// making and starting a filter by class name, which smart-object commands
// are possible for a set of active layers, finding smart-object layers,
// and locking or clearing the guidelines.

#include "document/DocumentData.h"

#include <QString>

namespace Pelor {
class SettingsGroupRO;
namespace DataView {
class RulersAndGuides;
}
}

namespace Pelor::Document {

class WorkSpace;
class WorkSpaceFilter;

namespace UserCommands {

// The started filter of a registered class (one reference raised), or null
// with the reason in error when given (or a message box for the refusals
// after the filter exists).
SharedPtr<WorkSpaceFilter> CreateFilter(WorkSpace* ws, const QString& className, const SettingsGroupRO* params,
                                        bool automation, QString* error);
// The possible smart-object commands: 0x02 layer commands on the content,
// 0x04 content can be shown, 0x08 edit contents, 0x10 relink, 0x20 has
// embedded data, 0x40 embedded can become linked, 0x80 linked can become
// embedded, 0x100 linked ones exist, 0x200 convert to layers, 0x400 a
// linked file changed.
unsigned SO_Flags(WorkSpace* ws, const ActiveLayers& layers);
// Locks or unlocks the guidelines of the view the workspace's guide tool is
// attached to (workspaces here are linked to no image window of their own).
void LockGuidelines(WorkSpace* ws, DataView::RulersAndGuides* guides, bool locked);
// With guidelines in the document: one step "Clear Guidelines" storing
// none.
void ClearGuidelines(WorkSpace* ws);

} // namespace UserCommands

// The holder of the smart-object layer of an id; a shared null holder for
// any other id.
Layer::ptr_t& FindSmartObjectLayer(WorkSpace* ws, uint32_t id);
Layer::ptr_t& FindSmartObjectLayer(DocumentData& document, uint32_t id);

} // namespace Pelor::Document
