// The open-file dialog over the platform's file dialog.

#include "fileformat/ui/LoadFileDialog.h"

#include "app/VisibleText.h"
#include "fileformat/FileFormatManager.h"
#include "fileformat/core/FileFormatBase.h"
#include "gui/widgets/FileDialogNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeView>
#include <QWidget>

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace {

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString startPath(const QString& path)
{
    // The program's own pictures lie in no folder the dialog can show.
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')))
        return documentsFolder();
    const QFileInfo info(path);
    return QDir(info.absolutePath()).exists() ? info.absoluteFilePath() : documentsFolder();
}

// Qt's own file dialog (where no platform dialog is used) cut its size and
// date columns at its first size: their widths are set for short texts, and
// the dialog is narrower than its columns. Once the folder it opens is read,
// the columns but the name's take the width of what they show, and the
// dialog widens by what its detail view then lacks; where the screen is too
// narrow for that, the name column gives up the rest, down to a third of its
// width. A platform dialog has no such view.
class ColumnsInSight : public QObject {
public:
    explicit ColumnsInSight(QFileDialog& dialog) : QObject(&dialog), dialog_(dialog)
    {
        view_ = dialog.findChild<QTreeView*>();
        if (auto* model = view_ ? qobject_cast<QFileSystemModel*>(view_->model()) : nullptr)
            connect(model, &QFileSystemModel::directoryLoaded, this, &ColumnsInSight::fit, Qt::QueuedConnection);
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &dialog_ && event->type() == QEvent::Show)
            widen();
        return false;
    }

private:
    // The folder the dialog opens on read (the model reads the folders
    // above it too).
    void fit(const QString& folder)
    {
        if (fitted_ || !view_ || view_->isHidden() ||
            QFileInfo(folder).absoluteFilePath() != dialog_.directory().absolutePath())
            return;
        fitted_ = true;
        QHeaderView* header = view_->header();
        const QAbstractItemView* items = view_;
        for (int c = 1; c < header->count(); ++c)
            if (!header->isSectionHidden(c))
                header->resizeSection(c, std::max({header->sectionSize(c), header->sectionSizeHint(c),
                                                   items->sizeHintForColumn(c)}));
        widen();
    }

    void widen()
    {
        if (!view_ || view_->isHidden())
            return;
        QHeaderView* header = view_->header();
        int lacking = header->length() - view_->viewport()->width();
        if (lacking <= 0)
            return;
        int width = dialog_.width() + lacking;
        if (const QScreen* screen = dialog_.screen())
            width = std::min(width, screen->availableGeometry().width());
        if (width > dialog_.width()) {
            lacking -= width - dialog_.width();
            dialog_.resize(width, dialog_.height());
        }
        if (lacking > 0) {
            const int name = header->sectionSize(0);
            header->resizeSection(0, std::max(name / 3, name - lacking));
        }
    }

    QFileDialog& dialog_;
    QTreeView* view_ = nullptr;
    bool fitted_ = false;
};

// The platform's open dialog (Qt's own where there is none): the files
// chosen, none when it is cancelled.
QStringList chooseFiles(QWidget* parent, const QString& caption, const QString& path, const QString& filters,
                        bool single)
{
    // As QFileDialog::getOpenFileName and getOpenFileNames make theirs: the
    // name of the start path chosen again once the mode is set.
    QFileDialog dialog(parent, caption, path, filters);
    dialog.setFileMode(single ? QFileDialog::ExistingFile : QFileDialog::ExistingFiles);
    dialog.setSupportedSchemes({QStringLiteral("file")});
    if (const QFileInfo start(path); !path.isEmpty() && !start.isDir())
        dialog.selectFile(start.fileName());
    new ColumnsInSight(dialog);
    Pelor::GUI::ListNamesOfAnyBytes(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString buildFilters(const FileFormatManager& manager)
{
    QString singles;
    QString patterns;
    for (FileFormatBase* format : manager.Formats()) {
        if (!(format->Capabilities() & eFeature::Load))
            continue;
        const QString text = QString::fromLatin1(format->FilterText());
        const int open = text.indexOf(QLatin1Char('('));
        if (open < 0)
            continue;
        const int close = text.indexOf(QLatin1Char(')'), open);
        if (close < 0)
            continue;
        singles += text + QStringLiteral(";;");
        if (!patterns.isEmpty())
            patterns += QLatin1Char(' ');
        patterns += text.mid(open + 1, close - open - 1);
    }
    QString filters;
    if (manager.Formats().size() >= 2)
        filters = QCoreApplication::translate("FileFormat", "Image types") + QStringLiteral(" (") + patterns +
                  QStringLiteral(");;");
    return filters + singles + QStringLiteral("All files (*)");
}

} // namespace

LoadFileDialog::LoadFileDialog(QWidget* parent, FileFormatManager* manager, const QString& path, bool single,
                               const QString& caption)
    : QObject(nullptr), m_parent(parent), m_manager(manager), m_path(startPath(path)), m_single(single),
      m_caption(caption), m_filters(manager ? buildFilters(*manager) : QStringLiteral("All files (*)"))
{
}

void LoadFileDialog::OnFinished() {}

bool LoadFileDialog::Exec()
{
    qWarning("LFD:exec(sys)\n");
    if (m_single) {
        const QString parentText = m_parent ? m_parent->objectName() + QStringLiteral(" (") +
                                                  QLatin1String(m_parent->metaObject()->className()) +
                                                  QLatin1Char(')')
                                            : QStringLiteral("nullptr");
        qWarning("%s\n", qUtf8Printable(QStringLiteral("LFD:exec.sys.1 m_pParent = ") + parentText +
                                        QStringLiteral(" m_FilePath = ") + visibleText(m_path) +
                                        QStringLiteral(" m_FileFilters = ") + m_filters));
        const QString caption =
            m_caption.isEmpty() ? QCoreApplication::translate("FileFormat", "Select file to open") : m_caption;
        const QString chosen = chooseFiles(m_parent, caption, m_path, m_filters, true).value(0);
        qWarning("LFD:exec.sys.1a\n");
        m_files.clear();
        if (chosen.isEmpty()) {
            qWarning("LFD:exec.sys.2=\n");
            return false;
        }
        qWarning("LFD:exec.sys.3 = %s\n", qUtf8Printable(visibleText(chosen)));
        m_files.append(chosen);
    } else {
        qWarning("%s\n", qUtf8Printable(QStringLiteral("LFD:exec.sys.4 m_FilePath = ") + visibleText(m_path) +
                                        QStringLiteral(" m_FileFilters = ") + m_filters));
        const QString caption = m_caption.isEmpty()
                                    ? QCoreApplication::translate("FileFormat", "Select one or more files to open")
                                    : m_caption;
        m_files = chooseFiles(m_parent, caption, m_path, m_filters, false);
        if (m_files.isEmpty()) {
            qWarning("LFD:exec.sys.5=\n");
            return false;
        }
    }
    qWarning("LFD:exec.sys.6, %d files:\n", int(m_files.size()));
    for (int i = 0; i < m_files.size(); ++i) {
        m_files[i] = QFileInfo(m_files[i]).absoluteFilePath();
        qWarning("#%d : %s\n", i, qUtf8Printable(visibleText(m_files[i])));
    }
    qWarning("LFD:exec.=\n");
    return true;
}

} // namespace Pelor::Document::FileFormat
