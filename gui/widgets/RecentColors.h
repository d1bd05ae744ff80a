#pragma once

// A row of small colour cells remembering the most recently used colours,
// newest first, without repeats. A press on a filled cell reports its colour.
// The history is kept in the settings, so all rows share one.

#include "gui/widgets/ColorExchangeMetaType.h"

#include <QWidget>

#include <vector>

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Pelor

namespace Pelor::GUI {

class ColorWidget;

class RecentColors : public QWidget {
    Q_OBJECT
public:
    explicit RecentColors(QWidget* parent = nullptr);
    ~RecentColors() override;

    // Builds the row of `count` cells (at least two) once.
    void createCells(int count);

    void saveState(Pelor::SettingsGroupRW& group);
    void loadState(const Pelor::SettingsGroupRO& group);

    bool isModified() const { return m_modified; }
    int count() const { return m_count; }
    const std::vector<ColorWidget*>& cells() const { return m_cells; }
    QWidget* frame() const { return m_frame; }

signals:
    void ColorSelected(Pelor::DataStorage::ColorExchange color);

public slots:
    void PushColor(Pelor::DataStorage::ColorExchange color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_modified = false;
    int m_count = 0;
    std::vector<ColorWidget*> m_cells;
    QWidget* m_frame = nullptr;
};

} // namespace Pelor::GUI
