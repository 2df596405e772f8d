// settings.cpp: loadSettings applies each stored value through the menu command that stands
// for it; saveSettings writes the six lines from GameState.
#include "store/settings.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "app/levels.h"
#include "platform/application.h"
#include "platform/ioerror.h"
#include "platform/numbers.h"
#include "platform/textreader.h"
#include "platform/regularfile.h"
#include "platform/safesave.h"

#include <QFile>


namespace {

const QString fileName = QStringLiteral("trv.ini");
// Six lines of a few bytes each make a settings file; one far beyond that is malformed.
constexpr qint64 maxSettingsFileSize = 4096;

// The number on a line of the file; one that is not a number names the file and the line.
qint32 numberOnLine(const QByteArray &line, int lineNumber)
{
    try {
        return readWholeNumber(TfrmLog::value(line));
    } catch (const ConvertError &e) {
        throw ConvertError(QStringLiteral("A \"trv.ini\" fájl %1. sora hibás: \"%2\"\n%3\n"
                                          "Kérem javítsa ki vagy törölje le a \"trv.ini\" fájlt !")
                               .arg(lineNumber)
                               .arg(QString::fromUtf8(line), QString::fromUtf8(e.what())));
    }
}

} // namespace

QByteArray TfrmLog::key(const QByteArray &line)
{
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? QByteArray() : line.left(eq);
}

QByteArray TfrmLog::value(const QByteArray &line)
{
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? line : line.mid(eq + 1);
}

QByteArray settingsFileText(const TGameState &state)
{
    QByteArray text;
    appendCrLfLine(text, "[tarvo]");
    appendCrLfLine(text, state.soundOn ? "sound=on" : "sound=off");
    appendCrLfLine(text, "bg_color=" + state.bgColor.toLatin1());
    appendCrLfLine(text, state.colorDiscs ? "disk_color=on" : "disk_color=off");
    appendCrLfLine(text, "game_difficulty=" + QByteArray::number(state.difficulty));
    appendCrLfLine(text, "intro_speed=" + QByteArray::number(state.introSpeed));
    return text;
}

void TfrmLog::loadSettings()
{
    QFile file(fileName);
    if (!file.exists()) {
        Szrke1Click();
        Be1Click();
        Ki2Click();
        Kzpes1Click();
        N31Click();
        // Created at once, with the defaults rather than empty: an empty file left by a run
        // that never reached its end would be malformed at the next start.
        saveSettings();
        return;
    }
    // A file that exists but cannot be read is reported and left alone; it is never recreated.
    openForReading(file, QStringLiteral("A beállítások fájlja nem olvasható"));
    if (file.size() > maxSettingsFileSize)
        stopProgram(QStringLiteral("Az ini fájl tartalma hibás!\rKérem törölje le a \"trv.ini\" fájlt !"));
    TextReader reader(file, fileName, maxSettingsFileSize);
    bool good = true;

    if (reader.readLine() != "[tarvo]")
        good = false;

    QByteArray line = reader.readLine();
    if (key(line) == "sound") {
        if (value(line) == "on")
            Be1Click();
        else
            Ki1Click();
    } else {
        good = false;
    }

    line = reader.readLine();
    if (key(line) == "bg_color") {
        const QByteArray v = value(line);
        if (v == "clGray")
            Szrke1Click();
        else if (v == "clAqua")
            Kk1Click();
        else if (v == "clGreen")
            Zld1Click();
        else if (v == "clYellow")
            Srga1Click();
        else if (v == "clWhite")
            Fehr1Click();
    } else {
        good = false;
    }

    line = reader.readLine();
    if (key(line) == "disk_color") {
        if (value(line) == "on")
            Be2Click();
        else
            Ki2Click();
    } else {
        good = false;
    }

    line = reader.readLine();
    if (key(line) == "game_difficulty") {
        if (const DifficultyLevel *level = levelOf(difficultyLevels, numberOnLine(line, 5)))
            (this->*level->command)();
    } else {
        good = false;
    }

    line = reader.readLine();
    if (key(line) == "intro_speed") {
        if (const DemoSpeed *speed = levelOf(demoSpeeds, numberOnLine(line, 6)))
            (this->*speed->command)();
    } else {
        good = false;
    }

    if (!good)
        stopProgram(QStringLiteral("Az ini fájl tartalma hibás!\rKérem törölje le a \"trv.ini\" fájlt !"));
}

void TfrmLog::saveSettings()
{
    writeFileAtomically(fileName, settingsFileText(GameState));
}
