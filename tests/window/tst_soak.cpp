// tst_soak.cpp: thousands of random drags, legal and illegal, mixed with new games and
// demonstrations started and stopped at random, on the real window. After every step each
// peg's discs fill its slots from the bottom, each narrower than the one below, the counter
// shows the moves made, and memory stays flat.
#include "support.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "platform/ui/dragengine.h"
#include "platform/ui/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

namespace {

// Any number but 1 and 2 gives the right peg, so callers keep to 1..3. The table belongs to
// frmLog, which must exist.
const SlotTable &peg(int number)
{
    return number == 1 ? frmLog->leftSlots : number == 2 ? frmLog->centerSlots : frmLog->rightSlots;
}

// Counts filled slots wherever they stand. The count is also the index of the first free slot only
// while the peg has no gap, which boardProblem() checks after each step.
int discsOn(int number)
{
    int n = 0;
    for (PictureBox *slot : peg(number))
        n += slot->isEmptyPicture() ? 0 : 1;
    return n;
}

// Returns the first broken rule as text, or an empty string for a sound board. Slots are read from
// index 0, the bottom, upwards.
QString boardProblem()
{
    int total = 0;
    for (int p = 1; p <= 3; ++p) {
        // Wider than any picture, so the bottom disc of each peg passes the width test.
        int width = 1 << 30;
        bool gap = false;
        for (int i = 0; i < 9; ++i) {
            PictureBox *slot = peg(p)[i];
            if (slot->isEmptyPicture()) {
                gap = true;
                continue;
            }
            // Empty slots above the top disc are fine; a disc above an empty slot is not. With
            // discs at indexes 0, 1 and 3, index 2 sets gap and index 3 is reported as slot 4.
            if (gap)
                return QStringLiteral("gap below slot %1 of peg %2").arg(i + 1).arg(p);
            if (slot->picture().width() >= width)
                return QStringLiteral("slot %1 of peg %2 is not narrower").arg(i + 1).arg(p);
            if (slot->height() != slot->picture().height())
                return QStringLiteral("slot %1 of peg %2 has the wrong height").arg(i + 1).arg(p);
            width = slot->picture().width();
            ++total;
        }
    }
    // Catches a disc lost or doubled although each peg is well ordered by itself.
    if (total != GameState.discCount)
        return QStringLiteral("%1 discs on the board, not %2").arg(total).arg(GameState.discCount);
    if (frmLog->lblLepes->text() != QString::number(GameState.moveCount))
        return QStringLiteral("counter shows %1, moves %2").arg(frmLog->lblLepes->text()).arg(GameState.moveCount);
    return QString();
}

// The second field of statm is the resident size in pages: 2500 pages of 4096 bytes give 10000
// KiB. An unreadable file gives 0.
long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Closes every modal window that opens (a completion reached by chance).
class ModalCloser : public QObject
{
public:
    int closed = 0;
    void start()
    {
        QTimer::singleShot(2, this, [this] {
            // Armed again before closing, so the chain goes on even if close() runs an event loop
            // of its own.
            start();
            if (QWidget *w = QApplication::activeModalWidget()) {
                ++closed;
                w->close();
            }
        });
    }
};

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void randomPlay();
};

// Each step draws an action, works out from the board whether a drag is legal, performs it, then
// checks the counter and the whole board. The board carries over from step to step, so a failure
// can depend on all the draws before it.
void TestSoak::randomPlay()
{
    PlayFolder folder;
    // With sound off no drag waits for a sound to end, and the short intro_speed lets replay steps
    // fall due within the 2 ms wait below.
    folder.write("trv.ini", settingsFile({{"sound", "off"}, {"game_difficulty", "1"}, {"intro_speed", "1"}}));
    RunningGame game;
    QVERIFY(game.start());
    // The same seed repeats the draws, but replay steps still come by timer, so their timing can
    // differ.
    const quint32 seed = qEnvironmentVariableIsSet("VELMIRA_SOAK_SEED")
                             ? quint32(qEnvironmentVariableIntValue("VELMIRA_SOAK_SEED"))
                             : quint32(QDateTime::currentMSecsSinceEpoch());
    qInfo("soak seed %u (set VELMIRA_SOAK_SEED to repeat)", seed);
    QRandomGenerator rng(seed);
    ModalCloser closer;
    closer.start();
    QAction *levels[] = {frmLog->N1Nagyonknny1, frmLog->Knny1, frmLog->Kzpes1};

    const int steps = 3000;
    long warmedUp = 0;
    int drops = 0, demos = 0;
    for (int step = 0; step < steps; ++step) {
        // Out of 100: 84 drags, 4 new games, 4 demonstrations, 3 stops and 5 level changes.
        const int action = rng.bounded(100);
        if (action < 84) {
            const int from = rng.bounded(1, 4), to = rng.bounded(1, 4);
            const int fromCount = discsOn(from), toCount = discsOn(to);
            // Mostly the top disc, sometimes any slot; mostly the first free slot, sometimes any.
            const int fromLevel = fromCount > 0 && rng.bounded(4) ? fromCount - 1 : rng.bounded(9);
            // A peg holding nine discs would give index 9, past the last slot, hence the limit of
            // 8.
            const int toLevel = rng.bounded(4) ? std::min(toCount, 8) : rng.bounded(9);
            PictureBox *source = peg(from)[fromLevel];
            PictureBox *target = peg(to)[toLevel];
            // Judged before the drag, which changes the pictures. Any empty target slot counts,
            // even one high above the top disc; boardProblem() then shows whether the disc came to
            // rest without a gap.
            const bool legal = from != to && fromCount > 0 && fromLevel == fromCount - 1 && target->isEmptyPicture()
                               && (toCount == 0 || peg(to)[toCount - 1]->picture().width() > source->picture().width());
            const int before = GameState.moveCount;
            const bool demo = GameState.demoRunning;
            if (demo && rng.bounded(2)) {
                // A replay step comes while the drag is under way.
                const QPoint start = source->mapToGlobal(source->rect().center());
                sendMouse(source, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
                sendMouse(source, QEvent::MouseMove, start + QPoint(0, -8), Qt::NoButton, Qt::LeftButton);
                QTest::qWait(2);
                // Read only after the wait, since a replay step may have changed the slots'
                // layout.
                const QPoint end = target->mapToGlobal(target->rect().center());
                sendMouse(source, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
                sendMouse(source, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
            } else {
                dragDisc(source, target);
            }
            // Replay steps move the counter too, so it is compared only when no demonstration ran
            // before or after the drag.
            if (!demo && !GameState.demoRunning) {
                QVERIFY2(GameState.moveCount == before + (legal ? 1 : 0),
                         qPrintable(QStringLiteral("step %1: drag %2/%3 -> %4/%5").arg(step).arg(from).arg(fromLevel + 1)
                                        .arg(to).arg(toLevel + 1)));
                drops += legal;
            }
        } else if (action < 88) {
            frmLog->Indt2->trigger(); // does nothing while a demonstration runs
        } else if (action < 92) {
            if (!GameState.demoRunning)
                ++demos;
            frmLog->Indt1->trigger();
        } else if (action < 95) {
            frmLog->Stop1->trigger();
        } else {
            levels[rng.bounded(3)]->trigger();
        }
        if (rng.bounded(3) == 0)
            QCoreApplication::processEvents(); // let replay steps and the clock come in
        // Every step must leave the drag engine idle, even when a replay step came in mid-drag.
        QVERIFY(!DragEngine::instance().isPending() && !DragEngine::instance().isActive());
        const QString problem = boardProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(problem)));
        // The baseline is taken after step 750, once first-use allocations have settled.
        if (step == steps / 4)
            warmedUp = residentKiB();
    }
    const long grown = residentKiB() - warmedUp;
    qInfo("%d legal drops, %d demonstrations, %d dialogs closed, resident memory grew %ld KiB", drops, demos,
          closer.closed, grown);
#ifndef __SANITIZE_ADDRESS__ // its quarantine holds freed memory on purpose; leak checking covers that build
    // 2249 steps follow the baseline, so a steady leak of 4 KiB a step (8996 KiB) fails and one of
    // 3 KiB (6747 KiB) passes. Shrinking passes too.
    QVERIFY2(grown < 8 * 1024, qPrintable(QStringLiteral("memory grew by %1 KiB").arg(grown)));
#endif
    // The last steps may have left a demonstration running; it is stopped while the game and the
    // closer still exist.
    frmLog->Stop1->trigger();
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
