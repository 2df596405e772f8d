// tst_desktop_safety.cpp: what a real desktop brings to the files: the messages that tell the
// player what to do about a bad file, the reasons of file errors, the session manager's quit
// request, and links and protected files met by the file primitives and the demonstration.
#include "support.h"

#include "app/frmlog.h"
#include "app/startup.h"
#include "platform/files/ioerror.h"
#include "platform/files/safesave.h"
#include "platform/ui/application.h"
#include "store/results.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Base settings for the rows and games below. The rows edit it with replace(), so it must contain
// "game_difficulty=1" and "intro_speed=500" literally; otherwise a row would silently test good
// settings.
const QByteArray quiet = quietSettings(1);
// One stored record is 75 bytes. leftJustified() counts bytes, not letters: "Első" takes 5 in
// UTF-8, so 70 blanks follow.
const QByteArray first = QByteArray("Első").leftJustified(75, ' ');
const QByteArray second = QByteArray("Második").leftJustified(75, ' ');

// Runs the action and gives the text of the IoError it throws, or a null string when it throws
// nothing. Any other exception passes through and fails the test.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const IoError &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

class TestDesktopSafety : public QObject
{
    Q_OBJECT

private slots:
    void messagesOfBadFiles_data();
    void messagesOfBadFiles();
    void errorReasonsInHungarian();
    void sessionQuitRequestSaves();
    void afterTheSessionEndAFailureIsNoBox();
    void displayLossIsKnownByQtsReport();
    void demoScriptNeverWrittenThroughALink();
    void removalThroughLinksAndProtection();
};

// The first five rows must stop the start-up; the last must let the game start after its message.
// The NUL row passes the length 19 explicitly (17 characters, the NUL and the byte E9), because a
// plain C string would end at the NUL.
void TestDesktopSafety::messagesOfBadFiles_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: a folder named "trv.ini"; "|": a FIFO
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QStringList>("fragments");
    // Shared by the three rows with a bad number: the message must name the file and tell the
    // player to correct or delete it. Each row adds the line number and the offending text.
    const QStringList correctOrDelete{QStringLiteral("\"trv.ini\" fájl"), QStringLiteral("javítsa ki vagy törölje le")};
    QTest::newRow("difficulty not a number")
        << QByteArray(quiet).replace("game_difficulty=1", "game_difficulty=két") << first << false
        << correctOrDelete + QStringList{QStringLiteral("5. sora"), QStringLiteral("game_difficulty=két")};
    // The blank after the 5 belongs to the case: the message must quote the line with it.
    QTest::newRow("speed not a number")
        << QByteArray(quiet).replace("intro_speed=500", "intro_speed=5 ") << first << false
        << correctOrDelete + QStringList{QStringLiteral("6. sora"), QStringLiteral("intro_speed=5 ")};
    // A NUL once cut the message short, at the C string the text passed through.
    QTest::newRow("NUL and a lone byte in a number")
        << QByteArray(quiet).replace("game_difficulty=1", QByteArray("game_difficulty=1\0\xe9", 19)) << first << false
        << correctOrDelete + QStringList{QStringLiteral("5. sora"), QStringLiteral("\"game_difficulty=1\\x00\\xe9\""),
                                         QStringLiteral("'1\\x00\\xe9' nem érvényes egész szám")};
    QTest::newRow("a folder named trv.ini")
        << QByteArray() << first << false
        << QStringList{QStringLiteral("trv.ini"), QStringLiteral("(ez egy mappa, nem fájl)")};
    QTest::newRow("a FIFO named trv.ini")
        << QByteArray("|") << first << false
        << QStringList{QStringLiteral("trv.ini"), QStringLiteral("(nem szabályos fájl)")};
    // 76 bytes: one whole record and one byte of a second.
    QTest::newRow("results with a partial record")
        << quiet << first + "x" << true
        << QStringList{QStringLiteral("változatlanul megmarad"), QStringLiteral("nem kerülnek bele"),
                       QStringLiteral("nevezze át vagy törölje le az \"eredm.dat\"")};
}

// PlayFolder comes first because the relative paths of mkdir and mkfifo must land in the play
// folder. Each row expects exactly one box, and the files must come out as they went in.
void TestDesktopSafety::messagesOfBadFiles()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, stored);
    QFETCH(bool, starts);
    QFETCH(QStringList, fragments);
    PlayFolder folder;
    if (settings.isEmpty())
        QVERIFY(QDir().mkdir(QStringLiteral("trv.ini")));
    else if (settings == "|")
        QVERIFY(::mkfifo("trv.ini", 0644) == 0);
    else
        folder.write("trv.ini", settings);
    folder.write("eredm.dat", stored);
    // The box is modal and holds up startGame() until it is answered, so the script has to be
    // running before the call.
    ModalScript script;
    script.then(messageBox(QStringLiteral("OK")));
    script.start();
    QCOMPARE(startGame(), starts);
    QVERIFY(script.done());
    const QString text = script.texts.value(0);
    for (const QString &fragment : fragments)
        QVERIFY2(text.contains(fragment), qPrintable(text));
    endGame();
    // Compared only after endGame(), so that neither the start nor the save at the end may have
    // altered the results.
    QCOMPARE(folder.read("eredm.dat"), stored);
    // A folder or a FIFO has no content to compare.
    if (!settings.isEmpty() && settings != "|")
        QCOMPARE(folder.read("trv.ini"), settings);
}

void TestDesktopSafety::errorReasonsInHungarian()
{
    // EACCES and EPERM share one wording. ECONNRESET stands for the values without a wording of
    // their own, which are shown by their symbolic name.
    const QList<QPair<int, QString>> reasons{
        {EACCES, QStringLiteral("nincs hozzá jogosultság")}, {EPERM, QStringLiteral("nincs hozzá jogosultság")},
        {ENOSPC, QStringLiteral("nincs elég hely a lemezen")}, {EROFS, QStringLiteral("csak olvasható fájlrendszer")},
        {ENOENT, QStringLiteral("nem található")}, {EISDIR, QStringLiteral("ez egy mappa, nem fájl")},
        {ECONNRESET, QStringLiteral("rendszerhiba: ECONNRESET")}};
    for (const auto &[value, reason] : reasons) {
        const QString message = QString::fromUtf8(IoError::forFile(QStringLiteral("Írási hiba"), QStringLiteral("trv.ini"), value).what());
        QCOMPARE(message, QStringLiteral("Írási hiba: trv.ini (%1)").arg(reason));
        // The system's own strerror() text must not slip into the message.
        QVERIFY(!message.contains(QString::fromLocal8Bit(std::strerror(value))));
    }
}

void TestDesktopSafety::sessionQuitRequestSaves()
{
    PlayFolder folder;
    folder.write("trv.ini", quiet);
    folder.write("eredm.dat", first + second);
    QVERIFY(startGame());
    // Leaves two unsaved changes, one for each file: a green background for trv.ini and the first
    // record deleted from eredm.dat. Only trv.ini is then write-protected, so one save must fail
    // and the other succeed.
    frmLog->Zld1->trigger();
    deleteResult(1);
    ::chmod("trv.ini", 0444);
    ModalScript script;
    script.then(messageBox(QStringLiteral("OK")));
    script.start();
    saveForSession();
    QVERIFY(script.done());
    QVERIFY2(script.texts.value(0).contains(QStringLiteral("trv.ini")), qPrintable(script.texts.value(0)));
    // The refused settings did not cost the results, and the game goes on.
    QCOMPARE(folder.read("eredm.dat"), second);
    QCOMPARE(folder.read("trv.ini"), quiet);
    QVERIFY(frmLog && frmLog->isVisible());
    ::chmod("trv.ini", 0644);
    endGame();
    // The refused colour was still pending: once the protection is lifted, the ordinary end of the
    // game writes it.
    QVERIFY(folder.read("trv.ini").contains("bg_color=clGreen"));
    // Both requests of the session manager lead there (a disconnect finds each connection).
    installSessionSave();
    // disconnect() returns false when there was nothing to disconnect, so this proves the
    // connection and also removes it again before the later tests.
    QVERIFY(QObject::disconnect(qApp, &QGuiApplication::commitDataRequest, qApp, nullptr));
    QVERIFY(QObject::disconnect(qApp, &QGuiApplication::saveStateRequest, qApp, nullptr));
}

void TestDesktopSafety::afterTheSessionEndAFailureIsNoBox()
{
    // A signal ended the session: nobody may be there to answer a box.
    Application ended;
    // showErrorBox() consults the global application, so a local one whose session has ended takes
    // its place for this call.
    Application *const running = application;
    application = &ended;
    ended.endSession();
    const QString shown = answerMessageBox([] { showErrorBox(QStringLiteral("A fájl írásvédett: trv.ini")); });
    // Put back before the checks: a failing QVERIFY2 returns at once and would leave the global
    // pointing at a destroyed local.
    application = running;
    QVERIFY2(shown.isNull(), qPrintable(shown));
    // With no box shown, the failure has to be remembered in the application instead.
    QVERIFY(ended.endFailed());
}

void TestDesktopSafety::displayLossIsKnownByQtsReport()
{
    // The warnings of Qt 6's xcb and Wayland plug-ins, which then end the process themselves.
    const struct
    {
        // A null kind marks a warning that mentions X11 or Wayland but does not mean the display
        // is lost, such as a BadWindow error on a living connection.
        const char *message, *kind;
    } cases[] = {
        {"The X11 connection broke (error 1). Did the X11 server die?", "X11"},
        {"The Wayland connection broke. Did the Wayland compositor die?", "Wayland"},
        {"The Wayland connection experienced a fatal error: Protocol error", "Wayland"},
        {"QXcbConnection: XCB error: 3 (BadWindow)", nullptr},
        {"Wayland does not support QWindow::requestActivate()", nullptr},
    };
    for (const auto &c : cases)
        QCOMPARE(displayLossKind(QString::fromLatin1(c.message)), c.kind);
}

// The demonstration must replace the link by a file of its own, not follow it. Its start and its
// stop are checked separately, since the stop removes dat.txt and with it the evidence.
void TestDesktopSafety::demoScriptNeverWrittenThroughALink()
{
    PlayFolder folder;
    folder.write("trv.ini", quiet);
    folder.write("target.txt", "keep");
    // The first argument is the target, the second the link's name.
    QVERIFY(QFile::link(QStringLiteral("target.txt"), QStringLiteral("dat.txt")));
    QVERIFY(startGame());
    frmLog->Indt1->trigger();
    QVERIFY(!QFileInfo(QStringLiteral("dat.txt")).isSymLink());
    QVERIFY(folder.read("dat.txt").size() > 0);
    frmLog->Stop1->trigger();
    QVERIFY(!folder.exists("dat.txt"));
    QCOMPARE(folder.read("target.txt"), QByteArray("keep"));
    endGame();
}

void TestDesktopSafety::removalThroughLinksAndProtection()
{
    PlayFolder folder;
    QVERIFY(QDir().mkdir(QStringLiteral("store")));
    folder.write("store/results", first);
    QVERIFY(QFile::link(QStringLiteral("store/results"), QStringLiteral("eredm.dat")));
    // The target goes, the link stays; a later save through the link makes the target anew.
    removeFileIfExists(QStringLiteral("eredm.dat"));
    QVERIFY(!folder.exists("store/results"));
    QVERIFY(QFileInfo(QStringLiteral("eredm.dat")).isSymLink());
    // At this point the link dangles, which is what makes this save the interesting one: it must
    // create store/results and not put a plain file in place of the link.
    writeFileAtomically(QStringLiteral("eredm.dat"), second);
    QCOMPARE(folder.read("store/results"), second);
    QVERIFY(QFileInfo(QStringLiteral("eredm.dat")).isSymLink());
    // A write-protected file is never removed, through a link or not.
    ::chmod("store/results", 0444);
    // The message must name the path as the caller gave it: "eredm.dat" when asked through the
    // link, not the target behind it.
    for (const char *name : {"eredm.dat", "store/results"}) {
        // unlink() goes by the permissions of the folder, which is writable here, so the refusal
        // has to come from removeFileIfExists() looking at the file's own mode. Without a throw
        // errorOf() returns a null string and the next check fails.
        const QString error = errorOf([name] { removeFileIfExists(QString::fromLatin1(name)); });
        QVERIFY2(error.startsWith(QStringLiteral("A fájl írásvédett: %1").arg(QLatin1String(name))), qPrintable(error));
    }
    QCOMPARE(folder.read("store/results"), second);
}

QTEST_MAIN(TestDesktopSafety)
#include "tst_desktop_safety.moc"
