#pragma once

// The base widget of every property panel that edits a document object (the
// adjustment, layer-effect, blend and layer panels). With recording on, a
// panel reports each committed change as a command: a tag, the workspace and
// the object's parameters written into a settings group that lives only for
// the emission.

#include <QWidget>

namespace Pelor {
class SettingsGroupRO;
}

namespace Pelor::Document {

class Scriptable;
class WorkSpace;

class BaseAutomationUI : public QWidget {
    Q_OBJECT
public:
    explicit BaseAutomationUI(QWidget* parent = nullptr);

    bool IsRecording() const { return m_recording; }
    void SetRecording(bool on) { m_recording = on; }

signals:
    // One command: its tag, the workspace it applies to and its parameters
    // (null when it has none), valid only during the emission.
    void WriteCommand(const char* tag, Pelor::Document::WorkSpace* WS, Pelor::SettingsGroupRO* params = nullptr);

public slots:
    // With recording on: the owner's parameters written into a group of a
    // fresh in-memory store under the tag's path, then WriteCommand.
    void SendCommand(const Pelor::Document::Scriptable* owner, const char* tag, Pelor::Document::WorkSpace* WS);

private:
    bool m_recording = false;
};

} // namespace Pelor::Document
