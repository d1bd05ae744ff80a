#pragma once

// Numbers and nouns in the program's own words (refusals, notes, damage
// lines): a count in English thousands ("91,234", as the image limit
// sentence writes its numbers), a count with its noun in agreement ("1 row",
// "2 rows", "0 rows"), and a message joined to its reason with a colon
// whatever stop the message ends in ("The style could not paint the image:
// not enough memory", never "image.: not enough memory").

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <type_traits>

namespace Pelor {

template <typename Integer>
QString countText(Integer value)
{
    static_assert(std::is_integral_v<Integer>, "a count is a whole number");
    if constexpr (std::is_signed_v<Integer>)
        return QLocale(QLocale::English).toString(qlonglong(value));
    else
        return QLocale(QLocale::English).toString(qulonglong(value));
}

// The count and the noun, singular for exactly one: countOf(1, "row",
// "rows") is "1 row", countOf(0, "row", "rows") "0 rows".
template <typename Integer>
QString countOf(Integer value, const char* one, const char* many)
{
    return countText(value) + QLatin1Char(' ') + QLatin1String(value == 1 ? one : many);
}

// The noun alone, as the count asks it ("the 1 row of", "its 2 rows").
template <typename Integer>
QLatin1String nounOf(Integer value, const char* one, const char* many)
{
    return QLatin1String(value == 1 ? one : many);
}

// The first `named` items of a list as they are and the rest counted as
// "12 others", so that a line naming what a file holds stays short
// whatever the file holds; every item is kept where a single one would be
// counted ("1 other" names nothing a name would not).
inline QStringList firstNamedRestCounted(QStringList items, int named = 8)
{
    if (items.size() > named + 1) {
        const qsizetype more = items.size() - named;
        items = items.mid(0, named);
        items << countOf(more, "other", "others");
    }
    return items;
}

// The items in a sentence: "a", "a and b", "a, b and c"; empty for none.
inline QString joinedInWords(const QStringList& items)
{
    if (items.size() <= 1)
        return items.isEmpty() ? QString() : items.front();
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.back();
}

// "message: reason", the message's closing full stop (or colon) dropped
// before the colon, an ellipsis kept; the message alone when there is no
// reason.
inline QString withReason(const QString& message, const QString& reason)
{
    if (reason.isEmpty())
        return message;
    QString head = message.trimmed();
    if (head.endsWith(QLatin1Char(':')) || (head.endsWith(QLatin1Char('.')) && !head.endsWith(QLatin1String(".."))))
        head.chop(1);
    return head + QStringLiteral(": ") + reason;
}

} // namespace Pelor
