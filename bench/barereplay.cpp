// barereplay.cpp: the replay baseline: a bare Qt program that moves a picture between two labels
// 511 times on a precise timer (10 ms, the game's shortest replay interval, or the interval
// given as the argument), repainting a 790 x 387 panel and a counter label at each tick.
#include "bench/benchsupport.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

namespace {

// Times a fixed number of picture moves, each with forced repaints, in a window laid out by hand.
// main builds the widgets, waits for the first frame and a short pause, then starts a timer whose
// handler makes one move per tick. The counters and start times are locals of main that the
// lambdas use by reference, which works because main stays in the event loop until the last tick
// reports the results and quits.
constexpr int ticks = 511;

QPixmap discPicture()
{
    // A new pixmap's contents are undefined; the gradient fill covers all of it.
    QPixmap picture(201, 25);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, 25);
    gradient.setColorAt(0, QColor(230, 190, 120));
    gradient.setColorAt(1, QColor(120, 70, 20));
    painter.fillRect(picture.rect(), gradient);
    return picture;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::FrameWatchApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare replay"));
    for (const char *title : {"&Játék", "&Bemutató", "&Eredmények", "&Háttérszín", "H&ang", "&Súgó"})
        window.menuBar()->addMenu(QString::fromUtf8(title));
    auto *client = new QWidget(&window);
    client->setFixedSize(790, 428);
    window.setCentralWidget(client);

    QPalette grey;
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    auto *panel = new QFrame(client);
    // Ends at 41 + 387 = 428, the bottom of the client area.
    panel->setGeometry(0, 41, 790, 387);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAutoFillBackground(true);
    panel->setPalette(grey);
    QLabel *ends[2];
    for (int i = 0; i < 2; ++i) {
        ends[i] = new QLabel(panel);
        ends[i]->setGeometry(i == 0 ? 0 : 528, 320, 265, 25);
        // Centres the 201 px picture in the 265 px label, leaving 32 px on each side.
        ends[i]->setAlignment(Qt::AlignCenter);
    }
    const QPixmap picture = discPicture();
    ends[0]->setPixmap(picture);

    // Created after the panel and therefore stacked above it: the header reaches down to y = 49
    // and covers the panel's top 8 px.
    auto *header = new QWidget(client);
    header->setGeometry(0, 0, 790, 49);
    header->setAutoFillBackground(true);
    header->setPalette(grey);
    QFont bold;
    bold.setPixelSize(15);
    bold.setBold(true);
    auto *counter = new QLabel(QStringLiteral("0"), header);
    counter->setFont(bold);
    counter->move(392, 24);
    counter->adjustSize();

    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    window.adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());

    QTimer timer;
    // atoi gives 0 for text that is not a number, and max raises that to 1 ms.
    timer.setInterval(argc > 1 ? std::max(1, std::atoi(argv[1])) : 10);
    timer.setTimerType(Qt::PreciseTimer);
    int done = 0;
    qint64 start = 0;
    qint64 startCpu = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Even ticks move the picture from the first label to the second, odd ones back. After 511
        // moves it is in the second.
        QLabel *from = ends[done % 2];
        QLabel *to = ends[(done + 1) % 2];
        to->setPixmap(picture);
        from->clear();
        // repaint() paints at once, where update() could merge several ticks into one paint, so
        // each move pays for its own drawing.
        panel->repaint();
        ++done;
        counter->setText(QString::number(done));
        // Resized before painting, as the text grows from one digit to three.
        counter->adjustSize();
        counter->repaint();
        if (done == ticks) {
            timer.stop();
            // The clock starts just before the timer, so the total includes the wait for the first
            // tick: 511 intervals of 10 ms come to about 5.11 s.
            bench::report("replay_ns", bench::monotonicNs() - start);
            bench::report("cpu_ns", bench::cpuNs() - startCpu);
            bench::report("moves", done);
            QCoreApplication::exit(0);
        }
    });
    app.watchFirstFrame(&window, [&] {
        // As the game's harness: let the shown window settle before the clock starts.
        QTimer::singleShot(200, [&] {
            startCpu = bench::cpuNs();
            start = bench::monotonicNs();
            timer.start();
        });
    });
    window.show();
    return QApplication::exec();
}
