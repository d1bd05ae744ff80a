#pragma once

// The factory preset files of the painting styles as the tests read them:
// the presets of resources/presets/<name> with the style's group, one option
// element per code (switches "yes"/"no" held as "1"/"0"). The including test
// defines PELOR_PRESET_DIR, the folder of the files.

#include "app/ParameterTree.h"
#include "app/PresetValues.h"

#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>


namespace Pelor::Test {

inline QList<PresetValues> readFactoryFile(const QString& name, QString& style)
{
    QList<PresetValues> presets;
    QFile file(QStringLiteral(PELOR_PRESET_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return presets;
    QXmlStreamReader xml(&file);
    // The post-processing groups belong to the finishing steps, which the
    // window's factory-preset test counts; here only the style's options.
    bool finishing = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name().endsWith(QLatin1String("_option")))
            finishing = xml.name() == QLatin1String("postart_option") || xml.name() == QLatin1String("surface_option") ||
                        xml.name() == QLatin1String("artsign_option") || xml.name() == QLatin1String("postframe_option");
        if (xml.name() == QLatin1String("preset_list"))
            style = xml.attributes().value("useStyle").toString();
        else if (xml.name() == QLatin1String("preset"))
            presets.append(PresetValues{xml.attributes().value("name").toString(), "1.1", 0, 0, {}});
        else if (xml.name() == QLatin1String("option") && !presets.isEmpty() && !finishing) {
            const QString id = xml.attributes().value("id").toString();
            QString value = xml.attributes().value("value").toString();
            if (value == "yes" || value == "no")
                value = value == "yes" ? "1" : "0";
            const QByteArray c = id.toLatin1();
            const quint64 code = c.size() == 4 ? keyFromString(c.toStdString()) : 0;
            setPresetString(presets.last(), code, value);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return presets;
}

} // namespace Pelor::Test
