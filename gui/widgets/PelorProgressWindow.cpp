#include "gui/widgets/PelorProgressWindow.h"

#include "gui/style/StyleSetup.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSpacerItem>
#include <QVBoxLayout>

PelorProgressWindow::PelorProgressWindow(const QString& text, const QString& title, int min, int max,
                                         QWidget* parent)
    : QDialog(parent, Qt::Tool)
{
    build(text, title, min, max);
}

PelorProgressWindow::PelorProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Tool)
{
    build(QString(), QString(), 0, 100);
}

PelorProgressWindow::~PelorProgressWindow() = default;

void PelorProgressWindow::build(const QString& text, const QString& title, int min, int max)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PelorProgressWindowClass"));
    resize(350, 56);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumSize(350, 56);
    setMaximumSize(16777215, 56);
    setWindowTitle(QStringLiteral("PELOR Plugin"));
    setModal(true);

    auto* hbox = new QHBoxLayout(this);
    hbox->setObjectName(QStringLiteral("hboxLayout"));
    hbox->setSpacing(12);
    hbox->setContentsMargins(7, 7, 7, 7);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("appIcon"));
    m_icon->setFixedSize(32, 32);
    hbox->addWidget(m_icon);

    auto* vbox = new QVBoxLayout();
    vbox->setObjectName(QStringLiteral("vboxLayout"));
    vbox->setSpacing(0);
    vbox->setContentsMargins(0, 0, 0, 0);
    m_status = new QLabel(QStringLiteral("TextLabel"), this);
    m_status->setObjectName(QStringLiteral("statusText"));
    m_status->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    vbox->addWidget(m_status);
    vbox->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setOrientation(Qt::Horizontal);
    m_bar->setTextVisible(false);
    vbox->addWidget(m_bar);
    hbox->addLayout(vbox);

    setWindowTitle(title);
    m_status->setText(text);
    m_icon->setText(QString());
    m_icon->setPixmap(Pelor::Style::appIconPixmap(32, true));
    m_min = min;
    m_max = max;
    m_bar->setRange(min, max);
    m_bar->setValue(0);
    adjustSize();
}

QString PelorProgressWindow::text() const
{
    return m_status->text();
}

void PelorProgressWindow::start()
{
    m_bar->setRange(0, 0);
}

void PelorProgressWindow::stop()
{
    m_bar->setRange(m_min, m_max);
}

void PelorProgressWindow::setMinimum(int n)
{
    m_min = n;
    if (m_max < n)
        m_max = n;
    m_bar->setMinimum(n);
}

void PelorProgressWindow::setMaximum(int n)
{
    m_max = n;
    if (m_min > n)
        m_min = n;
    m_bar->setMaximum(n);
}

void PelorProgressWindow::setRange(int s, int e)
{
    m_min = s;
    m_max = e;
    m_bar->setRange(s, e);
}

void PelorProgressWindow::setValue(int n)
{
    m_bar->setValue(n);
    m_lastValue = n;
}

void PelorProgressWindow::setText(const QString& text)
{
    m_status->setText(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PelorProgressWindow::SetStatus(const QString& s)
{
    setText(s);
}
