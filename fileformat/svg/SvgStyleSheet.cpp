// Style sheets, style attributes, selector weights and matching.

#include "fileformat/svg/SvgStyleSheet.h"

#include "fileformat/svg/SvgRecords.h"

namespace Pelor::Document::FileFormat {

namespace {

enum Token { End = 0, Open = 1, Close = 2, Semicolon = 3, Colon = 4, Comma = 5, Word = 7, Skipped = 8 };
enum State { Selectors = 1, PropertyName = 2, PropertyValue = 3 };

bool isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Whether c ends a word. A selector word takes every byte but white space
// and the punctuation of the sheet, so that a selector this reader cannot
// match (an attribute selector, a combinator) matches nothing; a value
// takes every byte but the punctuation that ends it ("50%", "!important",
// "url(#g) red" stay whole).
bool IsStyleTerminator(int state, char c)
{
    if (isLetterOrDigit(c))
        return false;
    switch (state) {
    case Selectors:
        return XmlIsSpace(uint8_t(c)) || c == ',' || c == '{' || c == '}' || c == ';';
    case PropertyName:
        return !(c == '-' || c == '_');
    default:
        return c == ';' || c == '{' || c == '}' || c == ',';
    }
}

struct StyleTokenizer {
    explicit StyleTokenizer(DataSource* s) : source(s) {}

    DataSource* source;
    QByteArray word;
    int last = End;
    int state = Selectors;

    // Passes over white space and comments; false at the end of the source.
    bool SkipBlanks(char& c)
    {
        for (;;) {
            do {
                if (!source->GetChar(&c))
                    return false;
            } while (XmlIsSpace(uint8_t(c)));
            if (c != '/')
                return true;
            char next = 0;
            if (!source->GetChar(&next))
                return true;
            if (next != '*') {
                source->UngetChar(next);
                return true;
            }
            char previous = 0;
            while (source->GetChar(&c) && !(previous == '*' && c == '/'))
                previous = c;
        }
    }

    int NextStyleToken()
    {
        for (;;) {
            const int token = NextStyleTokenOnce();
            if (token != Skipped)
                return last = token;
        }
    }

    int NextStyleTokenOnce()
    {
        word.clear();
        char c = 0;
        if (!SkipBlanks(c))
            return End;
        switch (c) {
        case ',':
            return Comma;
        case ':':
            // In a value a colon is a byte of it ("url(data:...)").
            if (state != PropertyValue)
                return Colon;
            break;
        case ';':
            return Semicolon;
        case '{':
            return Open;
        case '}':
            return Close;
        default:
            break;
        }
        // A byte that cannot start a word where it stands (a "*" before a
        // property name, say) is passed over.
        if (IsStyleTerminator(state, c))
            return Skipped;
        source->UngetChar(c);
        while (source->GetChar(&c)) {
            if (IsStyleTerminator(state, c)) {
                source->UngetChar(c);
                break;
            }
            word += c;
        }
        if (state == PropertyValue) {
            // Comments within a value are none of it.
            for (int open = word.indexOf("/*"); open >= 0; open = word.indexOf("/*", open)) {
                const int close = word.indexOf("*/", open + 2);
                word.remove(open, close < 0 ? word.size() - open : close + 2 - open);
            }
            word = word.trimmed();
        }
        return word.isEmpty() ? Skipped : Word;
    }
};

} // namespace

StyleRules ParseStyleSheet(DataSource& source)
{
    StyleRules rules;
    StyleTokenizer tokens(&source);
    QList<QByteArray> selectors;
    // The words of the selector being read, joined by blanks (a descendant
    // selector is one selector).
    QByteArray selector;
    const auto endSelector = [&] {
        if (!selector.isEmpty())
            selectors.append(selector);
        selector.clear();
    };
    StyleDeclarations pending;
    QByteArray name, value;
    const auto storePending = [&] {
        if (!name.isEmpty() && !value.isEmpty())
            pending.append({name, value});
        name.clear();
        value.clear();
    };
    for (;;) {
        switch (tokens.NextStyleToken()) {
        case End:
            return rules;
        case Word:
            if (tokens.state == Selectors) {
                selector += (selector.isEmpty() ? QByteArray() : QByteArray(" ")) + tokens.word;
            } else if (tokens.state == PropertyName) {
                name = tokens.word;
            } else {
                if (!value.isEmpty())
                    value += ',';
                value += tokens.word.simplified();
            }
            break;
        case Open:
            if (tokens.state == Selectors) {
                endSelector();
                tokens.state = PropertyName;
            }
            break;
        case Colon:
            if (tokens.state == PropertyName)
                tokens.state = PropertyValue;
            break;
        case Comma:
            if (tokens.state == Selectors)
                endSelector();
            break;
        case Semicolon:
            if (tokens.state != Selectors) {
                storePending();
                tokens.state = PropertyName;
            }
            break;
        case Close:
            if (tokens.state != Selectors) {
                storePending();
                for (const QByteArray& selector : selectors)
                    rules.append({selector, pending});
                selectors.clear();
                pending.clear();
                tokens.state = Selectors;
            }
            break;
        }
    }
}

StyleDeclarations ParseStyleAttribute(const QByteArray& text)
{
    StyleDeclarations declarations;
    for (const QByteArray& part : text.split(';')) {
        const QList<QByteArray> pieces = part.split(':');
        declarations.append({pieces.front().trimmed(), pieces.back().trimmed()});
    }
    return declarations;
}

int SelectorSpecificity(const QByteArray& selector)
{
    if (selector.isEmpty())
        return 1000;
    if (selector == "*")
        return 0;
    int weight = 0, sum = 0, pending = 0;
    for (const char c : selector) {
        if (XmlIsSpace(uint8_t(c))) {
            // Ends a run, then counts as an ordinary byte of weight 0.
            sum += weight;
            weight = 0;
            pending = 0;
        } else if (c == '#') {
            sum += weight;
            weight = 0;
            pending = 100;
        } else if (c == '.' || c == ':') {
            sum += weight;
            weight = 0;
            pending = 10;
        } else if (c == '>') {
            sum += weight;
            weight = 0;
            pending = 0;
        } else {
            weight = pending;
        }
    }
    return sum + weight;
}

namespace {

// Whether one compound selector (element, class and id parts) holds for a
// subject.
bool compoundMatches(const SelectorSubject& subject, const QByteArray& compound)
{
    QByteArray element, className, id;
    bool classMode = false, idMode = false;
    for (const char c : compound) {
        if (c == '.') {
            classMode = true;
            idMode = false;
        } else if (c == '#') {
            if (!classMode)
                idMode = true;
        } else if (classMode) {
            className += c;
        } else if (idMode) {
            id += c;
        } else {
            element += c;
        }
    }
    if (!element.isEmpty() && element != "*" && element != subject.name)
        return false;
    if (!className.isEmpty() && !subject.classes.contains(className))
        return false;
    if (!id.isEmpty() && id != subject.id)
        return false;
    return true;
}

} // namespace

bool IsCompoundSelector(const QByteArray& selector)
{
    return selector.contains(' ') || selector.contains('>');
}

bool SelectorMatches(const SvgNodeData& node, const QByteArray& selector,
                     const std::vector<SelectorSubject>& ancestors)
{
    const SelectorSubject self{node.name, node.id, node.classes};
    if (!IsCompoundSelector(selector))
        return compoundMatches(self, selector);
    // Compounds and child combinators, right to left: the last compound
    // holds for the record, each before it for an ancestor (the parent
    // after ">", the nearest one that holds otherwise).
    QByteArray spaced = selector;
    spaced.replace('>', " > ");
    const QList<QByteArray> parts = spaced.simplified().split(' ');
    int part = parts.size() - 1;
    if (part < 0 || parts[part] == ">" || !compoundMatches(self, parts[part]))
        return false;
    int next = int(ancestors.size()) - 1; // the nearest ancestor not yet used
    for (--part; part >= 0; --part) {
        const bool child = parts[part] == ">";
        if (child && --part < 0)
            return false;
        if (parts[part] == ">")
            return false;
        if (child) {
            if (next < 0 || !compoundMatches(ancestors[size_t(next)], parts[part]))
                return false;
            --next;
            continue;
        }
        while (next >= 0 && !compoundMatches(ancestors[size_t(next)], parts[part]))
            --next;
        if (next < 0)
            return false;
        --next;
    }
    return true;
}

} // namespace Pelor::Document::FileFormat
