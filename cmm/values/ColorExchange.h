#pragma once
// The colour value that widgets, tools, settings and drag and drop exchange:
// the channel values of one colour (normalised to 0..1) in one colour kind,
// with the profile that gives them meaning (empty: the working profile of the
// kind). Lab slots hold L / 100 and (a + 128) / 255.99609375.

#include "cmm/core/ColorMath.h"
#include "cmm/profile/Profile.h"
#include "datastorage/planes/PixelFormat.h"

#include <QColor>
#include <QMimeData>

#include <utility>

namespace Pelor {
class SettingsGroupRO;
}

namespace Pelor::DataStorage {

// Conversions take the transform manager's options (ManagerXForm.h), which
// only the files that convert include.
struct sXFormOptions;

class ColorExchange {
public:
    explicit ColorExchange(int kind = 0);

    int32_t colorSpace = 0;
    int32_t extraChannel = 0;
    CMM::cProfile::ptr_t profile;
    float values[5] = {0, 0, 0, 1, 0};

    void swap(ColorExchange& other) noexcept;

    static ColorExchange fromQColor(const QColor& color);
    static ColorExchange fromLab(const CMM::sCIELab& lab);
    static ColorExchange fromPixel(const PixelFormat& format, const CMM::cProfile::ptr_t& profile, const void* pixel);

    // The float layout of the value's kind (alpha included).
    PixelFormat pixelFormat() const;
    void convertTo(const PixelFormat& dstFormat, const CMM::cProfile::ptr_t& dstProfile, void* dst,
        const sXFormOptions& options) const;
    void convertToSpaceOf(ColorExchange& target) const;
    QColor toQColor(const CMM::cProfile::ptr_t& dstProfile = {}) const;
    bool isEqual(const ColorExchange& other, bool ignoreAlpha) const;
};

// The MIME type of colours dragged between widgets.
extern const char* const ColorMimeType;

class DragAndDropColorExchange : public QMimeData, public ColorExchange {
    Q_OBJECT
public:
    explicit DragAndDropColorExchange(const ColorExchange& value);
    ~DragAndDropColorExchange() override;
    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;
};

// The set and the index of its lowest set bit (32 for an empty set).
std::pair<ChannelSet, int> lowestSetBit(ChannelSet set);

void saveColor(const Pelor::SettingsGroupRO& group, const char* name, const ColorExchange& value);
ColorExchange loadColor(const Pelor::SettingsGroupRO& group, const char* name, const ColorExchange& defaultValue);
const ColorExchange* colorExchangeFromMimeData(const QMimeData* data);

} // namespace Pelor::DataStorage
