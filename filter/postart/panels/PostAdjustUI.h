#pragma once

// The adjust step's panel: the strength of "Blend with Original" and the
// blend mode that lays the photograph over the painting. The decoration page
// builds it hidden, so the step's settings come from presets and from the
// host's parameters; the panel converts between its widgets, a
// PostAdjustOptions record and preset values, and emits valueChanged() for
// every user change, never while a record is shown.

#include <QWidget>

class PelorParam;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
struct PostAdjustOptions;
struct PresetValues;

class Ui_PostAdjustUIClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    PelorParam* adjOpacity = nullptr;
    QWidget* frameMethod = nullptr;
    QHBoxLayout* horizontalLayout_7c = nullptr;
    QLabel* label = nullptr;
    QComboBox* adjMethod = nullptr;
    QFrame* line = nullptr;

    void setupUi(QWidget* panel);
    void retranslateUi(QWidget* panel);
};

class PostAdjustUI : public QWidget {
    Q_OBJECT
public:
    explicit PostAdjustUI(QWidget* parent = nullptr);
    ~PostAdjustUI() override;

    // Shows a record: the list item of its mode (none when the list lacks
    // it) and its strength, clamped by the slider. Emits nothing.
    void setOptions(const PostAdjustOptions& options);
    // The mode of the current item (0 when none is current) and the strength.
    void getOptions(PostAdjustOptions& options) const;
    void writePreset(PresetValues& values) const;
    // The record a preset holds ("aJMe", "aJOp"), limited as every record
    // from outside is: a mode outside the combiner's ids gives Normal with
    // strength 0, a strength outside 0..100 is clamped.
    static void readPreset(const PresetValues& values, PostAdjustOptions& options);

    const Ui_PostAdjustUIClass& form() const { return ui_; }

signals:
    void valueChanged();

public slots:
    void Retranslate();
    void my_valueChanged();

private:
    Ui_PostAdjustUIClass ui_;
    bool updating_ = false;
    // A method the list does not offer (Dissolve, Pass Through), as it was
    // shown: the panel is hidden, and the record keeps it.
    int unlistedMethod_ = 0;
};
