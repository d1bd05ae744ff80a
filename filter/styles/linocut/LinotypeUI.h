#pragma once

// The option panel of the linocut style: five sliders (posterizing, detail,
// sharpen, more white, more black) and the paint and background colour
// buttons. It converts between its widgets, a Linotype::Params record and a
// preset's value list, and emits valueChanged() for every change the user
// makes, never while values are being loaded.

#include <QFrame>

class PelorParam;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
struct PresetValues;

namespace Linotype {
struct Params;
}
namespace Pelor::GUI {
class colorButton;
}

class Ui_LinotypeUIClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* verticalLayout_7 = nullptr;
    PelorParam* linotypeLevelPast = nullptr;
    PelorParam* linotypeDetail = nullptr;
    PelorParam* linotypeThickness = nullptr;
    PelorParam* linotypeWBlack = nullptr;
    PelorParam* linotypeThrArea = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QLabel* labelLinotypeFore = nullptr;
    Pelor::GUI::colorButton* linotypeFore = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QLabel* labelLinotypeBack = nullptr;
    Pelor::GUI::colorButton* linotypeBack = nullptr;

    void setupUi(QFrame* panel);
    void retranslateUi(QFrame* panel);
};

class LinotypeUI : public QFrame {
    Q_OBJECT
public:
    explicit LinotypeUI(QWidget* parent = nullptr);
    ~LinotypeUI() override;

    void getParams(Linotype::Params& params) const;
    void setParams(const Linotype::Params& params);
    void savePreset(PresetValues& values) const;
    void loadPreset(const PresetValues& values);

    const Ui_LinotypeUIClass& form() const { return *ui_; }
    Pelor::GUI::colorButton* foreButton() const { return ui_->linotypeFore; }
    Pelor::GUI::colorButton* backButton() const { return ui_->linotypeBack; }

signals:
    void valueChanged();

public slots:
    void Retranslate();

private slots:
    void optionValueChanged();

private:
    Ui_LinotypeUIClass* ui_;
    bool updating_ = false;
};
