// barewindow.cpp: the start-up and memory baseline: a bare Qt program that shows an empty
// 790 x 428 window under a menu bar and reports its first frame and peak memory, then ends.
#include "bench/benchsupport.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

int main(int argc, char *argv[])
{
    bench::FrameWatchApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    // As many menu titles as the game's bar, so that the bar has the same height and text.
    for (const char *title : {"&Játék", "&Bemutató", "&Eredmények", "&Háttérszín", "H&ang", "&Súgó"})
        window.menuBar()->addMenu(QString::fromUtf8(title));
    auto *client = new QWidget(&window);
    client->setFixedSize(790, 428);
    window.setCentralWidget(client);
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    window.adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());

    app.watchFirstFrame(&window, [] {
        bench::report("frame_ns", bench::monotonicNs());
        bench::report("cpu_ns", bench::cpuNs());
        bench::report("hwm_kb", bench::peakRssKb());
        bench::dumpMemoryMap();
        QCoreApplication::exit(0);
    });
    window.show();
    return QApplication::exec();
}
