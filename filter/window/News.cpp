#include "filter/window/News.h"

#include "app/PelorApplication.h"
#include "app/ProductInfo.h"
#include "app/VisibleText.h"
#include "app/XmlReaderBound.h"
#include "filter/window/PluginUISupport.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPainter>
#include <QScrollArea>
#include <QSysInfo>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace Pelor::GUI {

using WindowSupport::windowApplication;

namespace {

// The text of the element just opened: its character data however it is
// written (references, CDATA sections, parts between comments and
// processing instructions), without the runs of white space alone before
// its first other run and after its last; empty when the document ends
// first.
QString elementText(QXmlStreamReader& xml, const QString& name)
{
    QString text;
    QString blanks; // white-space runs since the last other run
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::Invalid)
            return QString();
        if (t == QXmlStreamReader::Characters) {
            if (xml.isWhitespace()) {
                blanks += xml.text();
            } else {
                if (!text.isEmpty())
                    text += blanks;
                blanks.clear();
                text += xml.text();
            }
        }
        if (t == QXmlStreamReader::EndElement && xml.name() == name)
            return text;
    }
    return QString();
}

void parseNewsItem(QXmlStreamReader& xml, NewsMap& map)
{
    auto n = std::make_shared<Notification>();
    quint64 key = 0;
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::Invalid)
            return;
        if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("item")) {
            if (key != 0)
                map[key] = n;
            return;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("title"))
            n->title = elementText(xml, name);
        else if (name == QLatin1String("description"))
            n->description = elementText(xml, name);
        else if (name == QLatin1String("link"))
            n->link = elementText(xml, name);
        else if (name == QLatin1String("pubDate")) {
            const QString text = elementText(xml, name).left(25).simplified();
            const QDateTime date =
                QLocale(QLocale::English).toDateTime(text, QStringLiteral("ddd, d MMM yyyy HH:mm:ss"));
            if (date.isValid() && date.toMSecsSinceEpoch() > 0) {
                n->date = date;
                key = quint64(date.toMSecsSinceEpoch());
            }
        }
    }
}

// Only https links are offered; anything else shows as text.
bool offeredLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool loopbackHttp(const QUrl& url)
{
    const QString host = url.host();
    return url.scheme() == QLatin1String("http") &&
           (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1"));
}

QString groupOf(const QString& code) { return QStringLiteral("Components/Notifications/%1").arg(code); }

} // namespace

NewsMap parseNewsFeed(const QByteArray& feed, QString* refused)
{
    NewsMap map;
    const QString bound = xmlReaderBoundCause(feed);
    if (refused)
        *refused = bound;
    if (!bound.isEmpty())
        return map;
    QXmlStreamReader xml(feed);
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::Invalid)
            break;
        if (t == QXmlStreamReader::StartElement && xml.name() == QLatin1String("item"))
            parseNewsItem(xml, map);
    }
    return map;
}

QString formatNewsDate(const QDateTime& date, const QString& language)
{
    static const struct {
        const char* code;
        QLocale::Language language;
    } locales[] = {{"ru", QLocale::Russian}, {"de", QLocale::German},   {"fr", QLocale::French},
                   {"it", QLocale::Italian}, {"es", QLocale::Spanish},  {"en", QLocale::English},
                   {"jp", QLocale::Japanese}, {"cn", QLocale::Chinese}, {"pt", QLocale::Portuguese}};
    QLocale::Language chosen = QLocale::English;
    for (const auto& l : locales)
        if (language == QLatin1String(l.code))
            chosen = l.language;
    return QLocale(chosen).toString(date.date(), QLocale::ShortFormat);
}

// ---------------------------------------------------------------------------
// The container

NewsContainer::NewsContainer()
{
    if (PelorApplication* app = windowApplication())
        setLanguage(app->currentLanguage());
}

NewsContainer::~NewsContainer()
{
    saveReadMarks(language_);
}

void NewsContainer::setLanguage(const QString& code)
{
    if (code.isEmpty())
        return;
    language_ = code;
    items_.clear();
    PelorApplication* app = windowApplication();
    if (!app)
        return;
    const SettingsGroupRW group = app->settingsGroup(groupOf(code));
    for (const QString& key : group.childKeys()) {
        bool ok = false;
        const quint64 mark = group.value(key).toULongLong(&ok);
        if (ok && mark != 0)
            items_.insert(mark, NotificationPtr());
    }
}

void NewsContainer::saveReadMarks(const QString& code)
{
    if (!dirty_)
        return;
    dirty_ = false;
    PelorApplication* app = windowApplication();
    if (code.isEmpty() || !app)
        return;
    SettingsGroupRW group = app->settingsGroup(groupOf(code));
    group.remove(QString());
    int n = 0;
    for (auto it = items_.cbegin(); it != items_.cend(); ++it)
        if (it.value() && it.value()->read)
            group.setValue(QString::number(++n), QVariant::fromValue(it.key()));
}

void NewsContainer::reloadLanguage()
{
    saveReadMarks(language_);
    if (PelorApplication* app = windowApplication())
        setLanguage(app->currentLanguage());
}

void NewsContainer::mergeFeed()
{
    if (raw_.isEmpty())
        return;
    QString refused;
    const NewsMap fresh = parseNewsFeed(raw_, &refused);
    if (!refused.isEmpty()) {
        // Not read at all: the items held stay as they are.
        qWarning("news feed not read (%s): dropped\n", qUtf8Printable(refused));
        return;
    }
    bool changed = false;
    for (auto it = items_.begin(); it != items_.end();) {
        if (!fresh.contains(it.key()) && (!it.value() || it.value()->read)) {
            it = items_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
        auto found = items_.find(it.key());
        if (found == items_.end()) {
            items_.insert(it.key(), it.value());
            changed = true;
        } else if (!found.value()) {
            found.value() = it.value();
            found.value()->read = true;
            changed = true;
        }
    }
    if (changed) {
        dirty_ = !fresh.isEmpty();
        emit newsChanged();
    } else {
        dirty_ = false;
        if (state_ == Unread)
            emit newsChanged();
    }
}

bool NewsContainer::markAllRead()
{
    bool any = false;
    for (const NotificationPtr& n : items_)
        if (n && !n->read) {
            n->read = true;
            any = true;
        }
    if (any)
        dirty_ = true;
    return any;
}

int NewsContainer::unreadCount() const
{
    int n = 0;
    for (const NotificationPtr& p : items_)
        n += p && !p->read ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------------------
// The download

Notifications::Notifications(QObject* parent)
    : QObject(parent)
    , container_(std::make_shared<NewsContainer>())
{
    timer_.setInterval(14400000);
    connect(&timer_, &QTimer::timeout, this, &Notifications::onTimer);
    timer_.start();
    connect(container_.get(), &NewsContainer::newsChanged, this, &Notifications::onNewsChanged);
    url_ = newsFeedUrl();
    if (PelorApplication* app = windowApplication()) {
        connect(app, &PelorApplication::languageChanged, this, &Notifications::onLanguageChanged);
        if (app->isNetworkReady())
            QTimer::singleShot(0, this, &Notifications::onTimer);
        else
            connect(app, &PelorApplication::networkReady, this, &Notifications::onTimer);
    }
}

Notifications::~Notifications()
{
    timer_.stop();
    dropReply();
    container_.reset();
}

QUrl Notifications::newsFeedUrl()
{
    const QString setting = WindowSupport::windowSetting(QStringLiteral("NewsFeedUrl"), QString()).toString().trimmed();
    if (setting.isEmpty())
        return QUrl();
    QUrl url(setting, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && !loopbackHttp(url))) {
        qWarning("news feed address \"%s\" is not an https address: no news is fetched\n",
                 qUtf8Printable(visibleText(setting)));
        return QUrl();
    }
    if (url.path().isEmpty() || url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QStringLiteral("rss.php"));
    PelorApplication* app = windowApplication();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"), app ? app->currentLanguage() : QStringLiteral("en"));
    query.addQueryItem(QStringLiteral("appid"), QStringLiteral("16"));
    query.addQueryItem(QStringLiteral("platform"), QStringLiteral("mac-intel"));
    query.addQueryItem(QStringLiteral("os"), QSysInfo::prettyProductName());
    query.addQueryItem(QStringLiteral("ver"), productVersion());
    url.setQuery(query);
    return url;
}

void Notifications::onTimer()
{
    PelorApplication* app = windowApplication();
    if (url_.isValid() && app && !app->noInternet()) {
        redirects_ = 0;
        fetch(url_);
    }
}

void Notifications::dropReply()
{
    if (!reply_)
        return;
    QNetworkReply* r = reply_;
    reply_ = nullptr;
    disconnect(r, nullptr, this, nullptr);
    r->abort();
    r->deleteLater();
}

void Notifications::fetch(const QUrl& url)
{
    PelorApplication* app = windowApplication();
    dropReply();
    container_->rawFeed().clear();
    tooLarge_ = false;
    if (!app)
        return;
    QNetworkRequest request(url);
    // Redirections are followed here, within their limits.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transferTimeout_);
    reply_ = app->networkManager().get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &Notifications::onReadyRead);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &Notifications::onMetaDataChanged);
    connect(reply_, &QNetworkReply::finished, this, &Notifications::onFinished);
    connect(reply_, &QNetworkReply::errorOccurred, this, &Notifications::onError);
}

void Notifications::onReadyRead()
{
    if (!reply_)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply_->readAll();
    if (status < 200 || status > 299 || tooLarge_)
        return;
    QByteArray& raw = container_->rawFeed();
    if (raw.size() + bytes.size() > kMaxFeedBytes) {
        // A feed this large is no news feed: the download is dropped.
        qWarning("news feed larger than %lld bytes: dropped\n", static_cast<long long>(kMaxFeedBytes));
        tooLarge_ = true;
        raw.clear();
        dropReply();
        return;
    }
    raw.append(bytes);
}

void Notifications::onMetaDataChanged()
{
    if (!reply_)
        return;
    const QUrl target = reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isValid())
        return;
    const QUrl next = reply_->url().resolved(target);
    if (next.scheme() != reply_->url().scheme() || ++redirects_ > kMaxRedirects) {
        qWarning("news feed redirection to \"%s\" not followed\n", qUtf8Printable(visibleText(next.toString())));
        container_->rawFeed().clear();
        dropReply();
        return;
    }
    fetch(next);
}

void Notifications::onFinished()
{
    if (!reply_)
        return;
    const bool finished = reply_->isFinished() && reply_->error() == QNetworkReply::NoError;
    QNetworkReply* r = reply_;
    reply_ = nullptr;
    disconnect(r, nullptr, this, nullptr);
    r->deleteLater();
    if (finished && !tooLarge_)
        container_->mergeFeed();
}

void Notifications::onError(QNetworkReply::NetworkError)
{
    if (!reply_)
        return;
    QNetworkReply* r = reply_;
    reply_ = nullptr;
    disconnect(r, nullptr, this, nullptr);
    r->deleteLater();
}

void Notifications::onLanguageChanged()
{
    url_ = newsFeedUrl();
    container_->reloadLanguage();
    emit container_->newsChanged();
    PelorApplication* app = windowApplication();
    if (app && app->isNetworkReady() && !app->noInternet())
        QTimer::singleShot(0, this, &Notifications::onTimer);
}

void Notifications::onNewsChanged()
{
    const NewsContainer::eState s = container_->unreadCount() > 0 ? NewsContainer::Unread : NewsContainer::NoUnread;
    if (s != container_->state()) {
        container_->setState(s);
        emit stateChanged(s);
    }
}

NewsWidgetsContainer* Notifications::widgetsContainer(QWidget* parent)
{
    if (!list_)
        list_ = new NewsWidgetsContainer(container_, parent);
    return list_;
}

// ---------------------------------------------------------------------------
// The bell

NewsButton::NewsButton(QWidget* parent, const QSize& iconSize)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("btnNews"));
    Style::setButtonIcon(this, "topbar/notifications", "None",
                         iconSize.width() > 0 && iconSize.height() > 0 ? iconSize : QSize(-1, -1));
    animation_.setEasingCurve(QEasingCurve::Linear);
    animation_.setDuration(2000);
    animation_.setKeyValueAt(0.0, 0);
    animation_.setKeyValueAt(0.25, 100);
    animation_.setKeyValueAt(0.75, 100);
    animation_.setKeyValueAt(1.0, 0);
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { onAnimation(v.toInt()); });
    retranslateUi();
}

void NewsButton::retranslateUi()
{
    setToolTip(QCoreApplication::translate("NewsButton", "Notifications"));
    setStatusTip(QCoreApplication::translate("NewsButton", "Notifications_HINT"));
}

void NewsButton::setState(NewsContainer::eState state)
{
    if ((state == NewsContainer::Unread) == lit_)
        return;
    if (state == NewsContainer::Unread) {
        lit_ = true;
        value_ = 0;
        animation_.start();
    } else {
        lit_ = false;
        animation_.stop();
    }
    update();
}

void NewsButton::onAnimation(int value)
{
    if (!isEnabled()) {
        lit_ = false;
    } else {
        value_ = value;
        lit_ = true;
    }
    update();
}

void NewsButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    // The bell is bright in the middle of each cycle while unread items exist.
    if (!lit_ || value_ <= 50)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 190, 40, 140));
    const int d = std::max(6, std::min(width(), height()) / 3);
    p.drawEllipse(QRect(width() - d - 1, 1, d, d));
}

// ---------------------------------------------------------------------------
// The list

NewsItem::NewsItem(const NotificationPtr& notification, const QString& language, QWidget* parent)
    : QFrame(parent)
    , notification_(notification)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(2);
    date_ = new QLabel(this);
    title_ = new QLabel(this);
    spare_ = new QLabel(this);
    description_ = new QLabel(this);
    const double s = Style::uiScale();
    QFont bold(QStringLiteral("Roboto Medium"));
    bold.setWeight(QFont::Bold);
    bold.setPixelSize(std::max(1, int(16 * s)));
    QFont normal(QStringLiteral("Roboto Medium"));
    normal.setWeight(QFont::Normal);
    normal.setPixelSize(std::max(1, int(14 * s)));
    for (QLabel* l : {date_, title_, spare_}) {
        l->setFont(bold);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
    }
    description_->setFont(normal);
    description_->setWordWrap(true);
    for (QLabel* l : {date_, title_}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::All, QPalette::WindowText, pal.color(QPalette::Link));
        l->setPalette(pal);
    }
    // The feed comes from outside: its texts are shown as they are, never as
    // markup, and only an https link is made a link.
    date_->setTextFormat(Qt::PlainText);
    description_->setTextFormat(Qt::PlainText);
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (notification_->date.isNull())
        date_->hide();
    else
        date_->setText(formatNewsDate(notification_->date, language));
    if (offeredLink(notification_->link)) {
        title_->setTextFormat(Qt::RichText);
        title_->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                            .arg(QUrl(notification_->link).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                 notification_->title.toHtmlEscaped()));
        title_->setOpenExternalLinks(true);
        title_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    } else {
        title_->setTextFormat(Qt::PlainText);
        title_->setText(notification_->title);
        title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    description_->setText(notification_->description);
    spare_->hide();
    layout->addWidget(date_);
    layout->addWidget(title_);
    layout->addWidget(spare_);
    layout->addWidget(description_);
    layout->addStretch();
    setFrameShape(QFrame::NoFrame);
}

NewsWidgetsContainer::NewsWidgetsContainer(std::shared_ptr<NewsContainer> container, QWidget* parent)
    : QWidget(parent)
    , container_(std::move(container))
{
    setObjectName(QStringLiteral("newsList"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 1);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll_);
    inner_ = new QWidget;
    innerLayout_ = new QVBoxLayout(inner_);
    innerLayout_->setContentsMargins(6, 6, 6, 6);
    innerLayout_->setSpacing(12);
    scroll_->setWidget(inner_);
    setContentsMargins(0, 0, 2, 2);
    if (PelorApplication* app = windowApplication())
        connect(app, &PelorApplication::styleChanged, this, &NewsWidgetsContainer::updateView);
    connect(container_.get(), &NewsContainer::newsChanged, this, &NewsWidgetsContainer::updateView);
}

QList<NewsItem*> NewsWidgetsContainer::itemWidgets() const
{
    return inner_->findChildren<NewsItem*>(QString(), Qt::FindDirectChildrenOnly);
}

bool NewsWidgetsContainer::event(QEvent* e)
{
    if (e->type() == QEvent::Show || e->type() == QEvent::StyleChange)
        updateView();
    return QWidget::event(e);
}

void NewsWidgetsContainer::updateView()
{
    if (isVisible() && container_->markAllRead()) {
        emit container_->newsChanged();
        return; // the signal runs this again
    }
    QList<NotificationPtr> list;
    for (const NotificationPtr& n : container_->items())
        if (n)
            list.append(n);
    if (list.isEmpty())
        return;
    while (QLayoutItem* item = innerLayout_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (int i = list.size() - 1; i >= 0; --i)
        innerLayout_->addWidget(new NewsItem(list[i], container_->language(), inner_));
    innerLayout_->addStretch();
    inner_->updateGeometry();
}

} // namespace Pelor::GUI
