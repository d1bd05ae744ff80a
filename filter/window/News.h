#pragma once

// The news of the painting window: an RSS feed downloaded in the background
// (every four hours and after a language change), its items merged into a
// container that keeps which items were read (per interface language, in
// the settings), a bell button that lights while unread items exist and a
// scrolling list of the items.
//
// There is no news service of this product: the feed's address is the
// setting "NewsFeedUrl", empty by default, and nothing is fetched while it
// is empty, not an https (or, for tests, loopback http) address, or the
// setting "NoInternet" is on. A download is cut at 1 MiB, follows at most
// three redirections and only to the same scheme; item texts are shown as
// plain text and only https links are offered.

#include <QDateTime>
#include <QFrame>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace Pelor::GUI {

struct Notification {
    QDateTime date;
    QString title;
    QString description;
    QString link;
    bool read = false;
};
using NotificationPtr = std::shared_ptr<Notification>;
// Key: the publication date in milliseconds since the epoch. An entry
// without a notification is a read mark from the settings.
using NewsMap = QMap<quint64, NotificationPtr>;

// The items of a feed with a publication date, at any depth; a feed that is
// not well-formed gives the items before the error. Two items of one date:
// the later is kept. A feed Qt's XML reader could not take in time
// (XmlReaderBound.h) gives none, and `refused`, when given, says why (empty
// for any other feed).
NewsMap parseNewsFeed(const QByteArray& feed, QString* refused = nullptr);
// The date in the short date format of the interface language's locale.
QString formatNewsDate(const QDateTime& date, const QString& language);

class NewsContainer : public QObject {
    Q_OBJECT
public:
    enum eState { NoUnread = 0, Unread = 1 };

    NewsContainer();
    ~NewsContainer() override;

    const NewsMap& items() const { return items_; }
    eState state() const { return state_; }
    void setState(eState s) { state_ = s; }
    const QString& language() const { return language_; }
    bool dirty() const { return dirty_; }
    QByteArray& rawFeed() { return raw_; }

    // Loads the read marks of a language (an empty code changes nothing).
    void setLanguage(const QString& code);
    // Writes the read marks of the language when they changed.
    void saveReadMarks(const QString& code);
    void reloadLanguage();
    // Merges the downloaded feed into the items.
    void mergeFeed();
    // Marks every item read; true when one was not.
    bool markAllRead();
    int unreadCount() const;

signals:
    void newsChanged();

private:
    NewsMap items_;
    QByteArray raw_;
    QString language_;
    bool dirty_ = false;
    eState state_ = NoUnread;
};

class NewsWidgetsContainer;

class Notifications : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxFeedBytes = 1 << 20;
    static constexpr int kMaxRedirects = 3;

    explicit Notifications(QObject* parent = nullptr);
    ~Notifications() override;

    // The feed's address from the settings with the query items "lang",
    // "appid", "platform", "os" and "ver"; invalid when none is set or the
    // address may not be fetched.
    static QUrl newsFeedUrl();
    const std::shared_ptr<NewsContainer>& container() const { return container_; }
    void fetch(const QUrl& url);
    bool busy() const { return reply_ != nullptr; }
    // How long a fetch may go without receiving anything before it is
    // dropped (a server that accepts and never answers would otherwise keep
    // it busy for good): 30 s unless set.
    void setTransferTimeout(int milliseconds) { transferTimeout_ = milliseconds; }
    NewsWidgetsContainer* widgetsContainer(QWidget* parent);

signals:
    void stateChanged(Pelor::GUI::NewsContainer::eState state);

public slots:
    void onFinished();
    void onReadyRead();
    void onMetaDataChanged();
    void onError(QNetworkReply::NetworkError code);
    void onTimer();
    void onLanguageChanged();
    void onNewsChanged();

private:
    void dropReply();

    QUrl url_;
    QPointer<QNetworkReply> reply_;
    int redirects_ = 0;
    int transferTimeout_ = 30000;
    bool tooLarge_ = false;
    QTimer timer_;
    std::shared_ptr<NewsContainer> container_;
    QPointer<NewsWidgetsContainer> list_;
};

class NewsButton : public QToolButton {
    Q_OBJECT
public:
    NewsButton(QWidget* parent, const QSize& iconSize);
    bool lit() const { return lit_; }
    bool animating() const { return animation_.state() == QAbstractAnimation::Running; }

public slots:
    void setState(Pelor::GUI::NewsContainer::eState state);
    void retranslateUi();
    void onAnimation(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
    int value_ = 0;
    QVariantAnimation animation_;
};

class NewsItem : public QFrame {
    Q_OBJECT
public:
    NewsItem(const NotificationPtr& notification, const QString& language, QWidget* parent = nullptr);
    QLabel* dateLabel() const { return date_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }

private:
    NotificationPtr notification_;
    QLabel* date_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* spare_ = nullptr;
    QLabel* description_ = nullptr;
};

class NewsWidgetsContainer : public QWidget {
    Q_OBJECT
public:
    NewsWidgetsContainer(std::shared_ptr<NewsContainer> container, QWidget* parent = nullptr);
    QList<NewsItem*> itemWidgets() const;

public slots:
    void updateView();

protected:
    bool event(QEvent* event) override;

private:
    std::shared_ptr<NewsContainer> container_;
    QScrollArea* scroll_ = nullptr;
    QWidget* inner_ = nullptr;
    QVBoxLayout* innerLayout_ = nullptr;
};

} // namespace Pelor::GUI
