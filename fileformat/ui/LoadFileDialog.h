#pragma once

// The open-file dialog: the filters of a format manager's loading formats,
// a start folder, the platform's open dialog for one or several files, and
// the chosen files as absolute paths. Every step writes a warning line to
// the log so that its use inside a host can be followed.
//
// Start path: empty, a picture of the program's own resources (":/..."),
// or in a folder that does not exist -> the documents folder, or the home
// folder where there is none (a Linux home need not have one, and the
// dialog would type the missing folder's name as the file name); otherwise
// the absolute path of the given file (its folder opens with the name
// preselected). Qt's own dialog (where no platform dialog is used) is
// widened as it shows, so that its columns of names, sizes, kinds and dates
// fit in its view.
// Filters: "Image types (<patterns of every loading format>)" first when the
// manager holds two formats or more (formats that cannot load count), then
// each loading format's filter text, then "All files (*)", joined by ";;".
// A format text without "(" and a later ")" adds nothing.
// Names chosen or passed in are only logged as data and given to the file
// dialog; they never reach a format string.

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace Pelor::Document::FileFormat {

class FileFormatManager;

class LoadFileDialog : public QObject {
    Q_OBJECT
public:
    LoadFileDialog(QWidget* parent, FileFormatManager* manager, const QString& path, bool single,
                   const QString& caption);

    // Shows the dialog; true when at least one file was chosen (m_files).
    bool Exec();

    QStringList m_files;
    QWidget* m_parent;
    FileFormatManager* m_manager;
    QString m_path;
    bool m_single;
    QString m_caption;
    QString m_filters;

public slots:
    void OnFinished();
};

} // namespace Pelor::Document::FileFormat
