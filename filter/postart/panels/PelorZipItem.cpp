#include "filter/postart/panels/PelorZipItem.h"

#include "app/PelorApplication.h"
#include "app/SettingsGroup.h"
#include "fileformat/FileFormatManager.h"
#include "fileformat/zip/ZipData.h"
#include "fileformat/zip/ZipListDelegate.h"
#include "fileformat/zip/ZipModelTree.h"
#include "filter/postart/library/LibraryImage.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <deque>
#include <utility>

namespace {

const QString kZipItemCustom = QStringLiteral("<Custom>...");
const QString kZipItemLogo = QStringLiteral(":/images/pelor-logo.png");
const QString kZipItemNotFound = QStringLiteral(":/images/NotFound.png");

const QLoggingCategory& zipItemLog()
{
    static const QLoggingCategory* category = new QLoggingCategory("lib.cmp.panels.zip");
    return *category;
}

QString libraryText(const QString& name)
{
    return QCoreApplication::translate("ZipLibrary", name.toLatin1().constData());
}

bool isFolder(const QModelIndex& index)
{
    return index.isValid() && index.data(Pelor::ZipRoleKind).toInt() == 1;
}

bool isFile(const QModelIndex& index)
{
    return index.isValid() && index.data(Pelor::ZipRoleKind).toInt() == 2;
}

QString entryName(const QModelIndex& index)
{
    return index.data(Pelor::ZipRoleFullName).toString();
}

} // namespace

void Ui_PelorZipItemClass::setupUi(QWidget* widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("PelorZipItemClass"));
    widget->resize(262, 126);
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_7c = new QHBoxLayout();
    horizontalLayout_7c->setObjectName(QStringLiteral("horizontalLayout_7c"));
    horizontalLayout_7c->setSpacing(4);
    labelLib = new QLabel(widget);
    labelLib->setObjectName(QStringLiteral("labelLib"));
    labelLib->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    horizontalLayout_7c->addWidget(labelLib);
    comboLib = new QComboBox(widget);
    comboLib->setObjectName(QStringLiteral("comboLib"));
    comboLib->setIconSize(QSize(0, 0));
    horizontalLayout_7c->addWidget(comboLib, 1);
    verticalLayout->addLayout(horizontalLayout_7c);
    swFrame = new QStackedWidget(widget);
    swFrame->setObjectName(QStringLiteral("swFrame"));
    swFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    pageArchive = new QWidget();
    pageArchive->setObjectName(QStringLiteral("pageArchive"));
    horizontalLayout_11 = new QHBoxLayout(pageArchive);
    horizontalLayout_11->setSpacing(0);
    horizontalLayout_11->setContentsMargins(0, 0, 0, 0);
    listArchive = new QListView(pageArchive);
    listArchive->setObjectName(QStringLiteral("listArchive"));
    listArchive->setMinimumSize(262, 100);
    horizontalLayout_11->addWidget(listArchive);
    swFrame->addWidget(pageArchive);
    pageCustom = new QWidget();
    pageCustom->setObjectName(QStringLiteral("pageCustom"));
    horizontalLayout_16 = new QHBoxLayout(pageCustom);
    horizontalLayout_16->setSpacing(0);
    horizontalLayout_16->setContentsMargins(0, 0, 0, 0);
    btnIcoItem = new QToolButton(pageCustom);
    btnIcoItem->setObjectName(QStringLiteral("btnIcoItem"));
    btnIcoItem->setMinimumSize(100, 100);
    btnIcoItem->setToolButtonStyle(Qt::ToolButtonIconOnly);
    horizontalLayout_16->addWidget(btnIcoItem, 0, Qt::AlignHCenter | Qt::AlignTop);
    swFrame->addWidget(pageCustom);
    verticalLayout->addWidget(swFrame);
}

PelorZipItem::PelorZipItem(QWidget* parent)
    : QWidget(parent)
{
    ui_.setupUi(this);
    folderNames_ = QStringList(kZipItemCustom);
    folderPaths_ = QStringList(QString());
    folderDepths_ = {0};
    ui_.comboLib->addItem(libraryText(kZipItemCustom));
    if (customImage_.load(kZipItemLogo)) {
        customImage_.setText(QStringLiteral("Url"), QStringLiteral("osfile://%1").arg(kZipItemLogo));
        ui_.btnIcoItem->setIcon(QPixmap::fromImage(customImage_));
        ui_.btnIcoItem->setText(kZipItemLogo);
        ui_.btnIcoItem->setToolTip(kZipItemLogo);
    }
    ui_.swFrame->setCurrentWidget(ui_.pageCustom);
    ui_.comboLib->setCurrentIndex(0);

    QListView* list = ui_.listArchive;
    list->setItemDelegate(new Pelor::ZipViewer::cListDelegate(list));
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(80, 80));
    list->setGridSize(QSize(80, 80));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Pelor::Style::setButtonShape(list->verticalScrollBar(), "ScrollMidi");
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMovement(QListView::Static);
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(true);
    list->setUniformItemSizes(true);
    connectWidgets(true);
    setIconSize();
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &PelorZipItem::Retranslate);
    Retranslate();
}

PelorZipItem::~PelorZipItem()
{
    connectWidgets(false);
    ui_.listArchive->setModel(nullptr);
}

void PelorZipItem::connectWidgets(bool on)
{
    if (on) {
        connect(ui_.comboLib, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &PelorZipItem::OnComboLibIndexChanged, Qt::UniqueConnection);
        connect(ui_.listArchive, &QListView::clicked, this, &PelorZipItem::OnListArchiveActivated,
                Qt::UniqueConnection);
        connect(ui_.btnIcoItem, &QToolButton::clicked, this, qOverload<>(&PelorZipItem::OnFrameBtnClicked),
                Qt::UniqueConnection);
    } else {
        disconnect(ui_.comboLib, nullptr, this, nullptr);
        disconnect(ui_.listArchive, nullptr, this, nullptr);
        disconnect(ui_.btnIcoItem, nullptr, this, nullptr);
    }
}

void PelorZipItem::setComboSilently(int index)
{
    const QSignalBlocker blocker(ui_.comboLib);
    ui_.comboLib->setCurrentIndex(index);
}

bool PelorZipItem::isCustom() const
{
    return ui_.swFrame->currentWidget() == ui_.pageCustom;
}

bool PelorZipItem::hasLibrary() const
{
    return libraryModel_ && libraryModel_->rowCount(ui_.listArchive->rootIndex()) > 0;
}

QString PelorZipItem::comboText(int i) const
{
    return QString(4 * folderDepths_[i], QLatin1Char(' ')) + libraryText(folderNames_[i]);
}

QModelIndex PelorZipItem::descend(QModelIndex folder, int& steps) const
{
    steps = 0;
    while (libraryModel_) {
        const QModelIndex first = libraryModel_->index(0, 0, folder);
        if (!isFolder(first))
            break;
        folder = first;
        ++steps;
    }
    return folder;
}

void PelorZipItem::showFolder(const QModelIndex& folder)
{
    ui_.listArchive->setRootIndex(folder);
    ui_.listArchive->setCurrentIndex(libraryModel_->index(0, 0, folder));
}

bool PelorZipItem::openZipFile(Pelor::ZipModelTree* model, const QString& rootFolder)
{
    if (model)
        libraryModel_ = model;
    if (!libraryModel_)
        return false;
    QModelIndex root;
    if (!rootFolder.isEmpty()) {
        root = libraryModel_->IndexByName(rootFolder);
        if (!root.isValid()) {
            qCWarning(zipItemLog(), "PelorZipItem::openZipFile(): root index not find\n");
            return false;
        }
    }
    if (libraryModel_->rowCount(root) <= 0) {
        qCWarning(zipItemLog(), "PelorZipItem::openZipFile(): root index is empty\n");
        return false;
    }
    connectWidgets(false);
    folderNames_.clear();
    folderPaths_.clear();
    folderDepths_.clear();
    currentLibrary_ = 0;
    ui_.comboLib->clear();
    QAbstractItemModel* previous = ui_.listArchive->model();
    ui_.listArchive->setModel(libraryModel_);
    if (previous && previous != libraryModel_ && previous->parent() == ui_.listArchive)
        delete previous;
    rootName_ = rootFolder;

    // Breadth-first over the folders, each sub-folder inserted right after
    // its parent's entry: the lists come out depth first.
    std::deque<std::pair<QModelIndex, int>> queue{{root, -1}};
    while (!queue.empty()) {
        const auto [folder, depth] = queue.front();
        queue.pop_front();
        if (folder.isValid() && !isFolder(folder))
            continue;
        int at = 0;
        if (depth >= 0) {
            const int own = folderPaths_.indexOf(entryName(folder));
            at = own < 0 ? 0 : own + 1;
        }
        for (int row = 0; row < libraryModel_->rowCount(folder); ++row) {
            const QModelIndex child = libraryModel_->index(row, 0, folder);
            if (!isFolder(child))
                break;
            queue.emplace_back(child, depth + 1);
            const QString name = child.data(Qt::DisplayRole).toString();
            if (depth + 1 == 0) {
                folderNames_ << name;
                folderPaths_ << entryName(child);
                folderDepths_ << 0;
            } else {
                folderNames_.insert(at, name);
                folderPaths_.insert(at, entryName(child));
                folderDepths_.insert(at, depth + 1);
                ++at;
            }
        }
    }
    if (folderNames_.isEmpty()) {
        folderNames_ << (rootFolder.isEmpty() ? QStringLiteral("Archive") : rootFolder);
        folderPaths_ << QString();
        folderDepths_ << 0;
    }
    int steps = 0;
    const QModelIndex reached = descend(root, steps);
    folderNames_ << kZipItemCustom;
    folderPaths_ << QString();
    folderDepths_ << 0;
    for (int i = 0; i < folderNames_.size(); ++i)
        ui_.comboLib->addItem(comboText(i));
    const int folderPosition = steps >= 1 ? steps - 1 : 0;
    ui_.comboLib->setCurrentIndex(isCustom() ? folderNames_.size() - 1 : folderPosition);
    currentLibrary_ = folderPosition;
    showFolder(reached);
    connectWidgets(true);
    return true;
}

void PelorZipItem::OnComboLibIndexChanged(int index)
{
    if (index < 0)
        return;
    if (ui_.comboLib->count() < 2 || index == ui_.comboLib->count() - 1) {
        ui_.swFrame->setCurrentWidget(ui_.pageCustom);
        qCDebug(zipItemLog(), "PelorZipItem:: custom selected\n");
        // No picture of the user's yet, or the one remembered could not be
        // read (gone since an earlier window): the user chooses one. Nothing
        // chosen, the library stays.
        if (customImage_.isNull() || !customRead_) {
            const qint64 before = customImage_.cacheKey();
            OnFrameBtnClicked(QString());
            if (customImage_.isNull() || customImage_.cacheKey() == before) {
                ui_.swFrame->setCurrentWidget(ui_.pageArchive);
                setComboSilently(currentLibrary_);
            }
            return;
        }
        qCDebug(zipItemLog(), "PelorZipItem::(custom select) emit imageChanged()\n");
        emit imageChanged();
        return;
    }
    currentLibrary_ = index;
    ui_.swFrame->setCurrentWidget(ui_.pageArchive);
    qCDebug(zipItemLog(), "PelorZipItem:: library selected\n");
    if (ui_.comboLib->count() >= 3 && libraryModel_) {
        int steps = 0;
        const QModelIndex reached = descend(libraryModel_->IndexByName(folderPaths_[index]), steps);
        if (steps > 0) {
            currentLibrary_ = index + steps;
            setComboSilently(index + steps);
        }
        showFolder(reached);
    }
    qCDebug(zipItemLog(), "PelorZipItem::(archive select) emit imageChanged()\n");
    emit imageChanged();
}

void PelorZipItem::OnListArchiveActivated(const QModelIndex& index)
{
    if (!index.isValid() || isCustom())
        return;
    qCDebug(zipItemLog(), "PelorZipItem::(archive change) emit imageChanged()\n");
    emit imageChanged();
}

void PelorZipItem::OnFrameBtnClicked()
{
    OnFrameBtnClicked(QString());
}

void PelorZipItem::OnFrameBtnClicked(const QString& fname)
{
    QString path = fname;
    if (path.isEmpty()) {
        Pelor::Document::FileFormat::FileFormatManager manager;
        const QStringList files = manager.GetOpenFileNames(this, ui_.btnIcoItem->text(), true, QString());
        if (files.isEmpty())
            return;
        path = files.first();
    }
    // The user's file is read by the library's checked picture reader.
    QImage loaded;
    customRead_ = loadImageByUrl(nullptr, QStringLiteral("osfile://") + path, loaded);
    if (customRead_)
        customImage_ = loaded;
    else
        customImage_.load(kZipItemNotFound);
    customImage_.setText(QStringLiteral("Url"), QStringLiteral("osfile://") + path);
    const int side = ui_.btnIcoItem->iconSize().width();
    ui_.btnIcoItem->setIcon(QPixmap::fromImage(customImage_.isNull() ? customImage_
                                                                     : customImage_.scaled(side, side, Qt::KeepAspectRatio,
                                                                                           Qt::SmoothTransformation)));
    ui_.btnIcoItem->setText(path);
    ui_.btnIcoItem->setToolTip(path);
    if (fname.isEmpty() && isCustom()) {
        qCDebug(zipItemLog(), "PelorZipItem::(custom change) emit imageChanged()\n");
        emit imageChanged();
    }
}

const QImage& PelorZipItem::image()
{
    if (isCustom())
        return customImage_;
    const QModelIndex current = ui_.listArchive->currentIndex();
    if (!current.isValid() || !libraryModel_)
        return archiveImage_;
    const QString location = QStringLiteral("zipframe://%1").arg(entryName(current));
    if (!archiveImage_.isNull() && archiveImage_.text(QStringLiteral("Url")) == location)
        return archiveImage_;
    QImage decoded;
    if (loadImageByUrl(libraryModel_, location, decoded))
        archiveImage_ = decoded;
    return archiveImage_;
}

void PelorZipItem::setUrl(const QString& location)
{
    if (location.isEmpty())
        return;
    const ParsedLocation parsed = parseLocation(location);
    if (parsed.kind == LocationKind::Refused)
        return;
    if (parsed.kind == LocationKind::Library) {
        if (!hasLibrary())
            select(true, QString(), QString());
        else
            select(false, QString(), parsed.path);
    } else {
        select(true, parsed.path, QString());
    }
}

void PelorZipItem::select(bool custom, const QString& diskFile, const QString& archiveEntry)
{
    ui_.swFrame->setCurrentWidget(custom ? ui_.pageCustom : ui_.pageArchive);
    if (custom)
        setComboSilently(ui_.comboLib->count() - 1);
    if (!archiveEntry.isEmpty() && hasLibrary()) {
        QModelIndex entry = libraryModel_->IndexByName(archiveEntry);
        if (!entry.isValid()) {
            QString folder = archiveEntry;
            folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const int slash = folder.lastIndexOf(QLatin1Char('/'));
            folder = folder.left(slash + 1);
            const int libraries = ui_.comboLib->count() - 1;
            if (libraries <= 1) {
                const QModelIndex f = slash >= 0 ? libraryModel_->IndexByName(folder) : QModelIndex();
                entry = libraryModel_->index(0, 0, f.isValid() ? f : QModelIndex());
            } else {
                const int at = std::max(0, int(folderPaths_.indexOf(folder)));
                entry = libraryModel_->index(0, 0, libraryModel_->IndexByName(folderPaths_[at]));
            }
        }
        if (isFile(entry)) {
            bool take = true;
            if (ui_.comboLib->count() - 1 <= 1) {
                if (!custom)
                    setComboSilently(0);
            } else {
                const QModelIndex parentFolder = entry.parent();
                const int q = parentFolder.isValid() ? int(folderPaths_.indexOf(entryName(parentFolder))) : -1;
                if (q < 0) {
                    take = false;
                } else {
                    currentLibrary_ = q;
                    if (!custom)
                        setComboSilently(q);
                    ui_.listArchive->setRootIndex(parentFolder);
                }
            }
            if (take) {
                ui_.listArchive->setCurrentIndex(entry);
                ui_.listArchive->scrollTo(entry);
            }
        } else {
            return;
        }
    }
    if (!diskFile.isEmpty() && diskFile != ui_.btnIcoItem->text())
        OnFrameBtnClicked(diskFile);
}

void PelorZipItem::loadSettings(const Pelor::SettingsGroupRO& parent, const QString& name)
{
    const Pelor::SettingsGroupRO group(parent, name);
    bool custom = group.value(QStringLiteral("isCustom"), false).toBool();
    const QString diskFile = group.value(QStringLiteral("diskFile"), QString()).toString();
    QString zipFile = group.value(QStringLiteral("zipFile"), QString()).toString();
    if (ui_.comboLib->count() >= 2 && libraryModel_) {
        custom = custom && !diskFile.isEmpty();
        if (zipFile.isEmpty()) {
            const QModelIndex first = libraryModel_->index(0, 0, ui_.listArchive->rootIndex());
            if (first.isValid())
                zipFile = entryName(first);
        }
    }
    select(custom || !libraryModel_, diskFile, zipFile);
}

void PelorZipItem::saveSettings(Pelor::SettingsGroupRW& parent, const QString& name) const
{
    Pelor::SettingsGroupRW group(parent, name);
    group.setValue(QStringLiteral("isCustom"), isCustom());
    if (!ui_.btnIcoItem->text().isEmpty())
        group.setValue(QStringLiteral("diskFile"), ui_.btnIcoItem->text());
    const QModelIndex current = ui_.listArchive->currentIndex();
    if (current.isValid())
        group.setValue(QStringLiteral("zipFile"), entryName(current));
}

void PelorZipItem::Retranslate()
{
    ui_.labelLib->setText(QCoreApplication::translate("PelorZipItemClass", "Library"));
    for (int i = 0; i < ui_.comboLib->count() && i < folderNames_.size(); ++i)
        ui_.comboLib->setItemText(i, comboText(i));
}

void PelorZipItem::setIconSize()
{
    const int side = qRound(96 * Pelor::Style::uiScale());
    ui_.btnIcoItem->setIconSize(QSize(side, side));
}

void PelorZipItem::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        ui_.listArchive->doItemsLayout();
    }
}

void PelorZipItem::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        setIconSize();
}
