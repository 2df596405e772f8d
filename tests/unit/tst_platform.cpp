// tst_platform.cpp: the platform primitives: number reading, text lines, Windows-1250, record
// files, atomic saves and JPEG decoding.
#include "platform/files/cp1250.h"
#include "platform/files/ioerror.h"
#include "platform/files/numbers.h"
#include "platform/files/recordfile.h"
#include "platform/files/regularfile.h"
#include "platform/files/safesave.h"
#include "platform/files/textreader.h"
#include "platform/pictures/jpeg.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <jpeglib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The slots go from reading primitives to whole saves and pictures. Each test that saves files
// works in a temporary folder of its own, removed when the test returns. The two tests that give
// files or links to another user need root and are skipped otherwise. The JPEG tests build their
// valid input with encodeJpeg, so they depend on no picture file.
class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data();
    void numbers();
    void textLines_data();
    void textLines();
    void cp1250RoundTrip();
    void readablePaths_data();
    void readablePaths();
    void recordsStopAtPartialRecord();
    void atomicWriteKeepsModeAndRefusesProtected();
    void staleSaveTemporariesGoWhereverASaveWrites();
    void sweepLeavesTemporariesHeldOpen();
    void anotherUsersLinkIsOnlyReadThrough();
    void replacedFileKeepsItsOwner();
    void jpegGarbageIsAnIoError();
    void jpegColoursLandInTheirChannels();
    void jpegFailureReasonsAreHungarian_data();
    void jpegFailureReasonsAreHungarian();
};

void TestPlatform::numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QByteArray("4") << true << 4;
    QTest::newRow("leading spaces") << QByteArray("   4") << true << 4;
    QTest::newRow("plus") << QByteArray("+4") << true << 4;
    QTest::newRow("minus") << QByteArray("-17") << true << -17;
    QTest::newRow("dollar hex") << QByteArray("$4") << true << 4;
    QTest::newRow("x hex") << QByteArray("x1F") << true << 31;
    QTest::newRow("X hex") << QByteArray("X1f") << true << 31;
    QTest::newRow("0x hex") << QByteArray("0x4") << true << 4;
    QTest::newRow("0X hex") << QByteArray("0XfF") << true << 255;
    // Hex digits give the 32 bits as they are, so FFFFFFFF reads as -1, while a decimal number has
    // to fit the signed range: 2147483648 is refused below.
    QTest::newRow("hex all bits") << QByteArray("$FFFFFFFF") << true << -1;
    QTest::newRow("max") << QByteArray("2147483647") << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the minus would be
    // applied to a wider type.
    QTest::newRow("min") << QByteArray("-2147483648") << true << int(-2147483647 - 1);
    QTest::newRow("leading zeros") << QByteArray("0007") << true << 7;
    QTest::newRow("empty") << QByteArray("") << false << 0;
    QTest::newRow("spaces only") << QByteArray("  ") << false << 0;
    QTest::newRow("sign only") << QByteArray("-") << false << 0;
    QTest::newRow("trailing space") << QByteArray("4 ") << false << 0;
    QTest::newRow("letters") << QByteArray("abc") << false << 0;
    QTest::newRow("overflow") << QByteArray("2147483648") << false << 0;
    QTest::newRow("hex overflow") << QByteArray("$100000000") << false << 0;
    QTest::newRow("hex without digits") << QByteArray("0x") << false << 0;
    QTest::newRow("sign before hex") << QByteArray("-$4") << false << 0;
    QTest::newRow("tab is not a space") << QByteArray("\t4") << false << 0;
    QTest::newRow("decimal with hex digit") << QByteArray("4a") << false << 0;
}

void TestPlatform::numbers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto parsed = parseWholeNumber(text);
    QCOMPARE(parsed.has_value(), valid);
    // The value is looked at only for a valid text, since reading an empty optional is undefined.
    // For an invalid one the throwing reader must refuse what the parser refused; the 0 in its
    // value column is not used.
    if (valid)
        QCOMPARE(*parsed, value);
    else
        QVERIFY_THROWS_EXCEPTION(ConvertError, readWholeNumber(text));
}

void TestPlatform::textLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<QByteArray>>("lines"); // four lines read in a row
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QList<QByteArray>{"a", "b", "", ""};
    QTest::newRow("bare cr") << QByteArray("a\rb\rc") << QList<QByteArray>{"a", "b", "c", ""};
    QTest::newRow("bare lf is one line") << QByteArray("a\nb\n") << QList<QByteArray>{"a\nb\n", "", "", ""};
    // Only the LF directly after the CR belongs to the line end; the second one is the first byte
    // of the next line.
    QTest::newRow("lf not after cr stays") << QByteArray("a\r\n\nb\r\n") << QList<QByteArray>{"a", "\nb", "", ""};
    // Byte 0x1A ends the data wherever it stands: "b" is cut there, and "c" is never returned
    // although its bytes follow.
    QTest::newRow("ctrl-z ends the data") << QByteArray("a\r\nb\x1a\r\nc\r\n") << QList<QByteArray>{"a", "b", "", ""};
    QTest::newRow("empty lines") << QByteArray("\r\n\r\nx") << QList<QByteArray>{"", "", "x", ""};
    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{"", "", "", ""};
    // The reader takes the device in 4096-byte reads: lines and line ends across them.
    const QByteArray run(4095, 'a');
    // The 4095 letters put the CR in the last byte of the first read and the LF in the first byte
    // of the second. The reader must remember the CR, or the next line would start with a stray
    // LF.
    QTest::newRow("cr lf across a read") << run + "\r\nb\r\n" << QList<QByteArray>{run, "b", "", ""};
    QTest::newRow("lf starts a read") << run + "a\nb\r\n" << QList<QByteArray>{run + "a\nb", "", "", ""};
    // The line is 3 * 4095 = 12285 bytes long, so its CR comes in the third read, which ends at
    // 12288, and the line has to be joined from three pieces.
    QTest::newRow("line of three reads") << run + run + run + "\rx" << QList<QByteArray>{run + run + run, "x", "", ""};
    QTest::newRow("ctrl-z after a read") << run + run + "\x1a\r\nx" << QList<QByteArray>{run + run, "", "", ""};
}

void TestPlatform::textLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<QByteArray>, lines);
    // QBuffer works on content itself and not on a copy, so content must live as long as the
    // reader.
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    TextReader reader(buffer, QStringLiteral("test"));
    for (const QByteArray &expected : lines)
        QCOMPARE(reader.readLine(), expected);
    // In the rows with 0x1A the device still holds bytes at this point, so the end is that of the
    // text, not of the device. Further reads give empty lines, as the padded rows show.
    QVERIFY(reader.atEnd());
}

void TestPlatform::readablePaths_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ascii") << QByteArray("/tmp/play") << QStringLiteral("/tmp/play");
    QTest::newRow("utf-8 letters") << QByteArray("/j\xC3\xA1t\xC3\xA9k") << QStringLiteral("/játék");
    QTest::newRow("latin-2 byte") << QByteArray("/j\xE1t\xE9k") << QStringLiteral("/j\\xe1t\\xe9k");
    // The backslash is escaped too, or a folder really named a\xe9 would look the same as one
    // holding the byte E9.
    QTest::newRow("backslash") << QByteArray("a\\xe9") << QStringLiteral("a\\x5cxe9");
    QTest::newRow("cut sequence at the end") << QByteArray("a\xC3") << QStringLiteral("a\\xc3");
    // C0 AF is a two-byte spelling of "/", which UTF-8 allows only as the single byte 2F, so both
    // bytes count as invalid.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << QStringLiteral("\\xc0\\xaf");
    // These bytes would decode to U+D800, a surrogate, which is no character of its own in UTF-8.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QStringLiteral("\\xed\\xa0\\x80");
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80");
    // The length 6 is needed to carry the text past the NUL in it.
    QTest::newRow("control bytes") << QByteArray("a\0b\nc\x7f", 6) << QStringLiteral("a\\x00b\\x0ac\\x7f");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QStringLiteral("\\xf4\\x90\\x80\\x80");
    // What reorders, mirrors or hides the rest of a line: C1 controls and the bidi controls.
    QTest::newRow("right-to-left override") << QByteArray("1\xE2\x80\xAE" "abc") << QStringLiteral("1\\u{202e}abc");
    QTest::newRow("embeddings and pop") << QByteArray("\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD")
                                        << QStringLiteral("\\u{202a}\\u{202b}\\u{202c}\\u{202d}");
    QTest::newRow("isolates") << QByteArray("\xE2\x81\xA6\xE2\x81\xA9") << QStringLiteral("\\u{2066}\\u{2069}");
    QTest::newRow("marks") << QByteArray("\xE2\x80\x8F\xD8\x9C") << QStringLiteral("\\u{200f}\\u{61c}");
    QTest::newRow("C1 controls") << QByteArray("a\xC2\x85\xC2\x9B" "b\xC2\x80") << QStringLiteral("a\\u{85}\\u{9b}b\\u{80}");
    // U+00A0 comes right after the C1 controls, U+2029 right before the embeddings and U+206A
    // right after the isolates, so an escaped range that is one too wide shows here.
    QTest::newRow("neighbours stay") << QByteArray("\xC2\xA0\xE2\x80\xA9\xE2\x81\xAA\xE2\x80\x94")
                                     << QString::fromUtf8("\xC2\xA0\xE2\x80\xA9\xE2\x81\xAA\xE2\x80\x94");
}

void TestPlatform::readablePaths()
{
    // Every byte that is not UTF-8 shows as \xHH, so that a message names the true folder.
    QFETCH(QByteArray, path);
    QFETCH(QString, shown);
    QCOMPARE(readablePath(path), shown);
}

void TestPlatform::cp1250RoundTrip()
{
    // Every byte survives a decode and an encode, the undefined ones included.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    // This holds only if decoding gives each of the 256 bytes a character of its own. Were two
    // bytes to share one, text read from a file and written back would change.
    QCOMPARE(toCp1250(fromCp1250(all)), all);
    // Hungarian letters have their Windows-1250 bytes.
    QCOMPARE(toCp1250(QStringLiteral("ÁÉÍÓÖŐÚÜŰáéíóöőúüű")),
             QByteArray("\xC1\xC9\xCD\xD3\xD6\xD5\xDA\xDC\xDB\xE1\xE9\xED\xF3\xF6\xF5\xFA\xFC\xFB"));
    QVERIFY(canEncodeCp1250(QChar(0x0151)));  // ő
    // Its number, F5, is the Windows-1250 byte of ő, so a test that only asked whether the
    // character is below 256 would accept the wrong letter.
    QVERIFY(!canEncodeCp1250(QChar(0x00F5))); // õ is not Hungarian and not in the code page
    QCOMPARE(toCp1250(QStringLiteral("日")), QByteArray("?"));
}

void TestPlatform::recordsStopAtPartialRecord()
{
    // 47 bytes: two whole records and 7 bytes over. The callback gets each whole record before the
    // error is thrown, so whatever it stored remains with the caller.
    QByteArray data = QByteArray(20, 'a') + QByteArray(20, 'b') + QByteArray(7, 'c');
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QList<QByteArray> seen;
    QVERIFY_THROWS_EXCEPTION(IoError, readRecords(buffer, 20, QStringLiteral("x"), [&](QByteArrayView r) {
        seen.append(r.toByteArray());
    }));
    QCOMPARE(seen, (QList<QByteArray>{QByteArray(20, 'a'), QByteArray(20, 'b')}));

    // A bound: the records past it are not handed over, but a partial one past it still tells.
    buffer.seek(0);
    seen.clear();
    QVERIFY_THROWS_EXCEPTION(IoError, readRecords(buffer, 20, QStringLiteral("x"), [&](QByteArrayView r) {
        seen.append(r.toByteArray());
    }, 1));
    QCOMPARE(seen, QList<QByteArray>{QByteArray(20, 'a')});
    // Without the 7 bytes over, passing the bound is no error: the second record is dropped
    // silently. A caller that must know of extra records has to find out by itself.
    QByteArray whole = data.left(40);
    QBuffer wholeBuffer(&whole);
    wholeBuffer.open(QIODevice::ReadOnly);
    seen.clear();
    readRecords(wholeBuffer, 20, QStringLiteral("x"), [&](QByteArrayView r) { seen.append(r.toByteArray()); }, 1);
    QCOMPARE(seen, QList<QByteArray>{QByteArray(20, 'a')});

    char le[4];
    writeLe32(le, -2);
    QCOMPARE(QByteArray(le, 4), QByteArray("\xFE\xFF\xFF\xFF", 4));
    QCOMPARE(readLe32(le), -2);
}

void TestPlatform::atomicWriteKeepsModeAndRefusesProtected()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("f.dat"));
    writeFileAtomically(path, "first");
    QCOMPARE(readWholeFile(path), QByteArray("first"));
    ::chmod(QFile::encodeName(path).constData(), 0640);
    writeFileAtomically(path, "second");
    QCOMPARE(readWholeFile(path), QByteArray("second"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // A save puts a new file in the place of the old one, so the old mode has to be carried over;
    // without that the file would have the mode its temporary was created with.
    QCOMPARE(int(st.st_mode & 0777), 0640);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.dat")});

    // A write-protected file is the player's choice, for every user.
    ::chmod(QFile::encodeName(path).constData(), 0444);
    // Replacing a file asks for write permission on its folder, not on the file, and root passes
    // either check. The refusal must therefore come from looking at the file's own mode.
    QVERIFY_THROWS_EXCEPTION(IoError, writeFileAtomically(path, "third"));
    QCOMPARE(readWholeFile(path), QByteArray("second"));
    QVERIFY_THROWS_EXCEPTION(IoError, writeFileAtomically(dir.filePath(QStringLiteral("no/such/dir/f")), "x"));
}

void TestPlatform::staleSaveTemporariesGoWhereverASaveWrites()
{
    // trv.ini is a link into another folder, where its saves write their temporaries: a run
    // killed there left one, and one beside the link from before the link was made.
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString play = dir.filePath(QStringLiteral("play")), store = dir.filePath(QStringLiteral("store"));
    QVERIFY(QDir().mkdir(play) && QDir().mkdir(store));
    const QString path = play + QStringLiteral("/trv.ini");
    // The link is relative, so it is resolved from the play folder, and it points to nothing until
    // the save below creates the file behind it.
    QVERIFY(QFile::link(QStringLiteral("../store/beallitas"), path));
    writeFileAtomically(path, "settings");
    const auto make = [](const QString &name) {
        QFile file(name);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    // A temporary is named with a dot, the file's name, a dot and six letters or digits. Beside
    // the link that name is trv.ini, in the store folder it is beallitas, so the sweep must look
    // in both places under different names.
    const QStringList stale{play + "/.trv.ini.a1B2c3", store + "/.beallitas.ZZ9zz9"};
    // Names that only look like ours, and what is not a plain file, stay.
    const QStringList foreign{store + "/.beallitas.toolong7", store + "/.beallitas.bak", store + "/.masik.a1B2c3",
                              play + "/.eredm.dat.a1B2c3"};
    for (const QString &name : stale + foreign)
        QVERIFY(make(name));
    // Dir123 and Lnk123 both fit the name pattern, so only the kind of the entry keeps them.
    QVERIFY(QDir().mkdir(store + "/.beallitas.Dir123"));
    QVERIFY(QFile::link(QStringLiteral("beallitas"), store + "/.beallitas.Lnk123"));

    removeStaleTemporariesOf(path);
    for (const QString &name : stale)
        QVERIFY2(!QFileInfo::exists(name), qPrintable(name));
    for (const QString &name : foreign + QStringList{store + "/.beallitas.Dir123"})
        QVERIFY2(QFileInfo::exists(name), qPrintable(name));
    // isSymLink looks at the link itself, while exists would follow it. The comparison after it
    // shows that the file behind the link was not touched either.
    QVERIFY(QFileInfo(store + "/.beallitas.Lnk123").isSymLink());
    QCOMPARE(readWholeFile(path), QByteArray("settings"));
}

void TestPlatform::sweepLeavesTemporariesHeldOpen()
{
    // Another program writes a temporary of the same name pattern: open, or open and locked.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trv.ini"));
    const QByteArray held = QFile::encodeName(dir.filePath(QStringLiteral(".trv.ini.Held01")));
    const QByteArray locked = QFile::encodeName(dir.filePath(QStringLiteral(".trv.ini.Lock01")));
    const QByteArray left = QFile::encodeName(dir.filePath(QStringLiteral(".trv.ini.Left01")));
    // Held01 is open for writing without a lock and Lock01 for reading with one, so neither sign
    // alone would spare both. flock tells separate opens apart even within one process, so the
    // sweep meets the lock although this program holds it.
    const int heldFd = ::open(held.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int lockedFd = ::open(locked.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(heldFd >= 0 && lockedFd >= 0 && ::flock(lockedFd, LOCK_EX) == 0);
    ::close(::open(left.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    removeStaleTemporariesOf(path);
    QVERIFY(::access(held.constData(), F_OK) == 0);
    QVERIFY(::access(locked.constData(), F_OK) == 0);
    QVERIFY(::access(left.constData(), F_OK) != 0);
    ::close(heldFd);
    ::close(lockedFd);
    // Closing the descriptor also drops the lock, so both now count as left over. trv.ini itself
    // was never made, which is why the folder ends up empty.
    removeStaleTemporariesOf(path);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

namespace {

// chown and setresuid take the bare number, so no account with it has to exist.
constexpr uid_t nobody = 65534;

// Where a folder for user 65534 may be made: TMPDIR when every folder above it lets others pass,
// else /tmp. Root's TMPDIR may be closed to other users (0700).
QString folderOthersMayReach()
{
    const QString temp = QDir::tempPath();
    // Walks up from the folder to "/", for example /a/b, /a, /. What counts is the execute bit for
    // others, which lets a user pass through a folder; a single one without it makes the whole
    // path unreachable.
    for (QString at = temp;; at = QFileInfo(at).path()) {
        struct stat st;
        if (::stat(QFile::encodeName(at).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return QStringLiteral("/tmp");
        if (at == QLatin1String("/"))
            return temp;
    }
}

} // namespace

void TestPlatform::anotherUsersLinkIsOnlyReadThrough()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a link to another user");
    // The player's folder holds links to the player's files elsewhere; some made by another user.
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("store"));
    QVERIFY(QDir().mkdir(store));
    struct Case
    {
        const char *name;
        uid_t linkOwner;
        bool remove;
        bool followed;
    };
    // The first two links belong to user 65534, and both a save and a removal through them must
    // fail. The last two belong to root, who runs the test, and are followed.
    for (const Case &c : {Case{"trv.ini", nobody, false, false}, Case{"eredm.dat", nobody, true, false},
                          Case{"own.ini", 0, false, true}, Case{"own.dat", 0, true, true}}) {
        const QString target = store + QLatin1Char('/') + QLatin1String(c.name);
        const QString link = dir.filePath(QLatin1String(c.name));
        QVERIFY(QFile::link(target, link));
        // lchown changes the link itself; chown would go through it to the target, which does not
        // exist yet.
        QVERIFY(::lchown(QFile::encodeName(link).constData(), c.linkOwner, c.linkOwner) == 0);
        const QByteArray before("player's");
        writeFileAtomically(target, before);
        // "Stale1" has six characters, so this name fits the pattern the sweep looks for; only the
        // owner of the link decides whether it goes.
        const QByteArray stale = QFile::encodeName(store + QStringLiteral("/.%1.Stale1").arg(QLatin1String(c.name)));
        ::close(::open(stale.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        QString error;
        try {
            if (c.remove)
                removeFileIfExists(link);
            else
                writeFileAtomically(link, "new");
        } catch (const IoError &e) {
            // The error is kept and judged later, because the sweep has to run in both cases.
            error = QString::fromUtf8(e.what());
        }
        removeStaleTemporariesOf(link);
        if (c.followed) {
            QCOMPARE(error, QString());
            // Removing through an own link deletes the file behind it, and the link stays, as
            // checked below. After that the link points to nothing, so the reading at the end is
            // left out for it.
            QCOMPARE(QFileInfo::exists(target), !c.remove);
            QVERIFY(::access(stale.constData(), F_OK) != 0);
        } else {
            QVERIFY2(error.contains(QLatin1String(c.name)) && error.contains(QStringLiteral("másik felhasználó")),
                     qPrintable(error));
            QCOMPARE(readWholeFile(target), before);
            QVERIFY(::access(stale.constData(), F_OK) == 0); // no save of ours writes there
        }
        QVERIFY(QFileInfo(link).isSymLink());
        // Reading through it is as before.
        if (QFileInfo::exists(target))
            QVERIFY(!readWholeFile(link).isEmpty());
    }
}

void TestPlatform::replacedFileKeepsItsOwner()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a file to another user");
    // The child process further down runs as user 65534 and must reach this folder, so an
    // unreachable TMPDIR is not used. QTemporaryDir makes folders for their owner alone, hence the
    // 0777 set next.
    QTemporaryDir dir(folderOthersMayReach() + QStringLiteral("/velmira-owner-XXXXXX"));
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    const QString path = dir.filePath(QStringLiteral("trv.ini"));
    const QByteArray name = QFile::encodeName(path);
    // Gives owner, group and mode bits together; when stat fails the list is empty and the
    // comparison fails instead of using unset fields.
    const auto ownerOf = [&name] {
        struct stat st;
        return ::stat(name.constData(), &st) == 0 ? QList<uint>{st.st_uid, st.st_gid, st.st_mode & 07777} : QList<uint>{};
    };
    // Root saves a player's file: it stays the player's.
    writeFileAtomically(path, "player's");
    QVERIFY(::chown(name.constData(), nobody, nobody) == 0 && ::chmod(name.constData(), 0640) == 0);
    writeFileAtomically(path, "root's save");
    QCOMPARE(ownerOf(), (QList<uint>{nobody, nobody, 0640}));
    QCOMPARE(readWholeFile(path), QByteArray("root's save"));

    // A user who may write another's file but not give a file to its owner: it keeps its owner.
    QVERIFY(::chown(name.constData(), 0, 0) == 0 && ::chmod(name.constData(), 0666) == 0);
    // A process of its own is needed because a root process that sets all three user ids cannot go
    // back. The child must end with _exit: returning would run the remaining tests a second time,
    // and a normal exit would flush output buffers copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // The order counts: groups, then group id, then user id. Once the user id is given up, the
        // process no longer has the right to change the other two.
        bool ok = ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0
                  && ::setresuid(nobody, nobody, nobody) == 0;
        try {
            writeFileAtomically(path, "nobody's save");
        } catch (const IoError &) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so WIFEXITED is asked first.
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A new file put in place by the child would belong to 65534. Owner 0 together with the new
    // content means that the existing file was written.
    QCOMPARE(ownerOf(), (QList<uint>{0, 0, 0666}));
    QCOMPARE(readWholeFile(path), QByteArray("nobody's save"));
}

void TestPlatform::jpegGarbageIsAnIoError()
{
    QVERIFY_THROWS_EXCEPTION(IoError, decodeJpeg(QByteArray(), QStringLiteral("1.jpg")));
    QVERIFY_THROWS_EXCEPTION(IoError, decodeJpeg(QByteArray("not a jpeg at all"), QStringLiteral("1.jpg")));
    // The data begins like a JPEG, but "ga" then stands where the segment length is: 0x6761 is
    // 26465 bytes, and only 11 exist.
    QVERIFY_THROWS_EXCEPTION(IoError, decodeJpeg(QByteArray("\xFF\xD8\xFF\xE0garbage", 11), QStringLiteral("1.jpg")));
}

namespace {

// A baseline JPEG of width x height, each pixel the colour that colourAt gives.
QByteArray encodeJpeg(int width, int height, const std::function<QRgb(int, int)> &colourAt)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager must be set before jpeg_create_compress, which already reports through it.
    // The standard one ends the program on an error, so a failed encode does not return.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // With out null and size 0 the library allocates the buffer itself, enlarges it as needed and
    // leaves freeing it to the caller.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it must be set before this call; the quality comes
    // after, or the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    // jpeg_write_scanlines advances next_scanline, which ends the loop; the row is three bytes a
    // pixel without padding and is reused for each line.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x) {
            const QRgb c = colourAt(x, static_cast<int>(cinfo.next_scanline));
            row[x * 3] = static_cast<unsigned char>(qRed(c));
            row[x * 3 + 1] = static_cast<unsigned char>(qGreen(c));
            row[x * 3 + 2] = static_cast<unsigned char>(qBlue(c));
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // out and size are final only after jpeg_finish_compress. The bytes are copied here, so the
    // library's buffer can be freed; jpeg_destroy_compress does not do that.
    QByteArray bytes(reinterpret_cast<const char *>(out), static_cast<qsizetype>(size));
    std::free(out);
    return bytes;
}

} // namespace

void TestPlatform::jpegColoursLandInTheirChannels()
{
    // Red, green and blue bands: a swapped channel or an unset padding byte shows at once.
    const QRgb bands[] = {qRgb(220, 20, 30), qRgb(25, 210, 40), qRgb(30, 35, 215)};
    // x / 16 gives band 0 for x 0 to 15, 1 up to 31 and 2 up to 47.
    const QImage image = decodeJpeg(encodeJpeg(48, 16, [&](int x, int) { return bands[x / 16]; }), QStringLiteral("t.jpg"));
    QCOMPARE(image.size(), QSize(48, 16));
    for (int band = 0; band < 3; ++band) {
        // Samples at x = 8, 24 and 40, the middle of each band, where the neighbouring colour does
        // not bleed in. The tolerance of 8 covers the JPEG loss, while red and blue exchanged
        // would give about 30 instead of 220 in the first band.
        const QRgb got = image.pixel(band * 16 + 8, 8);
        QCOMPARE(qAlpha(got), 255);
        QVERIFY2(std::abs(qRed(got) - qRed(bands[band])) <= 8 && std::abs(qGreen(got) - qGreen(bands[band])) <= 8
                     && std::abs(qBlue(got) - qBlue(bands[band])) <= 8,
                 qPrintable(QStringLiteral("band %1: %2").arg(band).arg(got, 8, 16)));
    }
}

void TestPlatform::jpegFailureReasonsAreHungarian_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");
    const QByteArray whole = encodeJpeg(64, 64, [](int x, int y) { return qRgb(x * 4, y * 4, 128); });
    QByteArray lossless = whole;
    const qsizetype sof = lossless.indexOf(QByteArray("\xFF\xC0", 2));
    QVERIFY(sof > 0);
    // FF C3 announces the lossless process, while the rest of the file stays valid, so the refusal
    // comes from the format and not from damaged data.
    lossless[sof + 1] = '\xC3';
    QTest::newRow("not a JPEG") << QByteArray(64, '\0') << QStringLiteral("nem JPEG fájl");
    // The start marker and the JFIF segment take 20 bytes, so 40 ends inside the quantization
    // table that follows. A cut here and one in the picture data must give the same reason, though
    // they are met at different stages of decoding.
    QTest::newRow("cut inside the header") << whole.left(40) << QStringLiteral("csonka adat");
    QTest::newRow("cut inside the picture") << whole.left(whole.size() / 2) << QStringLiteral("csonka adat");
    QTest::newRow("lossless process") << lossless << QStringLiteral("nem támogatott formátum");
}

void TestPlatform::jpegFailureReasonsAreHungarian()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    try {
        decodeJpeg(data, QStringLiteral("1.jpg"));
        QFAIL("decoded");
    } catch (const IoError &e) {
        // The whole message is compared, so the picture name passed in and the reason in brackets
        // both have to be there, for example "Hibás JPEG kép: 1.jpg (csonka adat)".
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Hibás JPEG kép: 1.jpg (%1)").arg(reason));
    }
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
