#pragma once

// File dialogs that list every file a folder holds. Qt's own dialog hands
// its name filters ("*.canvora") to its file system model, which matches
// them with QRegularExpression; a name that is no UTF-8 ("caf\xe9.canvora"
// from an older disk) reads through the file-name codec as a lone
// surrogate, is no valid UTF-16, and matches no pattern: such files were
// never listed, while their folders were. Here the model filters nothing
// and a proxy matches the dialog's chosen patterns against the name with
// each lone surrogate read as U+FFFD. A platform's native dialog filters
// by itself and is left alone.

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace Pelor::GUI {

// Fits a dialog made by the caller, before it is shown.
void ListNamesOfAnyBytes(QFileDialog& dialog);

// QFileDialog::getOpenFileName, getOpenFileNames and getSaveFileName with
// the dialog above. A name the save dialog is given without the chosen
// filter's extension ("lines" for "Outlines (*.direction)") gets it before
// the dialog asks about replacing a file, so that what is written is what
// the matching open dialog lists. A platform's dialog that gives the name as
// typed asked about that name: the file with the extension, when there is
// one, is asked about after it, and only a Yes gives its name.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter);
QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& path, const QString& filter);
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter);

// The path as a save dialog with that filter takes it: unchanged when its
// file name matches one of the filter's patterns (any letter case) or the
// filter has no pattern of the form "*.ext"; otherwise without trailing dots
// and blanks and with the first such pattern's ".ext".
QString withFilterExtension(const QString& path, const QString& filter);

} // namespace Pelor::GUI
