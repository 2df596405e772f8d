// dragengine.h: control-level drag and drop inside one program, over mouse and key events.
// A press handler begins a drag; once the pointer has moved by the threshold on either axis
// the drag is active, the target under the pointer is asked on entering, moving, leaving and
// once more at the release, and a release over a target that accepts drops. Escape, losing
// the mouse or the window cancels. No picture follows the pointer; the cursor tells.
#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class DragEngine : public QObject
{
    Q_OBJECT

public:
    enum class Over { Enter, Move, Leave, Release };
    static constexpr int defaultThreshold = 5;

    using OverHandler = std::function<bool(QWidget *target, QWidget *source, Over state)>;
    using DropHandler = std::function<void(QWidget *target, QWidget *source)>;

    static DragEngine &instance();

    void registerTarget(QWidget *target, OverHandler over, DropHandler drop);
    // pressGlobalPos is where the button went down.
    void beginDrag(QWidget *source, QPoint pressGlobalPos, int threshold = defaultThreshold);
    void cancel();

    bool isPending() const { return state_ == State::Pending; }
    bool isActive() const { return state_ == State::Active; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class State { Idle, Pending, Active };
    struct Handlers
    {
        OverHandler over;
        DropHandler drop;
    };

    DragEngine() = default;
    QWidget *targetAt(QPoint globalPos) const;
    bool ask(QWidget *target, Over state);
    void track(QPoint globalPos);
    void release(QPoint globalPos);
    void finish();

    State state_ = State::Idle;
    QPointer<QWidget> source_;
    QPointer<QWidget> current_;
    QPoint pressPos_;
    int threshold_ = defaultThreshold;
    QHash<QWidget *, Handlers> targets_;
};
