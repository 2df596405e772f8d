// dragengine.cpp: the drag engine of dragengine.h. It watches the application's events while
// a drag is pending or active and eats the mouse events it uses, so that the widgets' own
// move handlers run only while no drag holds the mouse.
#include "platform/ui/dragengine.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

DragEngine &DragEngine::instance()
{
    static DragEngine engine;
    return engine;
}

void DragEngine::registerTarget(QWidget *target, OverHandler over, DropHandler drop)
{
    // Registering a widget again replaces its handlers.
    targets_.insert(target, Handlers{std::move(over), std::move(drop)});
    // The keys are raw pointers: a widget left in the table after its end could pass its handlers
    // to a new one at the same address.
    connect(target, &QObject::destroyed, this, [this, target] { targets_.remove(target); });
}

void DragEngine::beginDrag(QWidget *source, QPoint pressGlobalPos, int threshold)
{
    // A drag still under way is dropped without a Leave to its target.
    if (state_ != State::Idle)
        finish();
    source_ = source;
    current_ = nullptr;
    pressPos_ = pressGlobalPos;
    threshold_ = threshold;
    state_ = State::Pending;
    // On the application object the filter sees events before their receivers do; finish() takes
    // it off again.
    qApp->installEventFilter(this);
}

void DragEngine::cancel()
{
    // Leave has to be asked before finish(), which clears source_ and so would make ask() return
    // false without calling the handler.
    if (state_ == State::Active && current_)
        ask(current_, Over::Leave);
    finish();
}

void DragEngine::finish()
{
    // Override cursors form a stack. One is pushed when the drag turns active, so a pending drag
    // has none to pop.
    if (state_ == State::Active)
        QGuiApplication::restoreOverrideCursor();
    state_ = State::Idle;
    source_ = nullptr;
    current_ = nullptr;
    qApp->removeEventFilter(this);
}

QWidget *DragEngine::targetAt(QPoint globalPos) const
{
    QWidget *w = QApplication::widgetAt(globalPos);
    // Only the exact widget under the pointer counts; a child lying over a registered target hides
    // it.
    return targets_.contains(w) ? w : nullptr;
}

bool DragEngine::ask(QWidget *target, Over state)
{
    const auto it = targets_.constFind(target);
    // source_ turns null when the source is destroyed during the drag, and then every target
    // refuses.
    if (it == targets_.constEnd() || !source_)
        return false;
    return it->over(target, source_, state);
}

void DragEngine::track(QPoint globalPos)
{
    QWidget *target = targetAt(globalPos);
    bool accepted = false;
    if (target != current_) {
        if (current_)
            ask(current_, Over::Leave);
        current_ = target;
        if (target)
            accepted = ask(target, Over::Enter);
    } else if (target) {
        accepted = ask(target, Over::Move);
    }
    // This replaces the top cursor instead of pushing another, so the single restore in finish()
    // is enough.
    if (state_ == State::Active)
        QGuiApplication::changeOverrideCursor(accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void DragEngine::release(QPoint globalPos)
{
    QWidget *target = targetAt(globalPos);
    // The pointer may have reached another widget since the last move. The old target gets its
    // Leave, but the new one is asked Release with no Enter before it.
    if (target != current_) {
        if (current_)
            ask(current_, Over::Leave);
        current_ = target;
    }
    const bool accepted = target && ask(target, Over::Release);
    QPointer<QWidget> source = source_;
    // Copied before finish() clears source_, and by value, so that the drop handler may change the
    // table or destroy its target while it runs.
    const auto handlers = target ? targets_.value(target) : Handlers{};
    finish();
    // The drop runs after the drag has ended: it may open modal windows.
    if (accepted && source && handlers.drop)
        handlers.drop(target, source);
}

bool DragEngine::eventFilter(QObject *watched, QEvent *event)
{
    if (state_ == State::Idle)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        // Qt delivers a mouse event to the native window object first and then to a widget; acting
        // only on the widget's copy handles each move once.
        if (!watched->isWidgetType())
            return false;
        const QPoint pos = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        if (state_ == State::Pending) {
            const QPoint d = pos - pressPos_;
            // With a threshold of 5, a move of (4, 4) stays pending and (5, 0) starts the drag.
            if (qAbs(d.x()) < threshold_ && qAbs(d.y()) < threshold_)
                return true;
            state_ = State::Active;
            QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
        }
        track(pos);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!watched->isWidgetType())
            return false;
        const auto *me = static_cast<QMouseEvent *>(event);
        // Either button ends the drag, whichever one began it.
        if (me->button() != Qt::LeftButton && me->button() != Qt::RightButton)
            return false;
        // A press released before the threshold was reached asks no target and drops nothing.
        if (state_ == State::Pending)
            finish();
        else
            release(me->globalPosition().toPoint());
        return true;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        return false;
    case QEvent::ApplicationDeactivate:
        cancel();
        return false;
    case QEvent::WindowDeactivate:
        // Only the source's own window: the press that began the drag may well have taken
        // the focus from another window of the program.
        if (source_ && watched == source_->window())
            cancel();
        return false;
    case QEvent::Hide:
        if (watched == source_ || (source_ && watched == source_->window()))
            cancel();
        return false;
    default:
        return false;
    }
}
