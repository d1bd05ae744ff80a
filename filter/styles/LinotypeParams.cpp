#include "filter/styles/LinotypeParams.h"

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "app/VisibleText.h"
#include "filter/ParameterItems.h"
#include "filter/styles/StyleMath.h"

#include <boost/property_tree/ptree.hpp>

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <cmath>

using Pelor::Filter::fourCC;
using Pelor::Filter::roundHalfUp;

namespace Linotype {

namespace {

constexpr uint32_t kLevelPast = fourCC("kTLP");
constexpr uint32_t kDetail = fourCC("kTDe");
constexpr uint32_t kThickness = fourCC("kTTh");
constexpr uint32_t kWBlack = fourCC("kTWB");
constexpr uint32_t kThrArea = fourCC("kTTA");
constexpr uint32_t kFore = fourCC("kTFo");
constexpr uint32_t kBack = fourCC("kTBa");

// Stores option value v of a numeric code, clamped and scaled (the integer
// product first, the division in double precision). False for other codes.
bool storeNumber(Params& p, uint32_t code, int32_t v)
{
    switch (code) {
    case kLevelPast: p.poster.levelPast = float(double(std::clamp(v, 0, 100) * 250) / 100.0); return true;
    case kDetail: p.poster.detail = float(double(std::clamp(v, 1, 100) * 3) / 100.0); return true;
    case kThickness: p.poster.thickness = float(double(std::clamp(v, 1, 100)) / 10.0); return true;
    case kWBlack: p.linotypeWBlack = std::clamp(v, 0, 50); return true;
    case kThrArea: p.linotypeThrArea = float(double(std::clamp(v, 0, 100)) / 100.0); return true;
    default: return false;
    }
}

} // namespace

bool operator==(const Params& a, const Params& b)
{
    return equalPosterParams(a.poster, b.poster) && a.fitWeight == b.fitWeight && a.joinWeight == b.joinWeight &&
           a.splitWeight == b.splitWeight && a.linotypeWBlack == b.linotypeWBlack &&
           a.linotypeThrArea == b.linotypeThrArea && a.startTemperature == b.startTemperature &&
           a.linotypeFore == b.linotypeFore && a.linotypeBack == b.linotypeBack;
}

QString colorToText(const QColor& color)
{
    return QStringLiteral("RGB(%1/%2/%3)")
        .arg(color.redF(), 0, 'f', 5)
        .arg(color.greenF(), 0, 'f', 5)
        .arg(color.blueF(), 0, 'f', 5);
}

QColor colorFromText(const QString& text)
{
    QColor color = Qt::white;
    QString rest = text.startsWith(QLatin1String("RGB"), Qt::CaseInsensitive) ? text.mid(3) : text;
    if (!rest.startsWith(QLatin1Char('(')) || !rest.endsWith(QLatin1Char(')')) || rest.size() < 2)
        return color;
    const QStringList parts = rest.mid(1, rest.size() - 2).split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return color;
    // An infinity is no number here, like a NaN: it must not read as full strength.
    auto component = [&](int i) {
        bool ok = false;
        const double v = parts[i].trimmed().toDouble(&ok);
        return ok && std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    };
    color.setRgbF(component(0), component(1), component(2), 1.0);
    return color;
}

QColor colorOption(const QString& text, uint32_t code, const QColor& fallback)
{
    const QString rest = text.startsWith(QLatin1String("RGB"), Qt::CaseInsensitive) ? text.mid(3) : text;
    bool readable = rest.size() >= 2 && rest.startsWith(QLatin1Char('(')) && rest.endsWith(QLatin1Char(')'));
    if (readable) {
        const QStringList parts = rest.mid(1, rest.size() - 2).split(QLatin1Char('/'), Qt::KeepEmptyParts);
        readable = parts.size() == 3;
        for (const QString& part : parts) {
            bool ok = false;
            const double v = part.trimmed().toDouble(&ok);
            readable = readable && ok && std::isfinite(v);
        }
    }
    if (readable)
        return Linotype::colorFromText(text);
    const char name[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    qWarning("colour text '%s' of option %s cannot be read; %s is used", qUtf8Printable(Pelor::visibleText(text)),
             name, Linotype::colorToText(fallback).toUtf8().constData());
    return fallback;
}

void readParams(Params& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = Params();
    forEachItem(tree, *QLoggingCategory::defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        if (key == kFore)
            p.linotypeFore = colorOption(QString::fromUtf8(itemText(item).c_str()), kFore, Params().linotypeFore);
        else if (key == kBack)
            p.linotypeBack = colorOption(QString::fromUtf8(itemText(item).c_str()), kBack, Params().linotypeBack);
        else if (key == kLevelPast || key == kDetail || key == kThickness || key == kWBlack || key == kThrArea)
            storeNumber(p, key, itemInt(item));
    });
}

void writeParams(const Params& p, boost::property_tree::ptree& tree)
{
    putDescriptorInteger(tree, kLevelPast, roundHalfUp(double(p.poster.levelPast) * 100.0 / 250.0));
    putDescriptorInteger(tree, kDetail, roundHalfUp(double(p.poster.detail) * 100.0 / 3.0));
    putDescriptorInteger(tree, kThickness, roundHalfUp(double(p.poster.thickness) * 10.0));
    putDescriptorInteger(tree, kWBlack, p.linotypeWBlack);
    putDescriptorInteger(tree, kThrArea, roundHalfUp(double(p.linotypeThrArea) * 100.0));
    putDescriptorText(tree, kFore, Linotype::colorToText(p.linotypeFore).toUtf8().toStdString());
    putDescriptorText(tree, kBack, Linotype::colorToText(p.linotypeBack).toUtf8().toStdString());
}

void paramsFromPreset(const PresetValues& values, Params& p)
{
    p = Params();
    storeNumber(p, kLevelPast, getPresetInt(values, kLevelPast, 80));
    storeNumber(p, kDetail, getPresetInt(values, kDetail, 50));
    storeNumber(p, kThickness, getPresetInt(values, kThickness, 38));
    storeNumber(p, kWBlack, getPresetInt(values, kWBlack, 5));
    storeNumber(p, kThrArea, getPresetInt(values, kThrArea, 50));
    p.linotypeFore =
        colorOption(getPresetString(values, kFore, QStringLiteral("RGB(0/0/0)")), kFore, Params().linotypeFore);
    p.linotypeBack =
        colorOption(getPresetString(values, kBack, QStringLiteral("RGB(1/1/1)")), kBack, Params().linotypeBack);
}

} // namespace Linotype
