// The open-file dialog over the platform's file dialog.

#include "fileformat/ui/LoadFileDialog.h"

#include "fileformat/FileFormatManager.h"
#include "fileformat/core/FileFormatBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

namespace Pelor::Document::FileFormat {

namespace {

QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

QString startPath(const QString& path)
{
    if (path.isEmpty())
        return documentsFolder();
    const QFileInfo info(path);
    return QDir(info.absolutePath()).exists() ? info.absoluteFilePath() : documentsFolder();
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
                                        QStringLiteral(" m_FilePath = ") + m_path +
                                        QStringLiteral(" m_FileFilters = ") + m_filters));
        const QString caption =
            m_caption.isEmpty() ? QCoreApplication::translate("FileFormat", "Select file to open") : m_caption;
        const QString chosen = QFileDialog::getOpenFileName(m_parent, caption, m_path, m_filters);
        qWarning("LFD:exec.sys.1a\n");
        m_files.clear();
        if (chosen.isEmpty()) {
            qWarning("LFD:exec.sys.2=\n");
            return false;
        }
        qWarning("LFD:exec.sys.3 = %s\n", qUtf8Printable(chosen));
        m_files.append(chosen);
    } else {
        qWarning("%s\n", qUtf8Printable(QStringLiteral("LFD:exec.sys.4 m_FilePath = ") + m_path +
                                        QStringLiteral(" m_FileFilters = ") + m_filters));
        const QString caption = m_caption.isEmpty()
                                    ? QCoreApplication::translate("FileFormat", "Select one or more files to open")
                                    : m_caption;
        m_files = QFileDialog::getOpenFileNames(m_parent, caption, m_path, m_filters);
        if (m_files.isEmpty()) {
            qWarning("LFD:exec.sys.5=\n");
            return false;
        }
    }
    qWarning("LFD:exec.sys.6, %d files:\n", int(m_files.size()));
    for (int i = 0; i < m_files.size(); ++i) {
        m_files[i] = QFileInfo(m_files[i]).absoluteFilePath();
        qWarning("#%d : %s\n", i, qUtf8Printable(m_files[i]));
    }
    qWarning("LFD:exec.=\n");
    return true;
}

} // namespace Pelor::Document::FileFormat
