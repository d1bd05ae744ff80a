#pragma once

// The option panel of the pen-and-ink style: five sliders (detail,
// sensitivity, thickness, definition, sharpen) and the line and background
// colour buttons. It converts between its widgets, an OutlineParams record
// and a preset's value list, and emits valueChanged() for every change the
// user makes, never while values are being loaded.

#include <QFrame>

class PelorParam;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
struct OutlineParams;
struct PresetValues;

namespace Pelor::GUI {
class colorButton;
}

class Ui_OutlineUIClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    PelorParam* outlineDetail = nullptr;
    PelorParam* outlineSensitivity = nullptr;
    PelorParam* outlineThickness = nullptr;
    PelorParam* outlineReg = nullptr;
    PelorParam* outlineSmoothA = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QLabel* labelOutlineFore = nullptr;
    Pelor::GUI::colorButton* outlineFore = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QLabel* labelOutlineBack = nullptr;
    Pelor::GUI::colorButton* outlineBack = nullptr;

    void setupUi(QFrame* panel);
    void retranslateUi(QFrame* panel);
};

class OutlineUI : public QFrame {
    Q_OBJECT
public:
    explicit OutlineUI(QWidget* parent = nullptr);
    ~OutlineUI() override;

    void getParams(OutlineParams& params) const;
    void setParams(const OutlineParams& params);
    void savePreset(PresetValues& values) const;
    void loadPreset(const PresetValues& values);

    const Ui_OutlineUIClass& form() const { return *ui_; }
    // The line colour and the background colour buttons.
    Pelor::GUI::colorButton* foreButton() const { return ui_->outlineFore; }
    Pelor::GUI::colorButton* backButton() const { return ui_->outlineBack; }

signals:
    void valueChanged();

public slots:
    void Retranslate();

private slots:
    void optionValueChanged();

private:
    Ui_OutlineUIClass* ui_;
    bool updating_ = false;
};
