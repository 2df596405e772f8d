// support.cpp: the shared pieces of the window tests.
#include "support.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "app/startup.h"
#include "demo/solver.h"
#include "pack/pack.h"
#include "platform/files/recordfile.h"
#include "platform/files/regularfile.h"
#include "platform/files/safesave.h"
#include "platform/sound/sound.h"
#include "platform/sound/soundplayer.h"
#include "platform/ui/application.h"
#include "platform/ui/picturebox.h"
#include "store/results.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The build's play files, copied by continueAsOrdinaryUser() where the ordinary user may read them:
// the build tree may lie where only root may enter (a clone in /root).
QString playCopy;
} // namespace

// Picks the folder a built file is read from. The folder is compared by content with
// VELMIRA_PLAY_DIR, and those files come from playCopy once it is set. Files of other folders are
// still looked up beside the test program, even after the change of user.
QString builtFile(const char *folder, QLatin1String name)
{
    if (!playCopy.isEmpty() && qstrcmp(folder, VELMIRA_PLAY_DIR) == 0)
        return playCopy + u'/' + name;
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(folder) + u'/' + name;
}

// Unpacks the built pack into name and bytes pairs, in index order. Only whole index records are
// read, so a tail shorter than resEntrySize is ignored.
PackMembers generatedMembers()
{
    const QByteArray index = readWholeFile(builtPlayFile(QLatin1String("trvres.idx")));
    const QByteArray data = readWholeFile(builtPlayFile(QLatin1String("trvres.pak")));
    PackMembers members;
    for (qsizetype i = 0; i + resEntrySize <= index.size(); i += resEntrySize) {
        const ResEntry e = parseResEntry(QByteArrayView(index).sliced(i, resEntrySize));
        // A name may fill its whole field with no terminating null, so its length is bounded by
        // resNameSize.
        members.append({QByteArray(e.name, qstrnlen(e.name, resNameSize)), data.mid(e.offset, e.size)});
    }
    return members;
}

// The reverse of generatedMembers(): each offset is the data length before the member is appended.
// Members of 10 and 5 bytes get the offsets 0 and 10, and the data file is 15 bytes long. The
// order and any duplicate names are kept as given.
void writePack(const QString &dir, const PackMembers &members)
{
    QByteArray index, data;
    for (const auto &[name, bytes] : members) {
        // Zeroed first, so that a short name is padded with nulls; a name longer than resNameSize
        // is cut.
        ResEntry e{};
        std::memcpy(e.name, name.constData(), std::min<size_t>(name.size(), resNameSize));
        e.size = static_cast<qint32>(bytes.size());
        e.offset = static_cast<qint32>(data.size());
        index += encodeResEntry(e);
        data += bytes;
    }
    writeFileAtomically(dir + QStringLiteral("/trvres.idx"), index);
    writeFileAtomically(dir + QStringLiteral("/trvres.pak"), data);
}

// Builds the settings text from a full set of defaults, with the given values put over them. The
// lines keep their fixed order whatever the order of the arguments, and an unknown key aborts the
// run, so a misspelt key cannot leave a default in force unnoticed.
QByteArray settingsFile(std::initializer_list<std::pair<const char *, QByteArray>> values)
{
    std::pair<const char *, QByteArray> lines[] = {{"sound", "on"},        {"bg_color", "clGray"},
                                                   {"disk_color", "off"},  {"game_difficulty", "3"},
                                                   {"intro_speed", "500"}};
    for (const auto &[key, value] : values) {
        const auto line = std::find_if(std::begin(lines), std::end(lines),
                                       [&](const auto &l) { return !qstrcmp(l.first, key); });
        if (line == std::end(lines))
            qFatal("no settings line %s", key);
        line->second = value;
    }
    QByteArray text = "[tarvo]\r\n";
    // The parentheses matter: '=' must join the QByteArray first, since key + '=' alone would be
    // pointer arithmetic on a const char *.
    for (const auto &[key, value] : lines)
        text += key + ('=' + value) + "\r\n";
    return text;
}

QByteArray quietSettings(int difficulty)
{
    return settingsFile({{"sound", "off"}, {"game_difficulty", QByteArray::number(difficulty)}});
}

namespace {

// Where the play folders go. A TMPDIR that is not a folder reads as an empty temporary path,
// and the folder would be made at the root of the file system.
QString playFolderTemplate()
{
    const QString temp = QDir::tempPath();
    if (temp.isEmpty() || !QFileInfo(temp).isDir())
        qFatal("PlayFolder: TMPDIR (%s) is not a folder", qgetenv("TMPDIR").constData());
    return temp + QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral("-XXXXXX");
}

} // namespace

// Makes a fresh folder, copies the play files into it and makes it the current directory, so
// relative paths resolve there. The old directory is noted before the change, for the destructor
// to restore. A constructor has no result to return, so each failure ends the run.
PlayFolder::PlayFolder()
    : dir_(playFolderTemplate()), previous_(QDir::currentPath())
{
    if (!dir_.isValid())
        qFatal("PlayFolder: cannot make a folder in %s: %s", qPrintable(QDir::tempPath()), qPrintable(dir_.errorString()));
    for (const char *name : {"trvres.idx", "trvres.pak", "tarvohelp.hlp"}) {
        QFile from(builtPlayFile(QLatin1String(name)));
        if (!from.copy(path(QLatin1String(name))))
            qFatal("PlayFolder: cannot copy %s into %s: %s", qPrintable(from.fileName()), qPrintable(dir_.path()),
                   qPrintable(from.errorString()));
    }
    if (!QDir::setCurrent(dir_.path()))
        qFatal("PlayFolder: cannot enter %s", qPrintable(dir_.path()));
}

PlayFolder::~PlayFolder()
{
    // This runs before the members are destroyed, so the process has left the folder by the time
    // dir_ goes.
    QDir::setCurrent(previous_);
}

QString PlayFolder::path(const QString &name) const
{
    return dir_.filePath(name);
}

void PlayFolder::write(const QString &name, const QByteArray &bytes) const
{
    // Removing the old file first gives a new one, without the old permissions and without writing
    // through a link. A missing file is no error here, so the result is not looked at.
    QFile::remove(path(name));
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
}

// A file that is missing or cannot be opened reads as empty, just like an empty one; exists()
// tells a missing file from an empty one.
QByteArray PlayFolder::read(const QString &name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool PlayFolder::exists(const QString &name) const
{
    return QFile::exists(path(name));
}

namespace {

// Whether every folder from the root down to path lets others pass.
bool othersMayPass(const QString &path)
{
    QString at = QDir(path).absolutePath();
    for (;;) {
        struct stat st;
        if (::stat(QFile::encodeName(at).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
        // The root is tested only after its own permissions were checked. For /var/tmp the loop
        // checks /var/tmp, /var and /, in that order.
        if (at == QLatin1String("/"))
            return true;
        at = QFileInfo(at).path();
    }
}

} // namespace

// Prepares a private folder and points TMPDIR into it; a process running as root also copies the
// play files there and then gives up root. Returns the folder, which the caller later hands to
// removeOrdinaryUserFolder(), or an empty string with error set. An empty programName means that
// no copy of the test program is made.
QString continueAsOrdinaryUser(QString &error, const QString &programName)
{
    const bool root = ::geteuid() == 0;
    QStringList bases{QDir::tempPath()};
    if (root)
        bases << QStringLiteral("/tmp") << QStringLiteral("/var/tmp");
    QString base;
    for (const QString &b : bases) {
        // Only a process about to give up root needs every parent folder open to others; otherwise
        // any existing temporary folder will do.
        if (!b.isEmpty() && QFileInfo(b).isDir() && (!root || othersMayPass(b))) {
            base = b;
            break;
        }
    }
    if (base.isEmpty()) {
        error = QStringLiteral("no temporary folder the ordinary user may pass into (TMPDIR %1, /tmp, /var/tmp)")
                    .arg(QString::fromLocal8Bit(qgetenv("TMPDIR")));
        return {};
    }
    // mkdtemp() writes the final name over the X characters in this buffer, so the paths below can
    // be built only after it succeeds.
    QByteArray folder = QFile::encodeName(base + QStringLiteral("/velmira-user.XXXXXX"));
    if (!::mkdtemp(folder.data())) {
        error = QStringLiteral("cannot make a folder in %1: %2").arg(base, QString::fromLocal8Bit(::strerror(errno)));
        return {};
    }
    const QByteArray temp = folder + "/tmp";
    const QByteArray program = programName.isEmpty() ? QByteArray() : folder + '/' + QFile::encodeName(programName);
    const QByteArray play = folder + "/play";
    const auto copyPlayFiles = [&] {
        for (const char *name : {"trvres.idx", "trvres.pak", "tarvohelp.hlp"}) {
            if (!QFile::copy(builtPlayFile(QLatin1String(name)), QFile::decodeName(play + '/' + name)))
                return false;
        }
        return true;
    };
    QString failed;
    // Each branch runs only if the ones before it succeeded, and the order matters. mkdtemp()
    // makes the folder for its owner alone, so chmod opens it to others. Copying and chown need
    // root and come before the ids change. Then the groups go first and the user last, because
    // without an effective uid of 0 the groups could no longer be changed. The saved ids stay 0,
    // which lets removeOrdinaryUserFolder() return to root. The play folder is not handed over:
    // the ordinary user may read it but not write in it.
    if (::chmod(folder.constData(), 0755) != 0 || ::mkdir(temp.constData(), 0700) != 0)
        failed = QStringLiteral("cannot set up");
    else if (root && (::mkdir(play.constData(), 0755) != 0 || !copyPlayFiles()))
        failed = QStringLiteral("cannot copy the build's pack into");
    else if (!program.isEmpty()
             && (!QFile::copy(QCoreApplication::applicationFilePath(), QFile::decodeName(program))
                 || ::chmod(program.constData(), 0755) != 0))
        failed = QStringLiteral("cannot copy the test program into");
    else if (root && (::chown(folder.constData(), 65534, 65534) != 0 || ::chown(temp.constData(), 65534, 65534) != 0
                      || (!program.isEmpty() && ::chown(program.constData(), 65534, 65534) != 0)))
        failed = QStringLiteral("cannot hand over");
    else if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 0) != 0 || ::setresuid(65534, 65534, 0) != 0))
        failed = QStringLiteral("cannot become uid 65534 with");
    if (!failed.isEmpty()) {
        // The message is put together before the removal, whose own system calls could change
        // errno.
        error = QStringLiteral("%1 %2: %3").arg(failed, QFile::decodeName(folder), QString::fromLocal8Bit(::strerror(errno)));
        removeOrdinaryUserFolder(QFile::decodeName(folder));
        return {};
    }
    // QDir::tempPath() follows TMPDIR, so every PlayFolder made from now on lies where the
    // ordinary user may write.
    qputenv("TMPDIR", temp);
    if (root)
        playCopy = QFile::decodeName(play);
    return QFile::decodeName(folder);
}

// Undoes continueAsOrdinaryUser(), also after it failed halfway. Trouble is only warned about, so
// the rest of the cleanup still runs.
void removeOrdinaryUserFolder(const QString &folder)
{
    uid_t real, effective, saved;
    // A saved uid of 0 beside another effective uid is the state continueAsOrdinaryUser() leaves,
    // 65534/65534/0. A process that was never root has no saved 0 and skips the step back. On the
    // way back the user comes first, since setting the group ids to 0 needs root again.
    const bool wasRoot = ::getresuid(&real, &effective, &saved) == 0 && saved == 0 && effective != 0;
    // Root whole again, not only for the removal: the process ends as it began, and
    // LeakSanitizer's check at exit, which traces the process, is refused to a process whose
    // saved user differs from its real one.
    if (wasRoot && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0))
        qWarning("cannot take root back to remove %s", qPrintable(folder));
    // An empty path would make QDir mean the current directory, so it must not reach
    // removeRecursively().
    if (!folder.isEmpty() && !QDir(folder).removeRecursively())
        qWarning("cannot remove %s", qPrintable(folder));
    // The copy is gone with its folder, so builtFile() must look in the build again.
    playCopy.clear();
}

namespace {

// Set by the watchdog and taken by ~RunningGame(), which turns it into a test failure.
bool unansweredWindowClosed = false;

// A modal window that nothing answers would hold the test in its loop for ever: after 15 s the
// watchdog closes it, and the running game's guard fails the test.
void startWatchdog()
{
    // One timer serves the whole process, however many games are started; qApp owns it.
    static QTimer *watchdog = nullptr;
    if (watchdog)
        return;
    watchdog = new QTimer(qApp);
    watchdog->setInterval(250);
    QObject::connect(watchdog, &QTimer::timeout, [] {
        // A QPointer turns null when its window is destroyed, so a later window at the same
        // address counts as new and gets its own 15 s.
        static QPointer<QWidget> seen;
        static qint64 since = 0;
        QWidget *modal = QApplication::activeModalWidget();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Any change of the active modal window restarts the clock. A window first seen at 1000 ms
        // is closed at the first tick after 16000 ms, and again at each later tick if it stays
        // open.
        if (modal != seen) {
            seen = modal;
            since = now;
        } else if (modal && now - since > 15000) {
            qWarning("closing a window nothing answered: %s", qPrintable(modal->objectName()));
            unansweredWindowClosed = true;
            modal->close();
        }
    });
    watchdog->start();
}

} // namespace

// Starts a game from a clean state. The application is made once and kept between games, while the
// game state and results are reset each time, before the windows are created. Returns false if the
// windows cannot be made; a main window that is not exposed in time only brings a warning.
bool startGame()
{
    if (!application)
        initApplication();
    startWatchdog();
    GameState = TGameState{};
    resetResults();
    resetStopForTests();
    if (!createWindows())
        return false;
    showMainWindow();
    frmLog->activateWindow();
    if (!QTest::qWaitForWindowExposed(frmLog))
        qWarning("main window not exposed");
    return true;
}

// Works after a failed start too: without a main window only the pack is closed.
void endGame()
{
    if (frmLog)
        destroyWindows();
    closePack();
}

RunningGame::~RunningGame()
{
    // The exchange clears the flag, so the next test is not blamed for this window. Failing comes
    // before the check below, so that an unanswered window also takes the path that closes
    // shutdown boxes.
    if (std::exchange(unansweredWindowClosed, false))
        QTest::qFail("a modal window stayed open with nothing to answer it", __FILE__, __LINE__);
    if (!QTest::currentTestFailed()) {
        end();
        return;
    }
    // After a failure a box of the shutdown would wait for an answer nobody gives.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    // The timer also fires inside the nested loop of a modal box, so each box opened by end() is
    // closed within about 10 ms.
    closer.start(10);
    end();
}

bool RunningGame::start()
{
    return startGame();
}

void RunningGame::end()
{
    endGame();
}

// Runs the application's loop until it ends by itself or the deadline stops it. Returns false if
// it was overdue; exitCode is filled in either way.
bool runProgram(int &exitCode, int seconds)
{
    bool overdue = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        overdue = true;
        // Out of every modal window first, or the loop's end would wait behind them.
        for (int i = 0; i < 16 && QApplication::activeModalWidget(); ++i)
            QApplication::activeModalWidget()->close();
        application->terminate();
    });
    deadline.start(seconds * 1000);
    exitCode = application->run();
    return !overdue;
}

// Delivers the event straight to the widget, whatever lies under the point, and returns once it is
// handled. button is the one that changed, while buttons is the state after the event: Left and
// Left for a press, none and Left for a move, Left and none for a release.
void sendMouse(QWidget *widget, int type, QPoint globalPos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local = widget->mapFromGlobal(QPointF(globalPos));
    QMouseEvent event(static_cast<QEvent::Type>(type), local, local, QPointF(globalPos), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The events carry only text and a key code of 0, so they reach code that reads the text, not code
// that looks for a particular key.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void dragDisc(PictureBox *from, PictureBox *to)
{
    // While the button is down every event goes to the pressed slot, as the mouse grab does.
    const QPoint start = from->mapToGlobal(from->rect().center());
    // Both points are taken before the press, so nothing the press changes on the board can shift
    // the target.
    const QPoint end = to->mapToGlobal(to->rect().center());
    sendMouse(from, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    sendMouse(from, QEvent::MouseMove, start + QPoint(6, -6), Qt::NoButton, Qt::LeftButton);
    sendMouse(from, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    sendMouse(from, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
}

// Steps are answered strictly in the order they were added; returning the script allows calls to
// be chained.
ModalScript &ModalScript::then(Step step)
{
    steps_.push_back(std::move(step));
    return *this;
}

// Call this before the action that opens the window, since that action does not return until the
// window closes; the polls then run in the window's own loop. The deadline covers the whole
// script, not each step.
void ModalScript::start(int deadlineMs)
{
    deadline_ = QDateTime::currentMSecsSinceEpoch() + deadlineMs;
    QTimer::singleShot(5, this, [this] { poll(); });
}

// Answers at most one step per call and stops polling once no step is left.
void ModalScript::poll()
{
    if (steps_.empty())
        return;
    // A new single-shot each time: a timer does not fire again while its own slot waits in
    // the nested loop of the window it opened.
    QTimer::singleShot(5, this, [this] { poll(); });
    QWidget *modal = QApplication::activeModalWidget();
    // Past the deadline the steps stay in the queue, so polling goes on and closes each further
    // modal window until the script is destroyed.
    if (QDateTime::currentMSecsSinceEpoch() > deadline_) {
        if (modal)
            modal->close();
        return;
    }
    // A window the front step does not accept is left open, and the script waits for the right
    // one.
    if (!modal || !modal->isVisible() || !steps_.front().accepts(modal))
        return;
    // The step is copied and removed before it acts: act may open another window, whose loop calls
    // poll() again, and the front must by then be the next step.
    const Step step = steps_.front();
    steps_.pop_front();
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        texts << box->text();
    // act may destroy the window, so it is watched through a QPointer before it is touched again.
    const QPointer<QWidget> window = modal;
    step.act(modal);
    // A failed check inside act returns before the window is answered: close it, or the test
    // would wait in its loop for ever.
    if (QTest::currentTestFailed() && window && window->isVisible())
        window->close();
}

// The button text must match exactly, including any mnemonic sign. Without a match the box is
// closed, so that the code waiting on it goes on.
ModalScript::Step messageBox(const QString &buttonText)
{
    return {[](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; },
            [buttonText](QWidget *w) {
                auto *box = static_cast<QMessageBox *>(w);
                for (QAbstractButton *b : box->buttons()) {
                    if (b->text() == buttonText) {
                        b->click();
                        return;
                    }
                }
                box->close();
            }};
}

// Starts the script first, because action blocks while its box is open. Returns the text of the
// box, or an empty string if the script is not done when action returns.
QString answerMessageBox(const std::function<void()> &action, const QString &buttonText)
{
    ModalScript script;
    script.then(messageBox(buttonText));
    script.start();
    action();
    return script.done() ? script.texts.value(0) : QString();
}

ModalScript::Step dialogNamed(const QString &objectName, std::function<void(QWidget *)> act)
{
    return {[objectName](QWidget *w) { return w->objectName() == objectName; }, std::move(act)};
}

const std::array<PictureBox *, 9> &pegSlots(int number)
{
    return frmLog->pegSlots(number);
}

int discsOnPeg(int number)
{
    return frmLog->darab(pegSlots(number)[0]);
}

// Discs fill the slots from index 0 without gaps, so with 3 discs the top one is in slot 2, and
// the count itself is the index of the next free slot. The peg must hold at least one disc.
PictureBox *topDiscOf(int number)
{
    return pegSlots(number)[discsOnPeg(number) - 1];
}

// Plays the solver's moves from peg 2 to the target, checking the board after each. Returns an
// empty string on success, or else the first move that went wrong. By keyboard, the first key
// takes the top disc and the second puts it down.
QString playWholeGame(int discs, int target, PlayBy by, Qt::KeyboardModifiers modifiers)
{
    const auto pressPeg = [&](int peg) { QTest::keyClick(frmLog, Qt::Key(Qt::Key_1 + peg - 1), modifiers); };
    int done = 0;
    // Peg numbers add up to 6, so the remaining one is the spare: for target 3 it is 6 - 2 - 3 =
    // 1. The target must be 1 or 3.
    for (const PegMove &m : solverMoves(discs, 2, target, 6 - 2 - target)) {
        const QString move = QStringLiteral("move %1 (%2 to %3): ").arg(++done).arg(m.from).arg(m.to);
        PictureBox *moving = topDiscOf(m.from);
        if (by == PlayBy::mouse) {
            dragDisc(moving, pegSlots(m.to)[discsOnPeg(m.to)]);
        } else {
            pressPeg(m.from);
            if (frmLog->keyTaken != moving)
                return move + QStringLiteral("the first key did not take the top disc");
            pressPeg(m.to);
            if (frmLog->keyTaken)
                return move + QStringLiteral("the second key left the disc taken");
        }
        if (!boardIsSound())
            return move + QStringLiteral("the board is out of order");
    }
    return QString();
}

// Checks each peg from slot 0 upwards: no disc above an empty slot, each disc strictly narrower
// than the one before, and each slot as high as its picture. Widths 90, 70, empty pass; 90, 90 and
// 90, empty, 70 fail. The total must also match discCount, so a lost or doubled disc is noticed.
bool boardIsSound()
{
    int total = 0;
    for (int p = 1; p <= 3; ++p) {
        // Wider than any picture, so the first disc on a peg passes.
        int width = 1 << 30;
        bool gap = false;
        for (PictureBox *slot : pegSlots(p)) {
            if (slot->isEmptyPicture()) {
                gap = true;
                continue;
            }
            if (gap || slot->picture().width() >= width || slot->height() != slot->picture().height())
                return false;
            width = slot->picture().width();
            ++total;
        }
    }
    return total == GameState.discCount;
}

QString recordingPath()
{
    return QString::fromLocal8Bit(qgetenv("SDL_DISKAUDIOFILE"));
}

// A position in the recording to hand to recordedSince() later; it is 0 while the file does not
// exist.
qint64 recordingMark()
{
    return QFileInfo(recordingPath()).size();
}

QByteArray recordedSince(qint64 from)
{
    QFile file(recordingPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file shorter than the mark has been started afresh, so all of it is new: with a mark of
    // 5000 and a size of 2000, reading begins at 0.
    file.seek(file.size() < from ? 0 : from);
    return file.readAll();
}

// Plays a short silence and waits for the device to park, so that earlier sound has reached the
// recording. The QVERIFY checks return only from this function; a caller goes on and has to look
// at the test's state itself.
void flushRecording(quint32 rate)
{
    static QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("silence%1.wav").arg(rate));
    // One file per rate, made at first use and kept in the static folder. Its 16384 bytes are 8192
    // mono 16-bit samples, about 0.37 s at a rate of 22050.
    if (!QFile::exists(path)) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(waveFile(rate, 1, 16, 16384, '\0'));
    }
    QVERIFY(sndPlaySoundA(QFile::encodeName(path).constData(), SND_NOSTOP));
    // The call returns by the clock; on a busy machine the device's thread may lag behind it.
    // Once the player has parked the device, the thread has taken all of it.
    const SoundPlayer *player = gameSoundPlayer();
    QVERIFY(player);
    QTRY_VERIFY_WITH_TIMEOUT(player->state() == SoundPlayer::State::Parked, 30000);
}

// Looks for the samples as one unbroken run of bytes anywhere after the mark, so they must be in
// the recording's own format.
bool heardSince(qint64 from, const QByteArray &samples, quint32 rate)
{
    flushRecording(rate);
    return recordedSince(from).contains(samples);
}

QByteArray settledSince(qint64 from)
{
    flushRecording();
    return recordedSince(from);
}

// Flushing first puts the mark behind the tail of earlier sounds, which would otherwise count as
// new.
qint64 quietRecordingMark()
{
    flushRecording();
    return recordingMark();
}

bool isSilence(const QByteArray &played)
{
    // An empty recording counts as silence too, since 0 equals 0.
    return played.count('\0') == played.size();
}

// Builds a PCM file in memory: a 44-byte header, then dataBytes bytes of fill. The numbers are
// stored little-endian on any host. For 22050, 1, 16 and 16384 the RIFF size is 16420, the byte
// rate 44100 and the block size 2.
QByteArray waveFile(quint32 rate, quint16 channels, quint16 bits, quint32 dataBytes, char fill)
{
    QByteArray file(44 + qsizetype(dataBytes), fill);
    char *h = file.data();
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, h + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, h + at); };
    memcpy(h, "RIFF", 4);
    put32(4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, channels);
    put32(24, rate);
    put32(28, rate * channels * bits / 8);
    put16(32, quint16(quint32(channels) * bits / 8));
    put16(34, bits);
    memcpy(h + 36, "data", 4);
    put32(40, dataBytes);
    return file;
}

QByteArray samplesOf(const Wave &wave)
{
    return QByteArray(reinterpret_cast<const char *>(wave.samples.data()), qsizetype(wave.samples.size()));
}

// Reads the whole pack again on each call and decodes the first member with this exact name; an
// unknown name gives an empty Wave.
Wave packSound(const QByteArray &name)
{
    for (const auto &[n, bytes] : generatedMembers()) {
        if (n == name)
            return *loadWave(bytes);
    }
    return {};
}
