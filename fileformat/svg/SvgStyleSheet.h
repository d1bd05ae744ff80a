#pragma once

// The small CSS subset of the SVG reader: style sheets (the content of
// "style" elements) as rules of one selector word each with their
// declarations, the declarations of a "style" attribute, and the weight and
// matching of selectors.
//
// ParseStyleSheet never fails: comments are passed over, a value keeps
// every byte up to the ";", "}" or "," that ends it, a selector word every
// byte up to white space or punctuation (one this reader cannot match
// matches nothing), and a byte that cannot start a word where it stands is
// passed over. A selector list gives one rule per selector; a descendant
// or child selector is one selector, its compounds held against the
// element and its ancestors; the comma-separated parts of a value are
// joined by one comma.
//
// Selectors: an empty selector (the "style" attribute) weighs 1000, "*" 0;
// otherwise each run of bytes after "#" counts 100, after "." or ":" 10,
// element names 0. A selector matches a record whose name equals its
// element part ("*" is every name), one of whose classes equals its class part (everything
// after the first ".", "#" excepted) and whose id equals its id part;
// empty parts match anything.

#include "fileformat/svg/SvgXml.h"

#include <QByteArray>
#include <QList>

#include <utility>
#include <vector>

namespace Pelor::Document::FileFormat {

struct SvgNodeData;

using StyleDeclarations = QList<std::pair<QByteArray, QByteArray>>;
using StyleRule = std::pair<QByteArray, StyleDeclarations>;
using StyleRules = QList<StyleRule>;

StyleRules ParseStyleSheet(DataSource& source);

// Each ";"-separated part (empty ones too) gives (first ":" piece, last ":"
// piece), both trimmed.
StyleDeclarations ParseStyleAttribute(const QByteArray& text);

int SelectorSpecificity(const QByteArray& selector);
// The name, id and classes of an element that a compound selector is held
// against.
struct SelectorSubject {
    QByteArray name;
    QByteArray id;
    QList<QByteArray> classes;
};
// Whether the selector has more than one compound (a descendant or child
// selector).
bool IsCompoundSelector(const QByteArray& selector);
// Whether the selector holds for the record under those ancestors (the
// root first); a selector of several compounds needs them.
bool SelectorMatches(const SvgNodeData& node, const QByteArray& selector,
                     const std::vector<SelectorSubject>& ancestors = {});

} // namespace Pelor::Document::FileFormat
