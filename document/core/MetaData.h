#pragma once

// The document's metadata: one tree of sections addressed by "/"-separated
// paths, each section holding named values of any QVariant type in the order
// they were first set. Sections are shared copy-on-write between copies of
// the tree and cloned only along the path that a writer asks for.
//
// Edge rules:
//  - Paths are normalised: leading and trailing blanks and "/" are cut. An
//    empty result means the root for MetaData's GetSection, GetSectionRW and
//    HasSection, and nothing anywhere else.
//  - Names compare case-insensitively (Latin-1, as qstricmp); a name keeps
//    the case with which it was first created.
//  - Two "/" in a row make a path invalid: "Invalid section path" is logged
//    in "lib.doc" and the operation gives the null handle or false. A path
//    or component longer than 4095 bytes is invalid the same way.
//  - A handle is a reference to the SharedPtr slot that holds the section
//    (the root member or an element of the parent's list); it stays valid
//    while the section stays in its parent. A failed lookup gives a
//    reference to one process-wide null pointer, which callers test and
//    never assign to.

#include "app/WorkCounter.h"
#include "document/core/Scriptable.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <list>
#include <vector>

namespace Pelor::Document {

// The values and subsections that the sections' look-ups by name, indexes and
// removals looked at or moved, a hash look-up counting one: what stays linear
// in the names however many a file gives (WorkCounter.h).
extern WorkCounter metaDataWork;

class MetaDataSection : public Scriptable {
    Q_OBJECT
public:
    using ptr = SharedPtr<MetaDataSection>;

    struct Entry {
        QByteArray name;
        QVariant value;
    };

    MetaDataSection();
    // The name is the text after the path's last "/" (the whole path when
    // there is none).
    explicit MetaDataSection(const char* path);
    // Copies the path, name and values; shares every subsection.
    MetaDataSection(const MetaDataSection& other);

    MetaDataSection* Clone() const override { return new MetaDataSection(*this); }

    const QByteArray& Path() const { return m_path; }
    const QByteArray& Name() const { return m_name; }
    const std::vector<Entry>& Values() const { return m_values; }
    const std::list<ptr>& Subsections() const { return m_subsections; }

    // Relative paths; an empty path means nothing.
    const ptr& GetSubsection(const char* path) const;
    bool HasSubsection(const char* path) const { return static_cast<bool>(GetSubsection(path)); }
    // Finds or creates the descendant, detaching every section passed (this
    // one is not detached: the caller holds it writable).
    ptr& GetSubsectionRW(const char* path);
    bool RemoveSubsection(const char* path);

    bool HasValue(const char* name) const;
    QVariant GetValue(const char* name) const;
    // True when an existing value was replaced, false when appended.
    bool SetValue(const char* name, const QVariant& value);
    bool RemoveValue(const char* name);
    // Full paths (UTF-8) of the sections, this one first, then depth first,
    // that hold a value of the name; with all false at most one.
    void FindSectionsWithValue(const char* name, QStringList& paths, bool all) const;

    // The process-wide null handle.
    static ptr& NullHandle();

    // The key under which the value index files a name: the text up to its
    // first zero byte, in lower case as qstricmp folds Latin-1, so two names
    // get one key exactly when qstricmp finds them equal.
    static QByteArray FoldedName(const char* name);

private:
    friend class MetaData;

    const ptr& findNormalised(const QByteArray& path) const;
    ptr& findOrCreateNormalised(const QByteArray& path);
    bool removeNormalised(const QByteArray& path);
    bool collect(const char* name, QStringList& paths, bool all) const;
    // The position of the value of a name; -1 when there is none.
    ptrdiff_t findValue(const char* name) const;
    // The slot of the direct subsection of a name; null when there is none.
    const ptr* findChild(const QByteArray& name) const;
    ptr* findChild(const QByteArray& name);
    // Files every subsection in m_subsectionAt.
    void indexSubsections();

    QByteArray m_path;
    QByteArray m_name;
    std::vector<Entry> m_values;
    // Where each folded name sits in m_values, once a section holds many
    // values (readers may set tens of thousands from one file): a look-up is
    // then a hash look-up, not a scan.
    QHash<QByteArray, size_t> m_valueAt;
    bool m_valuesIndexed = false;
    // A list, so that the handles of siblings survive insertions and
    // removals.
    std::list<ptr> m_subsections;
    // The slot of each subsection by folded name, once a section holds many
    // (a TIFF file of many pages makes a section per page), as for the
    // values.
    QHash<QByteArray, ptr*> m_subsectionAt;
    bool m_subsectionsIndexed = false;
};

class MetaData : public Scriptable {
    Q_OBJECT
public:
    using ptr = SharedPtr<MetaData>;

    MetaData();
    // Shares the other's root.
    MetaData(const MetaData& other);

    MetaData* Clone() const override { return new MetaData(*this); }

    const MetaDataSection::ptr& Root() const { return m_root; }

    const MetaDataSection::ptr& GetSection(const char* path) const;
    bool HasSection(const char* path) const;
    // Detaches the root, then finds or creates the section, detaching every
    // section passed.
    MetaDataSection::ptr& GetSectionRW(const char* path);
    bool RemoveSection(const char* path);

private:
    MetaDataSection::ptr m_root;
};

} // namespace Pelor::Document
