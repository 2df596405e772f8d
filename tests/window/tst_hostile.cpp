// tst_hostile.cpp: a play folder or a temporary folder that is odd, damaged or hostile. Each
// case runs the game in a child process (this program, started again) with a generous
// deadline, so that a hang fails the case instead of the whole suite; the child reports the
// message boxes it met and what it saw. Runs as an ordinary user (it drops root), since root
// ignores modes.
#include "support.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "pack/pack.h"
#include "platform/files/folder.h"
#include "platform/ui/help.h"
#include "platform/ui/picturebox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The child's side: what it meets, one line each on standard output.
void report(const QString &line)
{
    QByteArray bytes = line.toUtf8();
    bytes.replace('\n', "\\n").replace('\r', "\\r");
    std::fputs(bytes.append('\n').constData(), stdout);
    std::fflush(stdout);
}

// Answers every message box with its first button, reporting its text.
void answerBoxes()
{
    QTimer::singleShot(5, [] { answerBoxes(); });
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property("answered").toBool())
        return;
    box->setProperty("answered", true);
    report(QStringLiteral("BOX\t") + box->text());
    box->buttons().value(0)->click();
}

bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(40000);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(10);
    return condition();
}

// Takes the extraction folder away during a demonstration; with lockTemp the temporary folder
// becomes read-only too, so that the folder cannot come back.
void vanishDuringDemo(bool lockTemp)
{
    frmLog->Indt1->trigger();
    if (!waitFor([] { return GameState.moveCount >= 2; }))
        report(QStringLiteral("NO MOVES"));
    QDir(memberDirectory()).removeRecursively();
    if (lockTemp)
        ::chmod(QFile::encodeName(QDir::tempPath()).constData(), 0555);
    if (!waitFor([] { return GameState.demoRunning == 0; }))
        report(QStringLiteral("STILL RUNNING"));
    if (lockTemp)
        ::chmod(QFile::encodeName(QDir::tempPath()).constData(), 0755);
    report(QStringLiteral("MOVES %1 ENDS %2 %3 BOARD %4")
               .arg(GameState.moveCount)
               .arg(frmLog->darab(frmLog->leftSlots[0]))
               .arg(frmLog->darab(frmLog->rightSlots[0]))
               .arg(frmLog->lblLepes->text()));
}

int runChild(const QString &scenario)
{
    // TMPDIR as bytes, which need not be UTF-8.
    qputenv("TMPDIR", QByteArray::fromHex(qgetenv("HOSTILE_TMPDIR")));
    if (qEnvironmentVariableIsSet("HOSTILE_FILE_SIZE")) {
        // Files larger than this cannot be written: a full temporary folder.
        const rlimit limit{rlim_t(qEnvironmentVariableIntValue("HOSTILE_FILE_SIZE")), RLIM_INFINITY};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    answerBoxes();
    if (!startGame()) {
        report(QStringLiteral("STOPPED"));
        endGame();
        return 1;
    }
    if (scenario == QLatin1String("help")) {
        frmLog->Seg1->trigger();
        auto *viewer = qobject_cast<QTextEdit *>(helpViewer());
        report(QStringLiteral("HELP\t") + (viewer ? viewer->toPlainText() : QString()));
    } else if (scenario == QLatin1String("demo")) {
        frmLog->Indt1->trigger();
    } else if (scenario == QLatin1String("vanish-f2")) {
        QDir(memberDirectory()).removeRecursively();
        frmLog->Indt2->trigger();
        report(QStringLiteral("DISCS %1").arg(frmLog->darab(frmLog->centerSlots[0])));
    } else if (scenario == QLatin1String("vanish-demo")) {
        vanishDuringDemo(false);
    } else if (scenario == QLatin1String("stuck-demo")) {
        vanishDuringDemo(true);
    }
    QTest::qWait(200); // a box that a late tick would show
    endGame();
    return 0;
}

// The parent's side.

const QByteArray settings = settingsFile({{"game_difficulty", "1"}, {"intro_speed", "200"}});
QMap<QString, QByteArray> packFiles; // read before root is dropped
PackMembers members;
QString childProgram;
QString userFolder; // the ordinary user's, which holds childProgram

struct Case
{
    const char *name;
    QString scenario;
    std::function<void(const QString &play, const QString &temp)> prepare;
    QByteArray tempDir;                  // TMPDIR, relative to the case's folder
    QStringList boxes;                   // one pattern for each box, in order
    QString lineWanted;                  // a pattern that a reported line matches
    bool started = true;
    QByteArray fileSize;                 // HOSTILE_FILE_SIZE
    QStringList wrapper = {};            // the command the child runs under
};

// The child in a mount namespace of its own where /proc holds nothing.
const QStringList withoutProc{QStringLiteral("unshare"), QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("mount -t tmpfs none /proc && exec \"$0\" \"$@\"")};

void makeFifo(const QString &path)
{
    QFile::remove(path);
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
}

void makeHuge(const QString &path)
{
    // Sparse: two gigabytes of zero bytes, without a line end, that take no disk.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.resize(qint64(2) << 30));
}

// Every file of the folder: its kind and size, and the content's hash where it is small.
QMap<QString, QString> snapshot(const QString &dir)
{
    QMap<QString, QString> files;
    for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QString what = info.isFile() ? QStringLiteral("file %1").arg(info.size()) : QStringLiteral("other");
        if (info.isFile() && info.size() < (1 << 20)) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                what += QLatin1Char(' ') + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        }
        files.insert(info.fileName(), what);
    }
    return files;
}

const QString tempCannotBeMade = QStringLiteral("^Az ideiglenes mappa nem hozható létre: %1 \\(.+\\)$");

QList<Case> cases()
{
    const auto fifo = [](const char *name) {
        return [name](const QString &play, const QString &) { makeFifo(play + QLatin1Char('/') + QLatin1String(name)); };
    };
    const auto none = [](const QString &, const QString &) {};
    QList<Case> all;
    all.append({"fifo trvres.idx", "start", fifo("trvres.idx"), "tmp", {"^trvres\\.idx állomány nem található !$"}, {}, false, {}});
    all.append({"fifo trvres.pak", "start", fifo("trvres.pak"), "tmp", {"^trvres\\.pak állomány nem található !$"}, {}, false, {}});
    all.append({"fifo trv.ini", "start", fifo("trv.ini"), "tmp",
                {"^A beállítások fájlja nem olvasható: trv\\.ini \\(nem szabályos fájl\\)$"}, {}, false, {}});
    all.append({"fifo eredm.dat", "start", fifo("eredm.dat"), "tmp",
                {"^Az eredmények fájlja nem olvasható: eredm\\.dat \\(nem szabályos fájl\\)"}, {}, true, {}});
    all.append({"fifo dat.txt", "demo", fifo("dat.txt"), "tmp",
                {"^A fájl nem hozható létre: dat\\.txt \\(nem szabályos fájl\\)$"}, {}, true, {}});
    all.append({"fifo tarvohelp.hlp", "help", fifo("tarvohelp.hlp"), "tmp", {},
                "^HELP\t.*tarvohelp\\.hlp \\(nem szabályos fájl\\)", true, {}});
    all.append({"huge trv.ini", "start", [](const QString &play, const QString &) { makeHuge(play + "/trv.ini"); },
                "tmp", {"^Az ini fájl túl nagy: "}, {}, false, {}});
    all.append({"huge tarvohelp.hlp", "help",
                [](const QString &play, const QString &) { makeHuge(play + "/tarvohelp.hlp"); }, "tmp", {},
                "^HELP\t.*A fájl túl nagy: tarvohelp\\.hlp", true, {}});
    all.append({"damaged picture", "start",
                [](const QString &play, const QString &) {
                    PackMembers damaged = members;
                    damaged[0].second = "not a picture";
                    QCOMPARE(damaged[0].first, QByteArray("1.jpg"));
                    writePack(play, damaged);
                },
                "tmp", {"^Hibás JPEG kép: 1\\.jpg \\(.+\\)$"}, {}, false, {}});
    all.append({"vanished before a new game", "vanish-f2", none, "tmp", {}, "^DISCS 5$", true, {}});
    all.append({"vanished during a demonstration", "vanish-demo", none, "tmp", {},
                "^MOVES 31 ENDS (5 0|0 5) BOARD 31$", true, {}});
    all.append({"vanished for good during a demonstration", "stuck-demo", none, "tmp",
                {tempCannotBeMade.arg("\\S+/tmp")}, "^MOVES (\\d+) ENDS \\d \\d BOARD \\1$", true, {}});
    all.append({"temporary folder missing", "start", [](const QString &, const QString &temp) { QDir().rmdir(temp); },
                "gone", {tempCannotBeMade.arg("\\S+/gone")}, {}, false, {}});
    all.append({"temporary folder is a file", "start",
                [](const QString &, const QString &temp) {
                    QDir().rmdir(temp);
                    QFile file(temp);
                    QVERIFY(file.open(QIODevice::WriteOnly));
                },
                "tmp", {tempCannotBeMade.arg("\\S+/tmp")}, {}, false, {}});
    all.append({"temporary folder read-only", "start",
                [](const QString &, const QString &temp) { ::chmod(QFile::encodeName(temp).constData(), 0555); },
                "tmp", {tempCannotBeMade.arg("\\S+/tmp")}, {}, false, {}});
    all.append({"temporary folder full", "start", none, "tmp",
                {"^Írási hiba: \\S+/tmp/velmira-\\d+-\\w{6}/1\\.jpg \\(.+\\)$"}, {}, false, "100"});
    // A folder whose name is no UTF-8 is handed on through /proc, but named by its real path.
    all.append({"temporary folder full, its name not UTF-8", "start", none, "tmp\xe9",
                {"^Írási hiba: \\S+/tmp\\\\xe9/velmira-\\d+-\\w{6}/1\\.jpg \\(.+\\)$"}, {}, false, "100"});
    all.append({"temporary folder's name not UTF-8, /proc unavailable", "start", none, "tmp\xe9",
                {"^Az ideiglenes mappa nem használható: \\S+/tmp\\\\xe9 \\(a neve nem UTF-8, és a /proc nem érhető el\\)$"},
                {}, false, {}, withoutProc});
    return all;
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { removeOrdinaryUserFolder(userFolder); }
    void endsWithItsMessage_data();
    void endsWithItsMessage();
    void staleExtractionFoldersRemoved();
    void indexRecordsPastTheTwentiethIgnored();
};

void TestHostile::initTestCase()
{
    for (const char *name : {"trvres.idx", "trvres.pak", "tarvohelp.hlp"}) {
        QFile file(builtPlayFile(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        packFiles.insert(QLatin1String(name), file.readAll());
    }
    members = generatedMembers();
    QString error;
    userFolder = continueAsOrdinaryUser(error, QStringLiteral("hostile"));
    QVERIFY2(!userFolder.isEmpty(), qPrintable(error));
    QVERIFY(::geteuid() != 0);
    childProgram = userFolder + QStringLiteral("/hostile");
}

void TestHostile::endsWithItsMessage_data()
{
    QTest::addColumn<int>("index");
    const QList<Case> all = cases();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(all[i].name) << i;
}

void TestHostile::endsWithItsMessage()
{
    QFETCH(int, index);
    const Case c = cases().at(index);
    if (!c.wrapper.isEmpty() && QProcess::execute(c.wrapper.first(), {QStringLiteral("-Urm"), QStringLiteral("true")}) != 0)
        QSKIP("needs user namespaces (unshare -Urm) to take /proc away");
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer finds the main thread's stack in /proc/self/maps; without it, every
    // exception leaves the stack poisoned and the next call is reported as an overflow.
    if (!c.wrapper.isEmpty())
        QSKIP("AddressSanitizer needs /proc");
#endif
    QTemporaryDir root;
    QVERIFY2(root.isValid(), qPrintable(root.errorString()));
    // Byte names are beyond QDir; rm takes them as they are.
    const auto removeRoot = qScopeGuard([&] { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), root.path()}); });
    const QString play = root.filePath(QStringLiteral("play"));
    const QByteArray tempBytes = QFile::encodeName(root.path()) + '/' + c.tempDir;
    const QString temp = QFile::decodeName(tempBytes);
    QVERIFY(QDir().mkdir(play) && ::mkdir(tempBytes.constData(), 0755) == 0);
    for (auto it = packFiles.cbegin(); it != packFiles.cend(); ++it) {
        QFile file(play + QLatin1Char('/') + it.key());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(it.value()) == it.value().size());
    }
    {
        QFile file(play + QStringLiteral("/trv.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size());
    }
    c.prepare(play, temp);
    const auto before = snapshot(play);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOSTILE_TMPDIR"), QString::fromLatin1(tempBytes.toHex()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("HOME"), root.path());
    // Qt's runtime folder would otherwise be made in the temporary folder.
    const QString runtime = root.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    if (!c.fileSize.isEmpty())
        env.insert(QStringLiteral("HOSTILE_FILE_SIZE"), QString::fromLatin1(c.fileSize));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(play);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    const QStringList command = c.wrapper + QStringList{childProgram, QStringLiteral("--child"), c.scenario};
    child.start(command.first(), command.mid(1));
    QVERIFY(child.waitForStarted());
    // Generous for a shared machine, yet a hang ends here, with what the child reported. The
    // cases share one budget within the time-out of the whole suite, so that a fault that hangs
    // every case still fails each one with what it reported instead of the suite being killed.
    static const QDeadlineTimer budget(180000);
    const bool ended = child.waitForFinished(int(std::clamp<qint64>(budget.remainingTime(), 5000, 60000)));
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ::chmod(tempBytes.constData(), 0755);
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString shown = lines.join(QStringLiteral("\n  ")) + QStringLiteral("\n stderr: ")
                          + QString::fromUtf8(child.readAllStandardError()).right(1500);
    QVERIFY2(ended, qPrintable(QStringLiteral("the game hung; it had reported:\n  ") + shown));

    QStringList boxes;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("BOX\t")))
            boxes << line.mid(4);
    }
    QVERIFY2(boxes.size() == c.boxes.size(), qPrintable(shown));
    for (int i = 0; i < boxes.size(); ++i)
        QVERIFY2(QRegularExpression(c.boxes[i]).match(boxes[i]).hasMatch(), qPrintable(shown));
    if (!c.lineWanted.isEmpty()) {
        const QRegularExpression wanted(c.lineWanted);
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return wanted.match(l).hasMatch(); }),
                 qPrintable(shown));
    }
    QCOMPARE(child.exitCode(), c.started ? 0 : 1);
    QCOMPARE(snapshot(play), before);
    // No extraction folder is left behind, the abandoned ones included; and no message names
    // the path through /proc that stands for a folder.
    QVERIFY2(folderEntries(tempBytes).empty(), qPrintable(shown));
    QVERIFY2(!shown.contains(QLatin1String("/proc/self/fd")), qPrintable(shown));
}

void TestHostile::staleExtractionFoldersRemoved()
{
    // A folder that a game of ours left goes, whatever the length of its number: ours, mode
    // 0700, its lock free and holding member files only. A living process's, names that only
    // look like ours, a link, and a folder that holds anything else, has another mode or whose
    // lock is held stay; and in a folder that others may write without the sticky bit nothing
    // goes. The temporary folder's own name is not UTF-8, as TMPDIR may be.
    QTemporaryDir outer;
    QVERIFY2(outer.isValid(), qPrintable(outer.errorString()));
    const QByteArray tempBytes = QFile::encodeName(outer.path()) + "/tmp\xe9";
    // The byte names are beyond QDir; rm takes them as they are.
    const auto removeOuter = qScopeGuard([&] { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), outer.path()}); });
    QVERIFY(::mkdir(tempBytes.constData(), 0700) == 0);
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    QVERIFY(gone.waitForFinished());
    const auto deadNamed = [deadPid](const char *suffix) { return QStringLiteral("velmira-%1-%2").arg(deadPid).arg(QLatin1String(suffix)); };
    // pid_max is at most 4194304, and a process number is below it: seven digits, never alive.
    const QStringList dead{deadNamed("AbC123"), QStringLiteral("velmira-4194304-AbC123"), deadNamed("Empty1")};
    const QString living = QStringLiteral("velmira-%1-AbC123").arg(::getppid());
    // Names that only look like ours.
    const QStringList others{QStringLiteral("velmira-XyZ789"), QStringLiteral("velmira-%1-AbC12").arg(deadPid),
                             QStringLiteral("velmira-%1x-AbC123").arg(deadPid),
                             QStringLiteral("velmira-%1-AbC123x").arg(deadPid),
                             QStringLiteral("velmira-+%1-AbC123").arg(deadPid),
                             QStringLiteral("velmira-%1-AbC_23").arg(deadPid),
                             QStringLiteral("velmira-04194304-AbC123"),
                             QStringLiteral("velmira-4194304000-AbC123"),
                             QStringLiteral("Velmira-4194304-AbC123")};
    const auto place = [&](const QString &name) { return tempBytes + '/' + QFile::encodeName(name); };
    const auto file = [](const QByteArray &path) { return ::close(::open(path.constData(), O_WRONLY | O_CREAT, 0600)) == 0; };
    for (const QString &name : dead + others + QStringList{living}) {
        QVERIFY(::mkdir(place(name).constData(), 0700) == 0);
        if (!name.endsWith(QLatin1String("Empty1")))
            QVERIFY(file(place(name) + "/1.jpg") && file(place(name) + "/klikk.wav"));
    }
    // Of a dead process, but not a game's alone.
    QTemporaryDir target;
    QVERIFY2(target.isValid(), qPrintable(target.errorString()));
    QVERIFY(file(QFile::encodeName(target.filePath(QStringLiteral("kept")))));
    const QString subfolder = deadNamed("Sub123"), otherFile = deadNamed("Other1"), innerLink = deadNamed("InLink"),
                  openMode = deadNamed("Mode75"), locked = deadNamed("Locked"), link = deadNamed("Link12");
    for (const QString &name : {subfolder, otherFile, innerLink, openMode, locked})
        QVERIFY(::mkdir(place(name).constData(), 0700) == 0 && file(place(name) + "/1.jpg"));
    QVERIFY(::mkdir(place(subfolder) + "/sub", 0700) == 0);
    QVERIFY(file(place(otherFile) + "/notes.txt"));
    QVERIFY(::symlink(QFile::encodeName(target.filePath(QStringLiteral("kept"))).constData(),
                      (place(innerLink) + "/2.jpg").constData()) == 0);
    QVERIFY(::chmod(place(openMode).constData(), 0755) == 0);
    // A game whose number came round again holds this one.
    const int holder = ::open(place(locked).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0);
    const auto closeHolder = qScopeGuard([holder] { ::close(holder); });
    QVERIFY(::symlink(QFile::encodeName(target.path()).constData(), place(link).constData()) == 0);

    const auto left = [&] {
        QStringList names;
        for (const QByteArray &name : folderEntries(tempBytes))
            names << QFile::decodeName(name);
        names.sort();
        return names;
    };
    QStringList all = dead + others + QStringList{living, subfolder, otherFile, innerLink, openMode, locked, link};
    all.sort();
    QVERIFY(::chmod(tempBytes.constData(), 0777) == 0);
    removeStaleMemberDirectories(tempBytes);
    QCOMPARE(left(), all);
    QVERIFY(::chmod(tempBytes.constData(), 0700) == 0);
    removeStaleMemberDirectories(tempBytes);
    for (const QString &name : dead)
        all.removeOne(name);
    QCOMPARE(left(), all);
    QVERIFY(QFile::exists(target.filePath(QStringLiteral("kept"))));
}

void TestHostile::indexRecordsPastTheTwentiethIgnored()
{
    // A 21st record of a member's name must not win the lookup.
    QCOMPARE(members.size(), 20);
    PlayFolder folder;
    PackMembers longer = members;
    longer.append(qMakePair(QByteArray("1.jpg"), QByteArray("the 21st record")));
    writePack(QDir::currentPath(), longer);
    openPack();
    QCOMPARE(resCount, 20);
    const QString path = Unpack(QStringLiteral("1.jpg"));
    QFile member(path);
    QVERIFY(member.open(QIODevice::ReadOnly));
    QCOMPARE(member.readAll(), members[0].second);
    closePack();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(QString::fromLocal8Bit(argv[2]));
    TestHostile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile.moc"
