// The words of a refusal by the image limits.

#include "datastorage/core/ImageLimits.h"

#include <QCoreApplication>
#include <QLocale>

namespace Pelor::DataStorage {

QString imageLimitText(int64_t width, int64_t height, const QString& what)
{
    const QLocale english(QLocale::English);
    return QCoreApplication::translate("QObject", "The image of %1 \u00d7 %2 pixels is larger than %3: at most %4 "
                                                  "pixels a side and %5 pixels (%6 megapixels) in all.")
        .arg(english.toString(qlonglong(width)), english.toString(qlonglong(height)), what,
             english.toString(kMaxImageSide), english.toString(qlonglong(kMaxImagePixels)),
             english.toString(qlonglong(kMaxImagePixels >> 20)));
}

} // namespace Pelor::DataStorage
