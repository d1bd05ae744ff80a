#include "gui/PelorMessageBox.h"

#include "app/KernelUtils.h"


#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

PelorMessageBox::PelorMessageBox(int kind, const QString& title, const QString& text,
                                 QDialogButtonBox::StandardButtons buttons, QWidget* parent)
    : QDialog(parent)
    , m_kind(kind)
{
    setMinimumSize(450, 100);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 11);
    auto* content = new QHBoxLayout;
    content->setContentsMargins(7, 32, 7, 0);
    content->setSpacing(6);
    content->addSpacerItem(new QSpacerItem(20, 1, QSizePolicy::Maximum, QSizePolicy::Minimum));
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(31, 31);
    m_iconLabel->setAlignment(Qt::AlignRight);
    content->addWidget(m_iconLabel);
    m_textLabel = new QLabel(this);
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignCenter);
    content->addWidget(m_textLabel, 1);
    content->addSpacerItem(new QSpacerItem(20, 1, QSizePolicy::Maximum, QSizePolicy::Minimum));
    outer->addLayout(content);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(7, 6, 11, 0);
    buttonRow->setSpacing(6);
    m_buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    m_buttonBox->setCenterButtons(true);
    buttonRow->addWidget(m_buttonBox);
    outer->addLayout(buttonRow);

    setWindowTitle(title);
    m_textLabel->setText(text);

    static const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
                                                   QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion};
    if (kind >= 1 && kind <= 4) {
        QIcon icon = QApplication::style()->standardIcon(icons[kind - 1]);
        if (!icon.isNull())
            m_iconLabel->setPixmap(icon.pixmap(31, 31).scaled(m_iconLabel->size(), Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation));
    }
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &PelorMessageBox::onClicked);
    if (buttons)
        m_buttonBox->setStandardButtons(buttons);
}

void PelorMessageBox::onClicked(QAbstractButton* button)
{
    m_clickedButton = button;
    m_clickedStandardButton = int(m_buttonBox->standardButton(button));
    int result = m_clickedStandardButton;
    if (result == 0)
        result = int(m_customButtons.indexOf(button));
    done(result);
}

void PelorMessageBox::setText(const QString& text)
{
    m_textLabel->setText(text);
}

QString PelorMessageBox::text() const
{
    return m_textLabel->text();
}

QPushButton* PelorMessageBox::addButton(const QString& text, QDialogButtonBox::ButtonRole role)
{
    auto* button = new QPushButton(text, this);
    if (role == QDialogButtonBox::ActionRole)
        m_customButtons.append(button);
    m_buttonBox->addButton(button, role);
    return button;
}

void PelorMessageBox::setDefaultButton(QPushButton* button)
{
    if (!button || !m_buttonBox->buttons().contains(button))
        return;
    m_defaultButton = button;
    button->setDefault(true);
    button->setFocus(Qt::OtherFocusReason);
}

void PelorMessageBox::setDefaultButton(QDialogButtonBox::StandardButton button)
{
    setDefaultButton(m_buttonBox->button(button));
}

bool PelorMessageBox::nonBlocking()
{
    return Pelor::headlessRun();
}

int PelorMessageBox::exec()
{
    if (nonBlocking()) {
        std::fprintf(stderr, "%s: %s\n", windowTitle().toUtf8().constData(), text().toUtf8().constData());
        std::fflush(stderr);
        return 0;
    }
    return QDialog::exec();
}

namespace {

int runBox(int kind, QWidget* parent, const QString& title, const QString& text,
           QDialogButtonBox::StandardButtons buttons)
{
    PelorMessageBox box(kind, title, text, buttons, parent);
    return box.exec();
}

} // namespace

int PelorMessageBox::information(QWidget* parent, const QString& title, const QString& text,
                                 QDialogButtonBox::StandardButtons buttons)
{
    return runBox(1, parent, title, text, buttons);
}

int PelorMessageBox::warning(QWidget* parent, const QString& title, const QString& text,
                             QDialogButtonBox::StandardButtons buttons)
{
    return runBox(2, parent, title, text, buttons);
}

int PelorMessageBox::critical(QWidget* parent, const QString& title, const QString& text,
                              QDialogButtonBox::StandardButtons buttons)
{
    return runBox(3, parent, title, text, buttons);
}

int PelorMessageBox::question(QWidget* parent, const QString& title, const QString& text,
                              QDialogButtonBox::StandardButtons buttons)
{
    return runBox(4, parent, title, text, buttons);
}

int PelorMessageBox::critical(QWidget* parent, const QString& title, const QString& text,
                              QMessageBox::StandardButtons buttons)
{
    return runBox(3, parent, title, text, QDialogButtonBox::StandardButtons(int(buttons)));
}
