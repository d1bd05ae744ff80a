#pragma once

// A colour as the parameter block stores it: Qt 5's 16-byte colour value, a
// 32-bit colour specification (1 for RGB) followed by five 16-bit values
// (alpha, red, green, blue, padding) and two bytes of padding.

#include <QColor>

#include <cstdint>

struct StoredColor {
    int32_t spec = 0;
    uint16_t alpha = 0, red = 0, green = 0, blue = 0, pad = 0;
    uint16_t pad2 = 0;

    static StoredColor from(const QColor& color)
    {
        StoredColor s;
        if (!color.isValid())
            return s;
        const QRgba64 c = color.toRgb().rgba64();
        s.spec = int32_t(QColor::Rgb);
        s.alpha = c.alpha();
        s.red = c.red();
        s.green = c.green();
        s.blue = c.blue();
        return s;
    }
    // Any specification but "invalid" is read as RGB: every 16-bit value is a
    // valid component, so no stored bytes can make a broken colour.
    QColor toColor() const
    {
        if (spec == int32_t(QColor::Invalid))
            return QColor();
        return QColor::fromRgba64(red, green, blue, alpha);
    }
};
static_assert(sizeof(StoredColor) == 16);
