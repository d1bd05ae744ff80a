#pragma once

// A write on a disk that fills up, as a table over where it fills: files may
// grow to a limit only (RLIMIT_FSIZE, with SIGXFSZ ignored, so that a write
// past it fails with EFBIG partway), below any header and halfway through
// the data, to a new path and over a file. Each time the write must answer
// false, leave no file at the path or beside it (a temporary file), and
// leave a file that was there byte for byte as it was.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace Pelor::Test {

// The write's answer while this process's files may grow to `limit` bytes
// only (the soft limit, put back after; SIGXFSZ ignored meanwhile): 1 it
// answered true, 0 false, -1 it threw. In this process, not a forked child:
// a child of a process with threads can wait forever on a lock one of them
// held (Qt's image conversion does).
inline int writeWithFileSizeLimit(rlim_t limit, const std::function<bool()>& write)
{
    rlimit old{};
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0)
        return -1;
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &before);
    const rlimit bound{limit, old.rlim_max};
    int answer = -1;
    if (::setrlimit(RLIMIT_FSIZE, &bound) == 0) {
        try {
            answer = write() ? 1 : 0;
        } catch (...) {
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
    }
    ::sigaction(SIGXFSZ, &before, nullptr);
    return answer;
}

// The file's bytes' SHA-256, empty when there is no file.
inline QByteArray fileChecksum(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// What the folder holds, hidden entries too, by name.
inline QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// `write` saves to the path it is given; `folder` is an empty folder of the
// test's. The whole write must succeed first (its size places the limits).
inline void expectFullDiskWritesFailWhole(const QString& folder, const QString& name,
                                          const std::function<bool(const QString&)>& write)
{
    SCOPED_TRACE(name.toStdString());
    const QString whole = folder + QStringLiteral("/whole-") + name;
    ASSERT_TRUE(write(whole));
    const qint64 size = QFileInfo(whole).size();
    ASSERT_GT(size, 64) << "too small a file to fail halfway";
    QFile::remove(whole);
    const QString path = folder + QLatin1Char('/') + name;
    const QByteArray old(4096, 'o');
    for (const qint64 limit : {qint64(10), size / 2}) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE("limit " + std::to_string(limit) + (existing ? ", over a file" : ", a new path"));
            QFile::remove(path);
            if (existing) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                ASSERT_EQ(file.write(old), old.size());
            }
            const QByteArray before = fileChecksum(path);
            const QStringList entries = folderEntries(folder);
            EXPECT_EQ(writeWithFileSizeLimit(rlim_t(limit), [&] { return write(path); }), 0)
                << "1: told as written, -1: the writer threw";
            EXPECT_EQ(fileChecksum(path), before);
            EXPECT_EQ(folderEntries(folder), entries);
        }
    }
    QFile::remove(path);
}

} // namespace Pelor::Test
