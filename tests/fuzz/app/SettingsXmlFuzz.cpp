// XML settings documents from outside (imported ".presets" files, smart
// filter data): the reader must never crash, and whatever it read must write
// back into a document that it reads again.

#include "app/SettingsXML.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray doc(reinterpret_cast<const char*>(data), int(size));
    Pelor::SettingsXML in(&doc, true);
    const QStringList keys = in.allKeys();

    QByteArray out;
    {
        Pelor::SettingsXML writer(&out, false);
        for (const QString& k : keys)
            writer.setValue(k, in.value(k));
    }
    Pelor::SettingsXML again(&out, true);
    if (!keys.isEmpty() && again.status() != 0)
        __builtin_trap(); // our own document does not read back
    if (again.allKeys().size() > keys.size())
        __builtin_trap();

    // The value text on its own, as attribute values reach it.
    (void)Pelor::textToVariant(QString::fromUtf8(doc.left(4096)));
    return 0;
}
