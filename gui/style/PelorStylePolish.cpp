// What the skin style does to widgets and events rather than to pixels:
// widget and application polish, the standard icons of the style folder, the
// slider-drag mode of spin boxes (the value follows horizontal mouse movement
// while Control is held) and the busy animation of progress bars.

#include "gui/style/PelorStyle.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleWidgetState.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimerEvent>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QVariant>

namespace Pelor::Style {

namespace SkinPolish {
namespace {

// The slider-drag mode's state, shared by every spin box and style of the
// process: one pointer drags at a time.
struct SliderDragState {
    QCursor sliderCursor{Qt::PointingHandCursor};
    // Set after the first attempt to load the skin cursor, successful or not. The scale next to it
    // is the one that attempt was made for, so a changed uiScale() leads to a new attempt.
    bool sliderCursorMade = false;
    double sliderCursorScale = 0.0;
    QCursor textCursor{Qt::IBeamCursor};
    // dragArmed follows the Control key over a field and governs the cursor; dragTarget is what
    // mouse moves act on. A drag starts only when the press finds dragArmed set, and from then on
    // it runs until the button is released, whatever happens to dragArmed.
    bool dragArmed = false;
    bool buttonDown = false;
    // Turns null by itself when the spin box is deleted in the middle of a drag, so the next move
    // finds no target instead of a dangling pointer.
    QPointer<QAbstractSpinBox> dragTarget;
    // Pointer position at the last step, in the coordinates of the line edit, not of the spin box.
    int lastX = 0;
};

// The object is built on the first call, not at program start: QCursor needs a running
// QGuiApplication, which a namespace-scope object would come before.
SliderDragState& dragState()
{
    static SliderDragState state;
    return state;
}

bool sliderModeDisabled(const QObject* spinBox)
{
    return dynamicProperty(spinBox, "GlobalSliderModeDisable").toBool();
}

// Looks at direct children only, so a line edit nested deeper inside the spin box is not taken.
// The result can be null and the caller has to check it.
QLineEdit* spinBoxLineEdit(QAbstractSpinBox* spinBox)
{
    return spinBox->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
}

struct StandardIconName {
    QStyle::StandardPixmap pixmap;
    const char* name;
};

// Names carry no file extension; standardIcon() hands them to iconByPrefix(). A pixmap that is not
// listed here gets its icon from BaseStyle.
const StandardIconName kStandardIcons[] = {
    {QStyle::SP_MessageBoxInformation, "std/MessageBoxInformation"},
    {QStyle::SP_MessageBoxWarning, "std/MessageBoxWarning"},
    {QStyle::SP_MessageBoxCritical, "std/MessageBoxCritical"},
    {QStyle::SP_MessageBoxQuestion, "std/MessageBoxQuestion"},
    {QStyle::SP_FileDialogToParent, "std/to_parent"},
    {QStyle::SP_FileDialogNewFolder, "std/new_folder"},
    {QStyle::SP_FileDialogDetailedView, "std/view_detail"},
    {QStyle::SP_FileDialogContentsView, "std/view_thumb"},
    {QStyle::SP_FileDialogListView, "std/view_list"},
    {QStyle::SP_ArrowBack, "std/arrow_back"},
    {QStyle::SP_ArrowForward, "std/arrow_forward"},
};

// The slider-drag mode: mouse and crossing events of a spin box's field, and
// the Control key on the spin box. True when a drag step consumed the event.
bool filterSliderDrag(QObject* watched, QEvent* event)
{
    SliderDragState& drag = dragState();
    const double scale = uiScale();
    // The built-in hand cursor has no pixmap, so as long as the skin image cannot be loaded this
    // condition stays true and loading is tried again on the next event. A failed attempt leaves
    // the previous cursor in place.
    if (!drag.sliderCursorMade || drag.sliderCursor.pixmap().isNull() || drag.sliderCursorScale != scale) {
        const QCursor made = styleCursor("slider_cursor.svg", 18, 6);
        if (!made.pixmap().isNull())
            drag.sliderCursor = made;
        drag.sliderCursorMade = true;
        drag.sliderCursorScale = scale;
    }
    // Taken before the event is handled. Enter, Leave and the Control key use it to leave the
    // cursor alone while a drag is running.
    const bool dragging = !drag.dragTarget.isNull();

    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        auto* spinBox = qobject_cast<QAbstractSpinBox*>(edit->parent());
        if (!spinBox || sliderModeDisabled(spinBox))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            drag.buttonDown = true;
            // The press is not consumed, so the line edit still handles it. Without Control no
            // target is set, and pressing Control later in the same press cannot start a drag in
            // the middle of a text selection.
            if (drag.dragArmed) {
                drag.dragTarget = spinBox;
                drag.lastX = mouse->pos().x();
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            drag.buttonDown = false;
            drag.dragTarget = nullptr;
            // If Control was let go or the field was left during the drag, the slider cursor was
            // kept until now; this puts the text cursor back.
            if (!drag.dragArmed)
                edit->setCursor(drag.textCursor);
            return false;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Control is read from moves only while the button is up. This also corrects dragArmed
            // when the key event went to some other widget.
            if (!drag.buttonDown) {
                const bool armed = (mouse->modifiers() & Qt::ControlModifier) != 0;
                if (armed != drag.dragArmed) {
                    drag.dragArmed = armed;
                    edit->setCursor(armed ? drag.sliderCursor : drag.textCursor);
                }
            }
            // One pixel is one step: with lastX 40 a move to x 47 calls stepBy(7), and a move back
            // to 44 calls stepBy(-3). Returning true keeps the move from the line edit, which
            // would otherwise extend its text selection. A purely vertical move is passed on.
            if (drag.dragTarget && mouse->pos().x() != drag.lastX) {
                const int steps = mouse->pos().x() - drag.lastX;
                drag.lastX = mouse->pos().x();
                drag.dragTarget->stepBy(steps);
                return true;
            }
            return false;
        }
        case QEvent::Enter:
            // Control may have been pressed before the pointer came in, in which case the key
            // branch below ignored it.
            if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
                drag.dragArmed = true;
                if (!dragging)
                    edit->setCursor(drag.sliderCursor);
            }
            return false;
        case QEvent::Leave:
            if (drag.dragArmed) {
                drag.dragArmed = false;
                if (!dragging)
                    edit->setCursor(drag.textCursor);
            }
            return false;
        default: return false;
        }
    }

    if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(watched)) {
        if (sliderModeDisabled(spinBox))
            return false;
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Holding a key down sends repeated press events; only the real press and release count.
        if (key->key() != Qt::Key_Control || key->isAutoRepeat())
            return false;
        QLineEdit* edit = spinBoxLineEdit(spinBox);
        // The key matters only with the pointer over the field. When the pointer leaves first, the
        // Leave case has already disarmed the mode.
        if (!edit || !edit->rect().contains(edit->mapFromGlobal(QCursor::pos())))
            return false;
        const bool press = event->type() == QEvent::KeyPress;
        drag.dragArmed = press;
        if (!dragging)
            edit->setCursor(press ? drag.sliderCursor : drag.textCursor);
    }
    return false;
}

} // namespace
} // namespace SkinPolish

bool PelorStyle::eventFilter(QObject* watched, QEvent* event)
{
    using namespace SkinPolish;
    // Only the slider drag can consume an event. The progress bar bookkeeping below runs
    // regardless and lets Show and Hide through to the widget.
    bool consumed = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: consumed = filterSliderDrag(watched, event); break;
    default: break;
    }

    // The busy animation runs while a polished progress bar is shown.
    if (event->type() == QEvent::Show) {
        if (auto* bar = qobject_cast<QProgressBar*>(watched)) {
            m_progressBars.append(bar);
            // One timer serves the whole list: it starts with the first bar, and bars shown later
            // join the running clock. At 40 ms this gives about 25 steps a second.
            if (m_progressBars.size() == 1) {
                m_animationClock = QTime::currentTime();
                m_animationTimer = startTimer(40, Qt::CoarseTimer);
            }
        }
    } else if (event->type() == QEvent::Hide || event->type() == QEvent::Destroy) {
        const int before = m_progressBars.size();
        // Removes the bar that is going away together with entries whose bar has been deleted.
        // When that empties the list the timer stops, and the zeroed id tells timerEvent() that
        // none is running.
        m_progressBars.erase(std::remove_if(m_progressBars.begin(), m_progressBars.end(),
                                            [watched](const QPointer<QProgressBar>& bar) {
                                                return bar.isNull() || bar.data() == watched;
                                            }),
                             m_progressBars.end());
        if (before > 0 && m_progressBars.isEmpty() && m_animationTimer != 0) {
            killTimer(m_animationTimer);
            m_animationTimer = 0;
        }
    }
    return consumed;
}

void PelorStyle::timerEvent(QTimerEvent* event)
{
    using namespace SkinPolish;
    if (m_animationTimer != 0 && event->timerId() == m_animationTimer) {
        // The clock is a time of day: a run across midnight counts on.
        int elapsed = m_animationClock.msecsTo(QTime::currentTime());
        // Example: started at 23:59:50 and now 00:00:10, msecsTo() gives -86,380,000; adding a day
        // makes it 20,000 ms, which is step 500.
        if (elapsed < 0)
            elapsed += 24 * 60 * 60 * 1000;
        // The step comes from elapsed time and not from counting ticks, so late or dropped timer
        // events make the animation skip steps but not slow down.
        m_animationStep = elapsed / 40;
        // A bar destroyed while shown leaves a null entry; with no bar left
        // the animation stops.
        m_progressBars.removeAll(QPointer<QProgressBar>());
        if (m_progressBars.isEmpty()) {
            killTimer(m_animationTimer);
            m_animationTimer = 0;
        }
        for (const QPointer<QProgressBar>& bar : qAsConst(m_progressBars)) {
            // A range of 0 to 0 is Qt's busy state. Other bars stay listed without being
            // repainted, since their range may become 0 to 0 while they are shown.
            if (bar && bar->minimum() == 0 && bar->maximum() == 0)
                bar->update();
        }
    }
    event->ignore();
}

void PelorStyle::polish(QWidget* widget)
{
    polishFamilyWidget(widget, true);
}

void PelorStyle::polishFamilyWidget(QWidget* widget, bool whiteTopBarText)
{
    if (!widget)
        return;
    const QString shape = shapeOf(widget);
    if (shape == QLatin1String("TopBar")) {
        widget->setContentsMargins(0, 0, 0, 0);
        if (auto* frame = qobject_cast<QFrame*>(widget))
            frame->setFrameStyle(int(QFrame::NoFrame) | int(QFrame::Plain));
        QPalette palette = widget->palette();
        const QColor top = ownColor(TopBarBackground, palette.color(QPalette::Window));
        // Set for the three colour groups at once, so the bar keeps its look when the window
        // becomes inactive or the widget is disabled.
        palette.setColor(QPalette::All, QPalette::Window, top);
        if (whiteTopBarText)
            palette.setColor(QPalette::All, QPalette::WindowText, Qt::white);
        widget->setPalette(palette);
        // A child widget does not paint its Window colour unless this is on; without it the new
        // background would not show.
        widget->setAutoFillBackground(true);
    }

    polishButtonIcon(widget, shape);

    // With WA_Hover Qt repaints the widget when the pointer enters or leaves, which the looks that
    // depend on State_MouseOver need.
    if (takesHover(widget) || qobject_cast<QToolButton*>(widget) || isDockHandle(widget))
        widget->setAttribute(Qt::WA_Hover, true);

    if (qobject_cast<QMenuBar*>(widget) || qobject_cast<QToolBar*>(widget) || isToolBarChild(widget))
        widget->setBackgroundRole(QPalette::Window);

    // Show and Hide reach eventFilter() through this filter and drive the busy animation.
    // Polishing the same bar again does no harm, as Qt keeps an object only once in a widget's
    // filter list.
    if (qobject_cast<QProgressBar*>(widget))
        widget->installEventFilter(this);
}

void PelorStyle::unpolish(QWidget* widget)
{
    using namespace SkinPolish;
    if (!widget)
        return;
    // Tool buttons keep their hover tracking.
    if (takesHover(widget) || isDockHandle(widget))
        widget->setAttribute(Qt::WA_Hover, false);
    if (qobject_cast<QMenuBar*>(widget) || qobject_cast<QToolBox*>(widget) || qobject_cast<QToolBar*>(widget) ||
        isToolBarChild(widget))
        widget->setBackgroundRole(QPalette::Button);
    if (qobject_cast<QProgressBar*>(widget))
        widget->removeEventFilter(this);
}

void PelorStyle::polish(QApplication* app)
{
    using namespace SkinPolish;
    applyFontScale(app);
    BaseStyle::polish(app);
}

void PelorStyle::unpolish(QApplication* app)
{
    using namespace SkinPolish;
    BaseStyle::unpolish(app);
}

void PelorStyle::polish(QPalette& palette)
{
    using namespace SkinPolish;
    BaseStyle::polish(palette);
}

QPixmap PelorStyle::standardPixmap(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const
{
    using namespace SkinPolish;
    return BaseStyle::standardPixmap(pixmap, option, widget);
}

QIcon PelorStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    using namespace SkinPolish;
    for (const StandardIconName& entry : kStandardIcons) {
        if (entry.pixmap != icon)
            continue;
        const QString name = QString::fromLatin1(entry.name);
        const QIcon found = iconByPrefix(name, QSize());
        // The table holds a pixmap only once, so there is no use in searching on: a missing image
        // falls back to the icon of BaseStyle.
        if (found.isNull())
            break;
        // Remembered on the button so that the icon is found again when the
        // style changes.
        if (auto* button = qobject_cast<QAbstractButton*>(const_cast<QWidget*>(widget)))
            button->setProperty("pelorIcon", name);
        return found;
    }
    return BaseStyle::standardIcon(icon, option, widget);
}

} // namespace Pelor::Style
