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

#include <QAction>
#include <QFile>

#include <array>
#include <optional>

namespace {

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

// The menu item that a stored value ticks, and the command that ticks it.
struct Choice
{
    QAction *TfrmLog::*item;
    MenuCommand command;
};

template <typename Row>
std::optional<Choice> choiceOf(const Row *row)
{
    return row ? std::optional<Choice>(Choice{row->item, row->command}) : std::nullopt;
}

// A line whose value is "on" or anything else.
std::optional<Choice> onOff(const QByteArray &line, Choice on, Choice off)
{
    return TfrmLog::value(line) == "on" ? on : off;
}

// The five lines after the header, in file order: the key, the value a new file starts with,
// the menu choice a stored line stands for (applied always through its command; a value outside
// the tables has none and applies nothing) and how the current setting is written.
struct SettingsLine
{
    const char *key;
    const char *defaultValue;
    std::optional<Choice> (*choice)(const QByteArray &line, int lineNumber);
    QByteArray (*write)(const TGameState &state);
};

const std::array<SettingsLine, 5> settingsLines{{
    {"sound", "on",
     [](const QByteArray &line, int) {
         return onOff(line, {&TfrmLog::Be1, &TfrmLog::Be1Click}, {&TfrmLog::Ki1, &TfrmLog::Ki1Click});
     },
     [](const TGameState &s) { return QByteArray(s.soundOn ? "on" : "off"); }},
    {"bg_color", "clGray",
     [](const QByteArray &line, int) { return choiceOf(backgroundOf(TfrmLog::value(line))); },
     [](const TGameState &s) { return s.bgColor.toLatin1(); }},
    {"disk_color", "off",
     [](const QByteArray &line, int) {
         return onOff(line, {&TfrmLog::Be2, &TfrmLog::Be2Click}, {&TfrmLog::Ki2, &TfrmLog::Ki2Click});
     },
     [](const TGameState &s) { return QByteArray(s.colorDiscs ? "on" : "off"); }},
    {"game_difficulty", "3",
     [](const QByteArray &line, int lineNumber) {
         return choiceOf(levelOf(difficultyLevels, numberOnLine(line, lineNumber)));
     },
     [](const TGameState &s) { return QByteArray::number(s.difficulty); }},
    {"intro_speed", "500",
     [](const QByteArray &line, int lineNumber) {
         return choiceOf(levelOf(demoSpeeds, numberOnLine(line, lineNumber)));
     },
     [](const TGameState &s) { return QByteArray::number(s.introSpeed); }},
}};

QByteArray defaultLine(const SettingsLine &setting)
{
    return setting.key + ('=' + QByteArray(setting.defaultValue));
}

void apply(TfrmLog &window, const SettingsLine &setting, const QByteArray &line, int lineNumber)
{
    if (const std::optional<Choice> choice = setting.choice(line, lineNumber))
        (window.*choice->command)();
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

void tickDefaultSettings(TfrmLog &window)
{
    for (const SettingsLine &setting : settingsLines) {
        if (const std::optional<Choice> choice = setting.choice(defaultLine(setting), 0))
            (window.*choice->item)->setChecked(true);
    }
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
    QFile file(settingsFileName);
    if (!file.exists()) {
        // The defaults go through the same commands as a stored line would.
        for (const SettingsLine &setting : settingsLines)
            apply(*this, setting, defaultLine(setting), 0);
        // Created at once, with the defaults rather than empty: an empty file left by a run
        // that never reached its end would be malformed at the next start.
        saveSettings();
        return;
    }
    // A file that exists but cannot be read is reported and left alone; it is never recreated.
    openForReading(file, QStringLiteral("A beállítások fájlja nem olvasható"));
    TextReader reader(file, settingsFileName, maxSettingsBytes);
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
            apply(*this, settingsLines[i], line, int(i) + 2);
        else
            good = false;
    }
    if (!good)
        stopProgram(malformed);
}

void TfrmLog::saveSettings()
{
    writeFileAtomically(settingsFileName, settingsFileText(GameState));
}
