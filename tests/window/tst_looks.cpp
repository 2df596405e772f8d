// tst_looks.cpp: how the windows look whatever the count and the fonts: the move counter and the
// least-moves label never touch, Liberation 2 is drawn beside any other release of it, and the
// help viewer's keys, zoom and place.
#include "support.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "platform/files/regularfile.h"
#include "platform/ui/fonts.h"
#include "platform/ui/help.h"
#include "platform/ui/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRawFont>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTextDocument>
#include <QWheelEvent>

#include <cstdio>

namespace {

const QByteArray settings = quietSettings(5);

// The leftmost and rightmost columns of the header holding text ink within [from, to].
QPair<int, int> inkColumns(const QImage &header, int from, int to, int top, int bottom)
{
    int first = -1, last = -1;
    for (int x = std::max(from, 0); x <= std::min(to, header.width() - 1); ++x)
        for (int y = top; y <= bottom; ++y)
            if (qGray(header.pixel(x, y)) < 64) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

const QStringList allFaces{QStringLiteral("LiberationSans-Regular"), QStringLiteral("LiberationSans-Bold"),
                           QStringLiteral("LiberationSerif-Regular"), QStringLiteral("LiberationSerif-Bold")};
const QString liberation2 = QStringLiteral("/usr/share/fonts/truetype/liberation2");

// A fontconfig configuration in folder that knows only the fonts in fontFolders, in that order;
// its path.
QString writeFontconfig(const QStringList &fontFolders, const QString &folder)
{
    QFile conf(folder + QStringLiteral("/fonts.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        qFatal("cannot write fonts.conf");
    conf.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n");
    for (const QString &fontFolder : fontFolders)
        conf.write("  <dir>" + QFile::encodeName(fontFolder) + "</dir>\n");
    conf.write("  <cachedir>" + QFile::encodeName(folder) + "</cachedir>\n</fontconfig>\n");
    return conf.fileName();
}

// The font file with its head table's fontRevision (16.16) set to revision, as another release
// of the face would have it; the outlines stay.
QByteArray withRevision(QByteArray font, quint32 revision)
{
    const int tables = (quint8(font[4]) << 8) | quint8(font[5]);
    for (int i = 0; i < tables; ++i) {
        const int entry = 12 + 16 * i;
        if (font.mid(entry, 4) != "head")
            continue;
        const int head = qFromBigEndian<quint32>(font.constData() + entry + 8);
        qToBigEndian(revision, font.data() + head + 4);
    }
    return font;
}

QTextEdit *openHelp()
{
    frmLog->Seg1->trigger();
    auto *viewer = qobject_cast<QTextEdit *>(helpViewer());
    if (viewer) {
        viewer->activateWindow();
        if (!QTest::qWaitForWindowExposed(viewer))
            qWarning("help viewer not exposed");
    }
    return viewer;
}

} // namespace

class TestLooks : public QObject
{
    Q_OBJECT

private slots:
    void counterKeepsClearOfLeastMoves_data();
    void counterKeepsClearOfLeastMoves();
    void liberation2IsDrawn_data();
    void liberation2IsDrawn();
    void helpViewerCloseKeys_data();
    void helpViewerCloseKeys();
    void helpViewerZooms();
    void helpViewerOpensBesideItsOwner_data();
    void helpViewerOpensBesideItsOwner();
};

void TestLooks::counterKeepsClearOfLeastMoves_data()
{
    QTest::addColumn<int>("moves");
    for (int moves : {1, 99, 999, 1000, 10000, 99999})
        QTest::newRow(qPrintable(QString::number(moves))) << moves;
}

// A fault here: the counter's digits run into " \ 511", or the header's other labels shift.
void TestLooks::counterKeepsClearOfLeastMoves()
{
    QFETCH(int, moves);
    PlayFolder folder;
    folder.write("trv.ini", settings);
    QVERIFY(startGame());
    const QList<QLabel *> fixed = {frmLog->Label2, frmLog->stp, frmLog->Label3, frmLog->lblLepes};
    QList<QPoint> places;
    for (QLabel *label : fixed)
        places.append(label->pos());
    const QPoint leastMovesHome = frmLog->lblOsszlep->pos();

    // A real move shows the count.
    GameState.moveCount = moves - 1;
    dragDisc(frmLog->centerSlots[8], frmLog->leftSlots[0]);
    QCOMPARE(frmLog->lblLepes->text(), QString::number(moves));
    QCOMPARE(frmLog->lblOsszlep->text(), QStringLiteral(" \\ 511"));

    const QRect counter = frmLog->lblLepes->geometry();
    const QRect leastMoves = frmLog->lblOsszlep->geometry();
    QVERIFY2(leastMoves.left() - counter.right() - 1 >= 4,
             qPrintable(QStringLiteral("counter %1..%2, least moves from %3")
                            .arg(counter.left()).arg(counter.right()).arg(leastMoves.left())));
    QCOMPARE(leastMoves.top(), leastMovesHome.y());
    for (int i = 0; i < fixed.size(); ++i)
        QCOMPARE(fixed[i]->pos(), places[i]);
    if (counter.right() + 1 + 4 <= leastMovesHome.x())
        QCOMPARE(leastMoves.topLeft(), leastMovesHome);

    // What is drawn: the digits' ink and the backslash's ink stay a space apart.
    const QImage header = frmLog->pnlHead->grab().toImage();
    const auto digits = inkColumns(header, counter.left(), counter.right(), counter.top(), counter.bottom());
    const auto rest = inkColumns(header, leastMoves.left(), leastMoves.right(), leastMoves.top(),
                                 leastMoves.bottom());
    QVERIFY(digits.first >= 0 && rest.first >= 0);
    QVERIFY2(rest.first - digits.second - 1 >= 4,
             qPrintable(QStringLiteral("digits' ink ends at %1, the backslash's begins at %2")
                            .arg(digits.second).arg(rest.first)));

    // A new game's short count brings the label back to its place.
    frmLog->Indt2->trigger();
    QCOMPARE(frmLog->lblLepes->text(), QStringLiteral("0"));
    QCOMPARE(frmLog->lblOsszlep->pos(), leastMovesHome);
    endGame();
}

constexpr quint32 release2 = 0x00021000; // written into the Liberation 2 copies
constexpr quint32 release1 = 0x00011200; // another release's

void TestLooks::liberation2IsDrawn_data()
{
    QTest::addColumn<QStringList>("releases"); // the machine's Liberation releases, in fontconfig's order
    QTest::addColumn<quint32>("drawn");        // the revision every face is drawn from
    QTest::newRow("Liberation 2 alone") << QStringList{QStringLiteral("2")} << release2;
    QTest::newRow("another release after it") << QStringList{QStringLiteral("2"), QStringLiteral("1")} << release2;
    QTest::newRow("another release before it") << QStringList{QStringLiteral("1"), QStringLiteral("2")} << release2;
    // Nothing to prefer: the machine's choice stays.
    QTest::newRow("another release alone") << QStringList{QStringLiteral("1")} << release1;
}

// A fault here: another Liberation release the machine has (fonts-liberation 1.x) is drawn in
// place of Liberation 2, and the windows' text changes its width.
void TestLooks::liberation2IsDrawn()
{
    QFETCH(QStringList, releases);
    QFETCH(quint32, drawn);
    QTemporaryDir machine;
    QVERIFY2(machine.isValid(), qPrintable(machine.errorString()));
    QStringList folders;
    for (const QString &release : releases) {
        const QString folder = machine.filePath(QStringLiteral("liberation-") + release);
        QVERIFY(QDir().mkpath(folder));
        for (const QString &face : allFaces) {
            QFile copy(folder + QLatin1Char('/') + face + QStringLiteral(".ttf"));
            const QByteArray font = withRevision(readWholeFile(liberation2 + QLatin1Char('/') + face
                                                               + QStringLiteral(".ttf")),
                                                 release == QLatin1String("2") ? release2 : release1);
            QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(font) == font.size());
        }
        folders << folder;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), writeFontconfig(folders, machine.path()));
    environment.insert(QStringLiteral("VELMIRA_LOOKS_FACES"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray faces = child.readAllStandardOutput().trimmed();
    const QByteArray revision = QByteArray::number(drawn, 16);
    QCOMPARE(faces, QByteArray("Liberation Sans " + revision + ",Liberation Sans bold " + revision
                               + ",Liberation Serif " + revision + ",Liberation Serif bold " + revision));
}

void TestLooks::helpViewerCloseKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier) << true;
    QTest::newRow("W") << int(Qt::Key_W) << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl+Escape") << int(Qt::Key_Escape) << int(Qt::ControlModifier) << false;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
}

// A fault here: the viewer cannot be closed from the keyboard, or closes on a stray key.
void TestLooks::helpViewerCloseKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    PlayFolder folder;
    folder.write("trv.ini", settings);
    QVERIFY(startGame());
    QTextEdit *viewer = openHelp();
    QVERIFY(viewer && viewer->isVisible());
    QTest::keyClick(viewer, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (closes)
        QTRY_VERIFY(!helpViewer());
    else
        QVERIFY(helpViewer() && helpViewer()->isVisible());
    QVERIFY(frmLog->isVisible());
    if (helpViewer())
        helpViewer()->close();
    endGame();
}

// A fault here: the zoom keys or the wheel do nothing to the text, or the zoom outlives the window.
void TestLooks::helpViewerZooms()
{
    PlayFolder folder;
    folder.write("trv.ini", settings);
    QVERIFY(startGame());
    QTextEdit *viewer = openHelp();
    QVERIFY(viewer);
    const double start = viewer->font().pointSizeF();
    const auto textHeight = [&] { return viewer->document()->size().height(); };
    const qreal startHeight = textHeight();

    QTest::keyClick(viewer, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(viewer->font().pointSizeF(), start + 1);
    QVERIFY(textHeight() > startHeight);
    QTest::keyClick(viewer, Qt::Key_Equal, Qt::ControlModifier); // plus without Shift
    QCOMPARE(viewer->font().pointSizeF(), start + 2);
    QTest::keyClick(viewer, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(viewer, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(viewer->font().pointSizeF(), start);
    QCOMPARE(textHeight(), startHeight);

    const QPointF inside(viewer->viewport()->rect().center());
    for (int delta : {120, -240}) {
        const double before = viewer->font().pointSizeF();
        QWheelEvent wheel(inside, viewer->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer->viewport(), &wheel);
        QCOMPARE(viewer->font().pointSizeF(), before + delta / 120);
    }

    // Bounded both ways: the text never vanishes nor grows without end.
    for (int i = 0; i < 50; ++i)
        QTest::keyClick(viewer, Qt::Key_Minus, Qt::ControlModifier);
    QVERIFY(viewer->font().pointSizeF() >= 6);
    QVERIFY(textHeight() > 0);
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(viewer, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(viewer->font().pointSizeF() <= 40);

    // Nothing carries over: a new viewer starts at the first size.
    viewer->close();
    QTRY_VERIFY(!helpViewer());
    viewer = openHelp();
    QVERIFY(viewer);
    QCOMPARE(viewer->font().pointSizeF(), start);
    viewer->close();
    endGame();
}

void TestLooks::helpViewerOpensBesideItsOwner_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QString>("side"); // right, left, below, above, or edge: no side has room
    QTest::newRow("wide screen, centred") << QRect(0, 0, 1920, 1080) << QRect(565, 290, 790, 480) << "right";
    QTest::newRow("owner at the right") << QRect(0, 0, 1920, 1080) << QRect(1100, 100, 790, 480) << "left";
    QTest::newRow("tall screen") << QRect(0, 0, 1280, 1024) << QRect(245, 272, 790, 480) << "below";
    QTest::newRow("owner low") << QRect(0, 0, 1280, 1024) << QRect(245, 530, 790, 480) << "above";
    QTest::newRow("second monitor") << QRect(1920, 0, 1920, 1080) << QRect(1950, 300, 790, 480) << "right";
    QTest::newRow("small screen") << QRect(0, 0, 1024, 768) << QRect(117, 144, 790, 480) << "edge";
}

// A fault here: the viewer opens over the board, or off the screen.
void TestLooks::helpViewerOpensBesideItsOwner()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, owner);
    QFETCH(QString, side);
    const QSize preferred(620, 520), minimum(360, 240);
    const QRect place = helpViewerGeometry(screen, owner, preferred, minimum);
    QVERIFY2(screen.contains(place), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(place.x()).arg(place.y())
                                                     .arg(place.width()).arg(place.height())));
    QVERIFY(place.width() >= minimum.width() && place.height() >= minimum.height());
    QVERIFY(place.width() <= preferred.width() && place.height() <= preferred.height());
    if (side == QLatin1String("edge")) {
        QVERIFY(place.left() == screen.left() || place.right() == screen.right());
        return;
    }
    QVERIFY(!place.intersects(owner));
    if (side == QLatin1String("right"))
        QVERIFY(place.left() > owner.right());
    else if (side == QLatin1String("left"))
        QVERIFY(place.right() < owner.left());
    else if (side == QLatin1String("below"))
        QVERIFY(place.top() > owner.bottom());
    else
        QVERIFY(place.bottom() < owner.top());
}

// A child of liberation2IsDrawn, started as main() starts the game: the family, weight and
// font revision (head table, hexadecimal) each of the four faces draws with.
int reportFaces(int argc, char *argv[])
{
    beginLoadingFontConfiguration();
    QApplication app(argc, argv);
    QStringList drawn;
    for (bool serif : {false, true})
        for (bool bold : {false, true}) {
            const QFont font = uiFont(15, bold, serif);
            const QFontInfo info(font);
            const QByteArray head = QRawFont::fromFont(font).fontTable("head");
            const quint32 revision = head.size() >= 8 ? qFromBigEndian<quint32>(head.constData() + 4) : 0;
            drawn << info.family() + (info.bold() ? QStringLiteral(" bold ") : QStringLiteral(" "))
                         + QString::number(revision, 16);
        }
    std::printf("%s\n", qPrintable(drawn.join(QLatin1Char(','))));
    return 0;
}

// The game's start: the machine's fonts, Liberation 2 preferred.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("VELMIRA_LOOKS_FACES"))
        return reportFaces(argc, argv);
    beginLoadingFontConfiguration();
    QApplication app(argc, argv);
    TestLooks test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_looks.moc"
