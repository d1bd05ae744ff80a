#pragma once

// One gallery sheet: every row of the gallery in every state, drawn by the
// installed application style at one interface scale, with each cell labelled
// by control and state. Each cell is drawn on its own with a margin around
// the control's rectangle, so a control that draws nothing or draws outside
// its rectangle is found and listed.

#include <QImage>
#include <QString>
#include <QStringList>

namespace Pelor::StyleGallery {

struct SheetFault {
    QString control;
    QString state;
    QString what; // "draws nothing" or "draws outside its rectangle (...)"
};

struct Sheet {
    QImage image;
    QList<SheetFault> faults;
};

// Creates the named style, installs it at `scale` and draws the sheet. The
// style stays installed afterwards.
Sheet renderSheet(const QString& styleName, double scale);

// Called with the cell about to be drawn (for a watchdog's report).
using CellObserver = void (*)(const QString& control, const QString& state);
void setCellObserver(CellObserver observer);

} // namespace Pelor::StyleGallery
