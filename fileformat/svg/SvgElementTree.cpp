// The element tree: records from XML elements, "use" and "textPath"
// references, definitions, style elements and the cascade.

#include "fileformat/core/FileFormatError.h"
#include "app/VisibleText.h"
#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgRecords.h"
#include "fileformat/svg/SvgStyle.h"

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace {

// The offset stands in the third row, as for row vectors: translation(5, 7) takes the point (1, 2)
// to (6, 9).
DAffineTransform translation(double x, double y) { return DAffineTransform(1, 0, 0, 0, 1, 0, x, y, 1); }

// The elements whose character data is text even when it is white space.
bool keepsBlankText(const QByteArray& name)
{
    // BuildNode asks this of the parent of the white space. In a "text" holding two "tspan"
    // elements with a blank between them, the blank separates two words and has to stay; between
    // two shapes of a "g" it is only indentation.
    return name == "text" || name == "tspan" || name == "textPath" || name == "tref" || name == "a";
}

// Marks an XML element as being built for as long as the guard lives.
class BuildingGuard {
public:
    BuildingGuard(std::vector<const XmlData*>& stack, const XmlData* element) : m_stack(stack)
    {
        m_stack.push_back(element);
    }
    // Pops on every way out of BuildNode, the early returns and exceptions included. An entry left
    // behind would make ReferencedRecord take a finished element for one still being built, and
    // the style sheets, read only while the stack is empty, would not be read again.
    ~BuildingGuard() { m_stack.pop_back(); }

private:
    std::vector<const XmlData*>& m_stack;
};

} // namespace

// Keeps one total for the whole structure, not one for each reference, because nested references
// multiply: a group of ten "use" elements that name a group of ten more, six levels deep, makes a
// million records from a few dozen elements. Exactly kMaxCopiedRecords is still allowed.
void SvgFileStruct::CountCopies(int64_t records)
{
    m_copiedRecords += records;
    if (m_copiedRecords > kMaxCopiedRecords)
        throwFormatError("Read error!", QStringLiteral("the references copy more than %1 elements")
                                            .arg(countText(kMaxCopiedRecords)));
}

void SvgFileStruct::StoreAttribute(const SvgNodeData::ptr& node, const QByteArray& name, const QVariant& value)
{
    if (node)
        StoreXmlAttribute(*this, *node, name, value);
}

namespace {

// A chain of references of at most kMaxReferenceChain elements.
void checkReferenceChain(size_t length, const QByteArray& id)
{
    // The length is the number of ids being followed, without the one about to join them. Each
    // link is a nested call, so the limit also bounds the call depth; circles are caught by the
    // look into m_resolving instead.
    if (length >= size_t(SvgFileStruct::kMaxReferenceChain))
        throwFormatError("Read error!", QStringLiteral("the reference to \"%1\" ends a chain of more than %2 "
                                                       "references")
                                            .arg(visibleText(id.left(64)))
                                            .arg(SvgFileStruct::kMaxReferenceChain));
}

} // namespace

// Returns a deep copy of the definition with its own reference already merged in. Callers change
// the id, attributes and transform of what they get, and the definition has to stay intact for the
// next reference to it.
SvgNodeData::ptr SvgFileStruct::ResolveHref(const QByteArray& id)
{
    const auto it = defsById.find(id);
    // An id already being followed gives nothing, which ends a circle. If a names b and b names a,
    // resolving a copies a, then b, then meets a again: b stays without a base and is merged into
    // a.
    if (it == defsById.end() || m_resolving.count(id))
        return {};
    checkReferenceChain(m_resolving.size(), id);
    SvgNodeData::ptr copy = it->second->DeepCopy();
    FollowReference(*copy, id, [this](const QByteArray& inner) { return ResolveHref(inner); });
    return copy;
}

void SvgFileStruct::FollowReference(SvgNodeData& copy, const QByteArray& id,
                                    const std::function<SvgNodeData::ptr(const QByteArray&)>& resolve)
{
    // Where both spellings are present, "xlink:href" is the one followed.
    const QByteArray hrefName = copy.attributes.count("xlink:href") ? "xlink:href" : "href";
    // Drops the leading "#", so " #grad1 " becomes "grad1". An empty value or a lone "#" leaves
    // nothing, and the chain ends here.
    const QByteArray inner = ValueToByteArray(GetAttribute(&copy, hrefName)).trimmed().mid(1);
    if (inner.isEmpty())
        return;
    // Checked here as well because FindPaintServer comes this way without passing through
    // ResolveHref.
    checkReferenceChain(m_resolving.size(), id);
    m_resolving.insert(id);
    SvgNodeData::ptr base;
    // The id has to leave m_resolving on the throwing path too; left in, it would make each later
    // reference to this element look like a circle and find nothing.
    try {
        base = resolve(inner);
    } catch (...) {
        m_resolving.erase(id);
        throw;
    }
    m_resolving.erase(id);
    if (base)
        MergeReferenced(copy, base);
}

namespace {

bool isGradient(const QByteArray& name) { return name == "linearGradient" || name == "radialGradient"; }

bool hasStops(const SvgNodeData& node)
{
    for (const SvgNodeData::ptr& child : node.children)
        if (child->name == "stop")
            return true;
    return false;
}

} // namespace

// Values the copy gives itself win over those of the base. The base arrives with its own reference
// already followed, so one merge at each link carries the values of a whole chain.
void SvgFileStruct::MergeReferenced(SvgNodeData& copy, const SvgNodeData::ptr& base)
{
    // A gradient takes from the gradient it names what it does not give
    // itself: the attributes of a gradient of its kind, the units,
    // transform and spread of one of the other kind, and the stops when it
    // has none.
    const bool gradients = isGradient(copy.name) && isGradient(base->name);
    static const std::set<QByteArray> shared{"gradientUnits", "gradientTransform", "spreadMethod"};
    // A "radialGradient" that names a "linearGradient" takes its gradientUnits but not its x1,
    // which means nothing to it; from another "radialGradient" it takes both units and radius. The
    // reference itself is left out, as it has been followed already.
    if (base->name == copy.name || gradients)
        for (const auto& [name, value] : base->attributes)
            if (name != "xlink:href" && name != "href" && !copy.attributes.count(name) &&
                (base->name == copy.name || shared.count(name)))
                copy.attributes[name] = GetAttribute(base.get(), name);
    if (gradients) {
        // One stop of its own is enough to keep all of the base's out: the two lists are never
        // mixed.
        if (hasStops(copy))
            return;
        for (const SvgNodeData::ptr& child : base->children)
            if (child->name == "stop") {
                // The parent is a plain pointer. Left as it was, it would still name the base,
                // which may be gone once the caller lets go of it.
                child->parent = &copy;
                copy.children.push_back(child);
            }
        return;
    }
    if (base->children.size() >= 2)
        for (const SvgNodeData::ptr& child : base->children) {
            child->parent = &copy;
            copy.children.push_back(child);
        }
}

SvgNodeData::ptr SvgFileStruct::FindPaintServer(const SvgNodeData* node, const QByteArray& id)
{
    // An element found beside the record's ancestors follows its own
    // reference as one in the definitions does.
    SvgNodeData::ptr found = FindById(node, id);
    if (!found)
        return ResolveHref(id);
    // FindById knows nothing of m_resolving, so the circle is cut here: an element met again is
    // returned, but its reference is not followed a second time. The inner lookups start from the
    // same record as the outer one.
    if (!m_resolving.count(id))
        FollowReference(*found, id, [this, node](const QByteArray& inner) { return FindPaintServer(node, inner); });
    return found;
}

// A finished definition is copied; any other element with that id is built afresh from its XML,
// which covers targets outside the definitions and those that come later in the file. The depth is
// the level where the result will stand, not the one where the target was written.
SvgNodeData::ptr SvgFileStruct::ReferencedRecord(const QByteArray& reference, StyleRules& rules, int depth)
{
    SvgNodeData::ptr record = ResolveHref(reference);
    if (record) {
        // The definition passed BuildNode's depth check at its own place, and the copy may go
        // deeper. A record of height 3 put at level 10 reaches level 12, hence the minus one.
        if (depth + record->Height() - 1 > kMaxElementDepth)
            throwFormatError("Read error!", QStringLiteral("the reference to \"%1\" puts elements deeper than %2 "
                                                           "levels")
                                                .arg(visibleText(reference.left(64)))
                                                .arg(kMaxElementDepth));
        CountCopies(record->Count());
        return record;
    }
    const auto it = xmlById.find(reference);
    // A "use" inside the group it names finds that group on the building stack and gets nothing;
    // building it again would never end.
    if (it == xmlById.end() || std::find(m_building.begin(), m_building.end(), it->second.get()) != m_building.end())
        return {};
    // A fresh build of the element: its records are copies too.
    ++m_inReference;
    // A counter and not a flag: a reference inside the referenced element raises it once more, and
    // the end of the inner one must not stop the counting for the outer. The catch keeps it
    // balanced when the build throws.
    try {
        record = BuildNode(it->second, rules, depth);
    } catch (...) {
        --m_inReference;
        throw;
    }
    --m_inReference;
    return record;
}

// Turns one XML element and all below it into records. A null result means that the element adds
// nothing to the tree, as with display="none" or a reference that leads nowhere, and callers have
// to skip it. The order inside matters: style sheets first, then definitions, the element's
// attributes, its styles and last its children.
SvgNodeData::ptr SvgFileStruct::BuildNode(const XmlData::ptr& element, StyleRules& rules, int depth)
{
    if (!element)
        return {};
    if (depth > kMaxElementDepth)
        throwFormatError(
            "Read error!",
            QStringLiteral("elements nested deeper than %1").arg(countOf(kMaxElementDepth, "level", "levels")));
    // A style sheet holds for the whole document, wherever its "style"
    // element stands (one inside a group styled the group's siblings not
    // at all): the outermost build reads every one first, in document
    // order.
    if (m_building.empty())
        CollectStyleSheets(*element, rules, depth);
    // Has to come after the test for an empty stack above, which is how the outermost build is
    // recognised.
    BuildingGuard guard(m_building, element.get());
    const QByteArray name = element->Name();
    const QByteArray id = element->HasAttribute(QByteArrayLiteral("id")) ? ValueToByteArray(element->Attribute(QByteArrayLiteral("id"))) : QByteArray();
    DAffineTransform matrix;
    if (element->HasAttribute(QByteArrayLiteral("transform")))
        ParseTransformList(matrix, ValueToByteArray(element->Attribute(QByteArrayLiteral("transform"))));

    // The referenced record takes the place of the "use". One with no reference, or an empty one,
    // goes on below and becomes an ordinary record.
    if (name == "use" && (element->HasAttribute(QByteArrayLiteral("xlink:href")) || element->HasAttribute(QByteArrayLiteral("href")))) {
        const QByteArray reference = ReferenceOf(*this, *element);
        if (!reference.isEmpty())
            return BuildUse(element, reference, id, matrix, rules, depth);
    }

    SvgNodeData::ptr node = CreateNode(name);
    // Only records made while following a reference count as copies; elements read once from the
    // file do not. Copied definitions are counted whole in ReferencedRecord.
    if (m_inReference > 0)
        CountCopies(1);
    if (name == "svg") {
        const double em = ResolveLength(*this, FontSizeOf(node), height, 0);
        const double x = element->HasAttribute(QByteArrayLiteral("x"))
                             ? ResolveLength(*this, ParseLength(ValueToByteArray(element->Attribute(QByteArrayLiteral("x")))), width, em)
                             : 0;
        const double y = element->HasAttribute(QByteArrayLiteral("y"))
                             ? ResolveLength(*this, ParseLength(ValueToByteArray(element->Attribute(QByteArrayLiteral("y")))), height, em)
                             : 0;
        matrix = SvgMatrixProduct(translation(x, y), matrix);
        DRect box;
        // A viewBox with no width or height, or one that does not parse, is passed over; fitting
        // it would divide by zero.
        if (element->HasAttribute(QByteArrayLiteral("viewBox")) && ParseViewBox(ValueText(element->Attribute(QByteArrayLiteral("viewBox"))), box) &&
            box.left < box.right && box.top < box.bottom) {
            // A nested viewport of a size in absolute units shows its
            // viewBox fitted to that size; the root's fit is the size
            // step's (MeasureDocument), and a size in percentages, which
            // nothing here can resolve yet, keeps the viewBox unscaled.
            const auto side = [&](const char* name) {
                const QByteArray key(name);
                return element->HasAttribute(key)
                           ? ResolveLength(*this, ParseLength(ValueToByteArray(element->Attribute(key))), 0, em)
                           : 0.0;
            };
            const double w = depth > 1 ? side("width") : 0, h = depth > 1 ? side("height") : 0;
            // A missing side counts as 0 and so leads to the other branch, as does a length too
            // large to be finite.
            if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) {
                const QByteArray key("preserveAspectRatio");
                const ViewBoxFit fit =
                    element->HasAttribute(key) ? ParseAspectRatio(ValueToByteArray(element->Attribute(key))) : ViewBoxFit();
                matrix = SvgMatrixProduct(ViewBoxMatrix(box, w, h, fit), matrix);
            } else {
                // For viewBox="10 20 100 50" this is translation(-10, -20), which brings the box's
                // corner (10, 20) to the origin.
                matrix = SvgMatrixProduct(translation(-box.left, -box.top), matrix);
            }
        }
    }
    node->id = id;
    if (element->HasAttribute(QByteArrayLiteral("class")))
        AddClasses(*node, ValueToByteArray(element->Attribute(QByteArrayLiteral("class"))));
    node->transform = matrix;
    StyleDeclarations declarations;
    if (element->HasAttribute(QByteArrayLiteral("style")))
        declarations = ParseStyleAttribute(ValueToByteArray(element->Attribute(QByteArrayLiteral("style"))));
    // Built before the children, so that a "use" among them finds the finished record and copies
    // it.
    if (XmlData::ptr defs = element->Child(QByteArrayLiteral("defs")))
        BuildDefs(defs, rules, depth + 1);

    for (int i = 0, n = element->AttributeCount(); i < n; ++i) {
        const QByteArray attribute = element->AttributeName(unsigned(i));
        // These four have been read above. Storing the transform again as an attribute would leave
        // a second value beside the matrix, which by now may hold the position and the viewBox as
        // well.
        if (attribute == "id" || attribute == "class" || attribute == "style" || attribute == "transform")
            continue;
        const QVariant value = element->Attribute(attribute);
        // The whole element is dropped before any child is built. Its definitions were entered
        // above and can still be referenced from elsewhere.
        if (attribute == "display" && ValueToByteArray(value) == "none")
            return {};
        StoreAttribute(node, attribute, value);
    }
    // Runs after the attributes are stored, so that a style replaces a presentation attribute of
    // the same name, as CSS ranks them. The element must still be the last on the building stack,
    // since ApplyStyles takes those before it for its ancestors.
    ApplyStyles(node, rules, declarations);

    for (int i = 0, n = element->ChildCount(); i < n; ++i) {
        const XmlData::ptr child = element->ChildAt(unsigned(i));
        const QByteArray childName = child->Name();
        if (childName == "style" || childName == "defs" || childName == "metadata")
            continue;
        // A child without a name is character data.
        if (!childName.isEmpty()) {
            SvgNodeData::ptr record = BuildNode(child, rules, depth + 1);
            if (record && childName == "text")
                PlaceTextPath(record, child, rules, depth + 1);
            if (record) {
                // Set only once the child is complete: while it is being built, its record cannot
                // reach its ancestors.
                record->parent = node.get();
                node->children.push_back(std::move(record));
            }
        } else if (child->Value().isValid()) {
            // White space between elements that hold no text is no text.
            if (!keepsBlankText(name) && ToFileDataRef(child->Value()).blank)
                continue;
            SvgNodeData::ptr text = CreateNode(QByteArray());
            if (m_inReference > 0)
                CountCopies(1);
            text->value = child->Value();
            text->parent = node.get();
            node->children.push_back(std::move(text));
        }
    }
    return node;
}

// A "use" gets no record of its own: the record it names is returned in its place, with the id,
// the position and the remaining attributes of the "use" put on it. That record is a copy or a
// fresh build, so changing it does not touch the definition.
SvgNodeData::ptr SvgFileStruct::BuildUse(const XmlData::ptr& element, const QByteArray& reference,
                                         const QByteArray& id, const DAffineTransform& matrix, StyleRules& rules,
                                         int depth)
{
    SvgNodeData::ptr record = ReferencedRecord(reference, rules, depth);
    if (!record)
        return {};
    // Also when the "use" has no id: the copy then has none, and the target's id does not appear
    // twice in the tree.
    record->id = id;
    const double em = ResolveLength(*this, FontSizeOf(record), height, 0);
    const double x = element->HasAttribute(QByteArrayLiteral("x"))
                         ? ResolveLength(*this, ParseLength(ValueToByteArray(element->Attribute(QByteArrayLiteral("x")))), width, em)
                         : 0;
    const double y = element->HasAttribute(QByteArrayLiteral("y"))
                         ? ResolveLength(*this, ParseLength(ValueToByteArray(element->Attribute(QByteArrayLiteral("y")))), height, em)
                         : 0;
    // The position and the transform go into the placement below, the id is set above and the
    // reference has been followed. What is not listed, such as a fill, is stored on the copy,
    // there being no other record to hold it.
    static const std::set<QByteArray> skipped{"id",        "x",          "y",    "class",  "style",
                                              "transform", "xlink:href", "href", "display"};
    for (int i = 0, n = element->AttributeCount(); i < n; ++i) {
        const QByteArray attribute = element->AttributeName(unsigned(i));
        if (!skipped.count(attribute))
            StoreAttribute(record, attribute, element->Attribute(attribute));
    }
    const DAffineTransform placement = SvgMatrixProduct(translation(x, y), matrix);
    // With neither an offset nor a transform on the "use", the record keeps the transform it came
    // with. x="10" y="5" alone makes the placement translation(10, 5).
    if (!(placement == DAffineTransform()))
        record->transform = SvgMatrixProduct(CombinedTransform(record.get()), placement);
    return record;
}

// Text on a path is laid out along the shape it names, so it takes that shape's transform in place
// of its own. The shape's record is made only to read the transform and is then dropped, though it
// still counts towards the copies. The text's transform stays the identity when there is no usable
// reference.
void SvgFileStruct::PlaceTextPath(const SvgNodeData::ptr& text, const XmlData::ptr& element, StyleRules& rules,
                                  int depth)
{
    const XmlData::ptr path = element->Child(QByteArrayLiteral("textPath"));
    if (!path)
        return;
    text->transform = DAffineTransform();
    if (!path->HasAttribute(QByteArrayLiteral("xlink:href")) && !path->HasAttribute(QByteArrayLiteral("href")))
        return;
    const QByteArray reference = ReferenceOf(*this, *path);
    if (reference.isEmpty())
        return;
    const SvgNodeData::ptr shape = ReferencedRecord(reference, rules, depth + 1);
    if (!shape)
        return;
    DAffineTransform own;
    if (path->HasAttribute(QByteArrayLiteral("transform")))
        ParseTransformList(own, ValueToByteArray(path->Attribute(QByteArrayLiteral("transform"))));
    text->transform = SvgMatrixProduct(CombinedTransform(shape.get()), own);
}

// Appends the rules in document order, on which ApplyStyles relies to settle rules of equal
// weight. Past the depth limit it returns quietly, as BuildNode is the one to report elements
// nested too deep.
void SvgFileStruct::CollectStyleSheets(const XmlData& element, StyleRules& rules, int depth)
{
    if (depth > kMaxElementDepth)
        return;
    for (int i = 0, n = element.ChildCount(); i < n; ++i) {
        const XmlData::ptr child = element.ChildAt(unsigned(i));
        const QByteArray name = child->Name();
        if (name == "style")
            ReadStyleElement(rules, child);
        else if (!name.isEmpty())
            CollectStyleSheets(*child, rules, depth + 1);
    }
}

void SvgFileStruct::BuildDefs(const XmlData::ptr& defs, StyleRules& rules, int depth)
{
    for (int i = 0, n = defs->ChildCount(); i < n; ++i) {
        const XmlData::ptr child = defs->ChildAt(unsigned(i));
        const QByteArray name = child->Name();
        if (name.isEmpty() || name == "style")
            continue;
        SvgNodeData::ptr record = BuildNode(child, rules, depth + 1);
        // Where two definitions share an id, the later replaces the earlier. Only direct children
        // are entered here; an element deeper inside one of them is reached through its XML. A
        // child without an id could not be named by a reference and is let go.
        if (record && !record->id.isEmpty())
            defsById[record->id] = record;
    }
}

void SvgFileStruct::ReadStyleElement(StyleRules& rules, const XmlData::ptr& style)
{
    // A CDATA section is a child element named "CDATA" with its text below it, and is preferred to
    // text standing directly in the element.
    if (XmlData::ptr section = style->Child(QByteArrayLiteral("CDATA"))) {
        const XmlData::ptr body = section->ChildAt(0);
        if (body && body->Name().isEmpty())
            ReadStyleSheet(rules, body->Value());
        return;
    }
    const XmlData::ptr first = style->ChildAt(0);
    if (first && first->Name().isEmpty())
        ReadStyleSheet(rules, first->Value());
}

void SvgFileStruct::ReadStyleSheet(StyleRules& rules, const QVariant& value)
{
    std::unique_ptr<DataSource> source = OpenValue(value);
    // Adds to the rules of the sheets read before and replaces none, so the sheets of a document
    // work as one.
    rules.append(ParseStyleSheet(*source));
}

// Stores the matching declarations from the lowest weight to the highest, so the last one stored
// for a property is the one that holds.
void SvgFileStruct::ApplyStyles(const SvgNodeData::ptr& node, const StyleRules& rules,
                                const StyleDeclarations& declarations)
{
    if (!node || (rules.isEmpty() && declarations.isEmpty()))
        return;
    std::vector<std::pair<int, const StyleRule*>> ordered;
    ordered.reserve(size_t(rules.size()) + 1);
    for (const StyleRule& rule : rules)
        ordered.emplace_back(SelectorSpecificity(rule.first), &rule);
    // The style attribute takes part as a rule with no selector and a weight of 1000. It needs a
    // name of its own because the list keeps its address until the last loop has ended.
    const StyleRule attributeRule{QByteArray(), declarations};
    if (!declarations.isEmpty())
        ordered.emplace_back(1000, &attributeRule);
    // Stability settles ties by document order: for class="a b", a rule .a with a red fill
    // followed by .b with a blue one, both of equal weight, leaves blue.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The elements being built around this one (it is the last), for the
    // selectors of several compounds; worked out only when one is there.
    std::vector<SelectorSubject> ancestors;
    if (std::any_of(ordered.begin(), ordered.end(),
                    [](const auto& r) { return IsCompoundSelector(r.second->first); }))
        for (size_t i = 0; i + 1 < m_building.size(); ++i) {
            // Read from the XML because the records are not linked to their parents yet. For a
            // "rect" in a "g" in the root, the stack holds three elements and the first two are
            // ancestors. Below a reference they are those of the "use", which is on the stack too.
            const XmlData& e = *m_building[i];
            SelectorSubject subject;
            subject.name = e.Name();
            if (e.HasAttribute(QByteArrayLiteral("id")))
                subject.id = ValueToByteArray(e.Attribute(QByteArrayLiteral("id")));
            // Tabs, line breaks and repeated blanks also separate classes, and simplified() turns
            // each run into one blank. An empty attribute still splits into one empty part, which
            // is skipped.
            if (e.HasAttribute(QByteArrayLiteral("class")))
                for (const QByteArray& c : ValueToByteArray(e.Attribute(QByteArrayLiteral("class"))).simplified().split(' '))
                    if (!c.isEmpty())
                        subject.classes.append(c);
            ancestors.push_back(std::move(subject));
        }
    // The declarations marked "!important" after all others, in the same
    // order, as CSS ranks them.
    for (const bool important : {false, true})
        for (const auto& [weight, rule] : ordered)
            if (SelectorMatches(*node, rule->first, ancestors))
                for (const auto& [name, value] : rule->second)
                    if (IsImportant(value) == important)
                        StoreStyleDeclaration(*node, name, value);
}

} // namespace Pelor::Document::FileFormat
