#pragma once

// A combo box that reports when its popup closes and switches between
// editable and read-only keeping its current entry (the preset list types a
// new preset name in it).

#include <QComboBox>

class PelorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit PelorComboBox(QWidget* parent = nullptr);

    void hidePopup() override;
    // Hides QComboBox::setEditable: the current index and text survive.
    void setEditable(bool editable);

signals:
    void popupHided();
};
