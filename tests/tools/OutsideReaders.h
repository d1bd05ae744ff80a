#pragma once

// Files read by outside readers, all of a test's in one run of
// tests/tools/read_written.py: each file with the readers to try, each
// reading the samples a reader decoded (chunky, as numbers) and what it
// says of the picture.

#include "tests/common/SourceTree.h"
#include "tests/fileformat/tiff/TiffTestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace Pelor::Test::Convert {

struct Reading {
    bool ok = false;
    QString error;
    QJsonObject info;
    std::vector<double> values;
};

class OutsideReadings {
public:
    // The file, to be read by each of the readers.
    void add(const QString& path, const QStringList& readers) { m_lines.push_back(QStringList{path} + readers); }

    // Every file read by its readers, the manifest written to `manifest`;
    // false (a failure of the test) when the run failed.
    bool read(const QString& manifest)
    {
        QByteArray lines;
        for (const QStringList& line : m_lines)
            lines += line.join(QLatin1Char('\t')).toUtf8() + '\n';
        QFile file(manifest);
        if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
            return false;
        file.close();
        QByteArray output, errors;
        const QString script = QString::fromStdString(Pelor::Test::sourceFile("tests/tools/read_written.py").string());
        if (!Pelor::Test::Tiff::runTool(QStringLiteral("/usr/bin/python3"), {script, manifest}, &output, &errors,
                                        240000)) {
            ADD_FAILURE() << "read_written.py failed: " << errors.toStdString();
            return false;
        }
        for (const QByteArray& line : output.split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject report = QJsonDocument::fromJson(line).object();
            const QString path = report[QStringLiteral("file")].toString();
            const QString reader = report[QStringLiteral("reader")].toString();
            Reading& reading = m_readings[{path, reader}];
            reading.ok = report[QStringLiteral("ok")].toBool();
            reading.error = report[QStringLiteral("error")].toString();
            reading.info = report[QStringLiteral("info")].toObject();
            reading.values = decode(Pelor::Test::Tiff::readAll(path + QLatin1Char('.') + reader),
                                    report[QStringLiteral("dtype")].toString());
        }
        return true;
    }

    // A reader's reading of a file; not ok when it was not asked or not run.
    const Reading& of(const QString& path, const char* reader) const
    {
        static const Reading none;
        const auto it = m_readings.find({path, QLatin1String(reader)});
        return it == m_readings.end() ? none : it->second;
    }

private:
    static std::vector<double> decode(const QByteArray& bytes, const QString& dtype)
    {
        std::vector<double> out;
        const auto take = [&](auto sample) {
            using T = decltype(sample);
            for (int i = 0; i + int(sizeof(T)) <= bytes.size(); i += int(sizeof(T))) {
                T v;
                std::memcpy(&v, bytes.constData() + i, sizeof(T));
                out.push_back(double(v));
            }
        };
        if (dtype == QLatin1String("u1") || dtype == QLatin1String("b1"))
            take(uint8_t());
        else if (dtype == QLatin1String("u2"))
            take(uint16_t());
        else if (dtype == QLatin1String("i4"))
            take(int32_t());
        else if (dtype == QLatin1String("f4"))
            take(float());
        else if (dtype == QLatin1String("f8"))
            take(double());
        return out;
    }

    std::vector<QStringList> m_lines;
    std::map<std::pair<QString, QString>, Reading> m_readings;
};

} // namespace Pelor::Test::Convert
