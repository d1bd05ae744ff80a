#pragma once

// Document data copied to the clipboard, with a plain pointer to the
// workspace it came from (cleared when that workspace unloads its document
// or goes).

#include <QMimeData>

namespace Pelor::Document {

class WorkSpace;

class ClipboardMimeData : public QMimeData {
    Q_OBJECT
public:
    WorkSpace* workSpace = nullptr;
};

// Clears the clipboard's reference to the workspace when it holds one (main
// thread of a GUI application only).
void ForgetClipboardWorkSpace(const WorkSpace* ws);

} // namespace Pelor::Document
