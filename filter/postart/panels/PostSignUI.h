#pragma once

// The "Text" page of the decoration panel: the signature stamped on the
// finished painting, a line of text (font, colour, outline) or a picture,
// with its opacity and placement on a grid of nine buttons or freely on a
// shift pad. The page converts between its widgets, a PostSignOptions
// record and preset values, keeps the last picture's location in the
// settings, and emits valueChanged() for every user change, never while a
// record is shown.

#include <QFontDatabase>
#include <QWidget>

class PelorParam;
class PelorShiftParam;
class PelorSpinBox;
class PowerParam;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
struct PostSignOptions;
struct PresetValues;

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
namespace GUI {
class PelorImage;
class FontComboBox;
class colorButton;
} // namespace GUI
} // namespace Pelor

class Ui_PostSignUIClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* rowUse = nullptr;
    QCheckBox* signIsApply = nullptr;
    QComboBox* signTypeCombo = nullptr;
    QStackedWidget* signStacked = nullptr;
    QWidget* signPageText = nullptr;
    QLineEdit* signTextEdit = nullptr;
    Pelor::GUI::colorButton* signForeground = nullptr;
    QFrame* signGlowFrame = nullptr;
    QHBoxLayout* rowGlow = nullptr;
    QLabel* signGlowText = nullptr;
    PelorSpinBox* signGlowBox = nullptr;
    QSlider* signGlowSize = nullptr;
    Pelor::GUI::colorButton* signBackground = nullptr;
    QFrame* signFontBox = nullptr;
    QLabel* labelFont = nullptr;
    Pelor::GUI::FontComboBox* signFontFamily = nullptr;
    QToolButton* signFontBold = nullptr;
    QToolButton* signFontItalic = nullptr;
    QToolButton* signFontUnderline = nullptr;
    PowerParam* signFontSize = nullptr;
    PelorParam* signFontStretch = nullptr;
    QWidget* signePageImag = nullptr;
    PowerParam* signImgScale = nullptr;
    Pelor::GUI::PelorImage* signImage = nullptr;
    QCheckBox* signImgGray = nullptr;
    QWidget* signImgTurn90 = nullptr;
    QLabel* label_32 = nullptr;
    QCheckBox* signImgToL = nullptr;
    QCheckBox* signImgToR = nullptr;
    PelorParam* signAlpha = nullptr;
    QWidget* signBoxTurn90 = nullptr;
    QCheckBox* signBoxToL = nullptr;
    QCheckBox* signBoxToR = nullptr;
    QFrame* signLocalBox = nullptr;
    QGridLayout* gridMove = nullptr;
    QToolButton* btnMove[9] = {};
    PelorShiftParam* signBoxIndent = nullptr;
    QFrame* lineReset = nullptr;
    QPushButton* btnReset = nullptr;

    void setupUi(QWidget* panel);
    void retranslateUi(QWidget* panel);
};

class PostSignUI : public QWidget {
    Q_OBJECT
public:
    explicit PostSignUI(QWidget* parent = nullptr);
    ~PostSignUI() override;

    // The record defaults, then every field the page shows.
    void getOptions(PostSignOptions& options) const;
    // Shows a record; emits nothing.
    void setOptions(const PostSignOptions& options);
    void readSettings(const Pelor::SettingsGroupRO& parent, const QString& name);
    void writeSettings(Pelor::SettingsGroupRW& parent, const QString& name) const;
    void writePreset(PresetValues& values) const;
    // The record a preset holds; the text and family fall back to the
    // process-wide defaults while a panel exists. Values are limited to the
    // record's ranges.
    static void readPreset(const PresetValues& values, PostSignOptions& options);

    const Ui_PostSignUIClass& form() const { return ui_; }

    bool event(QEvent* event) override;

signals:
    void valueChanged();

public slots:
    void Retranslate();
    void my_signApplyChanged();
    void my_signCommonChanged();
    void my_signFontFamily_activated(int index);
    void my_signFontStyle_clicked();
    void my_signFontChanged();
    void OnAlignChanged();
    void OnLeftClicked(bool set);
    void OnRightClicked(bool set);
    void OnBtnResetClicked();

private:
    bool isImageType() const;
    // Whether the outline is drawn: the flag of the record shown, until the
    // user picks an outline colour; from then on a transparent colour is no
    // outline.
    bool outlineShown() const;
    // The grid buttons as a side and a corner code.
    void readPosition(int& side, int& corner) const;
    // Lights the grid buttons of a side and a corner; with both codes set,
    // also the pad and the turn boxes the placement rule gives.
    void setPosition(int side, int corner);
    void moveClicked(int button, bool checked);
    void onTurnClicked(bool left, bool set);
    void updateStyleMetrics();

    Ui_PostSignUIClass ui_;
    QFontDatabase fonts_;
    bool updating_ = false;
    bool rememberedBold_ = false;
    bool rememberedItalic_ = false;
    // The picture's quarter turn has no control; the record's travels
    // through the panel unchanged.
    int32_t imageTurn_ = 0;
    bool shownOutline_ = true;
    bool outlineColourPicked_ = false;
};
