#pragma once
// Little CMS 2 as the reference of the colour-engine tests, and the locations
// of the system's free ICC profiles.

#include <lcms2.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <string>

namespace Pelor::CMM::Test {

struct LcmsProfileCloser {
    void operator()(void* h) const
    {
        if (h)
            cmsCloseProfile(h);
    }
};
using LcmsProfile = std::unique_ptr<void, LcmsProfileCloser>;

struct LcmsTransformCloser {
    void operator()(void* h) const
    {
        if (h)
            cmsDeleteTransform(h);
    }
};
using LcmsTransform = std::unique_ptr<void, LcmsTransformCloser>;

inline LcmsProfile lcmsOpen(const QByteArray& bytes)
{
    return LcmsProfile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
}

inline LcmsProfile lcmsOpenFile(const QString& path)
{
    return LcmsProfile(cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r"));
}

inline QString systemProfile(const char* name)
{
    return QStringLiteral("/usr/share/color/icc/") + QString::fromLatin1(name);
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace Pelor::CMM::Test

#define PELOR_REQUIRE_PROFILE(path)                                                                                    \
    do {                                                                                                               \
        if (!QFile::exists(path))                                                                                      \
            GTEST_SKIP() << "missing " << (path).toStdString();                                                        \
    } while (0)
