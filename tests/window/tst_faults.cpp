// tst_faults.cpp: faults of the file system: a read-only play folder, unreadable and
// write-protected files, a full disk during a save and during an extraction, and a process
// killed during a save. Runs as an ordinary user (it drops root), since root ignores modes.
#include "support.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "pack/pack.h"
#include "platform/files/ioerror.h"
#include "platform/files/regularfile.h"
#include "platform/files/safesave.h"
#include "store/results.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <thread>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray defaults = quietSettings(1);
const QByteArray storedResult = QByteArray("Mentett").leftJustified(30, ' ') + QByteArray("0:00:09").leftJustified(15, ' ')
                                + QByteArray("31").leftJustified(15, ' ') + QByteArray("Nagyon K\xF6nny\xFB").leftJustified(15, ' ');
PackMembers pack;
// A copy of this program that the ordinary user may run, wherever the build lies.
QString childProgram;
QString userFolder; // the ordinary user's, which holds childProgram

void setMode(const QString &path, mode_t mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Files larger than the limit cannot be written: a full disk, for this process only.
void limitFileSize(rlim_t bytes)
{
    rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The child's work in killedDuringSave: save two contents in turn, for ever.
[[noreturn]] void saveForever(const QString &path)
{
    const QByteArray a(15000, 'a'), b(7500, 'b');
    for (unsigned i = 0;; ++i)
        writeFileAtomically(path, i % 2 ? a : b);
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase() { removeOrdinaryUserFolder(userFolder); }
    void readOnlyFolderWithoutSettings();
    void readOnlyFolderWithFiles();
    void unreadableSettingsAreNotRecreated();
    void unreadableResultsAreKept();
    void fullDiskDuringSave();
    void fullDiskDuringExtraction();
    void killedDuringSave();
    void fifoInAReadOnlyFolderIsNotWaitedOn();
};

void TestFaults::initTestCase()
{
    pack = generatedMembers();
    QString error;
    userFolder = continueAsOrdinaryUser(error, QStringLiteral("saver"));
    QVERIFY2(!userFolder.isEmpty(), qPrintable(error));
    QVERIFY(::geteuid() != 0);
    childProgram = userFolder + QStringLiteral("/saver");
    ::signal(SIGXFSZ, SIG_IGN); // an over-long write fails with EFBIG instead
}

void TestFaults::cleanup()
{
    limitFileSize(RLIM_INFINITY);
}

void TestFaults::readOnlyFolderWithoutSettings()
{
    PlayFolder folder;
    writePack(QDir::currentPath(), pack);
    setMode(QDir::currentPath(), 0555);
    RunningGame game;
    // the settings file cannot be created: reported, start-up ends
    const QString box = answerMessageBox([&] { QVERIFY(!game.start()); });
    QVERIFY(box.contains(QStringLiteral("trv.ini")));
    game.end();
    QVERIFY(!folder.exists("trv.ini") && !folder.exists("eredm.dat"));
    setMode(QDir::currentPath(), 0755);
}

void TestFaults::readOnlyFolderWithFiles()
{
    PlayFolder folder;
    writePack(QDir::currentPath(), pack);
    folder.write("trv.ini", defaults);
    folder.write("eredm.dat", storedResult);
    setMode(QDir::currentPath(), 0555);
    RunningGame game;
    QVERIFY(game.start());
    frmLog->Indt2->trigger(); // extraction does not need the play folder
    QCOMPARE(GameState.discCount, quint8(5));
    frmLog->Zld1->trigger();
    deleteResult(1);
    // The files may be written though the folder takes no new ones: rewritten in place, the
    // emptied table as an empty file.
    frmLog->Kilps1->trigger();
    game.end();
    QCOMPARE(folder.read("trv.ini"), QByteArray(defaults).replace("clGray", "clGreen"));
    QCOMPARE(folder.read("eredm.dat"), QByteArray());
    setMode(QDir::currentPath(), 0755);
}

void TestFaults::unreadableSettingsAreNotRecreated()
{
    PlayFolder folder;
    writePack(QDir::currentPath(), pack);
    folder.write("trv.ini", defaults);
    setMode(folder.path("trv.ini"), 0000);
    RunningGame game;
    const QString box = answerMessageBox([&] { QVERIFY(!game.start()); });
    QVERIFY(box.contains(QStringLiteral("trv.ini")));
    game.end();
    setMode(folder.path("trv.ini"), 0644);
    QCOMPARE(folder.read("trv.ini"), defaults);
}

void TestFaults::unreadableResultsAreKept()
{
    PlayFolder folder;
    writePack(QDir::currentPath(), pack);
    folder.write("trv.ini", defaults);
    folder.write("eredm.dat", storedResult);
    setMode(folder.path("eredm.dat"), 0200);
    RunningGame game;
    const QString box = answerMessageBox([&] { QVERIFY(game.start()); });
    QVERIFY(!box.isNull());
    QCOMPARE(resultCount, 0);
    game.end();
    setMode(folder.path("eredm.dat"), 0644);
    QCOMPARE(folder.read("eredm.dat"), storedResult);
}

void TestFaults::fullDiskDuringSave()
{
    PlayFolder folder;
    writePack(QDir::currentPath(), pack);
    folder.write("trv.ini", defaults);
    folder.write("eredm.dat", storedResult);
    RunningGame game;
    QVERIFY(game.start());
    frmLog->Srga1->trigger();
    results[resultCount] = results[0];
    ++resultCount;
    limitFileSize(40);
    const QString box = answerMessageBox([&] { frmLog->Kilps1->trigger(); });
    QVERIFY(!box.isNull());
    QCOMPARE(folder.read("trv.ini"), defaults);
    QCOMPARE(folder.read("eredm.dat"), storedResult);
    QCOMPARE(QDir(QDir::currentPath()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
             QStringList()); // no temporary file left behind
    limitFileSize(RLIM_INFINITY);
    game.end();
    QVERIFY(folder.read("trv.ini").contains("bg_color=clYellow"));
    QCOMPARE(folder.read("eredm.dat"), storedResult + storedResult);
}

void TestFaults::fullDiskDuringExtraction()
{
    PlayFolder folder;
    writePack(QDir::currentPath(), pack);
    folder.write("trv.ini", defaults);
    RunningGame game;
    QVERIFY(game.start());
    limitFileSize(100);
    const QString box = answerMessageBox([&] { frmLog->Indt2->trigger(); });
    QVERIFY(!box.isNull());
    limitFileSize(RLIM_INFINITY);
    // The game goes on: the next new game works.
    frmLog->Indt2->trigger();
    QCOMPARE(frmLog->darab(frmLog->centerSlots[0]), 5);
}

void TestFaults::killedDuringSave()
{
    // Killed at varied moments, a save leaves the old complete file or the new one. It saves
    // through a link, as a player's eredm.dat may be one: its temporaries lie beside the target.
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("eredm.dat"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("store")));
    QVERIFY(QFile::link(QStringLiteral("store/results"), path));
    writeFileAtomically(path, QByteArray(7500, 'b'));
    for (int round = 0; round < 40; ++round) {
        QProcess child;
        child.start(childProgram, {QStringLiteral("--save-forever"), path});
        QVERIFY(child.waitForStarted());
        QTest::qWait(QRandomGenerator::global()->bounded(1, 30));
        child.kill();
        child.waitForFinished();
        const QByteArray content = readWholeFile(path);
        QVERIFY2(content == QByteArray(15000, 'a') || content == QByteArray(7500, 'b'),
                 qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(content.size())));
    }
    // What the killed saves left, the next start's sweep finds and removes.
    removeStaleTemporariesOf(path);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("store"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("results")});
}

void TestFaults::fifoInAReadOnlyFolderIsNotWaitedOn()
{
    // No new file may be made there, so the save would rewrite in place; a FIFO has no reader.
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("eredm.dat"));
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0666) == 0);
    setMode(dir.path(), 0555);
    auto result = std::make_shared<std::promise<QString>>();
    std::future<QString> said = result->get_future();
    // On a thread of its own, so that a save that waits for ever fails the test, not hangs it.
    std::thread([path, result] {
        try {
            writeFileAtomically(path, QByteArray(60, 'r'));
            result->set_value(QString());
        } catch (const IoError &error) {
            result->set_value(QString::fromStdString(error.what()));
        }
    }).detach();
    const bool answered = said.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    setMode(dir.path(), 0755);
    QVERIFY2(answered, "the save waits on the FIFO");
    const QString message = said.get();
    QVERIFY2(message.contains(QStringLiteral("nem szabályos fájl")), qPrintable(message));
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--save-forever") == 0)
        saveForever(QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    TestFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
