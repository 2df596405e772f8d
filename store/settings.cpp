// settings.cpp: loadSettings applies each stored value through the menu command that stands
// for it; saveSettings writes the six lines from GameState.
#include "store/settings.h"

#include "app/backgrounds.h"
#include "app/frmlog.h"
#include "app/gamestate.h"
#include "app/levels.h"
#include "platform/files/ioerror.h"
#include "platform/files/numbers.h"
#include "platform/files/regularfile.h"
#include "platform/files/safesave.h"
#include "platform/files/textreader.h"
#include "platform/ui/application.h"

#include <QFile>

#include <array>

namespace {

const QString fileName = QStringLiteral("trv.ini");
// Only the first six lines are read, and a line has no length limit of its own. A file whose
// six lines hold more than this together is no settings file a person wrote (a value of 1 MB
// is far inside it), so reading stops there: memory stays bounded and a huge file never
// holds the start-up up.
constexpr qint64 maxSettingsBytes = 16 << 20;

const QString malformed = QStringLiteral("Az ini fájl tartalma hibás!\rKérem törölje le a \"trv.ini\" fájlt !");
const QString tooLarge = QStringLiteral("Az ini fájl túl nagy: az első hat sora együtt %1 MB fölött van.\r"
                                        "Kérem törölje le a \"trv.ini\" fájlt !")
                             .arg(maxSettingsBytes >> 20);

// The number on a line of the file; one that is not a number names the file and the line,
// a long line by its start, its odd bytes escaped (a NUL would end the message there).
constexpr qsizetype maxQuoted = 80;

qint32 numberOnLine(const QByteArray &line, int lineNumber)
{
    try {
        return readWholeNumber(TfrmLog::value(line));
    } catch (const ConvertError &e) {
        throw ConvertError(QStringLiteral("A \"trv.ini\" fájl %1. sora hibás: \"%2\"\n%3\n"
                                          "Kérem javítsa ki vagy törölje le a \"trv.ini\" fájlt !")
                               .arg(lineNumber)
                               .arg(readablePath(line.left(maxQuoted)) + (line.size() > maxQuoted ? "…" : ""),
                                    QString::fromUtf8(e.what())));
    }
}

// A line whose value is "on" or anything else.
void applyOnOff(TfrmLog &window, const QByteArray &line, MenuCommand on, MenuCommand off)
{
    (window.*(TfrmLog::value(line) == "on" ? on : off))();
}

// The five lines after the header, in file order: the key, the value a new file starts with,
// how a stored line is applied (always through the menu commands: a value outside the
// tables applies nothing) and how the current setting is written.
struct SettingsLine
{
    const char *key;
    const char *defaultValue;
    void (*apply)(TfrmLog &window, const QByteArray &line, int lineNumber);
    QByteArray (*write)(const TGameState &state);
};

const std::array<SettingsLine, 5> settingsLines{{
    {"sound", "on",
     [](TfrmLog &w, const QByteArray &line, int) { applyOnOff(w, line, &TfrmLog::Be1Click, &TfrmLog::Ki1Click); },
     [](const TGameState &s) { return QByteArray(s.soundOn ? "on" : "off"); }},
    {"bg_color", "clGray",
     [](TfrmLog &w, const QByteArray &line, int) {
         if (const BackgroundColour *colour = backgroundOf(TfrmLog::value(line)))
             (w.*colour->command)();
     },
     [](const TGameState &s) { return s.bgColor.toLatin1(); }},
    {"disk_color", "off",
     [](TfrmLog &w, const QByteArray &line, int) { applyOnOff(w, line, &TfrmLog::Be2Click, &TfrmLog::Ki2Click); },
     [](const TGameState &s) { return QByteArray(s.colorDiscs ? "on" : "off"); }},
    {"game_difficulty", "3",
     [](TfrmLog &w, const QByteArray &line, int lineNumber) {
         if (const DifficultyLevel *level = levelOf(difficultyLevels, numberOnLine(line, lineNumber)))
             (w.*level->command)();
     },
     [](const TGameState &s) { return QByteArray::number(s.difficulty); }},
    {"intro_speed", "500",
     [](TfrmLog &w, const QByteArray &line, int lineNumber) {
         if (const DemoSpeed *speed = levelOf(demoSpeeds, numberOnLine(line, lineNumber)))
             (w.*speed->command)();
     },
     [](const TGameState &s) { return QByteArray::number(s.introSpeed); }},
}};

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
    for (const SettingsLine &setting : settingsLines)
        appendCrLfLine(text, setting.key + ('=' + setting.write(state)));
    return text;
}

void TfrmLog::loadSettings()
{
    QFile file(fileName);
    if (!file.exists()) {
        // The defaults go through the same commands as a stored line would.
        for (const SettingsLine &setting : settingsLines)
            setting.apply(*this, setting.key + ('=' + QByteArray(setting.defaultValue)), 0);
        // Created at once, with the defaults rather than empty: an empty file left by a run
        // that never reached its end would be malformed at the next start.
        saveSettings();
        return;
    }
    // A file that exists but cannot be read is reported and left alone; it is never recreated.
    openForReading(file, QStringLiteral("A beállítások fájlja nem olvasható"));
    TextReader reader(file, fileName, maxSettingsBytes);
    // Lines after the sixth are never read.
    std::array<QByteArray, 6> lines;
    try {
        for (QByteArray &line : lines)
            line = reader.readLine();
    } catch (const FileTooLargeError &) {
        stopProgram(tooLarge);
    }

    bool good = lines[0] == "[tarvo]";
    for (size_t i = 0; i < settingsLines.size(); ++i) {
        const QByteArray &line = lines[i + 1];
        if (key(line) == settingsLines[i].key)
            settingsLines[i].apply(*this, line, int(i) + 2);
        else
            good = false;
    }
    if (!good)
        stopProgram(malformed);
}

void TfrmLog::saveSettings()
{
    writeFileAtomically(fileName, settingsFileText(GameState));
}
