// The document metadata tree: path normalisation, case-insensitive lookup,
// copy-on-write along the written path, depth-first value search.

#include "document/core/MetaData.h"

#include "document/core/Log.h"

#include <cctype>

namespace Pelor::Document {

WorkCounter metaDataWork;

namespace {

// Applies both to one component and to the whole path, in bytes.
constexpr int kMaxPathLength = 4095;
// Sections with fewer values or subsections are scanned.
constexpr size_t kIndexedValues = 16;

bool isBlankOrSlash(char c)
{
    // The cast matters: std::isspace is undefined for negative values, which bytes above 0x7F
    // become where char is signed.
    return c == '/' || std::isspace(static_cast<unsigned char>(c));
}

// Cuts leading and trailing blanks and slashes; a null pointer gives empty.
QByteArray normalisePath(const char* path)
{
    if (!path)
        return {};
    QByteArray text(path);
    int begin = 0;
    int end = text.size();
    // Both loops stop when the ends meet, so text of only blanks and slashes gives an empty
    // result. " /a/b/ " becomes "a/b"; doubled slashes inside stay and are caught by
    // nextComponent.
    while (begin < end && isBlankOrSlash(text[begin]))
        ++begin;
    while (end > begin && isBlankOrSlash(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    // Must agree with FoldedName, or a name would be found by scanning and lost once the section
    // is indexed.
    return qstricmp(a.constData(), b.constData()) == 0;
}

void logInvalidPath(const QByteArray& rest)
{
    qCCritical(logCategory(), "Invalid section path %s", rest.constData());
}

void logInvalidSubsectionPath(const char* path)
{
    // Passing a null pointer to %s is undefined, hence the empty text.
    qCCritical(logCategory(), "Invalid subsection path: %s", path ? path : "");
}

// The component of `path` that starts at `from`, and where the next one
// starts (-1 after the last). An empty or over-long component is logged and
// gives false.
bool nextComponent(const QByteArray& path, int from, QByteArray& component, int& next)
{
    // For "a/b" the first call gives "a" and next 2, the second "b" and -1. For "a//b" the second
    // call starts on a slash, so the component is empty and the path is refused.
    const int slash = path.indexOf('/', from);
    const int end = slash < 0 ? path.size() : slash;
    if (end == from || end - from > kMaxPathLength || path.size() > kMaxPathLength) {
        logInvalidPath(path.mid(from));
        return false;
    }
    component = path.mid(from, end - from);
    next = slash < 0 ? -1 : slash + 1;
    return true;
}

} // namespace

MetaDataSection::MetaDataSection()
{
    setObjectName(QStringLiteral("MetaDataSection"));
}

// The name is cut from the stored copy of the path: "/a/b" gives "b".
MetaDataSection::MetaDataSection(const char* path) : m_path(path)
{
    const int slash = m_path.lastIndexOf('/');
    m_name = slash < 0 ? m_path : m_path.mid(slash + 1);
    setObjectName(QStringLiteral("MetaDataSection"));
}

// The value index can be copied as it is, because it holds positions and the copied vector has the
// same ones.
MetaDataSection::MetaDataSection(const MetaDataSection& other)
    : Scriptable(other), m_path(other.m_path), m_name(other.m_name), m_values(other.m_values),
      m_valueAt(other.m_valueAt), m_valuesIndexed(other.m_valuesIndexed), m_subsections(other.m_subsections)
{
    // The other's index points into its own list.
    if (other.m_subsectionsIndexed)
        indexSubsections();
}

// The index stores addresses of list nodes, which std::list never moves while the element lives,
// so later insertions need no rebuild.
void MetaDataSection::indexSubsections()
{
    m_subsectionAt.clear();
    metaDataWork.add(m_subsections.size());
    for (ptr& child : m_subsections)
        m_subsectionAt.insert(FoldedName(child->m_name.constData()), &child);
    m_subsectionsIndexed = true;
}

// Returns the slot, not the section, so that a writer can detach the section in place. The hash
// and the scan give the same answer; only the work counted differs.
const MetaDataSection::ptr* MetaDataSection::findChild(const QByteArray& name) const
{
    if (m_subsectionsIndexed) {
        metaDataWork.add(1);
        return m_subsectionAt.value(FoldedName(name.constData()), nullptr);
    }
    size_t looked = 0;
    for (const ptr& child : m_subsections) {
        ++looked;
        if (sameName(child->m_name, name)) {
            metaDataWork.add(looked);
            return &child;
        }
    }
    metaDataWork.add(looked);
    return nullptr;
}

MetaDataSection::ptr* MetaDataSection::findChild(const QByteArray& name)
{
    // Casting const away is allowed here because this overload runs on a non-const object.
    return const_cast<ptr*>(static_cast<const MetaDataSection*>(this)->findChild(name));
}

MetaDataSection::ptr& MetaDataSection::NullHandle()
{
    static ptr null;
    return null;
}

// Follows one component per turn and detaches nothing, so reading leaves sections shared. The path
// must be normalised and not empty, as an empty one counts as an invalid component and is logged.
const MetaDataSection::ptr& MetaDataSection::findNormalised(const QByteArray& path) const
{
    const MetaDataSection* section = this;
    const ptr* found = &NullHandle();
    int from = 0;
    while (from >= 0) {
        QByteArray component;
        int next = -1;
        if (!nextComponent(path, from, component, next))
            return NullHandle();
        const ptr* match = section->findChild(component);
        if (!match)
            return NullHandle();
        found = match;
        section = match->get();
        from = next;
    }
    return *found;
}

// Expects this section to be writable already. Components are handled as they are read, so "a//b"
// creates or detaches "a" before the empty component gives the null handle.
MetaDataSection::ptr& MetaDataSection::findOrCreateNormalised(const QByteArray& path)
{
    MetaDataSection* section = this;
    ptr* found = &NullHandle();
    int from = 0;
    while (from >= 0) {
        QByteArray component;
        int next = -1;
        if (!nextComponent(path, from, component, next))
            return NullHandle();
        ptr* match = section->findChild(component);
        if (match) {
            // Unshares the child before the walk goes below it; otherwise the changes would show
            // in other copies of the tree that share it.
            match->Detach();
        } else {
            // The root's path is empty, so its children get "/a" and theirs "/a/b". The spelling
            // is that of the first creation.
            const QByteArray childPath = section->m_path + '/' + component;
            section->m_subsections.emplace_back(new MetaDataSection(childPath.constData()));
            match = &section->m_subsections.back();
            // An indexed section files just the new slot. Otherwise the 16th subsection triggers
            // indexing of the whole list, this one included.
            if (section->m_subsectionsIndexed)
                section->m_subsectionAt.insert(FoldedName(component.constData()), match);
            else if (section->m_subsections.size() >= kIndexedValues)
                section->indexSubsections();
        }
        found = match;
        section = match->get();
        from = next;
    }
    return *found;
}

bool MetaDataSection::removeNormalised(const QByteArray& path)
{
    MetaDataSection* section = this;
    int from = 0;
    while (from >= 0) {
        QByteArray component;
        int next = -1;
        if (!nextComponent(path, from, component, next))
            return false;
        ptr* match = section->findChild(component);
        if (!match)
            return false;
        if (next < 0) {
            // The index entry goes before the slot it points to, which would otherwise dangle.
            // Without an index the hash is empty and this does nothing.
            section->m_subsectionAt.remove(FoldedName(component.constData()));
            metaDataWork.add(section->m_subsections.size());
            // Matches the slot by address, so exactly the one found is erased.
            section->m_subsections.remove_if([match](const ptr& child) { return &child == match; });
            return true;
        }
        // Only the sections above the removed one are detached. The removed one is merely dropped
        // from its parent's list, so copies of the tree that share it keep it.
        section = match->Detach();
        from = next;
    }
    return false;
}

const MetaDataSection::ptr& MetaDataSection::GetSubsection(const char* path) const
{
    const QByteArray normalised = normalisePath(path);
    if (normalised.isEmpty())
        return NullHandle();
    return findNormalised(normalised);
}

MetaDataSection::ptr& MetaDataSection::GetSubsectionRW(const char* path)
{
    const QByteArray normalised = normalisePath(path);
    // An invalid component is logged twice, by the walk with the rest of the path and below with
    // the path as given; an empty path only below.
    ptr& result = normalised.isEmpty() ? NullHandle() : findOrCreateNormalised(normalised);
    if (!result)
        logInvalidSubsectionPath(path);
    return result;
}

// An empty path is logged, but a missing section gives false silently.
bool MetaDataSection::RemoveSubsection(const char* path)
{
    const QByteArray normalised = normalisePath(path);
    if (normalised.isEmpty()) {
        logInvalidSubsectionPath(path);
        return false;
    }
    return removeNormalised(normalised);
}

QByteArray MetaDataSection::FoldedName(const char* name)
{
    QByteArray key(name ? name : "");
    for (char& c : key) {
        const auto u = static_cast<unsigned char>(c);
        // Folds A to Z and the Latin-1 capitals 0xC0 to 0xDE by adding 0x20, so 0xC4 becomes 0xE4.
        // 0xD7 is the multiplication sign and has no lower case.
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
            c = static_cast<char>(u + 0x20);
    }
    return key;
}

ptrdiff_t MetaDataSection::findValue(const char* name) const
{
    // Needed before the hash route, where FoldedName would turn null into the empty name.
    if (!name)
        return -1;
    if (m_valuesIndexed) {
        metaDataWork.add(1);
        // The default size_t(-1) turns into -1 in the cast, the same answer as a failed scan.
        return ptrdiff_t(m_valueAt.value(FoldedName(name), size_t(-1)));
    }
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (qstricmp(m_values[i].name.constData(), name) == 0) {
            metaDataWork.add(i + 1);
            return ptrdiff_t(i);
        }
    }
    metaDataWork.add(m_values.size());
    return -1;
}

bool MetaDataSection::HasValue(const char* name) const
{
    return findValue(name) >= 0;
}

// A missing name gives an invalid QVariant, as does a stored invalid one; HasValue tells them
// apart.
QVariant MetaDataSection::GetValue(const char* name) const
{
    const ptrdiff_t at = findValue(name);
    return at >= 0 ? m_values[size_t(at)].value : QVariant();
}

// Replacing keeps the value's position and the first spelling of its name, so the index needs no
// change. A null name stores nothing and gives false, the same result as an append.
bool MetaDataSection::SetValue(const char* name, const QVariant& value)
{
    if (!name)
        return false;
    const ptrdiff_t at = findValue(name);
    if (at >= 0) {
        m_values[size_t(at)].value = value;
        return true;
    }
    m_values.push_back({QByteArray(name), value});
    if (m_valuesIndexed) {
        m_valueAt.insert(FoldedName(name), m_values.size() - 1);
    } else if (m_values.size() >= kIndexedValues) {
        // The 16th value files all values at once; from then on each append adds its own position.
        metaDataWork.add(m_values.size());
        for (size_t i = 0; i < m_values.size(); ++i)
            m_valueAt.insert(FoldedName(m_values[i].name.constData()), i);
        m_valuesIndexed = true;
    }
    return false;
}

// Erasing moves later values down one place, so indexed positions above the gap drop by one: after
// removing position 2, position 5 becomes 4. The index stays in use even when fewer than 16 values
// remain.
bool MetaDataSection::RemoveValue(const char* name)
{
    const ptrdiff_t at = findValue(name);
    if (at < 0)
        return false;
    m_values.erase(m_values.begin() + at);
    metaDataWork.add(m_values.size() - size_t(at));
    if (m_valuesIndexed) {
        metaDataWork.add(size_t(m_valueAt.size()));
        m_valueAt.remove(FoldedName(name));
        for (auto it = m_valueAt.begin(); it != m_valueAt.end(); ++it)
            if (it.value() > size_t(at))
                --it.value();
    }
    return true;
}

// The result means "stop searching", not "found": with all true it is false even when paths were
// added. With all false the first hit ends the search at each level of the recursion.
bool MetaDataSection::collect(const char* name, QStringList& paths, bool all) const
{
    if (HasValue(name)) {
        paths.append(QString::fromUtf8(m_path));
        if (!all)
            return true;
    }
    for (const ptr& child : m_subsections) {
        if (child->collect(name, paths, all))
            return true;
    }
    return false;
}

void MetaDataSection::FindSectionsWithValue(const char* name, QStringList& paths, bool all) const
{
    // Cleared before the name is checked, so a null or empty name leaves an empty list, not old
    // results.
    paths.clear();
    if (!name || !*name)
        return;
    collect(name, paths, all);
}

MetaData::MetaData() : m_root(new MetaDataSection(""))
{
    setObjectName(QStringLiteral("MetaData"));
}

// Both trees use one root until GetSectionRW or RemoveSection detaches it.
MetaData::MetaData(const MetaData& other) : Scriptable(other), m_root(other.m_root) {}

const MetaDataSection::ptr& MetaData::GetSection(const char* path) const
{
    const QByteArray normalised = normalisePath(path);
    if (normalised.isEmpty())
        return m_root;
    return m_root->findNormalised(normalised);
}

bool MetaData::HasSection(const char* path) const
{
    return static_cast<bool>(GetSection(path));
}

MetaDataSection::ptr& MetaData::GetSectionRW(const char* path)
{
    // The root must be detached before the walk, which detaches only the sections below it. This
    // happens even if the path then proves invalid.
    m_root.Detach();
    const QByteArray normalised = normalisePath(path);
    if (normalised.isEmpty())
        return m_root;
    MetaDataSection::ptr& result = m_root->findOrCreateNormalised(normalised);
    if (!result)
        logInvalidSubsectionPath(path);
    return result;
}

bool MetaData::RemoveSection(const char* path)
{
    const QByteArray normalised = normalisePath(path);
    // The root itself cannot be removed, and this refusal comes before anything is detached.
    if (normalised.isEmpty())
        return false;
    m_root.Detach();
    return m_root->removeNormalised(normalised);
}

} // namespace Pelor::Document
