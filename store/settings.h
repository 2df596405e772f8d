// settings.h: the settings file "trv.ini": six CR LF lines, the header "[tarvo]" and five
// key=value lines. Loading and saving are TfrmLog members (loadSettings, saveSettings).
#pragma once

#include <QByteArray>
#include <QString>

struct TGameState;
class TfrmLog;

inline const QString settingsFileName = QStringLiteral("trv.ini");

// The file's content for the given settings, byte for byte.
QByteArray settingsFileText(const TGameState &state);

// Ticks the menu items of the values a new file starts with, running no command: the menus
// before the stored settings are applied.
void tickDefaultSettings(TfrmLog &window);
