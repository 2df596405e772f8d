// tst_startup.cpp: the stops and failures of start-up and after it: each message once, nothing
// saved by a stop during start-up, the normal teardown and save after a later stop.
#include "support.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "app/startup.h"
#include "pack/pack.h"
#include "platform/ui/application.h"
#include "platform/ui/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSessionManager>
#include <QTest>
#include <QTimer>

namespace {

// Settings for difficulty 1 with the sound off. Tests swap single values in a copy by text
// replacement, or compare the file after the run with these same bytes.
const QByteArray quiet = quietSettings(1);

// Works on a copy of the member list, so the other tests still get the full set. The name has to
// match exactly; an unknown one would leave the pack complete and the expected stop would not
// come.
PackMembers without(const QByteArray &name)
{
    PackMembers members = generatedMembers();
    members.removeIf([&](const auto &m) { return m.first == name; });
    return members;
}

} // namespace

// The tests that run the game declare a PlayFolder before the RunningGame, so the game is
// destroyed first, while its folder is still there.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void startUpStops_data();
    void startUpStops();
    void damagedIndexEndsStartUp();
    void memberMissingLaterStopsThroughTeardown();
    void soundMemberMissingStops();
    void playerFilesOfMemberNamesAreUntouched();
    void windowIconHasTheSmallSizes();
    void restartInThePlayFolder_data();
    void restartInThePlayFolder();
    void everySessionRequestAnswered();
};

// Qt Test calls this slot first and then runs startUpStops() once per row. An empty missingMember
// means the pack stays as PlayFolder made it.
void TestStartup::startUpStops_data()
{
    QTest::addColumn<QStringList>("remove");
    QTest::addColumn<QByteArray>("missingMember");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("message");
    QTest::newRow("index missing") << QStringList{"trvres.idx"} << QByteArray() << quiet
                                   << QStringLiteral("trvres.idx állomány nem található !");
    QTest::newRow("data missing") << QStringList{"trvres.pak"} << QByteArray() << quiet
                                  << QStringLiteral("trvres.pak állomány nem található !");
    // With both files gone the one message names the index: it is looked for before the data file.
    QTest::newRow("both missing") << QStringList{"trvres.idx", "trvres.pak"} << QByteArray() << quiet
                                  << QStringLiteral("trvres.idx állomány nem található !");
    QTest::newRow("disc picture missing") << QStringList{} << QByteArray("5.jpg") << quiet
                                          << QStringLiteral("5.jpg nem található !");
    // The replacement matches inside the game_difficulty line. 9.jpg is needed at start-up only
    // because of the 5: memberMissingLaterStopsThroughTeardown() starts without it at difficulty
    // 1.
    QTest::newRow("picture 9 missing at difficulty 5")
        << QStringList{} << QByteArray("9.jpg") << QByteArray(quiet).replace("difficulty=1", "difficulty=5")
        << QStringLiteral("9.jpg nem található !");
}

void TestStartup::startUpStops()
{
    QFETCH(QStringList, remove);
    QFETCH(QByteArray, missingMember);
    QFETCH(QByteArray, settings);
    QFETCH(QString, message);
    // Comes first, because the pack and the files to remove are named relative to the current
    // folder, which this object sets.
    PlayFolder folder;
    if (!missingMember.isEmpty())
        writePack(QDir::currentPath(), without(missingMember));
    for (const QString &name : remove)
        QFile::remove(name);
    folder.write("trv.ini", settings);
    // 75 bytes are the length of one results record. A save from a table that was not loaded would
    // remove or change them.
    folder.write("eredm.dat", QByteArray(75, 'r'));
    RunningGame game;
    // The box is modal and holds start() until it is answered, so the call has to run inside the
    // helper.
    const QString box = answerMessageBox([&] { QVERIFY(!game.start()); });
    QCOMPARE(box, message);
    QVERIFY(!frmLog);
    // The teardown runs before the files are compared, so a save made there after a failed start
    // would show up too.
    game.end();
    QCOMPARE(folder.read("trv.ini"), settings);
    QCOMPARE(folder.read("eredm.dat"), QByteArray(75, 'r'));
}

void TestStartup::damagedIndexEndsStartUp()
{
    PlayFolder folder;
    // Appending keeps the valid index and adds seven stray bytes; the file has to be closed before
    // the start so that they are on the disk.
    QFile index(QStringLiteral("trvres.idx"));
    QVERIFY(index.open(QIODevice::Append));
    index.write("partial");
    index.close();
    folder.write("trv.ini", quiet);
    RunningGame game;
    // The stop box has the focus on its OK button, which a screen reader names.
    QString box;
    bool focusOnOk = false;
    ModalScript script;
    // The step runs inside the box's own event loop, while start() is still blocked. Its findings
    // go into variables outside, to be checked after start() has returned.
    script.then({[](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; }, [&](QWidget *w) {
                     auto *stop = static_cast<QMessageBox *>(w);
                     // The window system gives the focus some time after the box is shown, so this
                     // waits for it and makes sure that it lies in this box.
                     QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == w);
                     focusOnOk = QApplication::focusWidget() == stop->button(QMessageBox::Ok);
                     box = stop->text();
                     stop->button(QMessageBox::Ok)->click();
                 }});
    script.start();
    QVERIFY(!game.start());
    QVERIFY(script.done());
    QVERIFY(box.contains(QStringLiteral("trvres.idx")));
    QVERIFY(focusOnOk);
    game.end();
    QCOMPARE(folder.read("trv.ini"), quiet);
}

// At difficulty 1 the game starts without 9.jpg. Choosing difficulty 5 does not need it yet
// either; the new game does, and so the stop comes with the program already running.
void TestStartup::memberMissingLaterStopsThroughTeardown()
{
    PlayFolder folder;
    writePack(QDir::currentPath(), without("9.jpg"));
    folder.write("trv.ini", quiet);
    RunningGame game;
    QVERIFY(game.start());
    // These two actions make the settings differ from the file: difficulty 5 and clGreen, which
    // the last check expects to find saved.
    frmLog->Nagyonnehz1->trigger();
    frmLog->Zld1->trigger();
    ModalScript script;
    script.then(messageBox(QStringLiteral("OK")));
    script.start();
    // In the running program: the new game stops it, and the teardown saves as usual.
    QTimer::singleShot(0, frmLog, [] { frmLog->Indt2->trigger(); });
    // Starts at -1 so that the 0 expected below can come only from the program's own end.
    int exitCode = -1;
    const bool ended = runProgram(exitCode);
    QCOMPARE(script.texts, QStringList{QStringLiteral("9.jpg nem található !")});
    QVERIFY2(ended, "the stop's message was answered, but the game went on");
    QCOMPARE(exitCode, 0);
    QVERIFY(script.done());
    // The main window object is still there after the loop has ended, but its timer must no longer
    // run.
    QVERIFY(!frmLog->t1->isActive());
    game.end();
    // The file began with difficulty 1, so these lines prove a save after the stop, unlike a stop
    // during start-up, which leaves the file alone.
    QVERIFY(folder.read("trv.ini").contains("bg_color=clGreen\r\ndisk_color=off\r\ngame_difficulty=5\r\n"));
}

// A missing sound does not prevent the start: the member is asked for at the first press on a
// disc, and the stop comes from there.
void TestStartup::soundMemberMissingStops()
{
    PlayFolder folder;
    writePack(QDir::currentPath(), without("klikk.wav"));
    folder.write("trv.ini", QByteArray(quiet).replace("sound=off", "sound=on"));
    RunningGame game;
    QVERIFY(game.start());
    ModalScript script;
    script.then(messageBox(QStringLiteral("OK")));
    script.start();
    // Difficulty 1 has five discs in slots 0 to 4 with the widest in slot 0, so slot 4 is the top
    // disc, the one that can be picked up.
    PictureBox *top = frmLog->centerSlots[4];
    sendMouse(top, QEvent::MouseButtonPress, top->mapToGlobal(QPoint(130, 12)), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(script.done());
    QCOMPARE(script.texts, QStringList{QStringLiteral("klikk.wav nem található !")});
    // Still set after the message was answered, which is what keeps the next press silent.
    QVERIFY(stopInProgress());
    // A second stop while the first is under way shows nothing more.
    script.then(messageBox(QStringLiteral("OK")));
    // This step is meant to stay unused. The texts list still holds the first message, so a size
    // of 1 below means that no second box came.
    script.start(500);
    // The button goes up first, so that the next event is a fresh press and takes the same path as
    // the first one.
    sendMouse(top, QEvent::MouseButtonRelease, top->mapToGlobal(QPoint(130, 12)), Qt::LeftButton, Qt::NoButton);
    sendMouse(top, QEvent::MouseButtonPress, top->mapToGlobal(QPoint(130, 12)), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(script.texts.size(), 1); // a box would have opened, modal, inside the press
    sendMouse(top, QEvent::MouseButtonRelease, top->mapToGlobal(QPoint(130, 12)), Qt::LeftButton, Qt::NoButton);
}

void TestStartup::playerFilesOfMemberNamesAreUntouched()
{
    // Members are extracted into a private folder: the player's own files are not touched.
    PlayFolder folder;
    // Both names also exist in the pack, so extracting into the play folder would overwrite these
    // files.
    folder.write("1.jpg", "mine");
    folder.write("klikk.wav", "mine too");
    folder.write("trv.ini", quiet);
    RunningGame game;
    QVERIFY(game.start());
    frmLog->Indt2->trigger();
    // The new game has loaded its pictures by now, and the extracted copies must already be gone
    // from the private folder.
    QVERIFY(QDir(memberDirectory()).entryList(QDir::Files).isEmpty());
    game.end();
    QCOMPARE(folder.read("1.jpg"), QByteArray("mine"));
    QCOMPARE(folder.read("klikk.wav"), QByteArray("mine too"));
}

void TestStartup::windowIconHasTheSmallSizes()
{
    PlayFolder folder;
    folder.write("trv.ini", quiet);
    RunningGame game;
    QVERIFY(game.start());
    const QIcon icon = QApplication::windowIcon();
    const QList<QSize> sizes{{16, 16}, {32, 32}, {48, 48}};
    // The list comparison covers the order as well as the sizes, so a further or missing size
    // fails too.
    QCOMPARE(icon.availableSizes(), sizes);
    for (const QSize &size : sizes) {
        const QImage image = icon.pixmap(size).toImage();
        // QIcon may hand out a smaller pixmap than the one asked for, so the size is compared
        // before any pixel is read.
        QCOMPARE(image.size(), size);
        QVERIFY(image.hasAlphaChannel());
        // The corner must be clear and the centre painted, at (8, 8) for the 16 pixel icon. A
        // filled square or an empty picture fails one of the two.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qAlpha(image.pixel(size.width() / 2, size.height() / 2)) > 0);
        // The very picture of the installed icon of that size.
        const QImage installed(builtFile(VELMIRA_RES_DIR, QLatin1String("icon-%1.png")).arg(size.width()));
        // QImage counts images of different formats as unequal even when they look alike, so both
        // are brought to one format first.
        QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 installed.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    game.end();
}

// The folder is given as bytes, since a Linux path need not be valid text in any encoding. The
// last column tells whether a restart command is expected at all.
void TestStartup::restartInThePlayFolder_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("qtArguments");
    QTest::addColumn<bool>("restarted");
    const QString program = QStringLiteral("/usr/libexec/velmira/velmira");
    const QStringList session{QStringLiteral("-session"), QStringLiteral("10abc_1_2")};
    QTest::newRow("plain folder") << QByteArray("/home/kata/.local/share/velmira") << program << session << true;
    QTest::newRow("space in the folder") << QByteArray("/srv/a b/velmira") << program << session << true;
    // Further arguments of Qt's own have to survive behind the session pair, in their order.
    QTest::newRow("Qt's -name kept") << QByteArray("/srv/p") << program
                                     << session + QStringList{QStringLiteral("-name"), QStringLiteral("velmira")} << true;
    // Qt would hand these to the session manager cut short, or the session file would split them.
    QTest::newRow("UTF-8 folder") << QByteArray("/home/j\xc3\xb3zsef/velmira") << program << session << false;
    // A lone 0xE9 byte is not valid UTF-8, so this path has no faithful form as UTF-8 text.
    QTest::newRow("Latin-2 byte") << QByteArray("/home/\xe9/velmira") << program << session << false;
    // A line end is ASCII, so a check for bytes below 128 alone would let this folder through.
    QTest::newRow("line end in the folder") << QByteArray("/srv/a\nb") << program << session << false;
    QTest::newRow("program beyond ASCII") << QByteArray("/srv/p") << QStringLiteral("/opt/játék/velmira") << session << false;
    // A relative path means something else once the session manager starts the program from
    // another folder, so both the folder and the program have to be absolute.
    QTest::newRow("relative folder") << QByteArray("velmira") << program << session << false;
    QTest::newRow("relative program") << QByteArray("/tmp/p") << QStringLiteral("./velmira") << session << false;
}

void TestStartup::restartInThePlayFolder()
{
    QFETCH(QByteArray, folder);
    QFETCH(QString, program);
    QFETCH(QStringList, qtArguments);
    QFETCH(bool, restarted);
    // Qt's command begins with the program as it was started, here from PATH.
    const SessionRestart restart = sessionRestart(folder, program, QStringList{QStringLiteral("velmira")} + qtArguments);
    // A refusal shows as an empty command; the folder is not looked at then.
    if (!restarted) {
        QVERIFY2(restart.command.isEmpty(), qPrintable(restart.command.join(QLatin1Char(' '))));
        return;
    }
    // The accepted folders are plain ASCII, for which Latin-1 gives the same characters as the
    // bytes.
    QCOMPARE(restart.folder, QString::fromLatin1(folder));
    // Only the first word changes: "velmira -session 10abc_1_2" becomes the absolute program path
    // followed by the same arguments.
    QCOMPARE(restart.command, QStringList{program} + qtArguments);
    // A save of both kinds asks twice, the second time with the first one's command.
    QCOMPARE(sessionRestart(folder, program, restart.command).command, restart.command);
}

void TestStartup::everySessionRequestAnswered()
{
    // The session manager of the running program, asked as a save of both kinds asks (commit,
    // then save, Qt's own command set before) and by each request alone: the same command each
    // time, and where the folder cannot be carried no restart at every request.
    auto *manager = qApp->findChild<QSessionManager *>();
    QVERIFY(manager);
    // Installed once, before the folder changes below, so the handlers must look at the current
    // folder when a request arrives.
    installSessionSave();
    // The application object outlives this test, and so would the connections. The guard also runs
    // when a failed check returns early.
    const auto disconnect = qScopeGuard([] {
        QObject::disconnect(qApp, &QGuiApplication::commitDataRequest, qApp, nullptr);
        QObject::disconnect(qApp, &QGuiApplication::saveStateRequest, qApp, nullptr);
    });
    const QStringList qtCommand{QStringLiteral("velmira"), QStringLiteral("-session"), QStringLiteral("10abc_1_2")};
    // The expected command has this test program's own path in place of Qt's first word and keeps
    // the rest.
    const QStringList restart = QStringList{QCoreApplication::applicationFilePath()} + qtCommand.mid(1);
    PlayFolder folder;
    const QString plain = QDir::currentPath();
    const QString beyondAscii = QDir::current().filePath(QStringLiteral("játék"));
    QVERIFY(QDir().mkdir(beyondAscii));
    const QList<std::function<void()>> requests{
        [manager] { emit qApp->commitDataRequest(*manager); emit qApp->saveStateRequest(*manager); },
        [manager] { emit qApp->commitDataRequest(*manager); },
        [manager] { emit qApp->saveStateRequest(*manager); }};
    for (const bool ascii : {true, false}) {
        QVERIFY(QDir::setCurrent(ascii ? plain : beyondAscii));
        for (const auto &request : requests) {
            // Hint and command are put back before each request; otherwise the result of the
            // request before could pass for an answer to this one.
            manager->setRestartHint(QSessionManager::RestartIfRunning);
            manager->setRestartCommand(qtCommand);
            request();
            QCOMPARE(manager->restartHint(), ascii ? QSessionManager::RestartIfRunning : QSessionManager::RestartNever);
            // With RestartNever the command has no effect, so it is checked for the ASCII folder
            // only.
            if (ascii)
                QCOMPARE(manager->restartCommand(), restart);
        }
    }
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
