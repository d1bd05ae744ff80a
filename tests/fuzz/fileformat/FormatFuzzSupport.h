#pragma once

// Shared pieces of the format fuzzers: the formats' log lines switched off,
// the application object that Qt's text and resource services want, and
// the read entry points of a format run over the same bytes.

#include "fileformat/core/FileFormatBase.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLoggingCategory>

namespace Pelor::Test::Fuzz {

// Once per process: no log lines from the formats' failures.
inline void quietLogs()
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.debug=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
}

// Once per process: quiet logs and an application object named `name`.
inline void startQuietApplication(const char* name)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QCoreApplication* app = [] {
        quietLogs();
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
}

// The plane loaded twice (bare, then with metadata and a preview), then the
// image information, the thumbnail sizes, the metadata alone and a
// thumbnail of 64 pixels; every result is dropped.
inline void readEveryWay(Document::FileFormat::FileFormatBase& format, const QByteArray& bytes)
{
    for (int pass = 0; pass < 2; ++pass) {
        QBuffer buffer;
        buffer.setData(bytes);
        DataStorage::PixelPlane plane;
        CMM::cProfile::ptr_t profile;
        QImage preview;
        Document::MetaData::ptr metadata(pass == 1 ? new Document::MetaData : nullptr);
        (void)format.LoadPlane(&buffer, plane, profile, metadata, pass == 1 ? &preview : nullptr, nullptr);
    }
    QBuffer buffer;
    buffer.setData(bytes);
    Document::FileFormat::ImageInfo info;
    (void)format.GetImageInfo(&buffer, info);
    (void)format.GetThumbnailSizes(&buffer);
    (void)format.LoadMetaInfo(&buffer, Document::MetaData::ptr(new Document::MetaData));
    QImage thumbnail;
    (void)format.LoadThumbnail(&buffer, thumbnail, 64, nullptr);
}

} // namespace Pelor::Test::Fuzz
