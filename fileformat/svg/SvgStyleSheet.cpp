// Style sheets, style attributes, selector weights and matching.

#include "fileformat/svg/SvgStyleSheet.h"

#include "fileformat/svg/SvgRecords.h"

namespace Pelor::Document::FileFormat {

namespace {

enum Token { End = 0, Open = 1, Close = 2, Semicolon = 3, Colon = 4, Comma = 5, Word = 7 };
enum State { Selectors = 1, PropertyName = 2, PropertyValue = 3 };

bool isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool IsStyleTerminator(int state, char c)
{
    if (isLetterOrDigit(c))
        return false;
    switch (state) {
    case Selectors:
        return !(c == '-' || c == '.' || c == '*' || c == '_' || c == '#' || c == ':' || c == '@');
    case PropertyName:
        return !(c == '-' || c == '_');
    default:
        return !(XmlIsSpace(uint8_t(c)) || c == '-' || c == '.' || c == '_' || c == '#' || c == '\'' || c == '(' ||
                 c == ')' || c == '"' || c == '/' || c == ':');
    }
}

struct StyleTokenizer {
    explicit StyleTokenizer(DataSource* s) : source(s) {}

    DataSource* source;
    QByteArray word;
    int last = End;
    int state = Selectors;

    int NextStyleToken()
    {
        word.clear();
        char c = 0;
        do {
            if (!source->GetChar(&c))
                return last = End;
        } while (XmlIsSpace(uint8_t(c)));
        switch (c) {
        case ',':
            return last = Comma;
        case ':':
            return last = Colon;
        case ';':
            return last = Semicolon;
        case '{':
            return last = Open;
        case '}':
            return last = Close;
        default:
            break;
        }
        source->UngetChar(c);
        while (source->GetChar(&c)) {
            if (IsStyleTerminator(state, c)) {
                source->UngetChar(c);
                break;
            }
            word += c;
        }
        return last = word.isEmpty() ? End : Word;
    }
};

} // namespace

StyleRules ParseStyleSheet(DataSource& source)
{
    StyleRules rules;
    StyleTokenizer tokens(&source);
    QList<QByteArray> selectors;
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
                selectors.append(tokens.word);
            } else if (tokens.state == PropertyName) {
                name = tokens.word;
            } else {
                if (!value.isEmpty())
                    value += ',';
                value += tokens.word.simplified();
            }
            break;
        case Open:
            if (tokens.state == Selectors)
                tokens.state = PropertyName;
            break;
        case Colon:
            if (tokens.state == PropertyName)
                tokens.state = PropertyValue;
            break;
        case Comma:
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

bool SelectorMatches(const SvgNodeData& node, const QByteArray& selector)
{
    QByteArray element, className, id;
    bool classMode = false, idMode = false;
    for (const char c : selector) {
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
    if (!element.isEmpty() && element != node.name)
        return false;
    if (!className.isEmpty() && !node.classes.contains(className))
        return false;
    if (!id.isEmpty() && id != node.id)
        return false;
    return true;
}

} // namespace Pelor::Document::FileFormat
