// The news, offscreen: feed parsing on fixtures (dates, duplicates, items at
// any depth, a truncated feed, markup, other encodings), merging with the
// read marks of the settings, the bell's state, the feed address from the
// settings, the item widgets (plain text, https links only) and downloads
// from a server the test runs on the loopback address (a feed, a feed of
// 2 MiB, a redirection loop, another scheme, an error status).

#include "filter/window/News.h"
#include "tests/filter/window/WindowTestSupport.h"

#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextCodec>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

// Names of this file, apart from those of the files it is compiled with.
namespace NewsTestFile {

using namespace Pelor;
using namespace Pelor::GUI;
using namespace Pelor::Test;

namespace {

QByteArray item(const char* date, const char* title, const char* extra = "")
{
    return QByteArray("<item><title>") + title + "</title><pubDate>" + date + "</pubDate>" + extra + "</item>";
}

QByteArray feedOf(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>News</title>" + items +
           "</channel></rss>";
}

quint64 keyOf(const char* date)
{
    return quint64(QLocale(QLocale::English)
                       .toDateTime(QString::fromLatin1(date), QStringLiteral("ddd, d MMM yyyy HH:mm:ss"))
                       .toMSecsSinceEpoch());
}

std::vector<std::string> titles(const NewsMap& map)
{
    std::vector<std::string> t;
    for (const NotificationPtr& n : map)
        t.push_back(n ? n->title.toStdString() : "<mark>");
    return t;
}

// An HTTP server on the loopback address answering each path with a
// status, headers and a body.
class FeedServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray headers;
        QByteArray body;
    };
    std::map<QString, Answer> answers;
    int requests = 0;
    // Accepts connections and never answers.
    bool silent = false;

    FeedServer()
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // One request a connection: the answer closes it.
                    if (answered_.count(s) || silent)
                        return;
                    buffer_[s] += s->readAll();
                    if (!buffer_[s].contains("\r\n\r\n"))
                        return;
                    answered_.insert(s);
                    const QList<QByteArray> line = buffer_[s].left(buffer_[s].indexOf("\r\n")).split(' ');
                    buffer_.erase(s);
                    ++requests;
                    const QString path = line.size() > 1 ? QString::fromLatin1(line[1]).section(QLatin1Char('?'), 0, 0)
                                                         : QString();
                    const Answer a = answers.count(path) ? answers[path] : Answer{404, {}, "none"};
                    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Length: " +
                                     QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n" + a.headers +
                                     "\r\n" + a.body;
                    s->write(out);
                    s->disconnectFromHost();
                });
                // A later socket may be made at a freed one's address.
                connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    answered_.erase(s);
                    buffer_.erase(s);
                    s->deleteLater();
                });
            }
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }

private:
    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> buffer_;
    std::set<QTcpSocket*> answered_;
};

class NewsTest : public WindowTest {
protected:
    SettingsGroupRW settings() { return windowApplication().settingsGroup(QString()); }
};

} // namespace

TEST(NewsFeed, ParsesItemsWithADate)
{
    const QByteArray feed = feedOf(
        item("Tue, 10 Jun 2025 04:00:00 +0000", "first", "<link>https://example.org/1</link><description>a &lt;b&gt;bold&lt;/b&gt; word</description>") +
        item("not a date", "dropped") + "<item><title>no date</title></item>" +
        item("Wed, 11 Jun 2025 05:30:00", "twin one") + item("Wed, 11 Jun 2025 05:30:00", "twin two") +
        "<group>" + item("Thu, 12 Jun 2025 06:00:00 GMT", "nested") + "</group>");
    const NewsMap map = parseNewsFeed(feed);
    EXPECT_EQ(titles(map), (std::vector<std::string>{"first", "twin two", "nested"}));
    const NotificationPtr first = map.value(keyOf("Tue, 10 Jun 2025 04:00:00"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->link, QStringLiteral("https://example.org/1"));
    EXPECT_EQ(first->description, QStringLiteral("a <b>bold</b> word"));
    EXPECT_EQ(first->date.time(), QTime(4, 0));
    EXPECT_FALSE(first->read);
}

// The forms an item's texts may be written in read as their plain form
// does, and as Python's parser reads their text (the runs of white space
// alone at the edges left out): references, a CDATA section between blank
// lines, text in parts around a CDATA section, a comment and a processing
// instruction (the reader took the last part alone).
TEST(NewsFeed, EveryFormOfATextReadsAsItsPlainForm)
{
    const struct {
        const char* name;
        const char* title;
    } forms[] = {
        {"plain", "Big &amp; new"},
        {"character references", "Big &#38; &#x6E;ew"},
        {"CDATA between blank lines", "\n  <![CDATA[Big & new]]>\n  "},
        {"parts around a CDATA section", "Big <![CDATA[&]]> new"},
        {"parts around a comment", "Big &amp;<!-- c --> new"},
        {"parts around an instruction", "Big<?pi x?> &amp; new"},
    };
    const char* script = R"PY(
import sys
import xml.etree.ElementTree as ET
t = ET.fromstring(sys.stdin.buffer.read()).find("channel/item/title")
sys.stdout.buffer.write("".join(t.itertext()).strip().encode("utf-8"))
)PY";
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        const QByteArray feed = feedOf(item("Tue, 10 Jun 2025 04:00:00", f.title));
        const NewsMap map = parseNewsFeed(feed);
        ASSERT_EQ(map.size(), 1);
        EXPECT_EQ(map.first()->title, QStringLiteral("Big & new"));
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
        python.write(feed);
        python.closeWriteChannel();
        ASSERT_TRUE(python.waitForFinished(30000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()), map.first()->title);
    }
}

TEST(NewsFeed, DamagedAndForeignFeeds)
{
    const QByteArray two = item("Tue, 10 Jun 2025 04:00:00", "one") + item("Wed, 11 Jun 2025 04:00:00", "two");
    const struct {
        const char* name;
        QByteArray feed;
        std::vector<std::string> titles;
    } cases[] = {
        {"truncated", feedOf(two).left(feedOf(two).indexOf("two") + 2), {"one"}},
        {"not xml", QByteArray("{\"items\": []}"), {}},
        {"empty", QByteArray(), {}},
        {"latin-1", QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><item><title>caf\xe9</title>"
                               "<pubDate>Tue, 10 Jun 2025 04:00:00</pubDate></item></rss>"),
         {"caf\xc3\xa9"}},
        // Bytes that are not UTF-8 are an error of the whole block read.
        {"bad utf-8", feedOf(item("Tue, 10 Jun 2025 04:00:00", "one") + item("Wed, 11 Jun 2025 04:00:00", "t\xff\xfe")),
         {}},
        {"2 MiB of items", feedOf(two.repeated(1 << 20 / two.size() * 2)), {"one", "two"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(parseNewsFeed(c.feed)), c.titles) << c.name;
}

TEST_F(NewsTest, MergingKeepsReadMarksPerLanguage)
{
    const QString group = QStringLiteral("Components/Notifications/%1").arg(windowApplication().currentLanguage());
    SettingsGroupRW marks = windowApplication().settingsGroup(group);
    marks.setValue(QStringLiteral("1"), QVariant::fromValue(keyOf("Tue, 10 Jun 2025 04:00:00")));
    marks.setValue(QStringLiteral("2"), QVariant::fromValue(keyOf("Mon, 2 Jun 2025 04:00:00"))); // gone from the feed
    {
        NewsContainer c;
        EXPECT_EQ(c.items().size(), 2);
        QSignalSpy changed(&c, &NewsContainer::newsChanged);
        c.rawFeed() = feedOf(item("Tue, 10 Jun 2025 04:00:00", "read before") + item("Wed, 11 Jun 2025 04:00:00", "new"));
        c.mergeFeed();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(titles(c.items()), (std::vector<std::string>{"read before", "new"}));
        EXPECT_TRUE(c.items().first()->read);
        EXPECT_FALSE(c.items().last()->read);
        EXPECT_EQ(c.unreadCount(), 1);
        EXPECT_TRUE(c.dirty());
        // The same feed again changes nothing.
        c.mergeFeed();
        EXPECT_FALSE(c.dirty());
        // A feed past the bound on attributes is not read: the items stay
        // as they are (a readable feed without them drops the read one).
        QByteArray refused = feedOf(item("Thu, 12 Jun 2025 04:00:00", "never"));
        QByteArray attributes;
        for (int i = 0; i < 80000; ++i) // within the download's 1 MiB
            attributes += " a" + QByteArray::number(i) + "='1'";
        c.rawFeed() = refused.replace("<rss", "<rss" + attributes);
        const int signalled = changed.count();
        c.mergeFeed();
        EXPECT_EQ(changed.count(), signalled);
        EXPECT_EQ(titles(c.items()), (std::vector<std::string>{"read before", "new"}));
        EXPECT_FALSE(c.dirty());
        EXPECT_TRUE(c.markAllRead());
        EXPECT_FALSE(c.markAllRead());
    }
    // Written back: the two read items, not the mark that left the feed.
    EXPECT_EQ(windowApplication().settingsGroup(group).childKeys().size(), 2);
    EXPECT_EQ(windowApplication().settingsGroup(group).value(QStringLiteral("2")).toULongLong(),
              keyOf("Wed, 11 Jun 2025 04:00:00"));
}

TEST_F(NewsTest, TheAddressComesFromTheSettings)
{
    const struct {
        const char* setting;
        bool valid;
    } cases[] = {{"", false},
                 {"http://news.example.org/", false},
                 {"ftp://news.example.org/", false},
                 {"file:///etc/passwd", false},
                 {"https://news.example.org/", true},
                 {"http://127.0.0.1:8080/feed", true}};
    for (const auto& c : cases) {
        settings().setValue(QStringLiteral("NewsFeedUrl"), QString::fromLatin1(c.setting));
        const QUrl url = Notifications::newsFeedUrl();
        EXPECT_EQ(url.isValid(), c.valid) << c.setting;
    }
    settings().setValue(QStringLiteral("NewsFeedUrl"), QStringLiteral("https://news.example.org/"));
    const QUrl url = Notifications::newsFeedUrl();
    EXPECT_EQ(url.path(), QStringLiteral("/rss.php"));
    const QUrlQuery q(url);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("appid")), QStringLiteral("16"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("lang")), windowApplication().currentLanguage());
    EXPECT_TRUE(q.hasQueryItem(QStringLiteral("os")));
    EXPECT_TRUE(q.hasQueryItem(QStringLiteral("ver")));
    // No address: the window hides the bell.
    settings().remove(QStringLiteral("NewsFeedUrl"));
    PluginUI& w = make();
    EXPECT_TRUE(w.newsButton()->isHidden());
}

TEST_F(NewsTest, ItemsShowPlainTextAndOfferOnlyHttpsLinks)
{
    auto safe = std::make_shared<Notification>();
    safe->date = QDateTime(QDate(2025, 6, 10), QTime(4, 0));
    safe->title = QStringLiteral("<img src=x>");
    safe->description = QStringLiteral("<a href=\"file:///etc\">click</a>");
    safe->link = QStringLiteral("https://example.org/a?b=1&c=2");
    NewsItem a(safe, QStringLiteral("de"));
    EXPECT_EQ(a.descriptionLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(a.descriptionLabel()->text(), safe->description);
    EXPECT_TRUE(a.titleLabel()->text().contains(QStringLiteral("&lt;img src=x&gt;")));
    EXPECT_TRUE(a.titleLabel()->openExternalLinks());
    EXPECT_EQ(a.dateLabel()->text(), QLocale(QLocale::German).toString(QDate(2025, 6, 10), QLocale::ShortFormat));
    for (const char* link : {"javascript:alert(1)", "http://example.org/", "file:///etc/passwd", ""}) {
        auto n = std::make_shared<Notification>(*safe);
        n->link = QString::fromLatin1(link);
        NewsItem b(n, QStringLiteral("en"));
        EXPECT_EQ(b.titleLabel()->textFormat(), Qt::PlainText) << link;
        EXPECT_EQ(b.titleLabel()->text(), safe->title) << link;
    }
    auto undated = std::make_shared<Notification>(*safe);
    undated->date = QDateTime();
    NewsItem c(undated, QStringLiteral("en"));
    EXPECT_TRUE(c.dateLabel()->isHidden());
}

TEST_F(NewsTest, AServerThatNeverAnswersEndsTheFetch)
{
    FeedServer server;
    server.silent = true;
    Notifications news;
    news.setTransferTimeout(300);
    news.fetch(QUrl(server.url(QStringLiteral("/feed"))));
    ASSERT_TRUE(waitFor([&] { return !news.busy(); }));
    EXPECT_TRUE(news.container()->items().empty());
}

TEST_F(NewsTest, DownloadsFromTheLoopbackServer)
{
    const QByteArray feed = feedOf(item("Tue, 10 Jun 2025 04:00:00", "one") + item("Wed, 11 Jun 2025 04:00:00", "two"));
    const struct {
        const char* path;
        std::vector<std::string> titles;
        int requests;
    } cases[] = {
        {"/feed", {"one", "two"}, 1},  {"/moved", {"one", "two"}, 2}, {"/big", {}, 1},
        {"/loop", {}, 4},              {"/other-scheme", {}, 1},       {"/error", {}, 1},
    };
    for (const auto& c : cases) {
        // A server of its own per case: nothing of the case before reaches it.
        FeedServer server;
        server.answers[QStringLiteral("/feed")] = {200, {}, feed};
        server.answers[QStringLiteral("/big")] = {
            200, {}, feedOf(QByteArray(2 << 20, ' ') + item("Tue, 10 Jun 2025 04:00:00", "big"))};
        server.answers[QStringLiteral("/loop")] = {302, "Location: /loop\r\n", {}};
        server.answers[QStringLiteral("/moved")] = {301, "Location: /feed\r\n", {}};
        server.answers[QStringLiteral("/other-scheme")] = {302, "Location: ftp://127.0.0.1/feed\r\n", {}};
        server.answers[QStringLiteral("/error")] = {500, {}, feed};
        // No read marks from the case before.
        settings().remove(QStringLiteral("Components"));
        Notifications news;
        QSignalSpy state(&news, &Notifications::stateChanged);
        news.fetch(QUrl(server.url(QString::fromLatin1(c.path))));
        ASSERT_TRUE(waitFor([&] { return !news.busy(); })) << c.path;
        QCoreApplication::processEvents();
        EXPECT_EQ(titles(news.container()->items()), c.titles) << c.path;
        // A loop ends after at most three redirections.
        if (QLatin1String(c.path) == QLatin1String("/loop"))
            EXPECT_LE(server.requests, c.requests);
        else
            EXPECT_EQ(server.requests, c.requests) << c.path;
        EXPECT_EQ(state.count(), c.titles.empty() ? 0 : 1) << c.path;
        if (!c.titles.empty()) {
            EXPECT_EQ(news.container()->state(), NewsContainer::Unread);
            // The list marks what it shows read; the bell goes dark.
            NewsWidgetsContainer* list = news.widgetsContainer(nullptr);
            list->show();
            QCoreApplication::processEvents();
            EXPECT_EQ(news.container()->state(), NewsContainer::NoUnread);
            EXPECT_EQ(list->itemWidgets().size(), int(c.titles.size()));
            delete list;
        }
    }
}

TEST_F(NewsTest, TheBellBlinksWhileUnreadItemsExist)
{
    NewsButton bell(nullptr, QSize(16, 16));
    EXPECT_FALSE(bell.lit());
    bell.setState(NewsContainer::Unread);
    EXPECT_TRUE(bell.lit());
    EXPECT_TRUE(bell.animating());
    bell.setState(NewsContainer::NoUnread);
    EXPECT_FALSE(bell.lit());
    EXPECT_FALSE(bell.animating());
    EXPECT_EQ(bell.toolTip(), QStringLiteral("Notifications"));
}

} // namespace NewsTestFile
