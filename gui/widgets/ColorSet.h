#pragma once

// The process-wide set of shared colours (foreground, background and 25
// named custom colours), read from the settings group
// "Components/SharedColorSet" when built and written back when destroyed.
// It lives only while someone holds it. Its store is the one of
// WidgetSettings.h.

#include "gui/widgets/ColorExchangeMetaType.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Pelor::GUI {

class ColorSet : public QObject {
    Q_OBJECT
public:
    struct CustomColor {
        QString name;
        Pelor::DataStorage::ColorExchange color;
        // The colour as ARGB; the entry is in use when its alpha is not 0.
        uint32_t drawed = 0;
        bool inUse() const { return drawed > 0xFFFFFFu; }
    };
    static constexpr int kCustomCount = 25;

    // The one set while anyone holds it; a fresh one from the settings after
    // the last holder let go.
    static std::shared_ptr<ColorSet> instance();

    ~ColorSet() override;

    const Pelor::DataStorage::ColorExchange& foregroundColor() const { return m_foreground; }
    const Pelor::DataStorage::ColorExchange& backgroundColor() const { return m_background; }
    const std::vector<CustomColor>& customColors() const { return m_customColors; }

public slots:
    void setForegroundColor(Pelor::DataStorage::ColorExchange color);
    void setBackgroundColor(Pelor::DataStorage::ColorExchange color);
    void setCustomColor(int index, Pelor::DataStorage::ColorExchange color);

signals:
    void foregroundChanged(Pelor::DataStorage::ColorExchange color);
    void backgroundChanged(Pelor::DataStorage::ColorExchange color);
    void customChanged(int index);
    void foregroundInstalled(Pelor::DataStorage::ColorExchange color);
    void backgroundInstalled(Pelor::DataStorage::ColorExchange color);

private:
    ColorSet();
    void load();
    void save() const;

    Pelor::DataStorage::ColorExchange m_foreground;
    Pelor::DataStorage::ColorExchange m_background;
    std::vector<CustomColor> m_customColors;
};

} // namespace Pelor::GUI
