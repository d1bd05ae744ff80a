#include "filter/styles/LinotypeParams.h"

#include "app/ParameterTree.h"
#include "filter/ParameterItems.h"
#include "filter/styles/StyleMath.h"

#include <boost/property_tree/ptree.hpp>

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>

using Pelor::Filter::fourCC;
using Pelor::Filter::roundHalfUp;

QString Linotype::colorToText(const QColor& color)
{
    return QStringLiteral("RGB(%1/%2/%3)")
        .arg(color.redF(), 0, 'f', 5)
        .arg(color.greenF(), 0, 'f', 5)
        .arg(color.blueF(), 0, 'f', 5);
}

QColor Linotype::colorFromText(const QString& text)
{
    QColor color = Qt::white;
    QString rest = text.startsWith(QLatin1String("RGB"), Qt::CaseInsensitive) ? text.mid(3) : text;
    if (!rest.startsWith(QLatin1Char('(')) || !rest.endsWith(QLatin1Char(')')) || rest.size() < 2)
        return color;
    const QStringList parts = rest.mid(1, rest.size() - 2).split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return color;
    auto component = [&](int i) {
        bool ok = false;
        const double v = parts[i].trimmed().toDouble(&ok);
        return ok && v == v ? std::clamp(v, 0.0, 1.0) : 0.0;
    };
    color.setRgbF(component(0), component(1), component(2), 1.0);
    return color;
}

void Linotype::readParams(Params& p, const boost::property_tree::ptree& tree)
{
    using namespace Pelor::Filter;
    p = Params();
    forEachItem(tree, *QLoggingCategory::defaultCategory(), [&](uint32_t key, const boost::property_tree::ptree& item) {
        switch (key) {
        case fourCC("kTLP"): p.poster.levelPast = float(double(std::clamp(itemInt(item), 0, 100) * 250) / 100.0); break;
        case fourCC("kTDe"): p.poster.detail = float(double(std::clamp(itemInt(item), 1, 100) * 3) / 100.0); break;
        case fourCC("kTTh"): p.poster.thickness = float(double(std::clamp(itemInt(item), 1, 100)) / 10.0); break;
        case fourCC("kTWB"): p.linotypeWBlack = std::clamp(itemInt(item), 0, 50); break;
        case fourCC("kTTA"): p.linotypeThrArea = float(double(std::clamp(itemInt(item), 0, 100)) / 100.0); break;
        case fourCC("kTFo"): p.linotypeFore = colorFromText(QString::fromUtf8(itemText(item).c_str())); break;
        case fourCC("kTBa"): p.linotypeBack = colorFromText(QString::fromUtf8(itemText(item).c_str())); break;
        default: break;
        }
    });
}

void Linotype::writeParams(const Params& p, boost::property_tree::ptree& tree)
{
    putDescriptorInteger(tree, fourCC("kTLP"), roundHalfUp(double(p.poster.levelPast) * 100.0 / 250.0));
    putDescriptorInteger(tree, fourCC("kTDe"), roundHalfUp(double(p.poster.detail) * 100.0 / 3.0));
    putDescriptorInteger(tree, fourCC("kTTh"), roundHalfUp(double(p.poster.thickness) * 10.0));
    putDescriptorInteger(tree, fourCC("kTWB"), p.linotypeWBlack);
    putDescriptorInteger(tree, fourCC("kTTA"), roundHalfUp(double(p.linotypeThrArea) * 100.0));
    putDescriptorText(tree, fourCC("kTFo"), colorToText(p.linotypeFore).toUtf8().toStdString());
    putDescriptorText(tree, fourCC("kTBa"), colorToText(p.linotypeBack).toUtf8().toStdString());
}
