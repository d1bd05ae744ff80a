// The note of a read that held floating-point samples within 0 to 1.

#include "fileformat/core/ClampedFloats.h"

#include "fileformat/core/FileFormatError.h"

#include <QStringList>

namespace Pelor::Document::FileFormat {

// Turns the counts of samples above 1 and below 0, with the extreme value on each side, into one
// sentence for the user. A side with a count of 0 is left out, and with both at 0 the result is an
// empty string.
QString ClampedFloats::Told() const
{
    QStringList parts;
    // The extreme is shown with six significant digits: 1.2345678 reads as 1.23457.
    if (above > 0)
        parts << formatText("%1 above 1 (the highest %2) %3 read as 1")
                     .arg(countOf(above, "floating-point sample", "floating-point samples"))
                     .arg(highest, 0, 'g', 6)
                     .arg(QLatin1String(above == 1 ? "is" : "are"));
    if (below > 0)
        parts << formatText("%1 below 0 (the lowest %2) %3 read as 0")
                     .arg(countOf(below, "floating-point sample", "floating-point samples"))
                     .arg(lowest, 0, 'g', 6)
                     .arg(QLatin1String(below == 1 ? "is" : "are"));
    if (parts.isEmpty())
        return QString();
    return parts.join(QStringLiteral(", and ")) +
           formatText(": the program holds floating-point colours and alpha within 0 to 1");
}

} // namespace Pelor::Document::FileFormat
