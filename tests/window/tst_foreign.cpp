// tst_foreign.cpp: the start-up's clean-up of extraction folders that killed runs left, in
// temporary folders of every kind: its own removed, coloured disc pictures included, and nothing
// at all where another user or group may rename the folder's entries.
#include "app/frmlog.h"
#include "pack/pack.h"
#include "platform/files/folder.h"
#include "support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestForeign : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void killedRunsFolderGoesWithItsPictures_data();
    void killedRunsFolderGoesWithItsPictures();
    void nothingGoesWhereOthersMayRename_data();
    void nothingGoesWhereOthersMayRename();

private:
    // A folder as a killed run of the game leaves it, named after a process that is gone, in
    // the temporary folder; it holds the given member files.
    QByteArray plantKilledRun(const QStringList &members);
    // The extraction folders in the temporary folder (the play folder lies there too).
    std::vector<QByteArray> extractionFolders() const;
    QTemporaryDir outer_;
    QByteArray temp_;
    QByteArray savedTemp_;
};

void TestForeign::init()
{
    temp_ = QFile::encodeName(outer_.filePath(QStringLiteral("tmp")));
    QVERIFY(::mkdir(temp_.constData(), 0700) == 0);
    ::chmod(QFile::encodeName(outer_.path()).constData(), 0755);
    savedTemp_ = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp_);
}

void TestForeign::cleanup()
{
    qputenv("TMPDIR", savedTemp_);
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QFile::decodeName(temp_)});
}

QByteArray TestForeign::plantKilledRun(const QStringList &members)
{
    QProcess gone;
    gone.start(QStringLiteral("true"));
    gone.waitForStarted();
    const qint64 pid = gone.processId();
    gone.waitForFinished();
    const QByteArray folder = temp_ + "/velmira-" + QByteArray::number(pid) + "-AbC123";
    if (::mkdir(folder.constData(), 0700) != 0)
        return {};
    for (const QString &member : members)
        ::close(::open((folder + '/' + member.toLatin1()).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    return folder;
}

std::vector<QByteArray> TestForeign::extractionFolders() const
{
    std::vector<QByteArray> found;
    for (const QByteArray &name : folderEntries(temp_)) {
        if (name.startsWith("velmira-") && name.size() > 8 && name[8] >= '1' && name[8] <= '9')
            found.push_back(name);
    }
    return found;
}

void TestForeign::killedRunsFolderGoesWithItsPictures_data()
{
    QTest::addColumn<QByteArray>("colours");
    QTest::addColumn<QStringList>("left");
    // The run was killed while it extracted a picture, or a sound.
    QTest::newRow("plain discs") << QByteArray("off") << QStringList{QStringLiteral("3.jpg")};
    QTest::newRow("coloured discs") << QByteArray("on") << QStringList{QStringLiteral("1_c.jpg"), QStringLiteral("9_c.jpg")};
    QTest::newRow("a sound") << QByteArray("on") << QStringList{QStringLiteral("korong.wav")};
}

void TestForeign::killedRunsFolderGoesWithItsPictures()
{
    QFETCH(QByteArray, colours);
    QFETCH(QStringList, left);
    PlayFolder folder;
    folder.write(QStringLiteral("trv.ini"), settingsFile({{"sound", "off"}, {"disk_color", colours}, {"game_difficulty", "1"}}));
    const QByteArray killed = plantKilledRun(left);
    QVERIFY(!killed.isEmpty());
    RunningGame game;
    QVERIFY(game.start());
    QVERIFY2(::access(killed.constData(), F_OK) != 0, "the killed run's folder is left");
    // The game's own folder holds nothing between extractions, and goes at the end.
    QCOMPARE(folderEntries(QFile::encodeName(memberDirectory())), std::vector<QByteArray>{});
    game.end();
    QCOMPARE(extractionFolders(), std::vector<QByteArray>{});
}

void TestForeign::nothingGoesWhereOthersMayRename_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<bool>("swept");
    const uint me = ::geteuid();
    QTest::newRow("private") << 0700 << me << true;
    QTest::newRow("world-writable, sticky") << 01777 << me << true;
    QTest::newRow("group-writable, sticky") << 01770 << me << true;
    QTest::newRow("group-writable") << 0775 << me << false;
    QTest::newRow("group-writable, others shut out") << 0770 << me << false;
    QTest::newRow("world-writable") << 0777 << me << false;
    QTest::newRow("others-writable") << 0757 << me << false;
    if (me == 0) {
        // Its owner may rename anything in it, sticky bit or not.
        QTest::newRow("another user's") << 0755 << 65534u << false;
        QTest::newRow("another user's, sticky") << 01777 << 65534u << false;
    }
}

void TestForeign::nothingGoesWhereOthersMayRename()
{
    QFETCH(int, mode);
    QFETCH(uint, owner);
    QFETCH(bool, swept);
    PlayFolder folder;
    folder.write(QStringLiteral("trv.ini"), settingsFile({{"sound", "on"}, {"disk_color", "on"}, {"game_difficulty", "1"}}));
    const QByteArray killed = plantKilledRun({QStringLiteral("2_c.jpg"), QStringLiteral("klikk.wav")});
    QVERIFY(!killed.isEmpty());
    QVERIFY(::chown(temp_.constData(), owner, uint(-1)) == 0 || owner == ::geteuid());
    QVERIFY(::chmod(temp_.constData(), mode_t(mode)) == 0);
    RunningGame game;
    QVERIFY(game.start());
    QCOMPARE(::access(killed.constData(), F_OK) != 0, swept);
    if (!swept)
        QCOMPARE(folderEntries(killed).size(), size_t(2));
    // The game plays on there: a new game extracts its pictures, and the folder goes at the end.
    frmLog->Indt2->trigger();
    QVERIFY(boardIsSound());
    game.end();
    QCOMPARE(extractionFolders().size(), size_t(swept ? 0 : 1));
}

QTEST_MAIN(TestForeign)
#include "tst_foreign.moc"
