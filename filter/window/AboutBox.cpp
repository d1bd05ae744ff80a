/*
 * Lays out the About dialog and makes its text in a static function, so that the label of the real
 * box and the headless printout carry the same words. showModal() is the way in: it either runs
 * the dialog until it is closed, or prints title and text and reports acceptance.
 */
#include "filter/window/AboutBox.h"

#include "app/PelorApplication.h"
#include "app/ProductInfo.h"
#include "gui/PelorMessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

AboutBox::AboutBox(QWidget* parent)
    : FileOptionsDialog(parent, CloseButton | AppIcon | Title | Movable)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QCoreApplication::translate("MacMenu", "About PELOR") + QLatin1Char(' ') +
                   productNameTranslated());
    auto* layout = new QVBoxLayout(this);
    addTitleBarMargin(layout, titleFlags());
    auto* row = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    // The application's icon set, which the window shows too.
    icon->setPixmap(QApplication::windowIcon().pixmap(96, 96));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    text_ = new QLabel(aboutText(), this);
    text_->setObjectName(QStringLiteral("aboutText"));
    text_->setTextFormat(Qt::RichText);
    row->addWidget(text_, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    ok_ = new QPushButton(QCoreApplication::translate("QPlatformTheme", "OK"), this);
    ok_->setObjectName(QStringLiteral("btnOk"));
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

QString AboutBox::aboutText()
{
    // A clock set before the first year counts as the first year, so the range cannot run
    // backwards. With a first year of 2015, a clock in 2024 gives "2015-2024", and one in 2015 or
    // 1970 gives just "2015".
    const int first = firstProductYear();
    const int year = std::max(first, QDate::currentDate().year());
    const QString years = year == first ? QString::number(year) : QStringLiteral("%1-%2").arg(first).arg(year);
    // One arg() call takes all six values and fills the places in a single pass, so %1 can stand
    // twice, and a percent sign inside a name is not taken for another place.
    return QStringLiteral("<b>%1 %2</b><br>%3 %4<br>%5<br><br>&copy; %6 %1")
        .arg(organizationNameTranslated(), productNameTranslated(),
             QCoreApplication::translate("AboutBox", "Version"), productVersion(), productBuildVersion(), years);
}

int AboutBox::showModal(QWidget* parent)
{
    if (PelorMessageBox::nonBlocking()) {
        AboutBox box(parent);
        std::fprintf(stderr, "%s\n%s\n", qUtf8Printable(box.windowTitle()),
                     qUtf8Printable(QString(aboutText()).replace(QStringLiteral("<br>"), QStringLiteral("\n"))));
        return QDialog::Accepted;
    }
    AboutBox box(parent);
    return box.exec();
}
