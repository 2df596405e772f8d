// demo.cpp: the demonstration: start, replay tick, stop and the speed commands. The whole
// solution is written to "dat.txt" first, then replayed one line per tick through Csere.
#include "demo/demo.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "app/levels.h"
#include "demo/solver.h"
#include "platform/files/ioerror.h"
#include "platform/files/regularfile.h"
#include "platform/files/textreader.h"

#include <QAction>
#include <QFile>
#include <QTime>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

std::optional<quint32> demoSeed;

void chooseSpeed(TfrmLog &window, const DemoSpeed &speed)
{
    (window.*speed.item)->setChecked(true);
    GameState.introSpeed = speed.value;
}

void writeScript(QFile &script, PegMove move)
{
    const QByteArray line = scriptLine(move);
    if (script.write(line) != line.size())
        throw IoError::forFile(QStringLiteral("Írási hiba"), demoScriptName);
}

// Never written through a link: a link of the script's name is replaced by a fresh file. Only a
// regular file is opened, without blocking, so that a FIFO of the name cannot hold the game up.
void openScriptForWriting(QFile &script)
{
    const QString name = script.fileName();
    int error = openRegularFile(script, name, QIODevice::WriteOnly, O_NOFOLLOW);
    if (error == ELOOP && ::unlink(QFile::encodeName(name).constData()) == 0)
        error = openRegularFile(script, name, QIODevice::WriteOnly, O_NOFOLLOW);
    if (error != 0)
        throw openError(QStringLiteral("A fájl nem hozható létre"), name, error);
}

} // namespace

void setDemoSeed(std::optional<quint32> seed)
{
    demoSeed = seed;
}

void TfrmLog::rekurziv_csere(qint16 count, quint8 source, quint8 target, quint8 spare)
{
    solve(count, source, target, spare, [this](PegMove m) { writeScript(*script_, m); });
}

void TfrmLog::setDemoRunning(bool running)
{
    GameState.demoRunning = running ? 1 : 0;
    setDemoMenuState(running);
    if (!running) {
        Tkes->stop();
        // What a fast replay held back (see updateAccessibleBoard).
        boardChanged();
    }
}

void TfrmLog::Bemutat1Click()
{
    GameState.gameRunning = 0;
    Init();
    setDemoRunning(true);
    bool created = false;
    try {
        script_ = std::make_unique<QFile>(demoScriptName);
        openScriptForWriting(*script_);
        created = true;
        std::mt19937 generator(demoSeed.value_or(QTime::currentTime().msecsSinceStartOfDay()));
        const bool toLeft = std::uniform_int_distribution<int>(0, 1)(generator) == 0;
        // With no difficulty chosen there are no discs, and the script stays empty.
        if (GameState.discCount >= 1) {
            if (toLeft)
                rekurziv_csere(GameState.discCount, 2, 1, 3);
            else
                rekurziv_csere(GameState.discCount, 2, 3, 1);
        }
        script_->close();
        if (script_->error() != QFileDevice::NoError)
            throw IoError::forFile(QStringLiteral("Írási hiba"), demoScriptName);
        // A fresh QFile: one opened from a descriptor cannot reopen by name.
        script_ = std::make_unique<QFile>(demoScriptName);
        if (const int error = openRegularFile(*script_, demoScriptName, QIODevice::ReadOnly); error != 0)
            throw openError(QStringLiteral("A fájl nem nyitható meg"), demoScriptName, error);
        scriptReader_ = std::make_unique<TextReader>(*script_, demoScriptName);
    } catch (...) {
        // No replay without its script: back to idle rather than a demonstration that never ends.
        scriptReader_.reset();
        script_.reset();
        if (created) // what stood there before is not ours to remove
            QFile::remove(demoScriptName);
        setDemoRunning(false);
        throw;
    }
    // Interval 0 would fire at every turn of the event loop; no speed chosen means no ticks.
    Tkes->setInterval(GameState.introSpeed);
    if (GameState.introSpeed > 0)
        Tkes->start();
    tellDemoStart();
}

void TfrmLog::TkesTimer()
{
    QByteArray line;
    try {
        if (!scriptReader_ || scriptReader_->atEnd()) {
            endDemo(QStringLiteral("bemutató vége"));
            return;
        }
        line = scriptReader_->readLine();
    } catch (const IoError &) {
        // Reported once: the replay ends here, and the box says why.
        endDemo({});
        throw;
    }
    const std::optional<PegMove> code = parseScriptLine(line);
    if (!code)
        return;
    const SlotTable &source = pegSlots(code->from);
    const int m = darab(source[0]);
    if (m > 0) {
        try {
            Csere(source[m - 1], pegSlots(code->to));
        } catch (const std::exception &) {
            // A failure that would come again at every tick (the sound's extraction): reported
            // once, and the replay ends here.
            endDemo({});
            throw;
        }
        tellDemoMove(code->from, code->to);
    }
}

void TfrmLog::Stop1Click()
{
    endDemo(QStringLiteral("bemutató leállítva"));
}

void TfrmLog::endDemo(const QString &words)
{
    Tkes->stop();
    QString failure;
    scriptReader_.reset();
    if (script_) {
        script_->close();
        script_.reset();
    }
    if (!QFile::remove(demoScriptName) && QFile::exists(demoScriptName))
        failure = demoScriptName;
    // The menu and the flag return to idle even when the script could not be erased.
    setDemoRunning(false);
    if (!words.isEmpty())
        say(words);
    if (!failure.isEmpty())
        throw IoError::forFile(QStringLiteral("A fájl nem törölhető"), failure);
}

void TfrmLog::N11Click()
{
    chooseSpeed(*this, rowOf<demoSpeeds, &TfrmLog::N11Click>());
}

void TfrmLog::N21Click()
{
    chooseSpeed(*this, rowOf<demoSpeeds, &TfrmLog::N21Click>());
}

void TfrmLog::N31Click()
{
    chooseSpeed(*this, rowOf<demoSpeeds, &TfrmLog::N31Click>());
}

void TfrmLog::N41Click()
{
    chooseSpeed(*this, rowOf<demoSpeeds, &TfrmLog::N41Click>());
}

void TfrmLog::N51Click()
{
    chooseSpeed(*this, rowOf<demoSpeeds, &TfrmLog::N51Click>());
}

void TfrmLog::N61Click()
{
    chooseSpeed(*this, rowOf<demoSpeeds, &TfrmLog::N61Click>());
}
