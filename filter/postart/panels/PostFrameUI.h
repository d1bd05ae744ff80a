#pragma once

// The "Frame" page of the decoration panel: the frame step on or off, one
// of the five frame kinds (classic texture, pattern objects, strokes,
// vignette, passe-partout with an optional inner classic frame) and its
// settings. The page keeps no record of its own: the controls are the
// state. It converts between its widgets, a FrameOptions record and preset
// values, and emits valueChanged() for every user change, never while a
// record is shown. Touching any frame setting switches the frame on.

#include <QWidget>

class PelorParam;
class PelorShiftParam;
class PelorSpinBox;
class PelorZipItem;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
struct ClassicFrameOptions;
struct FrameOptions;
struct PresetValues;

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
class ZipModelTree;
namespace GUI {
class PelorLight;
class PopupSlider;
class colorButton;
} // namespace GUI
} // namespace Pelor

// The controls of a classic frame: the classic page's own, and (with the
// "passe_" prefix, without the scale row) the passe-partout's inner frame.
struct PostFrameClassicControls {
    PelorZipItem* frameTexture = nullptr;
    PelorParam* framePanelSize = nullptr;
    QTabWidget* frameTabOpt = nullptr;
    QWidget* frameTabPage1 = nullptr;
    QWidget* frameTabPage2 = nullptr;
    PelorParam* framePanelBright = nullptr;
    QToolButton* framePanelVert = nullptr;
    QToolButton* frameAloneMirror = nullptr;
    QToolButton* frameAverage = nullptr;
    QCheckBox* frameUse3D = nullptr;
    QFrame* frame3DOption = nullptr;
    Pelor::GUI::PelorLight* frame3DPointS = nullptr;
    QLabel* shadowLabel = nullptr;
    Pelor::GUI::PopupSlider* frame3DShadow = nullptr;
    QLabel* convexLabel = nullptr;
    Pelor::GUI::PopupSlider* frame3DConvex = nullptr;
    QLabel* topcutLabel = nullptr;
    Pelor::GUI::PopupSlider* frame3DTopcut = nullptr;
    QCheckBox* frameImageScale = nullptr; // classic page only
    QLabel* scaleLabel = nullptr;         // classic page only
    QPushButton* frameResetBtn = nullptr;
};

class Ui_PostFrameUIClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QCheckBox* frameIsApply = nullptr;
    QComboBox* comboFrame = nullptr;
    QStackedWidget* stackedFrame = nullptr;

    QWidget* pageClassic = nullptr;
    PostFrameClassicControls classic;

    QWidget* pageObjects = nullptr;
    PelorZipItem* objectTexture = nullptr;
    PelorParam* objectPanelSize = nullptr;
    PelorParam* objectPanelBright = nullptr;
    QToolButton* objectPanelVert = nullptr;
    QToolButton* objectPanelHoriz = nullptr;
    QToolButton* objectPanelTumbl = nullptr;
    QToolButton* objectCornerTumbl = nullptr;
    QCheckBox* objectRandomUse = nullptr;
    QFrame* objectCountFrame = nullptr;
    QLabel* label_3 = nullptr;
    PelorSpinBox* objectRandomCount = nullptr;
    PelorParam* objectRandomSeed = nullptr;
    QPushButton* objectResetBtn = nullptr;

    QWidget* pageStrokes = nullptr;
    QFrame* strokeColorFrame = nullptr;
    QLabel* strokeColorLabel = nullptr;
    Pelor::GUI::colorButton* strokeColorButton = nullptr;
    QCheckBox* strokeColorAlpha = nullptr;
    PelorParam* strokeOpacity = nullptr;
    PelorParam* strokeWidthFrame = nullptr;
    PelorParam* strokeNumStroke = nullptr;
    PelorParam* strokeWidthStroke = nullptr;
    PelorParam* strokeLenStroke = nullptr;
    PelorParam* strokeSeed = nullptr;
    QPushButton* strokeResetBtn = nullptr;

    QWidget* pageVintage = nullptr;
    QFrame* vintageColorFrame = nullptr;
    QLabel* vintageColorLabel = nullptr;
    Pelor::GUI::colorButton* vintageColor = nullptr;
    PelorParam* vintageAmount = nullptr;
    PelorParam* vintageMidp = nullptr;
    PelorParam* vintageRndss = nullptr;
    PelorParam* vintageFeather = nullptr;
    PelorShiftParam* vintageShift = nullptr;
    QPushButton* vintageResetBtn = nullptr;

    QWidget* pagePartout = nullptr;
    QTabWidget* passeParamTab = nullptr;
    QWidget* subTabPartout = nullptr;
    QWidget* subTabClassic = nullptr;
    QFrame* passeColorFrame = nullptr;
    PelorParam* passeFrameWidth = nullptr;
    Pelor::GUI::colorButton* passeFrameColor = nullptr;
    QFrame* passeShearFrame = nullptr;
    PelorParam* passeShearWidth = nullptr;
    Pelor::GUI::colorButton* passeShearColor = nullptr;
    QCheckBox* passeImageScale = nullptr;
    QFrame* passeSlopeFrame = nullptr;
    QLabel* passeSlopeLabel = nullptr;
    QRadioButton* passeOuterBtn = nullptr;
    QRadioButton* passeInnerBtn = nullptr;
    PelorParam* passeShadowPlay = nullptr;
    QFrame* horizontalFrame = nullptr;
    Pelor::GUI::PelorLight* passeSunPointS = nullptr;
    QFrame* passeCornerFrame = nullptr;
    PelorParam* passeCornerSize = nullptr;
    QCheckBox* passeRoundBtn = nullptr;
    QCheckBox* passeFullyBtn = nullptr;
    QPushButton* passeResetBtn = nullptr;
    QCheckBox* passeAddClassic = nullptr;
    PostFrameClassicControls passe;

    void setupUi(QWidget* panel);
    void retranslateUi(QWidget* panel);
};

class PostFrameUI : public QWidget {
    Q_OBJECT
public:
    explicit PostFrameUI(QWidget* parent = nullptr);
    ~PostFrameUI() override;

    // page: a FrameType fills or reads that page only; 0 or less all five.
    // "Use Frame" and the kind are always filled and read. setOptions emits
    // nothing; getOptions leaves the other pages' fields as they were.
    void setOptions(const FrameOptions& options, int page = 0);
    void getOptions(FrameOptions& options, int page = 0) const;
    // Shows the library in the three texture choosers: the classic ones
    // with the classic folder, the pattern one with the pattern folder.
    // False when any of them could not open its folder.
    bool openLibraries(Pelor::ZipModelTree* model, const QString& classicFolder, const QString& patternFolder);
    // The choosers' states in the sub-groups "Classic", "Objects" and
    // "Partout" of the named sub-group.
    void loadSettings(const Pelor::SettingsGroupRO& parent, const QString& name);
    void saveSettings(Pelor::SettingsGroupRW& parent, const QString& name) const;
    void writePreset(PresetValues& values) const;
    static void readFramePreset(const PresetValues& values, FrameOptions& options);
    static void writeFrameOff(PresetValues& values);

    const Ui_PostFrameUIClass& form() const { return ui_; }
    bool event(QEvent* event) override;

signals:
    void valueChanged();
    // The hint of the panel and of "Use Frame" changed (with the state of
    // "Use Frame", or the language), for a page about the panel to show.
    void useHintChanged(const QString& hint);

public slots:
    void Retranslate();
    void my_applyChanged();
    void my_frameChanged();
    void my_valueChanged();
    void my_use3DEnabled(bool isEmit = true);
    void my_tumblEnabled(bool isEmit = true);
    void my_randomEnabled(bool isEmit = true);
    void my_colorDisabled(bool isEmit = true);
    void my_passe_use3DEnabled(bool isEmit = true);
    void my_frameResetClicked();
    void my_objectResetClicked();
    void my_strokeResetClicked();
    void my_vintageResetClicked();
    void my_passeResetClicked();
    void my_passeFrameResetClicked();

private:
    // The three texture choosers: 0 classic, 1 pattern, 2 the inner frame.
    PelorZipItem* chooser(int i) const;
    // Shows a record's location (the default picture for an empty one). An
    // empty or library location is kept and reported back while no library
    // is open (or the record had none), until the user picks a picture:
    // a record passes through unchanged.
    void showUrl(int i, const QString& url);
    QString chooserUrl(int i) const;
    void my_textureChanged(int i);
    void setComboItems();
    void applyStyleMetrics();
    // The hint of the panel and of "Use Frame": while the frame is off, how
    // to switch its options on; while it is on, what the Decoration tab
    // does, as the tab itself tells.
    void showUseHint();

    Ui_PostFrameUIClass ui_;
    bool updating_ = false;
    QString keptUrl_[3];
    bool keepUrl_[3] = {true, true, true};
};
