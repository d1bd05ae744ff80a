#pragma once

// The editors of a vector layer's fill and stroke. Each works on a record
// its host owns, writes every control change into it at once and emits
// DefferedUpdate(); it keeps a snapshot of the record as it was when its
// controls were set up, which the host compares with the layer's final
// values when it closes.
//
// A change that only switches the mode (a colour, opacity or stroke value
// equal to the record's chosen while the fill or stroke is off) is reported
// like any other change, and the smoothness slider moves the gradient
// editor's smoothness with the record's.

#include "document/core/BaseAutomationUI.h"
#include "document/layers/ShapesFillStroke.h"

#include <QPointer>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class PelorAngleParam;

namespace Pelor::GUI {
class ColorPalette;
class ColorWidget;
class GradientEdit;
class Param;
class RecentColors;
} // namespace Pelor::GUI

namespace Pelor::Document {

// The controls of the fill editor.
struct ShapesFillForm {
    QToolButton* rbFillNone = nullptr;
    QToolButton* rbFillSolidColor = nullptr;
    QToolButton* rbFillGradient = nullptr;
    QStackedWidget* swFillMode = nullptr;
    QLabel* label = nullptr;
    GUI::RecentColors* solidRecentColors = nullptr;
    GUI::Param* vSolidlOpacity = nullptr;
    GUI::ColorWidget* bnSolidColor = nullptr;
    GUI::ColorPalette* solidColorPalette = nullptr;
    QLineEdit* solidEditHex = nullptr;
    QToolButton* bnGrType = nullptr;
    QToolButton* bnGrReverse = nullptr;
    QCheckBox* chGrLayerAlign = nullptr;
    QCheckBox* chGrDither = nullptr;
    GUI::GradientEdit* gradientEdit = nullptr;
    GUI::Param* vGrScale = nullptr;
    ::PelorAngleParam* vGrRotate = nullptr;
    GUI::Param* vGrSmooth = nullptr;
    GUI::Param* vGrOpacity = nullptr;
    QPushButton* bnDefaultsFill = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

// The controls of the stroke editor.
struct ShapesStrokeForm {
    QToolButton* rbStrokeNone = nullptr;
    QToolButton* rbStrokeSolidColor = nullptr;
    QLabel* label = nullptr;
    GUI::RecentColors* solidRecentColors = nullptr;
    GUI::Param* vSolidOpacity = nullptr;
    GUI::ColorWidget* bnSolidColor = nullptr;
    GUI::ColorPalette* solidColorPalette = nullptr;
    QLineEdit* solidEditHex = nullptr;
    GUI::Param* vStrokeWidth = nullptr;
    QToolButton* bnStrokeCapStyle = nullptr;
    QToolButton* bnStrokeJoinStyle = nullptr;
    QToolButton* bnStrokeStyle = nullptr;
    QPushButton* bnDefaultsStroke = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class ShapesFillUI : public BaseAutomationUI {
    Q_OBJECT
public:
    explicit ShapesFillUI(ShapesFill* record);
    ~ShapesFillUI() override;

    // Builds and connects the controls; the snapshot becomes the record.
    void SetupControls();
    // Shows the record in every control, signals blocked.
    void UpdateControls();
    const ShapesFill& Snapshot() const { return m_snapshot; }
    const ShapesFillForm& Form() const { return m_form; }
    QMenu* TypeMenu() const { return m_typeMenu; }

signals:
    void DefferedUpdate();

public slots:
    void Retranslate();
    void OnFillDefaults();
    void onTextChanged(const QString& text);
    void OnModeClicked();
    void OnGrEditChanged();
    void OnGrTypeChanged(QAction* action);
    void OnGrReverseChanged(bool on);
    void OnGrDitherChanged(bool on);
    void OnGrLayerAlignChanged(bool on);
    void OnGrScale(int value);
    void OnGrRotate(int value);
    void OnGrSmooth(int value);
    void OnOpacity(int value);
    void OnColorChanged(Pelor::DataStorage::ColorExchange color);
    void OnColorFinished(Pelor::DataStorage::ColorExchange color);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Sets the mode to solid colour when it is none; whether it did.
    bool enableFill();
    void updateModeButtons();
    void updateTypeButton();

    ShapesFillForm m_form;
    ShapesFill* m_record;
    ShapesFill m_snapshot;
    QMenu* m_typeMenu = nullptr;
    bool m_setUp = false;
};

class ShapesStrokeUI : public BaseAutomationUI {
    Q_OBJECT
public:
    explicit ShapesStrokeUI(ShapesStroke* record);
    ~ShapesStrokeUI() override;

    void SetupControls();
    void UpdateControls();
    const ShapesStroke& Snapshot() const { return m_snapshot; }
    const ShapesStrokeForm& Form() const { return m_form; }
    QMenu* CapMenu() const { return m_capMenu; }
    QMenu* JoinMenu() const { return m_joinMenu; }
    const std::vector<QToolButton*>& StyleButtons() const { return m_styleButtons; }

signals:
    void DefferedUpdate();

public slots:
    void Retranslate();
    void OnStrokeDefaults();
    void OnModeClicked();
    void OnColorChanged(Pelor::DataStorage::ColorExchange color);
    void OnColorFinished(Pelor::DataStorage::ColorExchange color);
    void OnOpacity(int value);
    void OnStrokeStyleChanged();
    void OnStrokeCapStyleChanged(QAction* action);
    void OnStrokeJoinStyleChanged(QAction* action);
    void onTextChanged(const QString& text);
    void OnStrokeWidthChanged(int value);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Turns a stroke of mode none on; whether it did.
    bool EnableStroke();
    void updateModeButtons();
    void updateStyleButtons();
    void updateMenuButton(QMenu* menu, QToolButton* button, int value);

    ShapesStrokeForm m_form;
    ShapesStroke* m_record;
    ShapesStroke m_snapshot;
    QMenu* m_capMenu = nullptr;
    QMenu* m_joinMenu = nullptr;
    QMenu* m_styleMenu = nullptr;
    std::vector<QToolButton*> m_styleButtons;
    bool m_setUp = false;
};

// The colour of a hex field's text: "#" dropped, the rest read as an
// unsigned hexadecimal number, opaque RGB; opaque black when it is not one.
DataStorage::ColorExchange ColorFromHexText(const QString& text);
// "#rrggbb" of a colour as shown on screen.
QString HexTextOfColor(const DataStorage::ColorExchange& color);

} // namespace Pelor::Document
