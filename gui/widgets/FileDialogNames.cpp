/*
 * Runs Qt file dialogs whose rows are chosen by a proxy model instead of the file system model,
 * and completes a saved name with the chosen filter's extension. The three public Get functions go
 * through choose, which builds the dialog, installs the proxy with ListNamesOfAnyBytes, runs it
 * and returns the selection. The proxy and withFilterExtension read filters and names through the
 * same helpers, so a file listed under a filter needs no extension added under it. When saving,
 * the extension is applied in FileDialog::accept and again to the result in choose, where it
 * changes nothing if the first pass took effect.
 */
#include "gui/widgets/FileDialogNames.h"

#include "gui/PelorMessageBox.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSortFilterProxyModel>

#include <vector>

namespace Pelor::GUI {

namespace {

// The patterns of one filter: "Presets (*.canvora *.xml)" or "*.png".
QStringList patternTexts(const QString& filter)
{
    QString text = filter;
    // The last parentheses count, so "Maps (old) (*.a *.b)" yields "*.a" and "*.b"; a text without
    // a pair is split as it stands.
    const int open = text.lastIndexOf(QLatin1Char('('));
    const int close = text.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open)
        text = text.mid(open + 1, close - open - 1);
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The converted wildcard is anchored at both ends, so "*.png" takes "a.png" but not "a.png.bak".
std::vector<QRegularExpression> patternsOf(const QString& filter)
{
    std::vector<QRegularExpression> out;
    for (const QString& pattern : patternTexts(filter))
        out.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern),
                         QRegularExpression::CaseInsensitiveOption);
    return out;
}

// The name with each lone surrogate as U+FFFD: valid UTF-16 to match.
QString wellFormed(QString name)
{
    for (int i = 0; i < name.size(); ++i) {
        // A high surrogate followed by a low one is a valid pair; the extra step passes its second
        // half, which would otherwise be replaced as a lone one.
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (name.at(i).isSurrogate())
            name[i] = QChar(QChar::ReplacementCharacter);
    }
    return name;
}

class NameFilterProxy final : public QSortFilterProxyModel {
public:
    explicit NameFilterProxy(QFileDialog& dialog) : QSortFilterProxyModel(&dialog) {}

    // The dialog's chosen filter, and no filtering by the model.
    void take(const QString& filter)
    {
        patterns_ = patternsOf(filter);
        // With the model's own filters cleared, filterAcceptsRow alone decides. This runs again at
        // each filterSelected signal.
        if (auto* model = qobject_cast<QFileSystemModel*>(sourceModel()))
            model->setNameFilters({});
        // Without this the rows would keep the verdict of the previous patterns.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!model || patterns_.empty())
            return true;
        const QModelIndex index = model->index(row, 0, parent);
        // Folders pass whatever their name, so that the user can still walk into them.
        if (model->isDir(index))
            return true;
        const QString name = wellFormed(model->fileName(index));
        for (const QRegularExpression& pattern : patterns_)
            if (pattern.match(name).hasMatch())
                return true;
        return false;
    }

private:
    std::vector<QRegularExpression> patterns_;
};

// Saving, the name typed is given the chosen filter's extension before the
// dialog takes it, so that its question about replacing a file is about the
// file written.
class FileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // The base accept reads the name edit, so the extension must be written there before that
    // call. Without the edit, choose completes the name afterwards. A folder's name is left alone,
    // since accepting it enters the folder.
    void accept() override
    {
        const QStringList files = selectedFiles();
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (acceptMode() == AcceptSave && files.size() == 1 && edit && !edit->text().isEmpty() && !QFileInfo(files.first()).isDir()) {
            const QString named = withFilterExtension(files.first(), selectedNameFilter());
            if (named != files.first())
                edit->setText(QFileInfo(named).fileName());
        }
        QFileDialog::accept();
    }
};

// The mode also decides the kind of dialog: AnyFile saves, the others open. A cancelled dialog
// gives an empty list.
QStringList choose(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                   QFileDialog::FileMode mode)
{
    const bool save = mode == QFileDialog::AnyFile;
    FileDialog dialog(parent, caption, path, filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    // As the static functions do: the start path's file chosen again.
    if (const QFileInfo start(path); !path.isEmpty() && !start.isDir())
        dialog.selectFile(start.fileName());
    ListNamesOfAnyBytes(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList files = dialog.selectedFiles();
    // A platform's own dialog takes the name as it was typed, and asked
    // about replacing that file alone: a file of the name with the
    // extension is replaced on a Yes to the same question, else nothing is
    // chosen.
    if (save && !files.isEmpty()) {
        // After Qt's own dialog the name is normally complete and nothing is asked here. If a
        // dialog returns "lines" under "*.direction", the name becomes "lines.direction", and the
        // question comes only if that file exists.
        const QString named = withFilterExtension(files.first(), dialog.selectedNameFilter());
        if (named != files.first() && QFileInfo::exists(named) &&
            PelorMessageBox::warning(parent, caption,
                                     QCoreApplication::translate("QFileDialog",
                                                                 "%1 already exists.\nDo you want to replace it?")
                                         .arg(QFileInfo(named).fileName()),
                                     QDialogButtonBox::Yes | QDialogButtonBox::No) != QDialogButtonBox::Yes)
            return {};
        files.first() = named;
    }
    return files;
}

} // namespace

QString withFilterExtension(const QString& path, const QString& filter)
{
    const auto matches = [&filter](const QString& file) {
        const QString name = wellFormed(QFileInfo(file).fileName());
        for (const QRegularExpression& pattern : patternsOf(filter))
            if (pattern.match(name).hasMatch())
                return true;
        return false;
    };
    if (QFileInfo(path).fileName().isEmpty() || matches(path))
        return path;
    QString extension;
    for (const QString& pattern : patternTexts(filter)) {
        // Takes a star, one dot and a plain rest: "*.xml" gives ".xml", while "*", "*.*" and
        // "*.tar.gz" are passed over.
        static const QRegularExpression plain(QStringLiteral("^\\*(\\.[^*?\\[\\]./]+)$"));
        if (const QRegularExpressionMatch m = plain.match(pattern); m.hasMatch()) {
            extension = m.captured(1);
            break;
        }
    }
    if (extension.isEmpty())
        return path;
    // "lines." and "lines " are "lines" typed with a slip.
    QString out = path;
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    // A name of nothing but dots and blanks, such as "...", is used up by the loop; the path is
    // then returned as given.
    if (QFileInfo(out).fileName().isEmpty())
        return path;
    // Trimming can uncover a name that matches: "a.xml." becomes "a.xml", not "a.xml.xml".
    return matches(out) ? out : out + extension;
}

void ListNamesOfAnyBytes(QFileDialog& dialog)
{
    // The dialog owns the proxy. setProxyModel must come before take, because it gives the proxy
    // the source model whose filters take clears.
    auto* proxy = new NameFilterProxy(dialog);
    dialog.setProxyModel(proxy);
    proxy->take(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, proxy, [proxy](const QString& filter) { proxy->take(filter); });
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
{
    // value(0) turns the empty list of a cancelled dialog into a null string.
    return choose(parent, caption, path, filter, QFileDialog::ExistingFile).value(0);
}

QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
{
    return choose(parent, caption, path, filter, QFileDialog::ExistingFiles);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
{
    return choose(parent, caption, path, filter, QFileDialog::AnyFile).value(0);
}

} // namespace Pelor::GUI
