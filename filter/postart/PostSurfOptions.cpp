#include "filter/postart/PostSurfOptions.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "filter/ParameterItems.h"

#include <boost/property_tree/ptree.hpp>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

using Pelor::Filter::fourCC;

const QString& defaultCanvasTexture()
{
    static const QString texture = QStringLiteral("zipframe://3-Surface/001.jpg");
    return texture;
}

QString canvasTextureOf(const PostSurfOptions& options)
{
    return options.url.isEmpty() ? defaultCanvasTexture() : options.url;
}

void splitLocation(const QString& url, bool& isZip, QString& path)
{
    if (url.isEmpty()) {
        isZip = true;
        path.clear();
        return;
    }
    const QStringList parts = url.split(QStringLiteral("://"), Qt::KeepEmptyParts);
    isZip = parts.size() == 2 && parts[0] == QLatin1String("zipframe");
    path = parts.size() == 2 ? parts[1] : parts[0];
}

QString joinLocation(bool isZip, const QString& path)
{
    if (path.isEmpty())
        return QString();
    return (isZip ? QStringLiteral("zipframe://") : QStringLiteral("osfile://")) + path;
}

void PostSurfOptionsToParams(PostSurfParams& b, const PostSurfOptions& o)
{
    b.apply = o.use ? 1 : 0;
    b.scale = o.scale;
    b.mode = o.mode;
    b.lightX = o.lightX;
    b.lightY = o.lightY;
    b.brightness = o.brightness;
    b.embossment = o.embossment;
    b.distortion = o.distortion;
    bool isZip = true;
    QString path;
    splitLocation(o.url, isZip, path);
    b.isZip = isZip ? 1 : 0;
    std::memset(b.fileName, 0, sizeof b.fileName);
    if (!path.isEmpty()) {
        try {
            toBase64Value(b.fileName, path, sizeof b.fileName);
        } catch (const std::length_error& e) {
            // A cut "base64:" text would name another file: the location is refused.
            qCWarning(Pelor::Filter::panelsLogCategory(), "canvas location refused: %s", e.what());
        }
    }
}

void clampPostSurfOptions(PostSurfOptions& o)
{
    const PostSurfOptions defaults;
    o.scale = std::clamp(o.scale, 10, 400);
    o.mode = std::clamp(o.mode, 0, 2);
    // Light positions outside -1..1 are limited; NaN and infinities take the default.
    auto light = [](double v, double fallback) { return std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : fallback; };
    o.lightX = light(o.lightX, defaults.lightX);
    o.lightY = light(o.lightY, defaults.lightY);
    o.brightness = std::clamp(o.brightness, 0, 150);
    o.embossment = std::clamp(o.embossment, 0, 100);
    o.distortion = std::clamp(o.distortion, 0, 50);
}

void PostSurfParamsToOptions(const PostSurfParams& b, PostSurfOptions& o)
{
    if (b.scale == 0) {
        o.use = false;
        return;
    }
    o.use = b.apply != 0;
    // The block comes from outside: its name field need not be terminated,
    // so at most its first 1023 bytes are taken.
    o.url = joinLocation(b.isZip != 0, fromBase64Value(b.fileName, int(sizeof b.fileName) - 1));
    o.scale = b.scale;
    o.mode = b.mode;
    o.lightX = b.lightX;
    o.lightY = b.lightY;
    o.brightness = b.brightness;
    o.embossment = b.embossment;
    o.distortion = b.distortion;
    clampPostSurfOptions(o);
}

void PostSurfReadParams(PostSurfParams& b, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    PostSurfOptionsToParams(b, PostSurfOptions());
    auto clamped = [](const boost::property_tree::ptree& item, int32_t lo, int32_t hi) {
        return std::clamp(itemInt(item), lo, hi);
    };
    forEachItem(tree, panelsLogCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        switch (key) {
        case fourCC("kFap"): b.apply = itemBool(item); break;
        case fourCC("kFzp"): b.isZip = itemBool(item); break;
        case fourCC("kFfn"): copyField(b.fileName, sizeof b.fileName, itemText(item)); break;
        case fourCC("kFsc"): b.scale = clamped(item, 10, 400); break;
        case fourCC("kFgn"): b.mode = clamped(item, 0, 2); break;
        case fourCC("kFpx"): b.lightX = clamped(item, -100, 100) / 100.0; break;
        case fourCC("kFpy"): b.lightY = clamped(item, -100, 100) / 100.0; break;
        case fourCC("kFba"): b.brightness = clamped(item, 0, 150); break;
        case fourCC("kFdf"): b.embossment = clamped(item, 0, 100); break;
        case fourCC("kFds"): b.distortion = clamped(item, 0, 50); break;
        default: break;
        }
    });
}

void PostSurfWriteParams(const PostSurfParams& b, boost::property_tree::ptree& tree)
{
    // Every item, also for a canvas switched off: the host keeps this tree
    // between runs, and the canvas keeps its settings for when it is
    // switched on again. A block never filled in has none to keep.
    putDescriptorBoolean(tree, fourCC("kFap"), b.apply != 0);
    if (b.apply != 1 && b.scale == 0)
        return;
    // Percent of the light position, halves upward; stored values outside
    // any int range are limited first, and a value that is not finite is
    // written as the default position.
    auto percent = [](double v) {
        const double p = std::floor(v * 100.0 + 0.5);
        return std::isfinite(p) ? int32_t(std::clamp(p, -2147483648.0, 2147483647.0)) : int32_t(-55);
    };
    putDescriptorBoolean(tree, fourCC("kFzp"), b.isZip != 0);
    putDescriptorText(tree, fourCC("kFfn"), std::string(b.fileName, strnlen(b.fileName, sizeof b.fileName)));
    putDescriptorInteger(tree, fourCC("kFsc"), b.scale);
    putDescriptorInteger(tree, fourCC("kFgn"), b.mode);
    putDescriptorInteger(tree, fourCC("kFpx"), percent(b.lightX));
    putDescriptorInteger(tree, fourCC("kFpy"), percent(b.lightY));
    putDescriptorInteger(tree, fourCC("kFba"), b.brightness);
    putDescriptorInteger(tree, fourCC("kFdf"), b.embossment);
    putDescriptorInteger(tree, fourCC("kFds"), b.distortion);
}

void PostSurfWritePreset(PresetValues& preset, const PostSurfOptions& o)
{
    bool isZip = true;
    QString path;
    splitLocation(o.url, isZip, path);
    setPresetBool(preset, fourCC("kFap"), o.use);
    setPresetBool(preset, fourCC("kFzp"), isZip);
    // A path the preset text form cannot hold is left out: the preset then
    // shows the default texture rather than another file.
    setPresetString(preset, fourCC("kFfn"), isPresetText(path) ? path : QString());
    setPresetInt(preset, fourCC("kFsc"), o.scale);
    setPresetInt(preset, fourCC("kFgn"), o.mode);
    // Halves go upward: 0.125 is 13, -0.125 is -12.
    auto hundredths = [](double v) { return std::isfinite(v) ? int(std::floor(v * 100.0 + 0.5)) : 0; };
    setPresetInt(preset, fourCC("kFpx"), hundredths(o.lightX));
    setPresetInt(preset, fourCC("kFpy"), hundredths(o.lightY));
    setPresetInt(preset, fourCC("kFba"), o.brightness);
    setPresetInt(preset, fourCC("kFdf"), o.embossment);
    setPresetInt(preset, fourCC("kFds"), o.distortion);
}

void PostSurfReadPreset(const PresetValues& preset, PostSurfOptions& o)
{
    const PostSurfOptions defaults;
    o.use = getPresetBool(preset, fourCC("kFap"), defaults.use);
    const bool isZip = getPresetBool(preset, fourCC("kFzp"), true);
    const QString path = getPresetString(preset, fourCC("kFfn"), QString());
    if (!path.isEmpty())
        o.url = joinLocation(isZip, path);
    o.scale = getPresetInt(preset, fourCC("kFsc"), defaults.scale);
    o.mode = getPresetInt(preset, fourCC("kFgn"), defaults.mode);
    o.lightX = getPresetInt(preset, fourCC("kFpx"), -55) / 100.0;
    o.lightY = getPresetInt(preset, fourCC("kFpy"), -55) / 100.0;
    o.brightness = getPresetInt(preset, fourCC("kFba"), defaults.brightness);
    o.embossment = getPresetInt(preset, fourCC("kFdf"), defaults.embossment);
    o.distortion = getPresetInt(preset, fourCC("kFds"), defaults.distortion);
    clampPostSurfOptions(o);
}
