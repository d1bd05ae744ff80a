#include "gui/widgets/FileDialogNames.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QSortFilterProxyModel>

#include <vector>

namespace Pelor::GUI {

namespace {

// The patterns of one filter: "Presets (*.canvora *.xml)" or "*.png".
std::vector<QRegularExpression> patternsOf(const QString& filter)
{
    QString text = filter;
    const int open = text.lastIndexOf(QLatin1Char('('));
    const int close = text.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open)
        text = text.mid(open + 1, close - open - 1);
    std::vector<QRegularExpression> out;
    for (const QString& pattern : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern),
                         QRegularExpression::CaseInsensitiveOption);
    return out;
}

// The name with each lone surrogate as U+FFFD: valid UTF-16 to match.
QString wellFormed(QString name)
{
    for (int i = 0; i < name.size(); ++i) {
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
        if (auto* model = qobject_cast<QFileSystemModel*>(sourceModel()))
            model->setNameFilters({});
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!model || patterns_.empty())
            return true;
        const QModelIndex index = model->index(row, 0, parent);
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

QString chooseOne(QWidget* parent, const QString& caption, const QString& path, const QString& filter, bool save)
{
    QFileDialog dialog(parent, caption, path, filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // As the static functions do: the start path's file chosen again.
    if (const QFileInfo start(path); !path.isEmpty() && !start.isDir())
        dialog.selectFile(start.fileName());
    ListNamesOfAnyBytes(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace

void ListNamesOfAnyBytes(QFileDialog& dialog)
{
    auto* proxy = new NameFilterProxy(dialog);
    dialog.setProxyModel(proxy);
    proxy->take(dialog.selectedNameFilter());
    QObject::connect(&dialog, &QFileDialog::filterSelected, proxy, [proxy](const QString& filter) { proxy->take(filter); });
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
{
    return chooseOne(parent, caption, path, filter, false);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
{
    return chooseOne(parent, caption, path, filter, true);
}

} // namespace Pelor::GUI
