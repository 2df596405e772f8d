// tst_formats.cpp: the file formats and rules that need no window: the pack index and member
// copy, the settings text, result records, the time text and the solver's move script.
#include "app/frmlog.h"
#include "app/gamestate.h"
#include "board/moverule.h"
#include "demo/solver.h"
#include "pack/pack.h"
#include "platform/clock/timetext.h"
#include "platform/files/ioerror.h"
#include "platform/files/regularfile.h"
#include "platform/pictures/jpeg.h"
#include "store/results.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

// The struct is zeroed first, so a name shorter than the 12-byte field ends in NULs: "korong.wav"
// is followed by two. A name of 12 letters fills the field with no terminator, and a longer one is
// cut by the min.
ResEntry entry(const char *name, qint32 size, qint32 offset)
{
    ResEntry e{};
    std::memcpy(e.name, name, std::min(std::strlen(name), sizeof e.name));
    e.size = size;
    e.offset = offset;
    return e;
}

// 31 is odd, so the values repeat only after 256 bytes, and a copy shifted by a few bytes cannot
// compare equal. With seed 2 the bytes begin 2, 33, 64; byte 9 is 281 & 0xFF = 25. Another seed
// gives another value at every index.
QByteArray patternBytes(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return b;
}

} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data fills the table for the
// slot of the same name without the ending, which then runs once per row and takes its columns
// with QFETCH, by the exact names and types given to addColumn. The tests make their own input,
// except generatedPack, which reads the built pack, and deleteResultRows, which works on the
// global results table and so resets it before and after.
class TestFormats : public QObject
{
    Q_OBJECT

private slots:
    void indexRecordLayout();
    void memberLookup();
    void copyExactSizes_data();
    void copyExactSizes();
    void copyFailures();
    void generatedPack();
    void moveRule_data();
    void moveRule();
    void settingsText();
    void keyAndValue_data();
    void keyAndValue();
    void resultRecordBytes();
    void deleteResultRows_data();
    void deleteResultRows();
    void timeTextCases_data();
    void timeTextCases();
    void elapsedOnTheGameClock();
    void solverScript();
    void solverSolvesEverySize();
    void scriptLineCodes();
};

void TestFormats::indexRecordLayout()
{
    const QByteArray record = encodeResEntry(entry("korong.wav", 5000, -3));
    QCOMPARE(record.size(), 20);
    // 5000 is 0x1388, stored low byte first as 88 13 00 00, and -3 is FD FF FF FF. The length 20
    // must be given, because a QByteArray made from the bare literal would end at the first NUL
    // after the name.
    QCOMPARE(record, QByteArray("korong.wav\0\0\x88\x13\0\0\xFD\xFF\xFF\xFF", 20));
    const ResEntry back = parseResEntry(record);
    QCOMPARE(back.size, 5000);
    QCOMPARE(back.offset, -3);
}

void TestFormats::memberLookup()
{
    // "1.jpg" stands here twice, at 1 and 3, and is also the start of "1.jpgextra" at 4. The
    // lookup goes by prefix and the last match wins, so even the exact name at 3 loses to entry 4.
    const std::vector<ResEntry> index = {
        entry("1_c.jpg", 10, 0), entry("1.jpg", 20, 10), entry("klikk.wav", 1, 30),
        entry("1.jpg", 30, 31), entry("1.jpgextra", 5, 61), entry("abcdefghijkl", 1, 66),
    };
    QCOMPARE(findMember(index, "1.jpg"), 4);       // last of the entries it prefixes
    QCOMPARE(findMember(index, "1_c.jpg"), 0);     // "1.jpg" does not match "1_c.jpg"
    QCOMPARE(findMember(index, "klikk.wav"), 2);
    QCOMPARE(findMember(index, "KLIKK.WAV"), -1);  // case matters
    QCOMPARE(findMember(index, "korong.wav"), -1);
    // The stored name fills all 12 bytes, so no NUL follows it; a comparison that waited for a
    // terminator would run on into the size.
    QCOMPARE(findMember(index, "abcdefghijkl"), 5);
    QCOMPARE(findMember(index, "abcdefghijklm"), -1); // longer than the field
}

namespace {

// A file holding bytes, open for reading and writing at its start.
std::unique_ptr<QTemporaryFile> fileWith(const QByteArray &bytes)
{
    auto file = std::make_unique<QTemporaryFile>();
    // The tests pass the raw handle to copyMember, which knows nothing of QFile's write buffer, so
    // the bytes must have reached the file before the handle is used. qFatal ends the program, so
    // no caller gets a half-made file.
    if (!file->open() || file->write(bytes) != bytes.size() || !file->seek(0) || !file->flush())
        qFatal("cannot make a temporary file in %s: %s", qPrintable(QDir::tempPath()), qPrintable(file->errorString()));
    return file;
}

// The file is rewound first, since writing through its handle can leave the shared position at the
// end, where readAll would return nothing. Reading leaves the position at the end again.
QByteArray contents(QTemporaryFile &file)
{
    file.seek(0);
    return file.readAll();
}

} // namespace

void TestFormats::copyExactSizes_data()
{
    // 200000 bytes are three full buffers of 65536, together 196608, and 3392 more; 65535 and
    // 65537 are one byte either side of a single full buffer. Size 0 must give an empty output and
    // no error.
    QTest::addColumn<int>("size");
    // Around the copy buffer's 64 KiB too.
    for (int size : {0, 1, 100, 2047, 2048, 4096, 5000, 65535, 65536, 65537, 200000})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestFormats::copyExactSizes()
{
    QFETCH(int, size);
    // The member stands between two others, so a copy that runs on would show.
    const auto in = fileWith(patternBytes(777, 1) + patternBytes(size, 2) + patternBytes(3000, 3));
    const auto out = fileWith({});
    // The offset 777 is the length of the first pattern, so a member of 100 bytes lies at 777 to
    // 876. A copy starting one byte early would begin with 249, the last byte of the first
    // pattern, instead of 2.
    copyMember(in->handle(), size, 777, out->handle(), QStringLiteral("m"));
    QCOMPARE(contents(*out), patternBytes(size, 2));
}

void TestFormats::copyFailures()
{
    const auto in = fileWith(patternBytes(100, 0));
    const auto out = fileWith({});
    // The input has 100 bytes, so offset 500 lies past its end. Nothing may be written here or for
    // the negative offset below: the same output file is compared whole after the short copy.
    QVERIFY_THROWS_EXCEPTION(IoError, copyMember(in->handle(), 10, 500, out->handle(), QStringLiteral("past end")));
    QVERIFY(contents(*out).isEmpty());
    QVERIFY_THROWS_EXCEPTION(IoError, copyMember(in->handle(), 10, -1, out->handle(), QStringLiteral("negative")));
    // A member running past the data's end: what there is, then the error.
    QVERIFY_THROWS_EXCEPTION(IoError, copyMember(in->handle(), 50, 90, out->handle(), QStringLiteral("short data")));
    // Bytes 90 to 99 exist, so 10 of the 50 asked for arrive before the error. A caller that
    // catches the error therefore has to reckon with a partly written output.
    QCOMPARE(contents(*out), patternBytes(100, 0).mid(90));
    // A negative size copies nothing, like a size of 0.
    const auto empty = fileWith({});
    // A fresh output is needed, as the earlier one now holds ten bytes.
    copyMember(in->handle(), -5, 0, empty->handle(), QStringLiteral("negative size"));
    QVERIFY(contents(*empty).isEmpty());

    // A file that refuses to be written, then one that is not readable: the I/O errors, naming
    // the output file for a write and the member for a read.
    QFile readOnly(in->fileName());
    QVERIFY(readOnly.open(QIODevice::ReadOnly));
    // QVERIFY_THROWS_EXCEPTION checks the type alone, so the message is caught and read by hand.
    // The path "/x/out" is not the real file's, which shows that the message takes it from the
    // last argument. The write fails because the descriptor was opened read-only, whatever rights
    // the user has.
    try {
        copyMember(in->handle(), 10, 0, readOnly.handle(), QStringLiteral("m"), QStringLiteral("/x/out"));
        QFAIL("a failed write went unreported");
    } catch (const IoError &e) {
        QVERIFY2(QString::fromStdString(e.what()).startsWith(QStringLiteral("Írási hiba: /x/out")), e.what());
    }
    QFile writeOnly(in->fileName());
    // Append keeps the 100 bytes; WriteOnly alone would empty the file. So the read fails because
    // the descriptor cannot read, not because data is lacking.
    QVERIFY(writeOnly.open(QIODevice::WriteOnly | QIODevice::Append));
    QVERIFY_THROWS_EXCEPTION(IoError, copyMember(writeOnly.handle(), 10, 0, out->handle(), QStringLiteral("m")));
}

void TestFormats::generatedPack()
{
    // The pack the build makes: the 20 members, pictures 25 high with strictly decreasing widths.
    // VELMIRA_PLAY_DIR is relative to this program's folder.
    const QString playDir = QCoreApplication::applicationDirPath() + QStringLiteral("/" VELMIRA_PLAY_DIR);
    const QByteArray index = readWholeFile(playDir + QStringLiteral("/trvres.idx"));
    QFile pak(playDir + QStringLiteral("/trvres.pak"));
    QVERIFY(pak.open(QIODevice::ReadOnly));
    // Checked before the loop, since sliced(i, 20) needs 20 bytes left at every step.
    QCOMPARE(index.size() % 20, 0);
    std::vector<ResEntry> entries;
    for (qsizetype i = 0; i < index.size(); i += 20)
        entries.push_back(parseResEntry(QByteArrayView(index).sliced(i, 20)));
    QCOMPARE(entries.size(), size_t(20));
    // A name missing from the index gives empty bytes, which decodeJpeg refuses and which do not
    // start with "RIFF", so a lost member cannot pass unnoticed.
    auto member = [&](const QByteArray &name) {
        const int i = findMember(entries, name);
        if (i < 0)
            return QByteArray();
        const auto out = fileWith({});
        copyMember(pak.handle(), entries[i].size, entries[i].offset, out->handle(), QString::fromLatin1(name));
        return contents(*out);
    };
    for (const char *suffix : {".jpg", "_c.jpg"}) {
        // The first picture may be at most 264 wide, and the bound starts afresh for each suffix.
        // Widths must differ strictly because mayPlace refuses a disc on one of equal width. Nine
        // pictures for each of two suffixes and two sounds make the 20 members.
        int previousWidth = 265;
        for (int i = 1; i <= 9; ++i) {
            const QByteArray name = QByteArray::number(i) + suffix;
            const QImage image = decodeJpeg(member(name), QString::fromLatin1(name));
            QCOMPARE(image.height(), 25);
            QVERIFY2(image.width() < previousWidth, name.constData());
            previousWidth = image.width();
        }
    }
    for (const char *sound : {"klikk.wav", "korong.wav"})
        QVERIFY(member(sound).startsWith("RIFF"));

    // A disc picture whose header declares 65500 x 65500 pixels is refused from its header,
    // before anything is allocated for it.
    QByteArray huge = member("1.jpg");
    // FF C0 is the baseline frame header. Two length bytes and one precision byte follow it, so
    // height and width start at sof + 5, two bytes each, high byte first; 65500 is 0xFFDC.
    const qsizetype sof = huge.indexOf("\xFF\xC0");
    QVERIFY(sof > 0);
    huge.replace(sof + 5, 4, QByteArray("\xFF\xDC\xFF\xDC", 4));
    QVERIFY_THROWS_EXCEPTION(IoError, decodeJpeg(huge, QStringLiteral("1.jpg")));
}

void TestFormats::moveRule_data()
{
    QTest::addColumn<int>("moving");
    QTest::addColumn<QList<int>>("peg"); // widths from the bottom; missing slots are empty
    QTest::addColumn<int>("discCount");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("empty peg") << 200 << QList<int>{} << 5 << true;
    QTest::newRow("empty peg, no difficulty yet") << 200 << QList<int>{} << 0 << true;
    QTest::newRow("onto a wider top") << 100 << QList<int>{200, 150} << 5 << true;
    QTest::newRow("one pixel narrower") << 149 << QList<int>{200, 150} << 5 << true;
    QTest::newRow("equal widths") << 150 << QList<int>{200, 150} << 5 << false;
    QTest::newRow("onto a narrower top") << 180 << QList<int>{200, 150} << 5 << false;
    QTest::newRow("a wider disc lower down does not count") << 180 << QList<int>{250, 200, 150} << 5 << false;
    QTest::newRow("full peg of nine") << 10 << QList<int>{90, 80, 70, 60, 50, 40, 30, 20, 15} << 9 << true;
    // With discCount 5 the slots 50, 0, 0, 0, 0 count, so the top is 50 and a disc of 100 is
    // refused. Were the sixth slot looked at, its 200 would allow the move.
    QTest::newRow("discs past discCount are not looked at") << 100 << QList<int>{50, 0, 0, 0, 0, 200} << 5 << false;
    QTest::newRow("no difficulty: an occupied peg takes nothing") << 10 << QList<int>{200} << 0 << false;
}

void TestFormats::moveRule()
{
    QFETCH(int, moving);
    QFETCH(QList<int>, peg);
    QFETCH(int, discCount);
    QFETCH(bool, allowed);
    // The slots the row does not fill stay 0, which means empty. std::copy checks no length, so a
    // row may not list more widths than PegWidths has slots.
    PegWidths widths{};
    std::copy(peg.begin(), peg.end(), widths.begin());
    QCOMPARE(mayPlace(moving, widths, discCount), allowed);
}

void TestFormats::settingsText()
{
    TGameState state;
    state.soundOn = 1;
    state.bgColor = QStringLiteral("clGray");
    state.colorDiscs = 0;
    state.difficulty = 3;
    state.introSpeed = 500;
    // These are the values a new file starts with. The order of the lines matters as much as their
    // text: loadSettings compares each key with the one expected at that position and stops the
    // program when they differ.
    QCOMPARE(settingsFileText(state), QByteArray("[tarvo]\r\nsound=on\r\nbg_color=clGray\r\ndisk_color=off\r\n"
                                                 "game_difficulty=3\r\nintro_speed=500\r\n"));
    // Nothing applied: the zero state writes empty colour and zeros, still six lines.
    QCOMPARE(settingsFileText(TGameState{}), QByteArray("[tarvo]\r\nsound=off\r\nbg_color=\r\ndisk_color=off\r\n"
                                                        "game_difficulty=0\r\nintro_speed=0\r\n"));
}

void TestFormats::keyAndValue_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("plain") << QByteArray("sound=on") << QByteArray("sound") << QByteArray("on");
    QTest::newRow("no equals") << QByteArray("sound") << QByteArray() << QByteArray("sound");
    QTest::newRow("second equals in value") << QByteArray("a=b=c") << QByteArray("a") << QByteArray("b=c");
    QTest::newRow("empty value") << QByteArray("bg_color=") << QByteArray("bg_color") << QByteArray();
    // Nothing is trimmed, so loadSettings would not take "sound " for the key "sound", and "on "
    // would count as off.
    QTest::newRow("spaces kept") << QByteArray("sound =on ") << QByteArray("sound ") << QByteArray("on ");
}

void TestFormats::keyAndValue()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QCOMPARE(TfrmLog::key(line), key);
    QCOMPARE(TfrmLog::value(line), value);
}

void TestFormats::resultRecordBytes()
{
    const ResultRec rec = makeResult(QStringLiteral("Kovács Ödön"), QStringLiteral("0:00:42"), 10, 1);
    // The record consists of char arrays alone, so it has no padding and can be viewed as bytes:
    // name at 0, time at 30, moves at 45, level at 60.
    const QByteArray bytes(reinterpret_cast<const char *>(&rec), sizeof rec);
    QCOMPARE(bytes.size(), 75);
    // The literal is split after \xE1 because the following c is a hex digit and would be read as
    // part of the escape; the d after \xD6 likewise. The name takes 11 bytes, so 19 spaces follow.
    QCOMPARE(bytes.left(30), QByteArray("Kov\xE1" "cs \xD6" "d\xF6n") + QByteArray(19, ' '));
    QCOMPARE(bytes.mid(30, 15), QByteArray("0:00:42") + QByteArray(8, ' '));
    QCOMPARE(bytes.mid(45, 15), QByteArray("10") + QByteArray(13, ' '));
    QCOMPARE(bytes.mid(60, 15), QByteArray("Nagyon K\xF6nny\xFB") + QByteArray(2, ' '));

    // 30 characters fill the name with no space; no difficulty leaves the level blank.
    const QString thirty(30, QLatin1Char('x'));
    const ResultRec full = makeResult(thirty, QStringLiteral("1:05:09"), 511, 0);
    // The length must be given here, as a full field has no terminator and the bytes of the time
    // follow directly.
    QCOMPARE(QByteArray(full.playerName, 30), thirty.toLatin1());
    QCOMPARE(QByteArray(full.levelName, 15), QByteArray(15, ' '));
    const ResultRec empty = makeResult(QString(), QString(), 0, 5);
    QCOMPARE(QByteArray(empty.playerName, 30), QByteArray(30, ' '));
    // A text longer than its field is cut, never written past it.
    QCOMPARE(pad15("0123456789abcdefgh"), QByteArray("0123456789abcde"));
    QCOMPARE(pad30(""), QByteArray(30, ' '));
}

void TestFormats::deleteResultRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("left"); // first letters of the remaining names
    QTest::newRow("first") << 1 << QByteArray("bc");
    QTest::newRow("middle") << 2 << QByteArray("ac");
    QTest::newRow("last") << 3 << QByteArray("ab");
    QTest::newRow("blank row below the last") << 4 << QByteArray("ab");
}

void TestFormats::deleteResultRows()
{
    QFETCH(int, row);
    QFETCH(QByteArray, left);
    // The table is global and outlives each row, so every row has to start from an empty one.
    resetResults();
    for (const char *name : {"a", "b", "c"}) {
        results[resultCount] = makeResult(QString::fromLatin1(name), QStringLiteral("0:00:01"), 31, 1);
        ++resultCount;
    }
    deleteResult(row);
    QCOMPARE(resultCount, 2);
    const QByteArray file = encodeResults();
    QCOMPARE(file.size(), 150);
    // Records are 75 bytes, so bytes 0 and 75 are the first letters of the two names left. The
    // empty QByteArray in front makes + append the characters instead of adding them as numbers.
    QCOMPARE(QByteArray() + file[0] + file[75], left);
    resetResults();
    deleteResult(1); // nothing to delete
    QCOMPARE(resultCount, 0);
}

void TestFormats::timeTextCases_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0:00:00");
    QTest::newRow("1:05:09") << qint64((3600 + 5 * 60 + 9) * 1000) << QStringLiteral("1:05:09");
    // 11000 / 86400000 has no exact binary form, so the product taken back to seconds can fall
    // just below 11, and a plain cut would then show 10.
    QTest::newRow("a whole second stays whole") << qint64(11000) << QStringLiteral("0:00:11");
    QTest::newRow("milliseconds dropped") << qint64(5999) << QStringLiteral("0:00:05");
    QTest::newRow("never AM/PM") << qint64(13 * 3600 * 1000) << QStringLiteral("13:00:00");
    QTest::newRow("25 hours shows one") << qint64(25LL * 3600 * 1000) << QStringLiteral("1:00:00");
    // This is 23:59:59.999; rounding up instead of cutting would wrap it to 0:00:00.
    QTest::newRow("last second of a day") << qint64(86399999) << QStringLiteral("23:59:59");
}

void TestFormats::timeTextCases()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(timeText(double(ms) / 86400000.0), text);
}

void TestFormats::elapsedOnTheGameClock()
{
    using std::chrono::hours;
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // One reading of the clock serves for all cases, as only the difference counts: 3725 seconds
    // are 3600 + 2 * 60 + 5, thus 1:02:05.
    const GameClock::time_point start = GameClock::now();
    const struct
    {
        GameClock::duration passed;
        const char *text;
    } cases[] = {
        {seconds(3725), "1:02:05"},
        {milliseconds(999), "0:00:00"},
        {hours(25), "1:00:00"}, // whole days dropped
        {-seconds(60), "0:00:00"}, // never negative
    };
    for (const auto &c : cases)
        QCOMPARE(timeText(elapsedDays(start, start + c.passed)), QString::fromLatin1(c.text));
}

void TestFormats::solverScript()
{
    QByteArray script;
    for (const PegMove &m : solverMoves(5, 2, 1, 3))
        script += scriptLine(m);
    QCOMPARE(script.size(), 31 * 4);
    QVERIFY(script.startsWith("21\r\n23\r\n13\r\n21\r\n32\r\n31\r\n21\r\n"));
    QCOMPARE(script.mid(15 * 4, 4), QByteArray("21\r\n")); // the largest disc's move in the middle
    QByteArray right;
    for (const PegMove &m : solverMoves(5, 2, 3, 1))
        right += scriptLine(m);
    // Exchanging target and spare peg exchanges the digits 1 and 3 in every line: 21, 23, 13
    // becomes 23, 21, 31.
    QVERIFY(right.startsWith("23\r\n21\r\n31\r\n23\r\n12\r\n13\r\n23\r\n"));
}

void TestFormats::solverSolvesEverySize()
{
    // Replayed with the board's rule, every script carries the whole stack in 2^n - 1 moves.
    for (int n = 5; n <= 9; ++n) {
        for (int target : {1, 3}) {
            // Pegs are numbered 1 to 3 as in the script, so element 0 stays unused. With the start
            // on peg 2, 4 - target is the remaining peg: 3 for 1 and 1 for 3.
            std::vector<int> pegs[4];
            for (int d = n; d >= 1; --d)
                pegs[2].push_back(d); // disc size, bottom first
            const auto moves = solverMoves(n, 2, target, 4 - target);
            QCOMPARE(int(moves.size()), (1 << n) - 1);
            for (const PegMove &m : moves) {
                // This has to come before back(), which is undefined on an empty vector.
                QVERIFY(!pegs[m.from].empty());
                const int disc = pegs[m.from].back();
                QVERIFY(pegs[m.to].empty() || pegs[m.to].back() > disc);
                pegs[m.from].pop_back();
                pegs[m.to].push_back(disc);
            }
            QCOMPARE(int(pegs[target].size()), n);
        }
    }
}

void TestFormats::scriptLineCodes()
{
    const QList<QByteArray> good = {"12", "13", "21", "23", "31", "32"};
    for (const QByteArray &line : good) {
        const auto m = parseScriptLine(line);
        QVERIFY(m);
        QCOMPARE(scriptLine(*m), line + "\r\n");
    }
    // In turn: a move onto its own peg, a peg that does not exist, too short, too long, a leading
    // space and nothing at all. Lines are parsed without their CR LF, which scriptLine adds.
    for (const QByteArray &line : {QByteArray("11"), QByteArray("14"), QByteArray("2"), QByteArray("213"),
                                   QByteArray(" 21"), QByteArray("")})
        QVERIFY2(!parseScriptLine(line), line.constData());
}

// Only a QCoreApplication is made, so no display is needed; generatedPack relies on it for
// applicationDirPath.
QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
