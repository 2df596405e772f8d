// tst_store.cpp: settings and results on the real windows: loading and applying, the stops and
// failures of start-up, the saves at the end, the completion chain and the results window.
#include "support.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "pack/pack.h"
#include "platform/files/cp1250.h"
#include "platform/ui/picturebox.h"
#include "store/dlgwin.h"
#include "store/frmed.h"
#include "store/frmered.h"
#include "store/results.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

#include <sys/stat.h>

namespace {

// The exact bytes of a new settings file: a header and five keys in fixed order, with CR LF ends.
// The malformed files below are made from it by one change each.
const QByteArray defaults = "[tarvo]\r\nsound=on\r\nbg_color=clGray\r\ndisk_color=off\r\n"
                            "game_difficulty=3\r\nintro_speed=500\r\n";
// Holds carriage returns, while the box shows line feeds; malformedSettingsStop() converts them
// before it compares.
const QString malformedMessage = QStringLiteral("Az ini fájl tartalma hibás!\rKérem törölje le a \"trv.ini\" fájlt !");

// The colours and menu items the five stored names stand for.
struct NamedColour
{
    const char *name;
    QColor colour;
    // The object name by which the menu action is found in the main window.
    const char *item;
};
// The dark variants are meant: clGray is half intensity and clGreen is (0, 128, 0), not full
// green.
const NamedColour namedColours[] = {
    {"clGray", QColor(128, 128, 128), "Szrke1"}, {"clWhite", QColor(255, 255, 255), "Fehr1"},
    {"clAqua", QColor(0, 255, 255), "Kk1"},      {"clYellow", QColor(255, 255, 0), "Srga1"},
    {"clGreen", QColor(0, 128, 0), "Zld1"},
};

// Values are passed on unchecked and in the file's key order, so the same helper builds both odd
// input and the normalised file expected after a save.
QByteArray settings(const QByteArray &sound, const QByteArray &colour, const QByteArray &disc,
                    const QByteArray &difficulty, const QByteArray &speed)
{
    return settingsFile({{"sound", sound}, {"bg_color", colour}, {"disk_color", disc}, {"game_difficulty", difficulty},
                         {"intro_speed", speed}});
}

// One record is 30 + 15 + 15 + 15 = 75 bytes without separators. Fields are filled with spaces and
// cut when too long: "0:01:00" gets eight spaces. The text is taken as raw bytes, so letters
// beyond ASCII are written as CP1250 escapes where the encoding matters.
QByteArray record(const QByteArray &name, const QByteArray &time, const QByteArray &moves, const QByteArray &level)
{
    auto pad = [](QByteArray b, int n) { return b.leftJustified(n, ' ', true); };
    return pad(name, 30) + pad(time, 15) + pad(moves, 15) + pad(level, 15);
}

// Tells a replaced file from an untouched one when the content is the same. A file that cannot be
// examined gives 0.
ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// The tests look into the program's globals (GameState, results, resultCount and the window
// pointers), which reflect the game started last. What must survive is checked in the files after
// end().
class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void missingSettingsAreCreatedWithDefaults();
    void malformedSettingsStop_data();
    void malformedSettingsStop();
    void oddValuesApply_data();
    void oddValuesApply();
    void settingNotANumberEndsStartUpUntouched();
    void settingsBeyondTheBoundStop();
    void exitWritesTwiceCloseBoxOnce();
    void emptyTableLeavesNoFile();
    void completionChainEntersTheResult();
    void answeringNoEntersNothing();
    void resultsWindowDeletes();
    void damagedResultsFileIsKept_data();
    void damagedResultsFileIsKept();
    void fullTableRefusesTheNewResult();
    void writeProtectedFilesAreNotReplaced();
    void newFilesTakeTheUmask();
    void resultKeepsTheLevelPlayed();
    void nameEntryTakesOnlyWhatTheFileHolds_data();
    void nameEntryTakesOnlyWhatTheFileHolds();
};

void TestStore::missingSettingsAreCreatedWithDefaults()
{
    PlayFolder folder;
    RunningGame game;
    QVERIFY(game.start());
    QCOMPARE(folder.read("trv.ini"), defaults); // written at once: a crash leaves no empty file
    // QCOMPARE needs the same type on both sides, hence the quint8 around the expected values.
    QCOMPARE(GameState.soundOn, quint8(1));
    QCOMPARE(GameState.bgColor, QStringLiteral("clGray"));
    QCOMPARE(GameState.difficulty, quint8(3));
    QCOMPARE(GameState.introSpeed, 500);
    QCOMPARE(GameState.colorDiscs, quint8(0));
    game.end();
    QCOMPARE(folder.read("trv.ini"), defaults);
}

// Keys and header are matched exactly: case, spacing, order, line ends and the number of lines all
// count, although the values are valid in these rows.
void TestStore::malformedSettingsStop_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("key in other case") << QByteArray(defaults).replace("sound=", "Sound=");
    QTest::newRow("space before =") << QByteArray(defaults).replace("sound=", "sound =");
    QTest::newRow("line without =") << QByteArray(defaults).replace("sound=on", "sound");
    QTest::newRow("header in capitals") << QByteArray(defaults).replace("[tarvo]", "[TARVO]");
    QTest::newRow("empty first line") << "\r\n" + defaults;
    // Header and five keys make six lines; without the last key there are five.
    QTest::newRow("five lines") << QByteArray(defaults).replace("intro_speed=500\r\n", "");
    QTest::newRow("bare LF") << QByteArray(defaults).replace("\r\n", "\n");
    // All keys are there with valid values; only sound and bg_color have changed places.
    QTest::newRow("keys out of order")
        << QByteArray("[tarvo]\r\nbg_color=clGray\r\nsound=on\r\ndisk_color=off\r\ngame_difficulty=3\r\nintro_speed=500\r\n");
}

void TestStore::malformedSettingsStop()
{
    QFETCH(QByteArray, content);
    PlayFolder folder;
    folder.write("trv.ini", content);
    // A well-formed record, so that a table saved or dropped by the stop would show as a change in
    // this file.
    const QByteArray results = record("Régi", "0:01:00", "31", "Nagyon K\xF6nny\xFB");
    folder.write("eredm.dat", results);
    RunningGame game;
    const QString box = answerMessageBox([&] { QVERIFY(!game.start()); });
    QCOMPARE(box, QString(malformedMessage).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    game.end();
    QCOMPARE(folder.read("trv.ini"), content);
    QCOMPARE(folder.read("eredm.dat"), results);
}

// Each row gives the file's content, the state the game must take from it, and the normalised file
// the teardown must write back.
void TestStore::oddValuesApply_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("sound");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("difficulty");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QByteArray>("saved");
    // The comparison with "on" is case-sensitive. The megabyte row below shows that an unknown
    // colour alone leaves difficulty and speed in force; here, with difficulty 7, both are
    // expected as 0.
    QTest::newRow("ON is off, clBlue is no colour")
        << settings("ON", "clBlue", "off", "7", "250") << 0 << QString() << 0 << 0
        << settings("off", "", "off", "0", "0");
    // Numbers may have leading spaces, so " 4" is 4, while "on " is not "on". A trailing space
    // after a number is an error, see settingNotANumberEndsStartUpUntouched().
    QTest::newRow("on with a space is off")
        << settings("on ", "clYellow", "on", " 4", "1200") << 0 << QStringLiteral("clYellow") << 4 << 1200
        << settings("off", "clYellow", "on", "4", "1200");
    // Both "$" and "0x" introduce hexadecimal digits. The values come back in decimal, and a disc
    // setting other than "on" comes back as "off".
    QTest::newRow("hex forms")
        << settings("on", "clWhite", "x", "$4", "0x1") << 1 << QStringLiteral("clWhite") << 4 << 1
        << settings("on", "clWhite", "off", "4", "1");
    // A capital X works as well. The extra line is read past and is not written back.
    QTest::newRow("seventh line ignored")
        << settings("on", "clGreen", "off", "0X5", "200") + "extra=1\r\n" << 1 << QStringLiteral("clGreen") << 5
        << 200 << settings("on", "clGreen", "off", "5", "200");
    // Lines have no length limit, and only six are read.
    QTest::newRow("long values")
        << settings(QByteArray(5000, 'o'), "clAqua", "on", QByteArray(9000, ' ') + "2", "700") << 0
        << QStringLiteral("clAqua") << 2 << 700 << settings("off", "clAqua", "on", "2", "700");
    // The value begins with a valid name, but the whole of it is compared, so it counts as no
    // colour. One megabyte stays below the size at which settingsBeyondTheBoundStop() expects a
    // stop.
    QTest::newRow("a value of a megabyte")
        << settings("on", "clGray" + QByteArray(1 << 20, 'x'), "off", "1", "900") << 1 << QString() << 1 << 900
        << settings("on", "", "off", "1", "900");
    // 20 MB is more than the bound on the six lines that are read, yet the file is accepted: what
    // follows them does not count.
    QTest::newRow("a seventh line of 20 MB")
        << settings("on", "clGray", "off", "3", "1") + QByteArray(20 << 20, 'z') << 1 << QStringLiteral("clGray") << 3
        << 1 << settings("on", "clGray", "off", "3", "1");
}

void TestStore::oddValuesApply()
{
    QFETCH(QByteArray, content);
    QFETCH(int, sound);
    QFETCH(QString, colour);
    QFETCH(int, difficulty);
    QFETCH(int, speed);
    QFETCH(QByteArray, saved);
    PlayFolder folder;
    folder.write("trv.ini", content);
    RunningGame game;
    QVERIFY(game.start());
    QCOMPARE(int(GameState.soundOn), sound);
    QCOMPARE(GameState.bgColor, colour);
    QCOMPARE(int(GameState.difficulty), difficulty);
    QCOMPARE(GameState.introSpeed, speed);
    // An unknown colour is expected as an empty string, which matches no name, so these checks are
    // skipped for it.
    for (const NamedColour &c : namedColours) {
        if (colour == QLatin1String(c.name)) {
            QCOMPARE(frmLog->pnlCenter->palette().color(QPalette::Window), c.colour);
            QVERIFY(frmLog->findChild<QAction *>(QLatin1String(c.item))->isChecked());
        }
    }
    if (difficulty == 0) {
        // No level applied: the menu keeps its defined tick; the game has no discs.
        QVERIFY(frmLog->Kzpes1->isChecked());
        QVERIFY(frmLog->N31->isChecked());
        QVERIFY(frmLog->Szrke1->isChecked());
        // The number fits the least moves for n discs, 2^n - 1: 31 for five discs and 0 for none.
        // The text has a single backslash.
        QCOMPARE(frmLog->lblOsszlep->text(), QStringLiteral(" \\ 0"));
    }
    game.end();
    QCOMPARE(folder.read("trv.ini"), saved);
}

void TestStore::settingNotANumberEndsStartUpUntouched()
{
    // Text, nothing at all, a trailing space and a megabyte of letters. Folder and game are made
    // anew in each pass, so no pass sees the files of another.
    for (const QByteArray &bad : {QByteArray("abc"), QByteArray(""), QByteArray("4 "), QByteArray(1 << 20, 'a')}) {
        PlayFolder folder;
        const QByteArray content = settings("on", "clGray", "off", bad, "500");
        folder.write("trv.ini", content);
        folder.write("eredm.dat", record("a", "0:00:01", "31", "K\xF6zepes"));
        RunningGame game;
        const QString box = answerMessageBox([&] { QVERIFY(!game.start()); });
        QVERIFY(!box.isNull());
        QVERIFY(box.size() < 500); // a long line is quoted by its start
        game.end();
        QCOMPARE(folder.read("trv.ini"), content);
        QCOMPARE(folder.read("eredm.dat"), record("a", "0:00:01", "31", "K\xF6zepes"));
    }
}

void TestStore::settingsBeyondTheBoundStop()
{
    // Six lines of more than 16 MB together: a message of its own, and the file stays.
    PlayFolder folder;
    // 16 << 20 is 16777216 bytes for the colour alone, so the rest of the six lines takes the
    // total over the bound.
    const QByteArray content = settings("on", QByteArray(16 << 20, 'x'), "off", "3", "500");
    folder.write("trv.ini", content);
    RunningGame game;
    const QString box = answerMessageBox([&] { QVERIFY(!game.start()); });
    // "hibás" is a word of the malformed-file message, so its absence proves that this is a
    // different one.
    QVERIFY2(box.contains(QStringLiteral("túl nagy")) && !box.contains(QStringLiteral("hibás")), qPrintable(box));
    game.end();
    QCOMPARE(folder.read("trv.ini"), content);
}

void TestStore::exitWritesTwiceCloseBoxOnce()
{
    // Every save replaces the file, so each one gives it a new inode.
    PlayFolder folder;
    folder.write("trv.ini", defaults);
    folder.write("eredm.dat", record("a", "0:00:01", "31", "K\xF6zepes"));
    RunningGame game;
    QVERIFY(game.start());
    // Only neighbouring states are compared, since the file system may give a freed inode number
    // out again after a further save.
    ino_t before = inodeOf(folder.path("trv.ini"));
    // The exit command saves at once, and the teardown in end() saves a second time.
    frmLog->Kilps1->trigger();
    const ino_t afterExit = inodeOf(folder.path("trv.ini"));
    QVERIFY(afterExit != before);
    game.end();
    QVERIFY(inodeOf(folder.path("trv.ini")) != afterExit);
    QCOMPARE(folder.read("trv.ini"), defaults);
    QCOMPARE(folder.read("eredm.dat"), record("a", "0:00:01", "31", "K\xF6zepes"));

    // The same object starts a second game in the same folder; frmLog has to be read afresh, as
    // here, and not kept from the first run.
    QVERIFY(game.start());
    before = inodeOf(folder.path("trv.ini"));
    frmLog->close();
    // Closing the window writes nothing by itself; the one save comes with the teardown.
    QCOMPARE(inodeOf(folder.path("trv.ini")), before);
    game.end();
    QVERIFY(inodeOf(folder.path("trv.ini")) != before);
}

void TestStore::emptyTableLeavesNoFile()
{
    PlayFolder folder;
    folder.write("trv.ini", defaults);
    folder.write("eredm.dat", record("a", "0:00:01", "31", "K\xF6zepes"));
    RunningGame game;
    QVERIFY(game.start());
    QCOMPARE(resultCount, 1);
    // Records are numbered from 1 here, while the results array starts at 0.
    deleteResult(1);
    game.end();
    // A table without records removes the file instead of leaving one of zero length.
    QVERIFY(!folder.exists("eredm.dat"));
}

void TestStore::completionChainEntersTheResult()
{
    PlayFolder folder;
    folder.write("trv.ini", settings("off", "clGray", "off", "1", "500"));
    const QByteArray older = record("Első", "0:05:00", "40", "Nagyon K\xF6nny\xFB");
    folder.write("eredm.dat", older);
    RunningGame game;
    QVERIFY(game.start());
    nameEntry()->Edit1->setText(QStringLiteral("Előző")); // the name entered last is offered again

    // Filled by the steps while the dialogs are open and compared after the chain, because a
    // failed check inside a step returns from that lambda only.
    QString dialogTime, offeredName, entered, confirmTitle;
    int rows = 0;
    QStringList lastRow;
    ModalScript script;
    // The steps follow the chain in order: the time, the question, the name, the table. Each one
    // closes its window by a key, which lets the blocked game go on to the next.
    script.then(dialogNamed("DlgWin", [&](QWidget *) {
              dialogTime = DlgWin->endtime->text();
              QTest::keyClick(DlgWin, Qt::Key_Return);
          }))
        .then({[](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
               [&](QWidget *w) {
                   auto *box = static_cast<QMessageBox *>(w);
                   confirmTitle = box->windowTitle();
                   // Return enters the result and Escape declines it; answeringNoEntersNothing()
                   // relies on the second.
                   QCOMPARE(box->defaultButton()->text(), QStringLiteral("&Yes"));
                   QCOMPARE(box->escapeButton()->property("text").toString(), QStringLiteral("&No"));
                   QTest::keyClick(box, Qt::Key_Return);
               }})
        .then(dialogNamed("frmED", [&](QWidget *) {
            offeredName = frmED->Edit1->text();
            frmED->Edit1->selectAll();
            typeText(frmED->Edit1, QStringLiteral("Árvíztűrő Tükörfúrógép Kft. és társai ☺")); // 38 chars, one not storable
            entered = frmED->Edit1->text();
            QTest::keyClick(frmED->Edit1, Qt::Key_Return);
        }))
        .then(dialogNamed("frmEred", [&](QWidget *) {
            // The grid ends with a blank row, so the newest record is at rows - 2: row 1 when
            // there are three.
            rows = frmEred->grid->rowCount();
            for (int c = 0; c < 4; ++c)
                lastRow << frmEred->grid->item(rows - 2, c)->text();
            QTest::keyClick(frmEred->grid, Qt::Key_Escape);
        }));
    script.start();
    // The dialogs open during this call, so the script has to be running already. An empty string
    // means that the game was played without a complaint.
    QCOMPARE(playWholeGame(5, 1, PlayBy::mouse), QString());
    QVERIFY(script.done());
    QCOMPARE(confirmTitle, QStringLiteral("Confirm"));
    QCOMPARE(offeredName, QStringLiteral("Előző"));
    QCOMPARE(rows, 3); // two records and the blank row
    // The cut falls right behind "és": 9 + 1 + 12 + 1 + 4 + 1 + 2 = 30 characters. The last
    // character, which cannot be stored, is thus beyond the limit as well.
    const QString typed = QStringLiteral("Árvíztűrő Tükörfúrógép Kft. és társai").left(30);
    QCOMPARE(entered, typed); // a 31st character cannot be typed
    QCOMPARE(lastRow.value(0), typed);
    // The cells show the fields with their filling spaces, hence the trimming.
    QCOMPARE(lastRow.value(1).trimmed(), dialogTime);
    QCOMPARE(lastRow.value(2).trimmed(), QStringLiteral("31"));
    QCOMPARE(lastRow.value(3).trimmed(), QStringLiteral("Nagyon Könnyű"));
    // The dialogs are hidden when they close, not destroyed, so their pointers can still be used
    // here.
    QVERIFY(!DlgWin->isVisible() && !frmED->isVisible() && !frmEred->isVisible());
    game.end();
    const QByteArray file = folder.read("eredm.dat");
    // Two records of 75 bytes: the older one comes first and unchanged, the new one is appended.
    QCOMPARE(file.size(), 150);
    QCOMPARE(file.left(75), older);
    // In CP1250 each of the 30 characters takes one byte, so the name fills its field exactly and
    // the time starts at 75 + 30 = 105.
    QCOMPARE(file.mid(75, 30), QByteArray("\xC1rv\xEDzt\xFBr\xF5 T\xFCk\xF6rf\xFAr\xF3g\xE9p Kft. \xE9s"));
    QCOMPARE(file.mid(105, 15), dialogTime.toLatin1().leftJustified(15, ' '));
}

void TestStore::answeringNoEntersNothing()
{
    PlayFolder folder;
    folder.write("trv.ini", settings("off", "clGray", "off", "1", "500"));
    RunningGame game;
    QVERIFY(game.start());
    bool anotherWindow = false;
    ModalScript script;
    // The button is used here, where completionChainEntersTheResult() presses Return.
    script.then(dialogNamed("DlgWin", [](QWidget *) { DlgWin->OKBtn->click(); }))
        .then({[](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
               [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }})
        .then({[](QWidget *) { return true; }, [&](QWidget *w) {
                   // This step takes any window and closes it, so an unexpected dialog is noted
                   // and does not block the game.
                   anotherWindow = true;
                   w->close();
               }});
    script.start(3000);
    QCOMPARE(playWholeGame(5, 1, PlayBy::mouse), QString()); // the whole chain runs, modal, inside the last drop
    // The third step has to stay unused, so the flag is checked here and not script.done().
    QVERIFY(!anotherWindow);
    QCOMPARE(resultCount, 0);
    game.end();
    QVERIFY(!folder.exists("eredm.dat"));
}

void TestStore::resultsWindowDeletes()
{
    PlayFolder folder;
    folder.write("trv.ini", defaults);
    QByteArray file;
    for (const char *name : {"a", "b", "c", "d", "e"})
        file += record(name, "0:00:01", "31", "K\xF6zepes");
    folder.write("eredm.dat", file);
    RunningGame game;
    QVERIFY(game.start());

    // Reads the table itself, not the grid: the first letters of the stored names, in order, show
    // which record went.
    auto names = [] {
        QByteArray n;
        for (int i = 0; i < resultCount; ++i)
            n += results[i].playerName[0];
        return n;
    };
    ModalScript script;
    script.then(dialogNamed("frmEred", [&](QWidget *) {
        QTableWidget *grid = frmEred->grid;
        // Five records and the blank row.
        QCOMPARE(grid->rowCount(), 6);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("a").leftJustified(30, QLatin1Char(' ')));
        // Row 2 ("b") by the button.
        grid->setCurrentCell(1, 0);
        // Row 1 counted from 0 is the second record, "b".
        frmEred->BitBtn2->click();
        QCOMPARE(names(), QByteArray("acde"));
        QCOMPARE(grid->rowCount(), 5);
        // A range: only its topmost row's record goes.
        grid->setCurrentCell(1, 0);
        // The range spans rows 1 and 2, now "c" and "d", over all four columns. Only "c" may go,
        // which leaves "ade".
        grid->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 3), true);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(names(), QByteArray("ade"));
        // The blank row: the last record goes; Delete works on the buttons too, with Shift.
        grid->setCurrentCell(grid->rowCount() - 1, 0);
        // The key goes to a button, not to the grid, so the window itself has to handle Delete
        // whichever of its controls has the focus.
        QTest::keyClick(frmEred->BitBtn1, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(names(), QByteArray("ad"));
        // Held down: one deletion per repetition until the table is empty.
        for (int i = 0; i < 4; ++i) {
            // The first event is a plain press and the three after it are marked as repetitions,
            // which keyClick() cannot do. Two records are left, so the last two events meet an
            // empty table and must do nothing.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), i > 0);
            QApplication::sendEvent(frmEred->BitBtn2, &repeat);
        }
        QCOMPARE(resultCount, 0);
        QCOMPARE(grid->rowCount(), 1);
        QTest::keyClick(frmEred->BitBtn2, Qt::Key_Escape);
    }));
    script.start();
    // Opens the window modally: the call returns once the script's Escape has closed it.
    frmLog->Eredmnyek1->trigger();
    QVERIFY(script.done());
    QVERIFY(!frmEred->isVisible());
    game.end();
    QVERIFY(!folder.exists("eredm.dat"));
}

void TestStore::damagedResultsFileIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    // 75 + 7 = 82 bytes, which is no whole number of records.
    QTest::newRow("trailing partial record") << record("a", "0:00:01", "31", "") + QByteArray("partial");
    // One record more than the table holds.
    QByteArray many;
    for (int i = 0; i < 201; ++i)
        many += record(QByteArray::number(i), "0:00:01", "31", "");
    QTest::newRow("201 records") << many;
}

void TestStore::damagedResultsFileIsKept()
{
    QFETCH(QByteArray, content);
    PlayFolder folder;
    folder.write("trv.ini", defaults);
    folder.write("eredm.dat", content);
    RunningGame game;
    // told once; the game goes on
    const QString box = answerMessageBox([&] { QVERIFY(game.start()); });
    QVERIFY(box.contains(QStringLiteral("eredm.dat")));
    // The whole records at the start are still loaded, up to the table's limit, so the player sees
    // results even from a damaged file.
    QVERIFY(resultCount >= 1 && resultCount <= maxResults);
    // The table now differs from the file. Neither the save of the exit command nor that of the
    // teardown may write it, since that would lose the part that was not loaded.
    deleteResult(1);
    frmLog->Kilps1->trigger();
    game.end();
    QCOMPARE(folder.read("eredm.dat"), content);
}

void TestStore::fullTableRefusesTheNewResult()
{
    PlayFolder folder;
    folder.write("trv.ini", settings("off", "clGray", "off", "1", "500"));
    QByteArray full;
    // Fills the table to its last place, so that the next entry is the first one too many.
    for (int i = 0; i < maxResults; ++i)
        full += record(QByteArray::number(i), "0:00:01", "31", "");
    folder.write("eredm.dat", full);
    RunningGame game;
    QVERIFY(game.start());
    QCOMPARE(resultCount, maxResults);
    ModalScript script;
    // The name is still asked for, then the refusal is shown, and the results window opens all the
    // same.
    script.then(dialogNamed("frmED", [](QWidget *) { frmED->BitBtn1->click(); }))
        .then(messageBox(QStringLiteral("OK")))
        .then(dialogNamed("frmEred", [](QWidget *) { frmEred->BitBtn1->click(); }));
    script.start();
    // Opens the name entry directly, without a game played before it, and blocks until the script
    // has closed the last window.
    nameEntry()->exec();
    QVERIFY(script.done());
    // Only the message box leaves its text in the list, not the dialogs. value(0) gives an empty
    // string if no box came, which then fails the check.
    QVERIFY(script.texts.value(0).contains(QStringLiteral("200")));
    QCOMPARE(resultCount, maxResults);
    game.end();
    QCOMPARE(folder.read("eredm.dat"), full);
}

// Replacing a file by renaming another over it needs write permission on the folder, not on the
// file. The read-only mode is therefore respected only if the game looks at it itself.
void TestStore::writeProtectedFilesAreNotReplaced()
{
    PlayFolder folder;
    folder.write("trv.ini", defaults);
    const QByteArray stored = record("a", "0:00:01", "31", "K\xF6zepes");
    folder.write("eredm.dat", stored);
    ::chmod(QFile::encodeName(folder.path("trv.ini")).constData(), 0444);
    ::chmod(QFile::encodeName(folder.path("eredm.dat")).constData(), 0444);
    RunningGame game;
    QVERIFY(game.start());
    // This and the deletion below make settings and table differ from the files, so a save that
    // went through would change both.
    frmLog->Zld1->trigger();
    deleteResult(1);
    // The exit command reports the failure and the program goes on; the close box ends it.
    const QString box = answerMessageBox([&] { frmLog->Kilps1->trigger(); });
    QVERIFY(box.contains(QStringLiteral("trv.ini")));
    QVERIFY(frmLog->isVisible());
    // The teardown tries to save again and must report the failure again, not give up silently.
    const QString atEndBox = answerMessageBox([&] { game.end(); });
    QVERIFY(!atEndBox.isNull());
    QCOMPARE(folder.read("trv.ini"), defaults);
    QCOMPARE(folder.read("eredm.dat"), stored);
}

void TestStore::newFilesTakeTheUmask()
{
    // Every file the game makes gets 0666 less the player's umask, the private extraction folder
    // and its members excepted; and no save leaves the umask changed for the files made after it.
    const mode_t before = ::umask(007);
    // The umask belongs to the whole process, so it has to be put back even when a check returns
    // early.
    const auto restore = qScopeGuard([before] { ::umask(before); });
    // lstat() looks at the entry itself, not at what a link points to. The mask drops the file
    // type bits, and a missing file gives -1, which equals no mode.
    const auto modeOf = [](const QString &path) {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    PlayFolder folder;
    RunningGame game;
    QVERIFY(game.start()); // no trv.ini: one is made with the defaults
    // 0666 less 007 is 0660. A private temporary file moved into place unchanged would show 0600
    // instead.
    QCOMPARE(modeOf(folder.path("trv.ini")), 0660);
    QCOMPARE(modeOf(memberDirectory()), 0700);
    // The extracted file stays until removeMember() takes it away, which leaves time to look at
    // its mode.
    const QString member = Unpack(QStringLiteral("1.jpg"));
    QCOMPARE(modeOf(member), 0600);
    removeMember(member);
    frmLog->Ki1->trigger();
    frmLog->Indt1->trigger();
    QCOMPARE(modeOf(folder.path("dat.txt")), 0660);
    frmLog->Stop1->trigger();
    // A result is put straight into the table, because an empty one would leave no file to
    // examine.
    results[0] = makeResult(QStringLiteral("Umask"), QStringLiteral("0:00:01"), 31, 1);
    resultCount = 1;
    game.end();
    QCOMPARE(modeOf(folder.path("eredm.dat")), 0660);
    QCOMPARE(modeOf(folder.path("trv.ini")), 0660); // replaced, in its own mode
    // The umask can be read only by setting it, so the same value is set again and the old one
    // returned is compared.
    QCOMPARE(::umask(007), mode_t(007));
}

void TestStore::resultKeepsTheLevelPlayed()
{
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    // Slot 0 has the widest disc. Its picture is kept to show that the coloured discs do not
    // appear before the next game.
    const QImage widest = frmLog->centerSlots[0]->picture();
    // Ticked mid-game, another difficulty and the coloured discs wait for the next game.
    frmLog->NEhz1->trigger();
    frmLog->Be2->trigger();
    // Five discs and 31 moves belong to difficulty 1, at which this game began.
    QCOMPARE(GameState.discCount, quint8(5));
    QCOMPARE(frmLog->lblOsszlep->text(), QStringLiteral(" \\ 31"));
    QCOMPARE(frmLog->centerSlots[0]->picture(), widest);
    ModalScript script;
    script.then(dialogNamed("DlgWin", [](QWidget *) { DlgWin->OKBtn->click(); }))
        .then(messageBox(QStringLiteral("&Yes")))
        .then(dialogNamed("frmED", [](QWidget *) {
            frmED->Edit1->setText(QStringLiteral("Szint"));
            frmED->BitBtn1->click();
        }))
        .then(dialogNamed("frmEred", [](QWidget *) { frmEred->BitBtn1->click(); }));
    script.start();
    // Played with five discs although a level with eight is ticked by now.
    QCOMPARE(playWholeGame(5, 3, PlayBy::mouse), QString());
    QVERIFY(script.done());
    QCOMPARE(resultCount, 1);
    // The level the game was played at, not the one ticked since.
    QCOMPARE(QByteArray(results[0].levelName, 15), QByteArray("Nagyon K\xF6nny\xFB").leftJustified(15, ' '));
    // The fields have a fixed width and no terminating zero, so the length is given explicitly.
    QCOMPARE(QByteArray(results[0].moveText, 15).trimmed(), QByteArray("31"));
    // The new game takes over what was ticked: eight discs, and another picture in the widest
    // slot.
    frmLog->Indt2->trigger();
    QCOMPARE(GameState.discCount, quint8(8));
    QVERIFY(frmLog->centerSlots[0]->picture() != widest);
}

// Single keys are filtered one by one, so typing loses just the unsuitable characters. A paste or
// an input method's commit is refused as a whole if one character in it cannot be stored.
void TestStore::nameEntryTakesOnlyWhatTheFileHolds_data()
{
    QTest::addColumn<QString>("typed");    // key by key
    QTest::addColumn<QString>("pasted");   // Ctrl+V, after the typed text
    QTest::addColumn<QString>("composed"); // an input method's commit, after that
    QTest::addColumn<QString>("kept");
    // A null string makes the test skip the step. As an expected value it also equals an empty
    // field.
    const QString none;
    QTest::newRow("typed ñ") << QStringLiteral("Núñez") << none << none << QStringLiteral("Núez");
    QTest::newRow("typed ø") << QStringLiteral("Søren") << none << none << QStringLiteral("Sren");
    // The two Chinese characters are dropped, while the space and the letter after them stay.
    QTest::newRow("typed 中") << QStringLiteral("中村 Ő") << none << none << QStringLiteral(" Ő");
    // The emoji is a surrogate pair of two QChars; neither half may remain.
    QTest::newRow("typed beyond 16 bits") << QStringLiteral("a😀b") << none << none << QStringLiteral("ab");
    // A tab cannot be entered either. The paste is refused whole, so the "X" typed before it is
    // what remains.
    QTest::newRow("pasted tab") << QStringLiteral("X") << QStringLiteral("Anna\tBéla") << none << QStringLiteral("X");
    QTest::newRow("pasted ñ") << none << QStringLiteral("Peña") << none << none;
    QTest::newRow("pasted Hungarian") << none << QStringLiteral("Kovács Ödön") << none << QStringLiteral("Kovács Ödön");
    QTest::newRow("composed ñ") << QStringLiteral("Pe") << none << QStringLiteral("ñ") << QStringLiteral("Pe");
    QTest::newRow("composed ő") << QStringLiteral("Gy") << none << QStringLiteral("ő") << QStringLiteral("Győ");
}

void TestStore::nameEntryTakesOnlyWhatTheFileHolds()
{
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, composed);
    QFETCH(QString, kept);
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    QLineEdit *edit = nameEntry()->Edit1;
    // The field offers the name entered last, which would otherwise stand in front of the typed
    // text.
    edit->clear();
    ModalScript script;
    script.then(dialogNamed("frmED", [&](QWidget *) {
              edit->setFocus();
              typeText(edit, typed);
              if (!pasted.isEmpty()) {
                  QGuiApplication::clipboard()->setText(pasted);
                  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
              }
              if (!composed.isEmpty()) {
                  // An input method delivers its text by such an event and not by key presses, so
                  // it takes another way into the field than typing does.
                  QInputMethodEvent commit;
                  commit.setCommitString(composed);
                  QApplication::sendEvent(edit, &commit);
              }
              // Checked while the dialog is open, before the button stores the text.
              QCOMPARE(edit->text(), kept);
              frmED->BitBtn1->click();
          }))
        .then(dialogNamed("frmEred", [](QWidget *) { frmEred->BitBtn1->click(); }));
    script.start();
    nameEntry()->exec();
    QVERIFY(script.done());
    // Stored as it was shown: no character became "?".
    QCOMPARE(resultCount, 1);
    // The stored name is 30 CP1250 bytes filled with spaces. For the refused "Peña" that means
    // spaces alone: an empty name is still entered as a result.
    QCOMPARE(fromCp1250(QByteArrayView(results[0].playerName, 30)), kept.leftJustified(30, QLatin1Char(' ')));
}

QTEST_MAIN(TestStore)
#include "tst_store.moc"
