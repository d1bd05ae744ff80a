/*
 * Builds a panel that rolls its content up under a clickable header by fixing its own height,
 * either to the header alone or to header, content and margins. Header presses and the expander
 * button meet in OnExpandToggled, which calls doExpand; that sets the height at once or lets the
 * animation feed it step by step to fixHeight. A widget created as a child of the box is moved
 * into the container on a later event-loop turn. m_busy marks the box's own changes, so that its
 * event handlers don't take them for changes from outside.
 */
#include "gui/widgets/RollupBox.h"

#include "gui/style/StylePalette.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"

#include <QCheckBox>
#include <QChildEvent>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace Pelor::GUI {

namespace RollupBoxDetail {
namespace {

constexpr int kHeaderHeight = 18;

void applyRollupHeaderPalette(QWidget* header)
{
    QPalette p = header->palette();
    // Read before the palette is changed, because both lookups below need the old window colour.
    const QColor window = p.color(QPalette::Window);
    p.setColor(QPalette::WindowText, Style::extendedColor(Style::RollupHeaderTextColor, window));
    p.setColor(QPalette::Window, Style::extendedColor(Style::RollupHeaderColor, window));
    header->setPalette(p);
}

} // namespace
} // namespace RollupBoxDetail

using namespace RollupBoxDetail;

void cAnimationHelper::updateCurrentValue(const QVariant& value)
{
    // Qt also calls this when start or end values are set on a stopped animation; without the
    // check, preparing an animation would already resize the box.
    if (state() != QAbstractAnimation::Running)
        return;
    if (auto* box = qobject_cast<RollupBox*>(parent()))
        box->fixHeight(value.toInt());
}

void RollupHeaderWidget::changeEvent(QEvent* event)
{
    // Setting the palette raises a palette change, not a style change, so this does not call
    // itself again.
    if (event->type() == QEvent::StyleChange)
        applyRollupHeaderPalette(this);
    QWidget::changeEvent(event);
}

RollupBox::RollupBox(QWidget* parent) : QWidget(parent), m_owner(parent)
{
    // Child events arrive while the box creates its own parts; the flag keeps event() from
    // adopting them as content.
    m_busy = true;
    m_animation = new cAnimationHelper(this);
    m_animation->setEasingCurve(QEasingCurve::InQuint);
    m_titleLabel = new QLabel(this);
    m_menuButton = new QToolButton(this);
    m_expanderButton = new QToolButton(this);
    m_header = new RollupHeaderWidget(this);
    m_container = new QWidget(this);
    m_checkBox = new QCheckBox(this);
    setProperty("IgnoreScale", true);

    m_header->setFixedHeight(kHeaderHeight);
    m_header->setAutoFillBackground(true);
    applyRollupHeaderPalette(m_header);
    m_header->setObjectName(QStringLiteral("__RollupHeader__"));
    m_header->installEventFilter(this);
    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(10, 0, 10, 0);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(m_checkBox);
    headerLayout->addWidget(m_titleLabel);
    headerLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    headerLayout->addWidget(m_menuButton);
    headerLayout->addWidget(m_expanderButton);
    Style::rescaleWidget(m_header, false);
    Style::scaleLayout(headerLayout, Style::uiScale());

    QFont bold = m_titleLabel->font();
    bold.setWeight(75);
    m_titleLabel->setFont(bold);
    m_menuButton->setFocusPolicy(Qt::NoFocus);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->hide();
    Style::setButtonIcon(m_menuButton, "Docking/menu_c", "None", QSize());
    m_expanderButton->setFocusPolicy(Qt::NoFocus);
    m_expanderButton->setCheckable(true);
    m_expanderButton->setChecked(m_expanded);
    Style::setButtonIcon(m_expanderButton, "Docking/expander", "None", QSize());

    m_container->setContentsMargins(4, 4, 4, 4);
    m_container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_container->setFocusPolicy(Qt::NoFocus);
    m_container->installEventFilter(this);
    m_checkBox->hide();
    // The hidden box starts checked, in line with the enabled container.
    m_checkBox->setChecked(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    if (Style::isModernStyle()) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setFixedHeight(1);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(line);
    }
    column->addWidget(m_container);
    fixHeight(m_expanded ? expandedHeight() : m_header->minimumHeight());

    // Connected after the initial setChecked, so construction triggers no toggle.
    connect(m_expanderButton, &QToolButton::toggled, this, &RollupBox::OnExpandToggled);
    // clicked comes from the user only, so calling setChecked from code does not emit
    // CheckClicked.
    connect(m_checkBox, &QCheckBox::clicked, this, [this](bool checked) {
        setChecked(checked);
        emit CheckClicked(checked);
    });
    m_busy = false;
    m_constructed = true;
}

QString RollupBox::text() const
{
    return m_titleLabel->text();
}

void RollupBox::setText(const QString& text)
{
    m_titleLabel->setText(text);
}

void RollupBox::setChecked(bool checked)
{
    m_checkBox->setChecked(checked);
    // Only the container is disabled; the header stays usable, so an unchecked box can still be
    // rolled up and out.
    m_container->setEnabled(checked);
}

// A positive minimum height of the content takes precedence over its size hint. With a header of
// 18, margins of 4 and 4 and a minimum of 100 the result is 126; without content it is 26.
int RollupBox::expandedHeight() const
{
    int height = m_header->minimumHeight();
    if (m_contentWidget) {
        const int minimum = m_contentWidget->minimumHeight();
        height += minimum > 0 ? minimum : m_contentWidget->sizeHint().height();
    }
    const QMargins m = m_container->contentsMargins();
    return height + m.top() + m.bottom();
}

void RollupBox::fixHeight(int value)
{
    if (QWindow* native = windowHandle()) {
        // The native minimum is dropped first so that it never exceeds the new maximum when the
        // box shrinks.
        native->setMinimumHeight(0);
        native->setMaximumHeight(value);
    }
    setFixedHeight(value);
}

// Applies a state without asking whether it is new; an unchanged state just gets its height fixed
// again. expandChanged is emitted in any case, and its second argument tells listeners that the
// final height is still to come.
void RollupBox::doExpand(bool val, bool animate)
{
    const bool changed = m_expanded != val;
    m_expanded = val;
    {
        // Syncing the button must not emit toggled as if the user had clicked. The earlier
        // blocking state is restored, not simply switched off.
        const bool wasBlocked = m_expanderButton->blockSignals(true);
        m_expanderButton->setChecked(val);
        m_expanderButton->blockSignals(wasBlocked);
    }
    auto* navigator = findChild<QWidget*>(QStringLiteral("mainNavigator"));
    // A box containing this widget is not animated: the widget is hidden before the box shrinks
    // and shown again only after it has grown.
    if (!val && navigator) {
        navigator->hide();
        qWarning("mainNavigator hided\n");
    }
    m_animation->stop();
    const int collapsed = m_header->minimumHeight();
    const int expanded = expandedHeight();
    const int start = val ? collapsed : expanded;
    const int end = val ? expanded : collapsed;
    bool animated = false;
    if (animate && changed && !navigator) {
        m_animation->setStartValue(start);
        m_animation->setEndValue(end);
        m_animation->start();
        animated = true;
    } else {
        fixHeight(end);
        if (val && navigator) {
            navigator->show();
            qWarning("mainNavigator showed\n");
        }
    }
    emit expandChanged(val, animated);
}

// The path for user actions, and the only one that emits expandClicked and enforces exclusiveness.
void RollupBox::OnExpandToggled(bool val)
{
    if (val == m_expanded)
        return;
    emit expandClicked(val);
    if (val && m_exclusive && m_owner) {
        // The search covers all levels below the owner and can include this box, which is still
        // rolled up here and is expanded only after the loop.
        for (RollupBox* box : m_owner->findChildren<RollupBox*>())
            box->doExpand(false, box->m_animate);
    }
    doExpand(val, m_animate);
}

// Makes the given widget, which must not be null, the only content; the previous one is detached
// and scheduled for deletion.
void RollupBox::takeContent(QWidget* content)
{
    m_busy = true;
    if (m_contentWidget) {
        m_contentWidget->removeEventFilter(this);
        m_contentWidget->hide();
        m_contentWidget->setParent(nullptr);
        m_contentWidget->deleteLater();
    }
    m_contentWidget = content;
    content->setParent(m_container);
    content->show();
    content->installEventFilter(this);
    if (m_expanded) {
        // At an unchanged height the container gets no resize event, so the content is placed
        // directly; otherwise eventFilter places it when the container resizes.
        if (height() == expandedHeight())
            content->setGeometry(m_container->contentsRect());
        else
            fixHeight(expandedHeight());
    }
    m_busy = false;
}

bool RollupBox::event(QEvent* event)
{
    if (event->type() == QEvent::ChildAdded && m_constructed && !m_busy) {
        auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
        if (child && !child->isWindow()) {
            // The child may still be under construction: it is taken over on
            // the next event-loop turn.
            QPointer<QWidget> guarded(child);
            QMetaObject::invokeMethod(
                this,
                [this, guarded] {
                    // By this turn the child may have been deleted or given another parent, and
                    // then it is left alone. If several children are added, each replaces the one
                    // before.
                    if (guarded && guarded->parentWidget() == this)
                        takeContent(guarded);
                },
                Qt::QueuedConnection);
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool RollupBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && m_header->isEnabled()) {
            OnExpandToggled(!m_expanded);
            return true;
        }
    }
    if (event->type() == QEvent::Resize && m_expanded) {
        // On the way from 18 to 126 the content keeps its geometry at, say, 60. At 126 the
        // animation may still be running, but the value equals the end value, so the content is
        // laid out.
        const bool animating = m_animation->state() == QAbstractAnimation::Running
                               && m_animation->currentValue() != m_animation->endValue();
        if (watched == m_container && m_contentWidget && !animating) {
            // Placing the content makes it resize as well; the flag keeps the check below from
            // answering that with a new height.
            m_busy = true;
            m_contentWidget->setGeometry(m_container->contentsRect());
            m_busy = false;
            return true;
        }
        if (!m_busy && watched == m_contentWidget && m_animation->state() != QAbstractAnimation::Running)
            fixHeight(expandedHeight());
    }
    return QWidget::eventFilter(watched, event);
}

void RollupBox::changeEvent(QEvent* event)
{
    // Change events can arrive before the constructor has created the parts used here. The height
    // is fixed anew because a style can alter size hints.
    if (event->type() == QEvent::StyleChange && m_constructed) {
        Style::relayoutWidgetTree(m_container);
        fixHeight(m_expanded ? expandedHeight() : m_header->minimumHeight());
        if (m_contentWidget)
            m_contentWidget->update();
    }
    QWidget::changeEvent(event);
}

} // namespace Pelor::GUI
