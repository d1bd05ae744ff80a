#pragma once

// A scroll area around the options panel of a tab page of the painting
// window. The panel takes the page's height, down to what its options need,
// and below that scrolls inside its page, so that the tab widget can give
// up height to the hint pane below it without squeezing the panel: every
// option stays in reach. The area asks for the panel's whole height, so
// that it shows all of it where the column has the room, and for a few
// lines at least.

#include <QScrollArea>

class QEvent;
class QResizeEvent;

class PanelScrollArea : public QScrollArea {
    Q_OBJECT
public:
    // Lines of the area's font it keeps at least (or the panel's height
    // where that is less).
    static constexpr int kMinimumLines = 4;

    // Puts the panel into a new scroll area that takes its place in its
    // parent's layout, and returns the area; null, changing nothing, when
    // the panel has no parent whose layout holds it.
    static PanelScrollArea* wrap(QWidget* panel);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit PanelScrollArea(QWidget* parent);
    // The panel as wide as the view and as high as the view, but no lower
    // than its options need and no higher than it asks for (where it does
    // not grow).
    void fitPanel();
    bool panelGrows() const;
};
