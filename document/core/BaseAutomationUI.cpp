/*
 * Packs an object's parameters into a temporary settings group and emits them as a command.
 */
#include "document/core/BaseAutomationUI.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "document/core/Scriptable.h"

namespace Pelor::Document {

BaseAutomationUI::BaseAutomationUI(QWidget* parent) : QWidget(parent) {}

void BaseAutomationUI::SendCommand(const Scriptable* owner, const char* tag, WorkSpace* WS)
{
    if (!m_recording)
        return;
    SettingsMap store;
    SettingsGroupRW group(&store, tag ? QString::fromUtf8(tag) : QString());
    // A null owner still sends a non-null group, only with no parameters written.
    if (owner)
        owner->WriteParams(group);
    emit WriteCommand(tag, WS, &group);
}

} // namespace Pelor::Document
