// support.h: what the window tests share: a play folder per test with the generated or a
// hand-made pack, a started game, real mouse drags on the slots, answers to modal windows and
// the sounds as SDL's disk driver records them.
#pragma once

#include "platform/sound/wave.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <deque>
#include <functional>
#include <initializer_list>
#include <utility>

class PictureBox;
class QWidget;

using PackMembers = QList<QPair<QByteArray, QByteArray>>; // name, bytes; in index order

// The members of the generated pack.
PackMembers generatedMembers();
// A file the build made: name is relative to VELMIRA_PLAY_DIR or VELMIRA_RES_DIR, which are
// relative to the test program's folder.
QString builtFile(const char *folder, QLatin1String name);
inline QString builtPlayFile(QLatin1String name) { return builtFile(VELMIRA_PLAY_DIR, name); }
void writePack(const QString &dir, const PackMembers &members);

// A temporary play folder made the current directory; the old one comes back at the end. One
// that cannot be made, filled or entered stops the test program with the reason: a test must
// never go on in whatever folder it happens to stand in.
class PlayFolder
{
public:
    PlayFolder();
    ~PlayFolder();
    QString path(const QString &name) const;
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;
    bool exists(const QString &name) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Tests of permissions cannot run as root: as root, the process goes on as uid and gid 65534.
// Root's TMPDIR may be closed to that user (0700, or 0755 against writing), so the folder the
// user needs is made first, owned by it: under the first of TMPDIR, /tmp and /var/tmp that the
// user may pass into, and TMPDIR then names a folder inside it. Root stays the saved user, so
// that removeOrdinaryUserFolder() can take the folder away wherever it lies; programs the test
// starts run as the user alone. Without root, the folder is made in TMPDIR likewise. With
// programName, a copy of this program goes into the folder under that name first (the build may
// lie where the user cannot read). Returns the folder, or an empty string with the reason in error.
QString continueAsOrdinaryUser(QString &error, const QString &programName = {});
// Removes that folder as root, and leaves the process root again (for the test's end).
void removeOrdinaryUserFolder(const QString &folder);

// A settings file as the game writes one, byte for byte: a new file's values (sound on, clGray,
// plain discs, difficulty 3, speed 500), each key given here taking the given value instead.
QByteArray settingsFile(std::initializer_list<std::pair<const char *, QByteArray>> values = {});
// The usual fixture: no sound, the given difficulty.
QByteArray quietSettings(int difficulty = 1);

// Clears the process-wide state, creates the five windows and shows the main window.
// Returns what createWindows returned.
bool startGame();
// Destroys the windows (the shutdown save runs) and closes the pack.
void endGame();

// A running game for one test: ended when it goes out of scope, also after a failed check,
// so one failure does not leave windows, timers, drag targets or the open pack to the next
// test. Declare it after the PlayFolder, so that the shutdown save lands in the test's folder.
class RunningGame
{
public:
    RunningGame() = default;
    RunningGame(const RunningGame &) = delete;
    RunningGame &operator=(const RunningGame &) = delete;
    ~RunningGame();
    bool start(); // startGame()
    void end();   // endGame(), before the end of the scope
};

// Runs the program's event loop (Application::run) until a terminate request, for at most
// seconds: a loop that nothing ends is ended here. Returns whether the program ended it, its exit
// code in exitCode.
bool runProgram(int &exitCode, int seconds = 30);

// A real drag of a slot's disc onto a slot: press, a move past the threshold, release.
void dragDisc(PictureBox *from, PictureBox *to);
// Types text as key presses carrying it, non-ASCII letters included.
void typeText(QWidget *widget, const QString &text);
void sendMouse(QWidget *widget, int type, QPoint globalPos, Qt::MouseButton button, Qt::MouseButtons buttons);

// Answers modal windows as they open, one step each, in order. A step that never finds its
// window is a failure: after the deadline every open modal window is closed so the test
// can go on and report it.
class ModalScript : public QObject
{
public:
    struct Step
    {
        std::function<bool(QWidget *)> accepts;
        std::function<void(QWidget *)> act;
    };
    ModalScript &then(Step step);
    void start(int deadlineMs = 30000);
    bool done() const { return steps_.empty(); }
    QStringList texts; // texts of the message boxes answered

private:
    void poll();
    std::deque<Step> steps_;
    qint64 deadline_ = 0;
};

// Runs action and answers the one message box it opens with buttonText. Returns the box's
// text, or a null string when no box opened.
QString answerMessageBox(const std::function<void()> &action, const QString &buttonText = QStringLiteral("OK"));

// Steps for the usual windows.
ModalScript::Step messageBox(const QString &buttonText); // records the box's text
ModalScript::Step dialogNamed(const QString &objectName, std::function<void(QWidget *)> act);

// The board as the window tests see it. Peg 1 is the left one, 2 the centre, 3 the right.
class PictureBox;
const std::array<PictureBox *, 9> &pegSlots(int number);
int discsOnPeg(int number); // as the game counts them
PictureBox *topDiscOf(int number);
// How a test plays: real drags, or the peg keys (with modifiers: the keypad's).
enum class PlayBy { mouse, keys };
Q_DECLARE_METATYPE(PlayBy)
// Makes the moves of a whole game of discs discs from the centre peg onto target, as the player
// would: each top disc dragged onto its peg's first free slot, or taken and put by the two peg
// keys. Returns what first went wrong (a key that took another disc or left one taken, a board
// out of order), empty when nothing did. The completion dialog opens inside the last move.
QString playWholeGame(int discs, int target, PlayBy by, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Each peg's discs fill its slots from the bottom, each narrower than the one below, and the
// board holds the game's discs, each slot as high as its picture.
bool boardIsSound();

// The sounds as SDL's disk audio driver records them (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE):
// the run's device keeps the recording open and appends to it, silence while it stands idle, so
// what a step played is what the recording gained since a mark taken before it.
QString recordingPath(); // empty when the test runs without the disk driver
qint64 recordingMark();
// What was played since the mark; all of it when a device opened since began the recording anew.
QByteArray recordedSince(qint64 from);
// The driver writes through a stdio buffer: what was played reaches the file when more follows.
// A sound of silence in the same format (so on the same device) pushes it out; it returns once
// the device's thread has taken all of it, however far it lagged.
void flushRecording(quint32 rate = 22050);
// Whether the samples were heard whole since the mark, flushed first.
bool heardSince(qint64 from, const QByteArray &samples, quint32 rate = 22050);
// What was played since the mark, flushed first.
QByteArray settledSince(qint64 from);
// A mark behind which nothing played earlier can still wait in the driver's buffer.
qint64 quietRecordingMark();
bool isSilence(const QByteArray &played); // 16-bit signed samples: silence is zero

// A PCM wave file with the header's numbers as given and dataBytes of `fill`.
QByteArray waveFile(quint32 rate, quint16 channels, quint16 bits, quint32 dataBytes, char fill = '\x11');
QByteArray samplesOf(const Wave &wave);
// A sound of the generated pack, decoded.
Wave packSound(const QByteArray &name);
