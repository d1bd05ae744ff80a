#pragma once

// The "Canvas" page of the decoration panel: a texture of the library (or
// a file) laid over the painting as relief, with its scale, tiling mode,
// light direction, brightness, embossment and distortion. The page converts
// between its widgets, a PostSurfOptions record and preset values, and
// emits valueChanged() for every user change, never while a record is
// shown. Touching any canvas control switches the canvas on.

#include <QWidget>

class PelorParam;
class PelorZipItem;
class PowerParam;
class QCheckBox;
class QFrame;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;
struct PostSurfOptions;
struct PresetValues;

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
class ZipModelTree;
namespace GUI {
class PelorLight;
}
} // namespace Pelor

class Ui_PostSurfUIClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* frameApply = nullptr;
    QCheckBox* faceIsApply = nullptr;
    PelorZipItem* faceTexture = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tabFormed = nullptr;
    PowerParam* faceTScale = nullptr;
    QRadioButton* faceTSimple = nullptr;
    QRadioButton* faceTMirror = nullptr;
    QRadioButton* faceTGenerate = nullptr;
    QWidget* tabAdjust = nullptr;
    Pelor::GUI::PelorLight* facePointS = nullptr;
    PelorParam* faceBase = nullptr;
    PelorParam* faceDiff = nullptr;
    PelorParam* faceDistort = nullptr;
    QPushButton* btnReset = nullptr;

    void setupUi(QWidget* panel);
    void retranslateUi(QWidget* panel);
};

class PostSurfUI : public QWidget {
    Q_OBJECT
public:
    // The texture a record without one shows.
    static const QString& defaultTexture();

    explicit PostSurfUI(QWidget* parent = nullptr);
    ~PostSurfUI() override;

    void getOptions(PostSurfOptions& options) const;
    // Shows a record (the chooser shows the default texture for an empty
    // location, which the record keeps); emits nothing.
    void setOptions(const PostSurfOptions& options);
    bool openLibrary(Pelor::ZipModelTree* model, const QString& folder);
    void readSettings(const Pelor::SettingsGroupRO& parent, const QString& name);
    void writeSettings(Pelor::SettingsGroupRW& parent, const QString& name) const;
    void writePreset(PresetValues& values) const;
    // The record a preset holds, limited to the record's ranges.
    static void readPreset(const PresetValues& values, PostSurfOptions& options);
    // The location of the chooser's current picture.
    QString textureUrl() const;

    const Ui_PostSurfUIClass& form() const { return ui_; }
    bool event(QEvent* event) override;

signals:
    void valueChanged();

public slots:
    void Retranslate();
    void my_applyChanged();
    void my_valueChanged();
    void OnBtnResetClcked();

private:
    void setTabShape();

    Ui_PostSurfUIClass ui_;
    bool updating_ = false;
    // The location of the record last shown, kept until the user picks a
    // texture while it is empty (the chooser then shows the default texture,
    // the step the logo) or no library is open: a record passes through
    // unchanged.
    QString keptUrl_;
    bool keepUrl_ = false;
};
