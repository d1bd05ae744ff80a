#pragma once

// The chooser of a canvas texture or a frame picture: a picture of one top
// folder of the texture library, or a picture file of the user's own. A
// combo lists the library's folders (sub-folders indented under their
// parents) and "<Custom>..."; below it, a list of the folder's pictures or
// a button showing the user's picture. Only the user's choices emit
// imageChanged(); locations and stored choices are selected silently.

#include <QImage>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QListView;
class QModelIndex;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
class ZipModelTree;
} // namespace Pelor

class Ui_PelorZipItemClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_7c = nullptr;
    QLabel* labelLib = nullptr;
    QComboBox* comboLib = nullptr;
    QStackedWidget* swFrame = nullptr;
    QWidget* pageArchive = nullptr;
    QHBoxLayout* horizontalLayout_11 = nullptr;
    QListView* listArchive = nullptr;
    QWidget* pageCustom = nullptr;
    QHBoxLayout* horizontalLayout_16 = nullptr;
    QToolButton* btnIcoItem = nullptr;

    void setupUi(QWidget* widget);
};

class PelorZipItem : public QWidget {
    Q_OBJECT
public:
    explicit PelorZipItem(QWidget* parent = nullptr);
    ~PelorZipItem() override;

    // Lists the folders under the root folder (the archive's root when the
    // name is empty) of the model (null: the one already given). False, with
    // nothing changed, when the root folder is absent or empty.
    bool openZipFile(Pelor::ZipModelTree* model, const QString& rootFolder);
    // Selects a location ("zipframe://" entry, disk path); emits nothing.
    void setUrl(const QString& location);
    // The chosen picture; its "Url" text is its location.
    const QImage& image();
    void loadSettings(const Pelor::SettingsGroupRO& group, const QString& name);
    void saveSettings(Pelor::SettingsGroupRW& group, const QString& name) const;

    bool isCustom() const;
    // Whether a library with pictures under the root is open.
    bool hasLibrary() const;
    const Ui_PelorZipItemClass& form() const { return ui_; }

signals:
    void imageChanged();

public slots:
    void Retranslate();
    void OnComboLibIndexChanged(int index);
    void OnListArchiveActivated(const QModelIndex& index);
    void OnFrameBtnClicked(const QString& fname);
    void OnFrameBtnClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void connectWidgets(bool on);
    void setComboSilently(int index);
    QString comboText(int i) const;
    // The folder reached from the index by going into leading folder rows,
    // and the steps taken.
    QModelIndex descend(QModelIndex folder, int& steps) const;
    void showFolder(const QModelIndex& folder);
    void select(bool custom, const QString& diskFile, const QString& archiveEntry);
    void setIconSize();

    Ui_PelorZipItemClass ui_;
    Pelor::ZipModelTree* libraryModel_ = nullptr;
    QStringList folderNames_;
    QStringList folderPaths_;
    QVector<int> folderDepths_;
    int currentLibrary_ = 0;
    QImage customImage_;
    // Whether customImage_ is the user's file as read (not the placeholder
    // of a file that could not be read).
    bool customRead_ = false;
    QImage archiveImage_;
    bool shown_ = false;
    QString rootName_;
};
