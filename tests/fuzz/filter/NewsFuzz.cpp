// The news feed from the network: parsing must never crash, hang or loop,
// every item kept has a publication date, and merging the feed into a
// container keeps each item once.

#include "filter/window/News.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(quietMessages), true);
    (void)quiet;
    const QByteArray feed(reinterpret_cast<const char*>(data), int(size));
    const Pelor::GUI::NewsMap map = Pelor::GUI::parseNewsFeed(feed);
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!it.value() || !it.value()->date.isValid() || quint64(it.value()->date.toMSecsSinceEpoch()) != it.key())
            __builtin_trap();
    Pelor::GUI::NewsContainer container;
    container.rawFeed() = feed;
    container.mergeFeed();
    container.mergeFeed();
    if (container.items().size() != map.size() || container.unreadCount() != map.size())
        __builtin_trap();
    return 0;
}
