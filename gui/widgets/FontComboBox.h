#pragma once

// The font-family combo box: its popup lists each family's name and, in a
// right-hand column, the word "Sample" written in that family at one and a
// half times the size. Names and samples are measured once per process in a
// shared cache.

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QSize>

namespace Pelor::GUI {

class FontSampleCache {
public:
    struct Sizes {
        QSize name;
        QSize sample;
    };

    // Created on first use; its first use measures every installed family.
    static FontSampleCache& instance();

    // The sizes of a family, measured when not cached yet.
    Sizes sizesOf(const QString& family);
    const QFont& measuringFont() const { return m_font; }
    bool isEmpty() const { return m_sizes.isEmpty(); }
    // Takes the font and forgets every size (the next use measures again).
    void reset(const QFont& font);
    // How many families were measured since the process started.
    int measureCount() const { return m_measureCount; }
    int samplePointSize() const;

private:
    FontSampleCache();
    void measureAll();
    Sizes measure(const QString& family);

    QFontDatabase m_database;
    QFont m_font;
    QHash<QString, Sizes> m_sizes;
    int m_measureCount = 0;
};

FontSampleCache& fontSampleCache();

class FontComboBox;

class FontFamilyDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    FontFamilyDelegate(FontComboBox* comboBox, const int* widestSample);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    FontComboBox* m_comboBox;
    const int* m_widestSample;
    QIcon m_trueType;
    QIcon m_bitmap;
};

class FontComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit FontComboBox(QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;
    QSize sizeHint() const override;

    int widestSample() const { return m_widestSample; }
    int popupWidth() const { return m_popupWidth; }

signals:
    void ShowPopup();
    void HidePopup();

protected:
    bool event(QEvent* event) override;

private:
    mutable int m_widestSample = -1;
    mutable int m_popupWidth = 0;
    mutable QSize m_baseHint;
};

} // namespace Pelor::GUI
