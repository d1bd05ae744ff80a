#pragma once

// Helpers of the SVG reader tests: a file structure over bytes in memory,
// the element records of a small document, and the librsvg test files
// where Debian installs them.

#include "fileformat/svg/SvgRecords.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QStringList>

#include <memory>

namespace Pelor::Test::Svg {

using Pelor::Document::FileFormat::SvgFileStruct;
using Pelor::Document::FileFormat::SvgNodeData;

// A file structure reading `bytes` through a buffer that lives with it.
class InMemory {
public:
    explicit InMemory(const QByteArray& bytes) : m_bytes(bytes), m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
        file = std::make_unique<SvgFileStruct>(&m_buffer);
    }
    QBuffer& device() { return m_buffer; }

    std::unique_ptr<SvgFileStruct> file;

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
};

// The element tree of the document's first "svg" element (no size or
// scale step).
inline SvgNodeData::ptr buildTree(InMemory& m)
{
    const auto xml = m.file->ReadXmlTree();
    Pelor::Document::FileFormat::StyleRules rules;
    return m.file->BuildNode(xml->Child("svg"), rules);
}

// The skip-th descendant record (document order) with that element name.
inline const SvgNodeData* findRecordCounting(const SvgNodeData* node, const QByteArray& name, int& skip)
{
    for (const SvgNodeData::ptr& child : node->children) {
        if (child->name == name && skip-- == 0)
            return child.get();
        if (const SvgNodeData* found = findRecordCounting(child.get(), name, skip))
            return found;
    }
    return nullptr;
}

inline const SvgNodeData* findRecord(const SvgNodeData* node, const QByteArray& name, int skip = 0)
{
    return node ? findRecordCounting(node, name, skip) : nullptr;
}

// librsvg's installed test files under a folder of its fixtures ("crash",
// "reftests/svg1.1", ...; empty for all), sorted; empty when the package
// librsvg2-tests is not installed.
inline QStringList rsvgFixtures(const QString& folder = {}, const QStringList& patterns = {QStringLiteral("*.svg")})
{
    const QString base = QStringLiteral("/usr/libexec/installed-tests/RSVG/fixtures/") + folder;
    QStringList files;
    QDirIterator it(base, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

#define PELOR_REQUIRE_RSVG_TESTS(files)                                                                               \
    do {                                                                                                              \
        if ((files).isEmpty())                                                                                        \
            GTEST_SKIP() << "librsvg's test files (package librsvg2-tests) are needed (scripts/install-deps.sh test)"; \
    } while (0)

} // namespace Pelor::Test::Svg
